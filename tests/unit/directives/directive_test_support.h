#pragma once
// Shared set-up of the directive tests: a statement written field by field, the bytes the final
// pass emitted, and the errors reported.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_context.h"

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

}  // namespace velox::test
