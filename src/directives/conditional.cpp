// Conditional assembly: blocks nest up to 32 levels. The driver offers every statement here first.
#include "directives/conditional.h"

#include <cstdint>
#include <cstdio>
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

void reportNesting(AssemblyContext& ctx, std::string_view what) {
  reportError(ctx, finalOnly(MSG_BLOCK_NESTING), what);
}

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

// The condition of an opening directive; false in `valid` when an operand is no constant (38h).
bool conditionHolds(AssemblyContext& ctx, Condition condition, bool& valid) {
  valid = true;
  std::string_view name = ctx.fields().view(FIELD_OPERAND1);
  switch (condition) {
    case Condition::If: {
      std::int64_t value = 0;
      valid = constantOperand(ctx, FIELD_OPERAND1, value);
      return valid && value != 0;
    }
    case Condition::IfDef: return textEquateDefined(ctx, name);
    case Condition::IfNDef: return !textEquateDefined(ctx, name);
    default: {
      std::int64_t a = 0;
      std::int64_t b = 0;
      valid = constantOperand(ctx, FIELD_OPERAND1, a) && constantOperand(ctx, FIELD_OPERAND2, b);
      return valid && compare(condition, a, b);
    }
  }
}

void updateSwitch(ConditionalState& state) {
  bool on = true;
  if (state.excessDepth > 0) {
    on = false;
  } else if (state.depth > 0) {
    const ConditionalBlock& block = state.blocks[state.depth - 1u];
    on = block.outerOn && block.branchOn;
  }
  state.assemblyEnabled = on ? 1 : 0;
}

// An opening directive. Inside a block that is off the new block is only counted: its condition
// is not evaluated and it stays off whatever its .ELSE does.
bool openBlock(AssemblyContext& ctx, const ConditionalDirective& directive) {
  ConditionalState& state = ctx.conditional;
  if (state.depth == CONDITIONAL_DEPTH || state.excessDepth > 0) {
    reportNesting(ctx, ":  more than 32 nested conditional blocks");
    ++state.excessDepth;
    updateSwitch(state);
    return true;
  }
  bool outerOn = state.assemblyEnabled != 0;
  bool valid = true;
  bool holds = outerOn && conditionHolds(ctx, directive.condition, valid);
  const SourceFrame& frame = ctx.source.currentFrame();
  ConditionalBlock& block = state.blocks[state.depth++];
  block = ConditionalBlock{directive.name, outerOn, holds, false, frame.lineNumber, frame.name};
  updateSwitch(state);
  // A condition that is no constant leaves its block off; the line itself is skipped as well.
  return valid;
}

bool elseBranch(AssemblyContext& ctx) {
  ConditionalState& state = ctx.conditional;
  if (state.excessDepth > 0) return true;
  if (state.depth == 0) {
    reportNesting(ctx, ":  .ELSE without .IF");
    return true;
  }
  ConditionalBlock& block = state.blocks[state.depth - 1u];
  if (block.elseSeen) {
    char text[64];
    std::snprintf(text, sizeof text, ":  second .ELSE for the %.*s of line %i", static_cast<int>(block.opener.size()),
                  block.opener.data(), static_cast<int>(block.line));
    reportNesting(ctx, text);
    return true;
  }
  block.elseSeen = true;
  block.branchOn = !block.branchOn;
  updateSwitch(state);
  return true;
}

bool closeBlock(AssemblyContext& ctx) {
  ConditionalState& state = ctx.conditional;
  if (state.excessDepth > 0) {
    --state.excessDepth;
  } else if (state.depth == 0) {
    reportNesting(ctx, ":  .ENDIF without .IF");
  } else {
    --state.depth;
  }
  updateSwitch(state);
  return true;
}

}  // namespace

bool evaluateConditional(AssemblyContext& ctx) {
  std::string_view mnemonic = ctx.fields().view(FIELD_MNEMONIC);
  if (mnemonic.size() < 3 || mnemonic[0] != '.') return false;
  for (const ConditionalDirective& directive : CONDITIONAL_DIRECTIVES) {
    if (mnemonic != directive.name) continue;
    switch (directive.condition) {
      case Condition::Else: return elseBranch(ctx);
      case Condition::EndIf: return closeBlock(ctx);
      default: return openBlock(ctx, directive);
    }
  }
  return false;
}

void startConditionals(AssemblyContext& ctx) {
  ConditionalState& state = ctx.conditional;
  state.depth = 0;
  state.excessDepth = 0;
  updateSwitch(state);
}

void checkConditionalsClosed(AssemblyContext& ctx) {
  const ConditionalState& state = ctx.conditional;
  for (std::uint16_t level = 0; level < state.depth; ++level) {
    const ConditionalBlock& block = state.blocks[level];
    char text[200];
    std::snprintf(text, sizeof text, ":  the %.*s of %s line %i has no .ENDIF", static_cast<int>(block.opener.size()),
                  block.opener.data(), block.file.data(), static_cast<int>(block.line));
    reportNesting(ctx, text);
  }
  if (state.excessDepth > 0) reportNesting(ctx, ":  blocks beyond 32 levels have no .ENDIF");
}

}  // namespace velox
