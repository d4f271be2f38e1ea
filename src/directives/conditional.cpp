// Conditional assembly: one switch, no nesting. The driver offers every statement here first.
#include "directives/conditional.h"

#include <cstdint>
#include <string_view>

#include "diag/report.h"
#include "expr/operand.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

enum class Condition { If, IfDef, IfNDef, Equal, NotEqual, Above, Below, AboveEqual, BelowEqual, Else, EndIf };

struct ConditionalDirective {
  std::string_view name;
  Condition condition;
};

constexpr ConditionalDirective CONDITIONAL_DIRECTIVES[] = {
    {".IF", Condition::If},          {".IFDEF", Condition::IfDef},      {".IFNDEF", Condition::IfNDef},
    {".IFE", Condition::Equal},      {".IFNE", Condition::NotEqual},    {".IFA", Condition::Above},
    {".IFB", Condition::Below},      {".IFEA", Condition::AboveEqual},  {".IFEB", Condition::BelowEqual},
    {".ELSE", Condition::Else},      {".ENDIF", Condition::EndIf},
};

// Evaluates an operand field that must be a constant; reports 38h when it is not.
bool constantOperand(AssemblyContext& ctx, int fieldIndex, std::int64_t& value) {
  bool ok = evaluateOperand(ctx, ctx.fields().text(fieldIndex), fieldIndex, false);
  if (!ok || !(ctx.expr.operand.classBits & OP_IMM)) {
    reportError(ctx, finalOnly(MSG_CONSTANT_EXPECTED));
    return false;
  }
  value = ctx.expr.operand.value;
  return true;
}

// True when a user symbol of exactly this name is a text equate. Names are unique, so the one
// record the name index finds decides.
bool textEquateDefined(const AssemblyContext& ctx, std::string_view name) {
  int index = findSymbolIndex(ctx.symbols, name);
  if (index < static_cast<int>(BUILTIN_COUNT)) return false;
  return (ctx.symbols.records[static_cast<std::size_t>(index)].attributes & SYM_TEXT_EQUATE) != 0;
}

bool compare(Condition condition, std::int64_t a, std::int64_t b) {
  // The ordering tests look at the low 32 bits as signed numbers; equality at all 64 bits.
  auto a32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(a));
  auto b32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(b));
  switch (condition) {
    case Condition::Equal: return a == b;
    case Condition::NotEqual: return a != b;
    case Condition::Above: return a32 > b32;
    case Condition::Below: return a32 < b32;
    case Condition::AboveEqual: return a32 >= b32;
    case Condition::BelowEqual: return a32 <= b32;
    default: return false;
  }
}

}  // namespace

bool evaluateConditional(AssemblyContext& ctx) {
  std::string_view mnemonic = ctx.fields().view(FIELD_MNEMONIC);
  if (mnemonic.size() < 3 || mnemonic[0] != '.') return false;
  std::int16_t& enabled = ctx.conditional.assemblyEnabled;
  for (const ConditionalDirective& directive : CONDITIONAL_DIRECTIVES) {
    if (mnemonic != directive.name) continue;
    switch (directive.condition) {
      case Condition::If: {
        enabled = 0;
        std::int64_t value = 0;
        if (!constantOperand(ctx, FIELD_OPERAND1, value)) return false;
        if (value != 0) enabled = 1;
        return true;
      }
      case Condition::IfDef:
        enabled = textEquateDefined(ctx, ctx.fields().view(FIELD_OPERAND1)) ? 1 : 0;
        return true;
      case Condition::IfNDef:
        enabled = textEquateDefined(ctx, ctx.fields().view(FIELD_OPERAND1)) ? 0 : 1;
        return true;
      case Condition::Else:
        --enabled;
        return true;
      case Condition::EndIf:
        enabled = 1;
        return true;
      default: {
        enabled = 0;
        std::int64_t a = 0;
        std::int64_t b = 0;
        if (!constantOperand(ctx, FIELD_OPERAND1, a)) return false;
        if (!constantOperand(ctx, FIELD_OPERAND2, b)) return false;
        enabled = compare(directive.condition, a, b) ? 1 : 0;
        return true;
      }
    }
  }
  return false;
}

}  // namespace velox
