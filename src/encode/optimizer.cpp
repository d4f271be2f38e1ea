// The optimizer: rewrites a few statements into shorter ones before they are assembled. It works
// on the statement text, so statement processing assembles the rewritten statement as if it had
// been written so, in both passes alike.
#include "encode/optimizer.h"

#include <cstring>
#include <string_view>

#include "expr/literals.h"
#include "expr/operand.h"
#include "listing/listing.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

// The operand text is a number written in digits with this value (not a symbol, not an
// expression: a name that stands for 0 is not rewritten).
bool isLiteral(const StatementFields& fields, int field, std::int64_t value) {
  const LiteralResult literal = readNumericLiteral(fields.view(field));
  return literal.accepted && literal.value == value;
}

// Operand 1 names a 16-bit or 32-bit general register.
bool isWordRegister(AssemblyContext& ctx) {
  const std::string_view name = ctx.fields().view(FIELD_OPERAND1);
  if (name.empty() || !lookupSymbol(ctx, name)) return false;
  return (ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits & OP_WORD) != 0;
}

void setField(StatementFields& fields, int field, std::string_view text) {
  char* target = fields.text(field);
  const std::size_t length = text.size() < FIELD_SIZE - 1 ? text.size() : FIELD_SIZE - 1;
  std::memmove(target, text.data(), length);
  target[length] = 0;
}

// Operand 1 evaluates to exactly 20h. The text is evaluated from a copy, as the evaluator may
// rewrite what it reads.
bool operandIsInt20(AssemblyContext& ctx) {
  char text[FIELD_SIZE];
  std::memcpy(text, ctx.fields().text(FIELD_OPERAND1), FIELD_SIZE);
  if (!evaluateOperand(ctx, text, FIELD_OPERAND1, false)) return false;
  const OperandInfo& op = ctx.expr.operand;
  return (op.classBits & OP_IMM) != 0 && op.value == 0x20;
}

// Rewrites the statement by the first rule that applies; later rules see the new form.
bool applyRules(AssemblyContext& ctx) {
  StatementFields& f = ctx.fields();
  bool rewritten = false;
  // MOV reg,0 becomes XOR reg,reg; CMP reg,0 becomes OR reg,reg.
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"MOV", "XOR"}, {"CMP", "OR"}}) {
    if (f.is(FIELD_MNEMONIC, from) && isLiteral(f, FIELD_OPERAND2, 0) && isWordRegister(ctx)) {
      setField(f, FIELD_MNEMONIC, to);
      setField(f, FIELD_OPERAND2, f.view(FIELD_OPERAND1));
      rewritten = true;
    }
  }
  // ADD x,1 becomes INC x and SUB x,1 becomes DEC x, keeping a size letter (ADDW -> INCW).
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"ADD", "INC"}, {"SUB", "DEC"}}) {
    if (f.view(FIELD_MNEMONIC).starts_with(from) && isLiteral(f, FIELD_OPERAND2, 1)) {
      std::memcpy(f.text(FIELD_MNEMONIC), to.data(), to.size());
      f.text(FIELD_OPERAND2)[0] = 0;
      rewritten = true;
    }
  }
  // INT 20h ends a COM program; RET does the same through the word 0 on the stack, which holds
  // only where no procedure is open: inside one, RET would return to its caller instead.
  if (f.is(FIELD_MNEMONIC, "INT") && (ctx.segments.segmentFlags & SEG_START) == 0 &&
      ctx.segments.outputKind == OUTPUT_COM && !ctx.procs.insideProc && operandIsInt20(ctx)) {
    setField(f, FIELD_MNEMONIC, "RET");
    f.text(FIELD_OPERAND1)[0] = 0;
    rewritten = true;
  }
  return rewritten;
}

}  // namespace

void optimizeStatement(AssemblyContext& ctx) {
  if (!applyRules(ctx)) return;
  if (ctx.finalPass() && ctx.options.listingRequested) {
    writeListing(ctx, "\n                            *** Optimiser used *** level 0");
  }
}

}  // namespace velox
