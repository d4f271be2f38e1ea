#pragma once
// Collects the rows written in the notation of opcode_notation.h, in reading order, and sorts them
// into the one table: by name (byte-wise), rows of one name in the order they were written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "encode/opcode_notation.h"

namespace velox::rows {

inline constexpr std::size_t NAME_SIZE = 16;  // names of up to 15 characters, NUL-padded
inline constexpr std::size_t COLLECTOR_CAPACITY = 1200;

struct RowRecord {
  std::array<char, NAME_SIZE> name{};
  std::uint8_t nameLength = 0;
  std::uint8_t code = 0;
  OperandClass operand1Classes = 0;
  OperandClass operand2Classes = 0;
  std::uint8_t thirdOperand = 0;
  std::uint32_t encodeFlags = 0;
  std::uint32_t cpuFlags = 0;
  std::uint16_t sequence = 0;  // position in reading order

  constexpr std::string_view nameView() const { return {name.data(), nameLength}; }
};

constexpr bool rowBefore(const RowRecord& a, const RowRecord& b) {
  if (a.nameView() != b.nameView()) return a.nameView() < b.nameView();
  return a.sequence < b.sequence;
}

class RowCollector {
 public:
  std::array<RowRecord, COLLECTOR_CAPACITY> rows{};
  std::size_t count = 0;

  // One mnemonic with its rows in order.
  constexpr void mnemonic(std::string_view name, std::span<const RowForm> forms) {
    for (const RowForm& form : forms) addInstruction("", name, "", form, 0, 0);
  }

  // A family: every member gets every form, named prefix + member + suffix.
  constexpr void family(std::span<const Member> members, std::span<const RowForm> forms,
                        std::string_view prefix = "", std::string_view suffix = "") {
    for (const Member& m : members)
      for (const RowForm& form : forms) addInstruction(prefix, m.name, suffix, form, m.base, m.digit);
  }

  // One-row mnemonics without operands.
  constexpr void plain(std::span<const PlainRow> table) {
    for (const PlainRow& p : table) addInstruction("", p.name, "", {p.code, "none", "none", "-", p.cpu}, 0, 0);
  }

  constexpr void directives(std::span<const DirectiveRow> table) {
    for (const DirectiveRow& d : table) {
      RowRecord& r = newRow("", d.name, "");
      r.code = readCode(d.directiveId, 0);
      r.operand1Classes = readMask(d.operand1);
      r.operand2Classes = readMask(d.operand2);
      r.cpuFlags = readCpu(d.cpu);
      r.sequence = nextSequence++;
    }
  }

  // Marks where, among a mnemonic's instruction rows, its directive row stands.
  constexpr void directivePlace(std::string_view name) {
    if (placeCount == places.size()) notationError("too many directive places");
    places[placeCount++] = {name, nextSequence++};
  }

  // Moves the directive rows to their places, then sorts; every sequence is unique, so the order
  // is total.
  constexpr void sort() {
    for (std::size_t p = 0; p < placeCount; ++p) {
      bool placed = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].encodeFlags == 0 && rows[i].nameView() == places[p].name) {
          rows[i].sequence = places[p].sequence;
          placed = true;
        }
      }
      if (!placed) notationError("directive place without a directive row");
    }
    std::sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count), rowBefore);
  }

 private:
  struct Place {
    std::string_view name;
    std::uint16_t sequence = 0;
  };
  std::array<Place, 4> places{};
  std::size_t placeCount = 0;
  std::uint16_t nextSequence = 0;

  constexpr RowRecord& newRow(std::string_view prefix, std::string_view name, std::string_view suffix) {
    if (count == rows.size()) notationError("collector capacity exceeded");
    std::size_t length = prefix.size() + name.size() + suffix.size();
    if (length == 0 || length >= NAME_SIZE) notationError("bad mnemonic length");
    RowRecord& r = rows[count++];
    std::size_t at = 0;
    for (std::string_view part : {prefix, name, suffix})
      for (char c : part) r.name[at++] = c;
    r.nameLength = static_cast<std::uint8_t>(length);
    return r;
  }

  constexpr void addInstruction(std::string_view prefix, std::string_view name, std::string_view suffix,
                                const RowForm& form, unsigned base, unsigned digit) {
    RowRecord& r = newRow(prefix, name, suffix);
    r.code = readCode(form.code, base);
    r.operand1Classes = readMask(form.operand1);
    r.operand2Classes = readMask(form.operand2);
    r.thirdOperand = form.third;
    r.encodeFlags = readEncoding(form.encoding, digit);
    r.cpuFlags = readCpu(form.cpu);
    r.sequence = nextSequence++;
  }
};

}  // namespace velox::rows
