// The operand evaluator: one operand text becomes an OperandInfo. The readings are tried in a
// fixed order and the first that accepts the text wins.
#include "expr/operand.h"

#include <cstring>
#include <string_view>

#include "calc/calculator.h"
#include "diag/report.h"
#include "expr/literals.h"
#include "expr/memory_operand.h"
#include "expr/real.h"
#include "omf/library.h"
#include "source/scanner.h"
#include "symbols/structures.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

// LOW, HIGH and OFFSET stand in fields of their own: removing the keyword field moves every later
// field one place down, so the field being evaluated then holds the keyword's argument.
void removeKeywordField(AssemblyContext& ctx, int fieldIndex) {
  ctx.fields().remove(fieldIndex);
}

bool isField(AssemblyContext& ctx, const char* text, int fieldIndex) {
  return fieldIndex >= 0 && fieldIndex < FIELD_COUNT && text == ctx.fields().text(fieldIndex);
}

bool selectBytes(AssemblyContext& ctx, std::string_view keyword, int fieldIndex) {
  OperandInfo& op = ctx.expr.operand;
  int argumentField = fieldIndex;
  if (ctx.expr.keepKeywordFields && fieldIndex + 1 < FIELD_COUNT) {
    ++argumentField;
  } else {
    removeKeywordField(ctx, fieldIndex);
  }
  // The selection is a constant: reading its argument (in pass 1 a forward reference goes through
  // the memory-expression reading) must not change the memory operand of the other operand.
  const OperandInfo memory = op;
  ctx.expr.offsetTargetCheck = false;
  evaluateOperand(ctx, ctx.fields().text(argumentField), argumentField, false);
  ctx.expr.offsetTargetCheck = true;
  op.relocation = {};  // a byte of a label's address is a constant here
  op.dispClass = memory.dispClass;
  op.dispRelocation = memory.dispRelocation;
  op.displacement = memory.displacement;
  op.baseIndexRegs = memory.baseIndexRegs;
  op.registerCount = memory.registerCount;
  op.scaleCode = memory.scaleCode;
  if ((op.classBits & (OP_SIMM8 | OP_IMM | OP_IMM8 | OP_MEM)) == 0) {
    // A data definition evaluates the same fields again and reports them then.
    if (!ctx.expr.keepKeywordFields) reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    return false;
  }
  const std::int64_t v = op.value;
  const bool small = v < 0 || v <= 0xFFFF;
  std::int64_t selection = 0;
  if (keyword == "LOW") {
    selection = small ? (v & 0xFF) : (v & 0xFFFF);
  } else if (keyword == "LOWB") {
    selection = v & 0xFF;
  } else if (keyword == "HIGH") {
    selection = small ? ((v >> 8) & 0xFF) : ((v >> 16) & 0xFFFF);
  } else {  // HIGHB
    selection = small ? ((v >> 8) & 0xFF) : ((v >> 24) & 0xFF);
  }
  op.value = selection;
  op.classBits = OP_IMM | OP_IMM8;
  return true;
}

void readSymbol(AssemblyContext& ctx, const char* text, int fieldIndex) {
  OperandInfo& op = ctx.expr.operand;
  const std::uint16_t index = ctx.symbols.lastFoundSymbol;
  const SymbolEntry& r = ctx.symbols.records[index];
  op.classBits = r.classBits;
  op.value = static_cast<std::int64_t>(r.value);
  // A whole operand [BP] or [EBP] needs a zero byte displacement; [ESP] needs its SIB byte.
  if (isField(ctx, text, fieldIndex) && ctx.expr.memoryExprAllowed) {
    std::string_view t(text);
    if (t == "[BP]" || t == "[EBP]") {
      op.dispClass = OP_IMM8;
      op.displacement = 0;
    } else if (t == "[ESP]") {
      op.baseIndexRegs = 0x24;
    }
  }
  if ((r.attributes & SYM_EXTERNAL) != 0 && ctx.segments.outputKind == OUTPUT_COM) {
    op.value = static_cast<std::int64_t>(resolveLibrarySymbol(ctx, index));
  }
  op.relocation = symbolRelocation(ctx, index);
  op.regField = ctx.symbols.records[index].regField;
}

