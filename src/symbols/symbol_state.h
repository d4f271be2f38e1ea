#pragma once
// The symbol table: records, name space and the index over the names. Owned by symbols/.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velox {

inline constexpr std::uint32_t SYMBOL_CAPACITY = 8192;
inline constexpr std::uint32_t NAME_SPACE_SIZE = 131072;
inline constexpr std::uint32_t BUILTIN_COUNT = 77;
inline constexpr int XREF_SLOTS = 50;

inline constexpr std::uint8_t SEGMENT_OF_CODE = 1;
inline constexpr std::uint8_t SEGMENT_OF_DATA = 2;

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
  std::uint16_t nameLength = 0;
  std::uint32_t classBits = 0;
  std::uint16_t attributes = 0;
  // The segment whose location counter gave a label its value (object output relocates the
  // label's offset by it): SEGMENT_OF_CODE or SEGMENT_OF_DATA; 0 for the builtins.
  std::uint8_t segment = 0;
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

// The lines that refer to a symbol, for the listing's cross-reference list: a chain through
// SymbolState::crossReferenceLines, since most symbols have a few of their XREF_SLOTS lines.
struct CrossReferences {
  std::uint32_t first = 0;  // index + 1 of the first line in crossReferenceLines; 0: none
  std::uint32_t last = 0;
  std::uint8_t count = 0;
};

struct CrossReferenceLine {
  std::uint32_t line = 0;
  std::uint32_t next = 0;  // index + 1 of the next line of the same symbol; 0: the last
};

struct SymbolState {
  std::vector<SymbolEntry> records;  // SYMBOL_CAPACITY records, allocated at start-up
  // One per record, kept apart from the records that every lookup reads; kept only when a
  // listing is written, since only the listing shows them.
  std::vector<CrossReferences> crossReferences;
  std::vector<CrossReferenceLine> crossReferenceLines;
  bool crossReferencesKept = false;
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
  std::string_view nameView(const SymbolEntry& entry) const { return {nameOf(entry), entry.nameLength}; }
  const char* textOf(const SymbolEntry& entry) const { return nameSpace.data() + entry.value; }
};

}  // namespace velox
