// DB, DW, DD, DF, DQ, DT and DUP: initialised data at the current location.
#include <cstdint>

#include "diag/report.h"
#include "directives/handlers.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

constexpr OperandClass OP_ANY_REAL = OP_REAL4 | OP_REAL8 | OP_REAL10;
constexpr std::uint32_t DUP_LIMIT = 0x200000;

// What each data directive does with one evaluated operand.
struct DataRule {
  int size;                 // bytes per constant or string character
  bool rangeOnEveryOperand; // the range check applies to strings and addresses too (DB, DF)
  bool rangeChecked;        // the constant branch checks the range
  std::int64_t low, high;   // accepted values
  int largestReal;          // bytes of the largest real that fits (0: reals define nothing)
};

constexpr DataRule RULE_DB{1, true, true, -0x80, 0xFF, 0};
constexpr DataRule RULE_DW{2, false, true, -0x8000, 0xFFFF, 0};  // reals become a zero word
constexpr DataRule RULE_DD{4, false, false, 0, 0, 4};
constexpr DataRule RULE_DF{6, true, true, -0x800000, 0xFFFFFF, 4};
constexpr DataRule RULE_DQ{8, false, false, 0, 0, 8};
constexpr DataRule RULE_DT{10, false, false, 0, 0, 10};

void advance(AssemblyContext& ctx, std::uint32_t count) { ctx.currentLoctr() += count; }

void putByte(AssemblyContext& ctx, std::uint32_t value) {
  emitByte(ctx, value);
  advance(ctx, 1);
}
void putWord(AssemblyContext& ctx, std::uint32_t value) {
  emitWord(ctx, value);
  advance(ctx, 2);
}
void putDword(AssemblyContext& ctx, std::uint32_t value) {
  emitDword(ctx, value);
  advance(ctx, 4);
}
void putZeros(AssemblyContext& ctx, int count) {
  for (int i = 0; i < count; ++i) putByte(ctx, 0);
}

// A data label takes the kind of the segment it is defined in (pass 1, where labels are made).
void typeDataLabel(AssemblyContext& ctx) {
  if (ctx.fields().empty(FIELD_LABEL)) return;
  if (!lookupSymbol(ctx, ctx.fields().view(FIELD_LABEL))) return;
  if (ctx.pass() != PASS_FIRST) return;
  bool inCode = (ctx.segments.segmentFlags & SEG_CODE_CURRENT) != 0;
  ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits = (inCode ? OP_CODESEG : OP_DATASEG) | OP_MEM;
}

// An integer constant or address in the directive's width.
void defineConstant(AssemblyContext& ctx, const DataRule& rule, std::int64_t value) {
  auto low32 = static_cast<std::uint32_t>(value);
  auto high32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32);
  switch (rule.size) {
    case 1: putByte(ctx, low32); break;
    case 2: putWord(ctx, low32); break;
    case 4: putDword(ctx, low32); break;
    case 6: putDword(ctx, low32); putWord(ctx, high32); break;
    case 8: putDword(ctx, low32); putDword(ctx, high32); break;
    // Ten bytes: the 64-bit value and a zero word.
    case 10: putDword(ctx, low32); putDword(ctx, high32); putWord(ctx, 0); break;
  }
}

// One string character, widened with zero bytes to the directive's width.
void defineCharacter(AssemblyContext& ctx, const DataRule& rule, unsigned char ch) {
  putByte(ctx, ch);
  putZeros(ctx, rule.size - 1);
}

void defineString(AssemblyContext& ctx, const DataRule& rule, const char* text) {
  std::string_view quoted(text);
  if (quoted.size() < 2) return;
  for (char ch : quoted.substr(1, quoted.size() - 2)) defineCharacter(ctx, rule, static_cast<unsigned char>(ch));
}

int realSize(OperandClass classBits) {
  if (classBits & OP_REAL10) return 10;
  if (classBits & OP_REAL8) return 8;
  return 4;
}