bool readReal(AssemblyContext& ctx, std::string_view t) {
  OperandInfo& op = ctx.expr.operand;
  int size = 0;
  OperandClass cls = 0;
  switch (t[0]) {
    case '!': size = 4; cls = OP_REAL4 | OP_IMM; break;
    case '#': size = 8; cls = OP_REAL8 | OP_IMM; break;
    case '@': size = 10; cls = OP_REAL10 | OP_IMM; break;
    default: return false;
  }
  std::size_t pos = 1;
  bool negative = false;
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) {
    negative = t[pos] == '-';
    ++pos;
  }
  if (pos >= t.size() || t[pos] < '0' || t[pos] > '9') return false;
  if (!encodeReal(ctx, t.substr(pos), negative, ctx.expr.realBuffer.data(), size)) return false;
  op.classBits = cls;
  op.value = 0;
  return true;
}

bool readParenthesised(AssemblyContext& ctx, std::string_view t) {
  OperandInfo& op = ctx.expr.operand;
  CalcValue result{};
  const int code = calculate(ctx, t, result);
  if (code != CALC_OK) {
    reportError(ctx, static_cast<ErrorCode>(code));
    return false;
  }
  std::int64_t v = result.integer;
  if (result.isReal) {
    const double d = result.real;
    // Truncated toward zero to a signed 32-bit number; out of range gives 80000000h.
    if (d >= -2147483648.0 && d < 2147483648.0) {
      v = static_cast<std::int32_t>(d);
    } else {
      v = static_cast<std::int32_t>(0x80000000u);
    }
  }
  op.value = v;
  op.classBits = valueClass(v);
  // A value from a name defined later: pass 1 saw a placeholder, so the value cannot choose the
  // statement's form. It counts as needing the largest one, the same in both passes: no signed
  // byte or shift-by-one forms (a byte operation still takes a byte).
  ctx.expr.forwardValue = ctx.calc.forwardNameUsed || operandHasForwardEquate(ctx);
  if (ctx.expr.forwardValue) op.classBits = OP_IMM | OP_IMM8;
  return true;
}

enum class OffsetResult { Accepted, Refused, Failed };

// OFFSET LABEL+2: a name with constant parts stands for the address it adds up to, the
// immediate that pass 1's placeholder counted. Read as a memory operand it would change the
// statement's form and length. Sum: the operand is that constant; NoSum leaves the operand as
// it was (registers, OFFSET [BX], are no address constant). After error 21h for an undefined
// part the operand is the constant 0, the form pass 1 counted, so no phase error follows.
enum class SumResult { Sum, NoSum };
SumResult readAddressSum(AssemblyContext& ctx, char* name) {
  if (name[0] == '(' || std::strpbrk(name, "+-") == nullptr) return SumResult::NoSum;
  OperandInfo& op = ctx.expr.operand;
  const OperandInfo saved = op;
  const bool parsed = parseMemoryExpression(ctx, name);
  const bool direct = !parsed || op.classBits == OP_MEM;
  const std::int64_t sum = op.value;
  const Relocation relocation = op.relocation;
  op = saved;  // the memory fields belong to the statement's memory operand
  if (!direct) return SumResult::NoSum;
  op.value = parsed ? sum : 0;
  op.relocation = parsed ? relocation : Relocation{};
  op.classBits = OP_IMM;
  return SumResult::Sum;
}

