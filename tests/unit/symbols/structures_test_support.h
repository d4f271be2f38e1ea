#pragma once
// Shared set-up of the structure tests: a structure table filled row by row or declared from
// source lines, the bytes the final pass emitted, and the last message reported.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "expr/literals.h"
#include "listing/code_buffer.h"
#include "source/reader.h"
#include "source/scanner.h"
#include "support/test_context.h"
#include "symbols/structures.h"
#include "symbols/symbol_table.h"

namespace velox::test {

struct MemberSpec {
  const char* name;
  std::uint16_t size;
  bool inUnion = false;
};

struct StructureTest {
  TestContext t;
  AssemblyContext& ctx = t.ctx;

  StructureTest() { ctx.segments.segmentFlags |= SEG_MODEL; }

  // Enters a structure into the table as a declaration would, offsets computed the same way.
  void addStructure(std::string_view name, std::initializer_list<MemberSpec> members) {
    StructState& s = ctx.structs;
    std::uint32_t header = s.rowCount;
    StructRow& head = s.rows[header];
    std::memcpy(head.name.data(), name.data(), name.size());
    std::uint16_t unionMax = 0;
    bool inUnion = false;
    for (const MemberSpec& m : members) {
      if (inUnion && !m.inUnion) {
        head.size = static_cast<std::uint16_t>(head.size + unionMax);
        unionMax = 0;
      }
      inUnion = m.inUnion;
      StructRow& row = s.rows[header + 1 + head.countOrOffset];
      std::memcpy(row.name.data(), m.name, std::strlen(m.name));
      row.size = m.size;
      row.flags = m.inUnion ? STRUCT_UNION_MEMBER : 0;
      row.countOrOffset = head.size;
      ++head.countOrOffset;
      if (m.inUnion) {
        unionMax = std::max(unionMax, m.size);
      } else {
        head.size = static_cast<std::uint16_t>(head.size + m.size);
      }
    }
    head.size = static_cast<std::uint16_t>(head.size + unionMax);
    s.rowCount = header + 1 + head.countOrOffset;
  }

  // Fills the fields of one statement: label, mnemonic and the operands in order.
  void statement(std::string_view label, std::string_view mnemonic, std::initializer_list<std::string_view> operands = {}) {
    StatementFields& fields = ctx.fields();
    fields.clear();
    fields.set(FIELD_LABEL, label);
    fields.set(FIELD_MNEMONIC, mnemonic);
    int index = FIELD_OPERAND1;
    for (std::string_view operand : operands) fields.set(index++, operand);
  }

  // Runs a STRUCT line and the lines after it from source, the way the driver meets it: the
  // first line is scanned, its label defined, then the directive reads on. Returns the lines
  // left after the declaration, read back.
  void declare(std::string_view source) {
    t.addSource("prog.asm", source);
    ASSERT_GE(readSourceLine(ctx), 0);
    ASSERT_TRUE(scanStatement(ctx, true));
    if (!ctx.finalPass()) defineLabel(ctx);
    declareStructure(ctx);
  }

  // The next statement after the declaration, as the driver would read it ("" at the end).
  std::string nextMnemonic() {
    if (readSourceLine(ctx) < 0) return "";
    scanStatement(ctx, true);
    return std::string(ctx.fields().view(FIELD_MNEMONIC));
  }

  const StructRow& row(std::uint32_t index) const { return ctx.structs.rows[index]; }

  std::vector<std::uint8_t> takeBytes() {
    std::vector<std::uint8_t> bytes(ctx.listing.codeBuffer.begin(),
                                    ctx.listing.codeBuffer.begin() + ctx.listing.codeLength);
    ctx.listing.codeLength = 0;
    return bytes;
  }

  std::uint32_t symbolValue(std::string_view name) {
    EXPECT_TRUE(lookupSymbol(ctx, name)) << name;
    return ctx.symbols.records[ctx.symbols.lastFoundSymbol].value;
  }
  std::uint32_t symbolClass(std::string_view name) {
    EXPECT_TRUE(lookupSymbol(ctx, name)) << name;
    return ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits;
  }

  unsigned lastMessage() const { return ctx.diag.exitStatus; }
  int errors() const { return ctx.diag.errorCount; }
};

}  // namespace velox::test
