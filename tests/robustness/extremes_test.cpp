// Every mnemonic and directive of the opcode table with the extreme 64-bit constants in every
// operand position, as immediates, addresses, displacements and jump targets. The arithmetic on
// these values (jump distances, displacements, ModR/M fields, range checks) must stay defined:
// under the sanitizer build a signed overflow or a shift too wide ends the test binary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/opcode_table.h"
#include "robustness/robust_support.h"

namespace velox::robust {
namespace {

const std::vector<std::string> EXTREMES = {
    "7FFFFFFFFFFFFFFFh", "8000000000000000h", "-7FFFFFFFFFFFFFFFh", "0FFFFFFFFFFFFFFFFh", "-8000000000000000h",
    "(7FFFFFFFFFFFFFFFh+1)", "[BX+7FFFFFFFFFFFFFFFh]", "[EAX+8000000000000000h]", "[8000000000000000h]",
    "[ESI*4-7FFFFFFFFFFFFFFFh]",
    "[BX+7FFFFFFFFFFFFFFFh+7FFFFFFFFFFFFFFFh]", "[EAX-8000000000000000h-1]", "[HERE+7FFFFFFFFFFFFFFFh]",
    "[THERE+7FFFFFFFFFFFFFFFh]", "!1e38", "(-8000000000000000h/-1)", "(1 SHL 70)"};

std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const OpcodeEntry& row : opcodeTable()) {
    if (row.name.empty() || row.name == ".END" || row.name == "INCLUDE" || row.name == "COMMENT") continue;
    if (names.empty() || names.back() != row.name) names.emplace_back(row.name);
  }
  return names;
}

std::string extremeLines(const std::string& name) {
  std::string text;
  for (const std::string& x : EXTREMES) {
    text += " " + name + " " + x + "\n";
    text += " " + name + " AX, " + x + "\n";
    text += " " + name + " EAX, " + x + "\n";
    text += " " + name + " " + x + ", AL\n";
    text += " " + name + " [BX], " + x + "\n";
    text += " " + name + " " + x + ", " + x + "\n";
    text += " " + name + " ST(1), " + x + "\n";
    text += " " + name + " EAX, EBX, " + x + "\n";
  }
  return text;
}

TEST(Robustness, ExtremeConstantsInEveryOperandPosition) {
  const std::vector<std::string> names = tableNames();
  ASSERT_GT(names.size(), 300u);
  for (const char* mode : {" .586\n .MMX\n .387\n", " .586P\n .387\n .PMODE\n .JUMPS\n"}) {
    std::string text = std::string(" .MODEL TINY\n") + mode + "HERE: nop\n";
    for (const std::string& name : names) text += extremeLines(name);
    text += "THERE: nop\n .END\n";
    std::string what = std::string("extreme constants with") + mode;
    Outcome o = runChecked({{"prog.asm", text}}, {"prog.asm", "/X"}, what);
    expectCompleteRun(o, "prog.lst", what);
  }
}

}  // namespace
}  // namespace velox::robust
