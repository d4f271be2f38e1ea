// Where a phase error began: the location counters of every line in pass 1, compared with the
// final pass.
#include "symbols/phase_trace.h"

#include <cstdio>
#include <cstring>

namespace velox {

namespace {

// Pass 1 keeps one position per line up to this many lines; later lines are not compared.
constexpr std::size_t TRACED_LINES = 1u << 22;

PhaseTrace::Position currentPosition(const AssemblyContext& ctx) {
  return {ctx.segments.codeLoctr, ctx.segments.dataLoctr};
}

}  // namespace

void notePhasePosition(AssemblyContext& ctx) {
  PhaseTrace& trace = ctx.symbols.phase;
  if (trace.pass != ctx.pass()) {
    trace.pass = ctx.pass();
    trace.lineOrdinal = 0;
    trace.previousName[0] = 0;
    trace.previousLine = 0;
  }
  const std::uint32_t line = trace.lineOrdinal++;  // this line's index in the pass
  const PhaseTrace::Position position = currentPosition(ctx);
  if (!ctx.finalPass()) {
    if (line == trace.positions.size() && line < TRACED_LINES) trace.positions.push_back(position);
  } else if (!trace.startFound && line < trace.positions.size() &&
             (trace.positions[line].code != position.code || trace.positions[line].data != position.data)) {
    // The counters agreed at the start of the previous line and differ now: its statement took
    // another length than in pass 1.
    trace.startFound = true;
    std::memcpy(trace.startName.data(), trace.previousName.data(), trace.startName.size());
    trace.startLine = trace.previousLine;
    trace.startForwardName = trace.forwardNameLine == line ? trace.forwardName : 0;
  }
  const SourceFrame& frame = ctx.source.currentFrame();
  std::memcpy(trace.previousName.data(), frame.name.data(), trace.previousName.size());
  trace.previousLine = frame.lineNumber;
}

std::uint32_t currentLineOrdinal(const AssemblyContext& ctx) { return ctx.symbols.phase.lineOrdinal; }

bool definedLater(const AssemblyContext& ctx, std::uint16_t index) {
  const PhaseTrace& trace = ctx.symbols.phase;
  if (!ctx.finalPass() || trace.pass != PASS_FINAL || index < BUILTIN_COUNT || index >= ctx.symbols.records.size()) return false;
  return ctx.symbols.records[index].definedAtLine > trace.lineOrdinal;
}

void noteForwardName(AssemblyContext& ctx, std::uint16_t index) {
  PhaseTrace& trace = ctx.symbols.phase;
  if (trace.forwardNameLine == trace.lineOrdinal || !definedLater(ctx, index)) return;
  trace.forwardNameLine = trace.lineOrdinal;
  trace.forwardName = index;
}

void describePhaseStart(const AssemblyContext& ctx, char* text, std::size_t size) {
  const PhaseTrace& trace = ctx.symbols.phase;
  if (size == 0) return;
  text[0] = 0;
  if (!trace.startFound) return;
  const int used = std::snprintf(text, size, " from %s (%i)", trace.startName.data(), static_cast<int>(trace.startLine));
  if (trace.startForwardName != 0 && used > 0 && static_cast<std::size_t>(used) < size) {
    const SymbolState& symbols = ctx.symbols;
    std::snprintf(text + used, size - static_cast<std::size_t>(used), ": %s",
                  symbols.nameOf(symbols.records[trace.startForwardName]));
  }
}

}  // namespace velox
