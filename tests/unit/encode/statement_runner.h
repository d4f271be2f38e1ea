#pragma once
// Runs a small source through both passes the way the driver does (scan, label, statement
// processing, third operand) and keeps, per line, the location counter after the line in each
// pass and the bytes of the final pass. Used by the operand, encoder and directive tests.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "diag/report.h"
#include "directives/processor.h"
#include "encode/encoder.h"
#include "encode/opcode_table.h"
#include "encode/statement.h"
#include "expr/literals.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "source/scanner.h"
#include "support/test_context.h"
#include "symbols/symbol_table.h"

namespace velox::test {

using Bytes = std::vector<std::uint8_t>;

struct LineRun {
  std::uint32_t firstPassLoctr = 0;  // location counter after the line, pass 1
  std::uint32_t finalLoctr = 0;      // the same in the final pass
  Bytes bytes;                       // what the final pass emitted for the line
  int errors = 0;                    // errors and diagnostics the final pass counted for the line
  unsigned lastMessage = 0;          // number of the last message of the line (final pass)
  std::uint32_t row = 0;             // the opcode row statement processing found (final pass)
};

struct StatementRunner {
  TestContext t;
  AssemblyContext& ctx = t.ctx;
  std::vector<LineRun> lines;

  void runPass(const std::vector<std::string>& source, std::uint8_t pass) {
    ctx.driver.pass = pass;
    ctx.segments.codeLoctr = 0x100;
    ctx.segments.dataLoctr = 0;
    ctx.segments.segmentFlags = SEG_CODE_CURRENT;
    ctx.symbols.lastFoundSymbol = BUILTIN_COUNT;
    ctx.scanner.anonymousLabelCount = 0;
    ctx.scanner.generatedLabelCount = 0;
    ctx.scanner.forwardLabelNumber = -1;
    ctx.diag.errorCount = 0;
    ctx.diag.diagnosticCount = 0;
    ctx.listing.codeLength = 0;
    resetProcessorState(ctx);
    for (std::size_t i = 0; i < source.size(); ++i) {
      ctx.source.frames[0].lineNumber = static_cast<std::int32_t>(i + 1);
      t.setLine(source[i]);
      startStatementReports(ctx);
      ctx.scanner.shortRequested = false;
      ctx.expr.operand.baseIndexRegs = 0;
      ctx.expr.operand.registerCount = 0;
      ctx.expr.operand.scaleCode = 0;
      ctx.expr.operand.dispClass = OP_NONE;
      const int errorsBefore = ctx.diag.errorCount + ctx.diag.diagnosticCount;
      ctx.diag.exitStatus = 0;
      StatementFields& f = ctx.fields();
      if (scanStatement(ctx, true)) {
        if (pass == PASS_FIRST) {
          if (!f.empty(FIELD_LABEL) && !f.is(FIELD_MNEMONIC, "ENDP")) defineLabel(ctx);
          if (f.is(FIELD_MNEMONIC, "EQU")) {
            defineTextEquate(ctx);
            f.text(FIELD_MNEMONIC)[0] = 0;
          }
        } else {
          if (!f.is(FIELD_MNEMONIC, "ENDP")) checkPhase(ctx);
          if (f.is(FIELD_MNEMONIC, "EQU")) f.text(FIELD_MNEMONIC)[0] = 0;
        }
        if (!f.empty(FIELD_MNEMONIC)) {
          ctx.encode.currentRow = 0;
          processStatement(ctx);
          encodeThirdOperand(ctx);
        }
      }
      LineRun& line = lines[i];
      if (pass == PASS_FIRST) {
        line.firstPassLoctr = ctx.currentLoctr();
      } else {
        line.finalLoctr = ctx.currentLoctr();
        line.bytes.assign(ctx.listing.codeBuffer.begin(), ctx.listing.codeBuffer.begin() + ctx.listing.codeLength);
        line.errors = ctx.diag.errorCount + ctx.diag.diagnosticCount - errorsBefore;
        line.lastMessage = ctx.diag.exitStatus;
        line.row = ctx.encode.currentRow;
      }
      ctx.listing.codeLength = 0;
    }
  }

  // Assembles the lines of text (separated by "\n") in both passes.
  void run(std::string_view text) {
    std::vector<std::string> source;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) source.push_back(line);
    lines.assign(source.size(), LineRun{});
    runPass(source, PASS_FIRST);
    runPass(source, PASS_FINAL);
  }

  // All bytes of the final pass, in order.
  Bytes allBytes() const {
    Bytes all;
    for (const LineRun& l : lines) all.insert(all.end(), l.bytes.begin(), l.bytes.end());
    return all;
  }
  const LineRun& last() const { return lines.back(); }

  // The index of the line marked with the comment ";<" in the source, else of the last line.
  static std::size_t markedLine(std::string_view text) {
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (line.find(";<") != std::string_view::npos) return index;
      if (end == std::string_view::npos) return index;
      start = end + 1;
      ++index;
    }
  }

  // True when every line ended at the same location in both passes.
  bool passesAgree() const {
    for (const LineRun& l : lines) {
      if (l.firstPassLoctr != l.finalLoctr) return false;
    }
    return true;
  }
};

inline std::string hex(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  return s;
}

// Runs source through both passes and expects the last line's bytes, the number of its last
// message (0: none) and equal lengths in both passes.
inline void expectAssembles(const char* source, const char* bytes, unsigned message = 0) {
  SCOPED_TRACE(source);
  StatementRunner r;
  r.run(source);
  EXPECT_EQ(hex(r.last().bytes), bytes);
  if (message == 0)
    EXPECT_EQ(r.last().errors, 0);
  else
    EXPECT_EQ(r.last().lastMessage, message);
  EXPECT_TRUE(r.passesAgree());
}

}  // namespace velox::test