// OFFSET name. When refused the field holds the name and the later readings go on with it.
OffsetResult readOffset(AssemblyContext& ctx, int fieldIndex) {
  OperandInfo& op = ctx.expr.operand;
  removeKeywordField(ctx, fieldIndex);
  char* name = ctx.fields().text(fieldIndex);
  applySegmentOverride(ctx, name);
  expandLabelAlias(ctx, name);
  if (ctx.expr.offsetTargetCheck && ctx.cpu.mode32 && fieldIndex > 0) {
    const char* destination = ctx.fields().text(fieldIndex - 1);
    if (destination[0] != 0 && lookupSymbol(ctx, destination)) {
      const OperandClass c = ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits;
      if ((c & OP_WORD) != 0 && (c & OP_32BIT) == 0) reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE));
    }
  }
  bool accepted = false;
  if (!ctx.finalPass()) {
    // The placeholder keeps the immediate word-sized in pass 1.
    op.value = 0x100;
    op.classBits = OP_IMM;
    accepted = true;
  } else if (lookupSymbol(ctx, name)) {
    const SymbolEntry& r = ctx.symbols.records[ctx.symbols.lastFoundSymbol];
    if ((r.classBits & (OP_NEAR | OP_MEM)) != 0) {
      op.value = static_cast<std::int64_t>(r.value);
      // A library routine's offset is its place behind the program, not the symbol's value.
      if ((r.attributes & SYM_EXTERNAL) != 0 && ctx.segments.outputKind == OUTPUT_COM)
        op.value = static_cast<std::int64_t>(resolveLibrarySymbol(ctx, ctx.symbols.lastFoundSymbol));
      op.classBits = OP_IMM;
      op.relocation = symbolRelocation(ctx, ctx.symbols.lastFoundSymbol);
      accepted = true;
    } else {
      reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
      op.value = 0;
    }
  } else {
    accepted = readAddressSum(ctx, name) == SumResult::Sum;
    if (!accepted) op.value = 0;
  }
  if (accepted && name[0] == '(') {
    CalcValue scratch{};
    if (calculate(ctx, name, scratch) == CALC_OK) {
      reportError(ctx, firstOnly(MSG_MATH_IN_OFFSET));
      return OffsetResult::Failed;
    }
  }
  return accepted ? OffsetResult::Accepted : OffsetResult::Refused;
}

}  // namespace

bool evaluateOperand(AssemblyContext& ctx, char* text, int fieldIndex, bool skipCharConst) {
  OperandInfo& op = ctx.expr.operand;
  op.classBits = OP_NONE;
  op.value = 0;
  if (isField(ctx, text, fieldIndex)) ctx.expr.operandField = fieldIndex;
  op.relocation = {};
  std::string_view t(text);
  if (t.empty()) return false;
  if (t == "$") {
    op.classBits = OP_IMM;
    op.value = ctx.currentLoctr();
    if (ctx.segments.outputKind == OUTPUT_OBJ)
      op.relocation = {Relocation::Kind::Segment, ctx.segments.dataCounterSelected ? SEGMENT_OF_DATA : SEGMENT_OF_CODE};
    return true;
  }
  if (t == "?") {
    op.classBits = OP_IMM | OP_IMM8 | OP_SIMM8;
    return true;
  }
  if (!skipCharConst && parseCharConstant(ctx, t)) return true;
  if (t[0] == '\'' || t[0] == '"') {
    op.classBits = OP_NONE;
    op.value = 0;
    return true;
  }
  const bool wholeField = isField(ctx, text, fieldIndex);
  if (wholeField && (t == "LOW" || t == "LOWB" || t == "HIGH" || t == "HIGHB")) {
    char keyword[8] = {};
    std::memcpy(keyword, t.data(), t.size());
    return selectBytes(ctx, keyword, fieldIndex);
  }
  if (lookupSymbol(ctx, t)) {
    readSymbol(ctx, text, fieldIndex);
    return true;
  }
  if (parseNumericLiteral(ctx, t)) return true;
  if (readReal(ctx, t)) return true;
  if (t[0] == '(' && readParenthesised(ctx, t)) return true;
  if (wholeField && t == "OFFSET") {
    const OffsetResult offset = readOffset(ctx, fieldIndex);
    if (offset == OffsetResult::Accepted) return true;
    if (offset == OffsetResult::Failed) return false;
    t = std::string_view(text);  // the field now holds the name
    if (t.empty()) {
      op.classBits = OP_NEAR | OP_MEM;
      return false;
    }
  }
  if (parseSizeof(ctx, t)) return true;
  if (parseMemberAccess(ctx, t)) return true;
  if (ctx.expr.memoryExprAllowed) {
    if (parseMemoryExpression(ctx, text)) return true;
    // After error 21h the operand keeps the class it had in pass 1, where the name was a forward
    // reference, so that the statement keeps its length and no phase error follows.
    if (ctx.expr.undefinedName) return false;
  }
  op.classBits = OP_NEAR | OP_MEM;
  return false;
}

}  // namespace velox
