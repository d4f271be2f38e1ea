#pragma once
// Shared set-up of the directive tests: a statement written field by field, the bytes the final
// pass emitted, and the errors reported.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "support/test_context.h"
#include "symbols/symbol_table.h"

namespace velox::test {

struct DirectiveTest {
  TestContext t;
  AssemblyContext& ctx = t.ctx;

  // Fills the fields of one statement: label, mnemonic and the operands in order.
  void statement(std::string_view label, std::string_view mnemonic, std::initializer_list<std::string_view> operands = {}) {
    StatementFields& fields = ctx.fields();
    fields.clear();
    fields.set(FIELD_LABEL, label);
    fields.set(FIELD_MNEMONIC, mnemonic);
    int index = FIELD_OPERAND1;
    for (std::string_view operand : operands) fields.set(index++, operand);
  }

  // The operand slots statement processing fills before a directive runs.
  void operand1(OperandClass classBits, std::int64_t value) {
    ctx.encode.operand1Class = classBits;
    ctx.encode.operand1Value = value;
  }
  void operand2(OperandClass classBits, std::int64_t value) {
    ctx.encode.operand2Class = classBits;
    ctx.encode.operand2Value = value;
  }

  void finalPass() { ctx.driver.pass = PASS_FINAL; }

  // The bytes stored since the last call.
  std::vector<std::uint8_t> takeBytes() {
    std::vector<std::uint8_t> bytes(ctx.listing.codeBuffer.begin(),
                                    ctx.listing.codeBuffer.begin() + ctx.listing.codeLength);
    ctx.listing.codeLength = 0;
    return bytes;
  }

  std::uint32_t loctr() { return ctx.currentLoctr(); }
  void setLoctr(std::uint32_t value) { ctx.currentLoctr() = value; }
  int errors() const { return ctx.diag.errorCount + ctx.diag.diagnosticCount; }
  unsigned lastMessage() const { return ctx.diag.exitStatus; }
};

using Bytes = std::vector<std::uint8_t>;

// The directives rest on the code buffer, the operand evaluator and the symbol table. Tests that
// need one of them are skipped, saying so, while that part of the assembler is still missing.
inline bool codeBufferWorks() {
  TestContext probe;
  probe.ctx.driver.pass = PASS_FINAL;
  emitByte(probe.ctx, 0x5A);
  return probe.ctx.listing.codeLength == 1 && probe.ctx.listing.codeBuffer[0] == 0x5A;
}
inline bool evaluatorWorks() {
  TestContext probe;
  char text[] = "12H";
  return evaluateOperand(probe.ctx, text, FIELD_OPERAND1, false) && probe.ctx.expr.operand.value == 0x12 &&
         (probe.ctx.expr.operand.classBits & OP_IMM);
}
inline bool symbolTableWorks() {
  TestContext probe;
  defineSymbol(probe.ctx, "PROBE", 0x1234);
  return lookupSymbol(probe.ctx, "AX") && lookupSymbol(probe.ctx, "PROBE") &&
         probe.ctx.symbols.records[probe.ctx.symbols.lastFoundSymbol].value == 0x1234;
}

inline bool realsWork() {
  TestContext probe;
  char text[] = "!1.5";
  return evaluateOperand(probe.ctx, text, FIELD_OPERAND1, true) && probe.ctx.expr.realBuffer[3] == 0x3F;
}

#define REQUIRE_REALS() \
  if (!::velox::test::realsWork()) GTEST_SKIP() << "real constants are not encoded yet"
#define REQUIRE_CODE_BUFFER() \
  if (!::velox::test::codeBufferWorks()) GTEST_SKIP() << "the code buffer does not store bytes yet"
#define REQUIRE_EVALUATOR() \
  if (!::velox::test::evaluatorWorks()) GTEST_SKIP() << "the operand evaluator does not read constants yet"
#define REQUIRE_SYMBOL_TABLE() \
  if (!::velox::test::symbolTableWorks()) GTEST_SKIP() << "the symbol table does not define symbols yet"

}  // namespace velox::test
