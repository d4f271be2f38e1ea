#pragma once
// The symbol table: records, name space and the index over the names. Owned by symbols/.
#include <array>
#include <cstdint>
#include <vector>

namespace velox {

inline constexpr std::uint32_t SYMBOL_CAPACITY = 8192;
inline constexpr std::uint32_t NAME_SPACE_SIZE = 131072;
inline constexpr std::uint32_t BUILTIN_COUNT = 77;
inline constexpr int XREF_SLOTS = 50;

inline constexpr std::uint16_t SYM_EXTERNAL = 0x4000;
inline constexpr std::uint16_t SYM_TEXT_EQUATE = 0x8000;
inline constexpr std::uint16_t SYM_CPU_REQUIREMENT = 0x0FFF;

// Record indexes of the builtins whose values change during a run.
inline constexpr std::uint32_t SYMBOL_LINE = 69;
inline constexpr std::uint32_t SYMBOL_YEAR = 70;
inline constexpr std::uint32_t SYMBOL_MONTH = 71;
inline constexpr std::uint32_t SYMBOL_DAY = 72;
inline constexpr std::uint32_t SYMBOL_PASS = 76;

// Slots of the name index: a power of two well above the record capacity, so that probing stays
// short even with the records a STRUCT line withdraws.
inline constexpr std::uint32_t NAME_INDEX_SLOTS = 32768;

struct SymbolEntry {
  std::uint32_t name = 0;   // offset of the NUL-terminated name in the name space
  std::uint32_t value = 0;  // for a text equate: offset of its text in the name space
  std::uint16_t regField = 0;
  std::uint32_t classBits = 0;
  std::uint16_t attributes = 0;
  std::uint8_t xrefCount = 0;
  std::array<std::uint32_t, XREF_SLOTS> xrefLines{};
  std::uint32_t definedAtLine = 0;  // pass 1: the line (counted over the pass) that defined it
};

// Where a phase error began (symbols/phase_trace.h).
struct PhaseTrace {
  struct Position {
    std::uint32_t code = 0;
    std::uint32_t data = 0;
  };
  std::vector<Position> positions;  // pass 1: the location counters at the start of each line
  std::uint8_t pass = 0;            // the pass lineOrdinal counts
  std::uint32_t lineOrdinal = 0;    // lines read in this pass, all files
  std::array<char, 128> previousName{};  // file and line number of the line read before
  std::int32_t previousLine = 0;
  bool startFound = false;  // final pass: the first line after which the counters differ
  std::array<char, 128> startName{};
  std::int32_t startLine = 0;
  std::uint16_t startForwardName = 0;  // a name defined later that its statement used, or 0
  std::uint32_t forwardNameLine = 0;   // the line whose statement used forwardName
  std::uint16_t forwardName = 0;
};

struct SymbolState {
  std::vector<SymbolEntry> records;  // SYMBOL_CAPACITY records, allocated at start-up
  std::vector<char> nameSpace;       // NAME_SPACE_SIZE bytes, allocated at start-up
  std::uint32_t nameSpaceNext = 0;
  std::uint32_t nameSpaceEnd = 0;
  std::uint16_t symbolCount = 0;
  std::uint16_t lastFoundSymbol = BUILTIN_COUNT;
  bool phaseErrorReported = false;
  PhaseTrace phase;

  // Open-addressing hash over every record's name: record index + 1, 0 for a free slot. Names are
  // unique (definition refuses duplicates), so the first match of a linear scan is the only one.
  std::vector<std::uint16_t> nameIndex;
  // Text equates whose names are not plain upper-case words (letters, digits, _ @ .); the
  // substitution cannot find those by word and tries them one by one.
  std::vector<std::uint16_t> oddNameEquates;

  const char* nameOf(const SymbolEntry& entry) const { return nameSpace.data() + entry.name; }
  const char* textOf(const SymbolEntry& entry) const { return nameSpace.data() + entry.value; }
};

}  // namespace velox