// A real constant: its encoded bytes padded with zeros to the directive's width, or an error
// when it is wider than the directive. The slot is filled either way, so that the bytes keep
// standing at the offsets the labels carry.
void defineReal(AssemblyContext& ctx, const DataRule& rule, OperandClass classBits) {
  if (rule.size == 1) return;  // DB takes no reals
  if (rule.largestReal == 0) {  // DW: the value of a real is 0
    putWord(ctx, 0);
    return;
  }
  int bytes = realSize(classBits);
  if (bytes > rule.largestReal) {
    reportError(ctx, MSG_ILLEGAL_OPERAND_SIZE);
    putZeros(ctx, rule.size);
    return;
  }
  for (int i = 0; i < bytes; ++i) putByte(ctx, ctx.expr.realBuffer[static_cast<std::size_t>(i)]);
  putZeros(ctx, rule.size - bytes);
}

bool inRange(const DataRule& rule, std::int64_t value) { return value >= rule.low && value <= rule.high; }

void defineData(AssemblyContext& ctx, const DataRule& rule) {
  typeDataLabel(ctx);
  StatementFields& fields = ctx.fields();
  if (fields.empty(FIELD_OPERAND1)) {
    reportError(ctx, MSG_OPERAND_EXPECTED);
    return;
  }
  for (int index = FIELD_OPERAND1; index < FIELD_COUNT && !fields.empty(index); ++index) {
    bool isString = fields.text(index)[0] == '"' || fields.text(index)[0] == '\'';
    if (!evaluateOperand(ctx, fields.text(index), index, true)) {
      reportError(ctx, MSG_TYPE_ILLEGAL);
      continue;
    }
    const OperandInfo& operand = ctx.expr.operand;
    OperandClass classBits = operand.classBits;
    std::int64_t value = operand.value;
    if (rule.rangeOnEveryOperand && !inRange(rule, value)) {
      reportError(ctx, MSG_ILLEGAL_OPERAND_SIZE);
      return;
    }
    if (classBits & OP_ANY_REAL) {
      defineReal(ctx, rule, classBits);
    } else if (classBits & (OP_IMM | OP_MEM)) {
      if (rule.rangeChecked && !inRange(rule, value)) {
        reportError(ctx, MSG_ILLEGAL_OPERAND_SIZE);
        return;
      }
      // A byte takes only what fits a byte constant: an address below 100h defines nothing.
      if (rule.size == 1 && !(classBits & OP_IMM8)) continue;
      relocateNext(ctx, operand.relocation, rule.size, false);
      defineConstant(ctx, rule, value);
    } else if (isString) {
      defineString(ctx, rule, fields.text(index));
    }
  }
}

}  // namespace

void defineBytes(AssemblyContext& ctx) { defineData(ctx, RULE_DB); }
void defineWords(AssemblyContext& ctx) { defineData(ctx, RULE_DW); }
void defineDwords(AssemblyContext& ctx) { defineData(ctx, RULE_DD); }
void defineFwords(AssemblyContext& ctx) { defineData(ctx, RULE_DF); }
void defineQwords(AssemblyContext& ctx) { defineData(ctx, RULE_DQ); }
void defineTbytes(AssemblyContext& ctx) { defineData(ctx, RULE_DT); }

void defineDup(AssemblyContext& ctx) {
  typeDataLabel(ctx);
  std::int64_t count = ctx.encode.operand1Value;
  if (count == 0) reportError(ctx, diagnostic(finalOnly(MSG_DUP_COUNT_ZERO)));
  auto count32 = static_cast<std::uint32_t>(count);
  if (!(ctx.encode.operand2Class & OP_IMM8) || count32 > DUP_LIMIT) {
    reportError(ctx, finalOnly(MSG_ILLEGAL_DUP_COUNT));
    return;
  }
  if (refuseBeyondOutput(ctx, std::uint64_t{ctx.currentLoctr()} + count32)) return;
  bool reserveOnly = ctx.fields().text(FIELD_OPERAND2)[0] == '?';
  if (reserveOnly) {
    reserveBytes(ctx, count32);
    advance(ctx, count32);
    return;
  }
  auto fill = static_cast<std::uint32_t>(ctx.encode.operand2Value) & 0xFF;
  if (ctx.finalPass())  // pass 1 stores nothing
    for (std::uint32_t i = 0; i < count32; ++i) emitByte(ctx, fill);
  advance(ctx, count32);
}

}  // namespace velox
