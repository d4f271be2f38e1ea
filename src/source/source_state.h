#pragma once
// State of the source reader and of the statement scanner. Owned by source/.
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "symbols/symbol_state.h"

namespace velox {

inline constexpr int INCLUDE_FRAMES = 12;
inline constexpr std::size_t LINE_SIZE = 4096;  // at most 4095 characters and the NUL

struct SourceFrame {
  File* file = nullptr;  // frame 0 points at the driver's source file; include frames own theirs
  std::unique_ptr<File> ownedFile;
  std::int32_t lineNumber = 0;
  std::array<char, 128> name{};
  // The file is read in blocks; the reader cuts the lines out of the block.
  std::vector<char> block;
  std::size_t blockNext = 0;
  std::size_t blockEnd = 0;

  // After the file was rewound or replaced: the block read so far is no longer ahead of it.
  void dropBlock() { blockNext = blockEnd = 0; }
};

struct SourceState {
  std::array<SourceFrame, INCLUDE_FRAMES> frames{};
  std::uint16_t includeDepth = 0;
  std::array<char, LINE_SIZE> currentLine{};

  SourceFrame& currentFrame() { return frames[includeDepth]; }
  const SourceFrame& currentFrame() const { return frames[includeDepth]; }
};

inline constexpr int FIELD_COUNT = 128;
inline constexpr std::size_t FIELD_SIZE = 1024;  // at most 1023 characters and the NUL

inline constexpr int FIELD_LABEL = 0;
inline constexpr int FIELD_MNEMONIC = 1;
inline constexpr int FIELD_OPERAND1 = 2;
inline constexpr int FIELD_OPERAND2 = 3;
inline constexpr int FIELD_OPERAND3 = 4;

// The fields of the current statement, each a NUL-terminated text. Every field from `inUse` on is
// empty: writing needs the non-const text(), which moves that mark, so clearing and moving fields
// touch only the ones a statement used instead of all 128 KB.
struct StatementFields {
  std::array<std::array<char, FIELD_SIZE>, FIELD_COUNT> field{};
  int inUse = 0;

  char* text(int index) {
    if (index >= inUse) inUse = index + 1;
    return field[static_cast<std::size_t>(index)].data();
  }
  const char* text(int index) const { return field[static_cast<std::size_t>(index)].data(); }
  std::string_view view(int index) const { return text(index); }
  bool empty(int index) const { return field[static_cast<std::size_t>(index)][0] == 0; }
  // The same as view(index) == word, without measuring the field first.
  bool is(int index, std::string_view word) const {
    const char* t = text(index);
    if (word.size() >= FIELD_SIZE) return false;
    if (word.empty()) return t[0] == 0;
    return t[0] == word[0] && std::memcmp(t, word.data(), word.size()) == 0 && t[word.size()] == 0;
  }
  void set(int index, std::string_view value) {
    std::size_t n = value.size() < FIELD_SIZE - 1 ? value.size() : FIELD_SIZE - 1;
    std::memcpy(text(index), value.data(), n);
    text(index)[n] = 0;
  }
  void clear() {
    for (int i = 0; i < inUse; ++i) field[static_cast<std::size_t>(i)][0] = 0;
    inUse = 0;
  }
  // Field k takes field k + 1 from index on; the last field becomes empty.
  void remove(int index) {
    for (int i = index; i + 1 < inUse; ++i) {
      const char* next = field[static_cast<std::size_t>(i) + 1].data();
      std::memcpy(field[static_cast<std::size_t>(i)].data(), next, std::strlen(next) + 1);
    }
    if (index < inUse) field[static_cast<std::size_t>(inUse) - 1][0] = 0;
  }
};

struct ScannerState {
  StatementFields fields;
  std::int32_t anonymousLabelCount = 0;
  std::int32_t forwardLabelNumber = -1;
  std::uint16_t generatedLabelCount = 0;
  std::array<char, 8> lastGeneratedLabel{'Q', 'Z', '0', '0', '0', '0', 0, 0};
  bool shortRequested = false;
  // Final pass: the fields that received the text of an equate defined by a later line (pass 1
  // read its name as not yet defined).
  std::bitset<FIELD_COUNT> forwardEquateFields;

  // Work areas of the text-equate substitution, kept here so that no line allocates.
  std::array<char, FIELD_SIZE> rebuilt{};                 // the field being built anew
  std::array<char, FIELD_SIZE> word{};                    // one word, upper-cased, for the name index
  std::array<std::uint16_t, SYMBOL_CAPACITY> pendingEquates{}; // min-heap of record indexes still to apply
  std::array<std::uint32_t, SYMBOL_CAPACITY> pendingStamp{}; // == substitutionStamp: queued for this field
  std::uint32_t substitutionStamp = 0;
};

}  // namespace velox
