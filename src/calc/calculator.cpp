// calculate(): the calculator core bound to the symbol table, the structures, the character
// constants and the error reporter of the run.
#include "calc/calculator.h"

#include <new>

#include "calc/calc_core.h"
#include "diag/report.h"
#include "expr/literals.h"
#include "symbols/phase_trace.h"
#include "symbols/structures.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

class ContextCalcHost : public CalcHost {
 public:
  explicit ContextCalcHost(AssemblyContext& ctx) : ctx_(ctx) {}

  // A successful lookup leaves the record's index in lastFoundSymbol, so it is copied at once,
  // before another lookup can replace it. The builtins fill the records below BUILTIN_COUNT.
  bool findSymbol(std::string_view name, std::uint32_t& value, bool& builtin) override {
    if (!lookupSymbol(ctx_, name)) return false;
    std::uint16_t index = ctx_.symbols.lastFoundSymbol;
    value = ctx_.symbols.records[index].value;
    builtin = index < BUILTIN_COUNT;
    // Only ever set here: one such name marks the whole calculation, however many ordinary names
    // follow it.
    if (definedLater(ctx_, index)) ctx_.calc.forwardNameUsed = true;
    return true;
  }
  void forwardPlaceholder() override { ctx_.calc.forwardNameUsed = true; }

  // SIZEOF and character constants report through the evaluator's operand; the operand
  // being evaluated is kept as it was.
  bool sizeOf(std::string_view text, std::int64_t& value) override {
    // parseSizeof() leaves its answer in the shared operand, so the value must be read before the
    // saved copy goes back. The operand is restored on failure too.
    OperandInfo saved = ctx_.expr.operand;
    bool accepted = parseSizeof(ctx_, text);
    value = ctx_.expr.operand.value;
    ctx_.expr.operand = saved;
    return accepted;
  }
  bool charConstant(std::string_view text, std::int64_t& value) override {
    OperandInfo saved = ctx_.expr.operand;
    bool accepted = parseCharConstant(ctx_, text);
    value = ctx_.expr.operand.value;
    ctx_.expr.operand = saved;
    return accepted;
  }
  std::uint32_t locationCounter() override { return ctx_.currentLoctr(); }
  bool finalPass() override { return ctx_.finalPass(); }
  bool objectOutput() override { return ctx_.segments.outputKind == OUTPUT_OBJ; }
  void report(ErrorCode code) override { reportError(ctx_, code); }

 private:
  AssemblyContext& ctx_;
};

}  // namespace

int calculate(AssemblyContext& ctx, std::string_view text, CalcValue& result) {
  UninitializedBuffer<std::byte>& storage = ctx.calc.arena;
  if (storage.empty()) {
    try {
      // A resize that throws leaves the buffer empty, so the next calculation tries again. Once it
      // succeeds, later calls reuse the block.
      storage.resize(CALC_ARENA_SIZE);
    } catch (const std::bad_alloc&) {
      return CALC_OUT_OF_MEMORY;
    }
  }
  // The host only raises this flag, so it is cleared before each evaluation.
  ctx.calc.forwardNameUsed = false;
  // A new arena starts at offset 0 of the same block and overwrites the tokens of the previous
  // calculation.
  CalcArena arena(storage.data(), storage.size());
  ContextCalcHost host(ctx);
  return calculateExpressions(host, arena, text, result);
}

}  // namespace velox
