// Whole runs over programs made of random statements: every mnemonic and directive of the opcode
// table with operands of every kind, valid or not, around labels, data and a structure. Besides
// ending cleanly, such a run must never hit the internal-error message, and as it has no conditional
// assembly, ORG or %PASS, its first error must never be a phase error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/opcode_table.h"
#include "robustness/robust_support.h"

namespace velox::robust {
namespace {

const std::vector<std::string> OPERANDS = {
    // registers
    "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "EAX", "ECX",
    "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "ES", "CS", "SS", "DS", "FS", "GS", "CR0", "CR2", "CR3", "CR4", "CR1",
    "DR0", "DR6", "DR7", "TR6", "ST", "ST(0)", "ST(1)", "ST(7)", "ST(8)", "MM0", "MM7",
    // constants
    "0", "1", "-1", "2", "3", "7", "127", "128", "-128", "-129", "255", "256", "-256", "-257", "0FFFFh", "10000h",
    "0FFFFFFFFh", "100000000h", "-80000000h", "7FFFFFFFFFFFFFFFh", "'a'", "'ab'", "'abcd'", "'abcde'", "''", "$",
    "!1.5", "#2.5", "@3.0", "!1e40", "(3*4+2)", "(1 SHL 20)", "(-1)", "(0FFh+1)",
    // (Constants computed from labels defined further down, such as (L1-L0) or LOW D0, are left
    // out: pass 1 computes them from placeholders, and a value that selects another form, such as
    // the constant 1 of a shift or a DUP count, moves the statement's length.)
    // memory
    "[BX]", "[BP]", "[SI]", "[DI]", "[BP+SI]", "[BX+DI+4]", "[SI-200]", "[BP+1000h]", "[1234h]", "[0]",
    "[EAX]", "[EAX+EBX*4+8]", "[ESP]", "[ESP+4]", "[EBP]", "[EBP*2]", "[ECX*8+0FFFFFFFFh]", "[BX+SI+DI]", "[AX]",
    "[ESP*2]", "[EAX*3]", "[EAX+EBX+ECX]", "[BX+EAX]", "[L1]", "[D0+BX]", "[D1][SI]", "[BX][SI]", "ES:[DI]",
    "CS:[BX+2]", "FS:[EAX]", "SS:D0", "DS:L1",
    // sized and typed
    "BYTE PTR [BX]", "WORD PTR [SI]", "DWORD PTR [DI]", "QWORD PTR [BX]", "FWORD PTR [BX]", "TBYTE PTR [BX]",
    "BYTE PTR D1", "WORD PTR D0", "FAR PTR L1", "NEAR PTR L2", "SHORT L3", "SHORT L0", "FAR L1", "NEAR",
    // names
    "L0", "L1", "L2", "L3", "L9", "D0", "D1", "D2", "P", "UNDEFINED", "OFFSET L1", "OFFSET D2", "OFFSET UNDEFINED",
    "SIZEOF S", "SIZEOF(S)", "SIZEOF(WORD)", "SIZEOF X", "X.A", "X.B", "X.C", "S.B", "S->B", "S->C", "S->Q", "LOW 1234h", "HIGH 1234h", "LOWB 12345678h", "%LINE", "%VER", "%YEAR",
    "%CODE", "%DATA", "%STACK", "_VELOX_", "@F", "@B", "USES", "AX BX"};

// Directives whose effect may differ between the passes by design, or that read other files.
bool excluded(std::string_view name) {
  static const std::vector<std::string_view> EXCLUDED = {
      ".IF", ".IFA", ".IFB", ".IFE", ".IFEA", ".IFEB", ".IFNE", ".IFDEF", ".IFNDEF", ".ELSE", ".ENDIF", "ORG",
      "INCLUDE", "INCBIN", "OUTFILE", ".END", "COMMENT", ".OPTON", ".OPTOFF", "%ERROR"};
  for (auto e : EXCLUDED)
    if (name == e) return true;
  return false;
}

std::vector<std::string> mnemonics() {
  std::vector<std::string> names;
  for (const OpcodeEntry& row : opcodeTable()) {
    if (row.name.empty() || excluded(row.name)) continue;
    if (names.empty() || names.back() != row.name) names.emplace_back(row.name);
  }
  return names;
}

// The operands that name only what every generated program defines, so that the phase check
// applies to the programs made of them.
const std::vector<std::string>& definedOperands() {
  static const std::vector<std::string> operands = [] {
    std::vector<std::string> kept;
    for (const std::string& o : OPERANDS) {
      bool undefined = false;
      for (const char* word : {"UNDEFINED", "PTR", "SIZEOF S", "SIZEOF X", "S.B", "X.C", "S->Q", "MM", "TR6", "ST(8)", "CR1", "USES",
                               "AX BX", "NEAR", "FAR", "SHORT"})
        undefined = undefined || o.find(word) != std::string::npos;
      if (!undefined) kept.push_back(o);
    }
    return kept;
  }();
  return operands;
}

std::string randomStatement(Rng& rng, const std::vector<std::string>& names, const std::vector<std::string>& operands) {
  std::string line = " " + names[pick(rng, names.size())];
  std::size_t count = pick(rng, 4);
  for (std::size_t i = 0; i < count; ++i) line += (i == 0 ? " " : ", ") + operands[pick(rng, operands.size())];
  return line + "\n";
}

std::string randomProgram(Rng& rng, const std::vector<std::string>& names) {
  const std::vector<std::string>& operands = pick(rng, 2) ? OPERANDS : definedOperands();
  static const char* PREAMBLES[] = {" .MODEL TINY\n", " .MODEL TINY\n .START\n", " .MODEL SMALL\n .CODE\n",
                                    " .MODEL TINY\n .386\n", " .MODEL TINY\n .586\n .MMX\n .387\n",
                                    " .MODEL TINY\n .386P\n .JUMPS\n", " .MODEL SMALL\n .386\n .DATA\n", ""};
  std::string text = PREAMBLES[pick(rng, std::size(PREAMBLES))];
  text += "S STRUCT\nA BYTE\nB WORD\nC DWORD\nS ENDS\n";
  int labels = 0;
  std::size_t count = 5 + pick(rng, 60);
  for (std::size_t i = 0; i < count; ++i) {
    switch (pick(rng, 12)) {
      case 0:
        if (labels < 10) text += "L" + std::to_string(labels++) + ":";
        break;
      case 1: text += "E" + std::to_string(i) + " DB 1, 2\n"; break;
      case 2: text += "Y" + std::to_string(i) + " ST S" + (pick(rng, 2) ? " USES 1,2,3\n" : "\n"); break;
      case 3: text += "@@:\n"; break;
      case 4: text += "P" + std::to_string(i) + " PROC NEAR USES AX\n ret\nP" + std::to_string(i) + " ENDP\n"; break;
      default: text += randomStatement(rng, names, operands); break;
    }
  }
  while (labels < 10) text.append("L").append(std::to_string(labels++)).append(": nop\n");
  return text + "D0 DW 1\nD1 DB 2\nD2 DD 3\nX ST S\nP PROC NEAR\n ret\nP ENDP\n .END\n";
}

// A statement that both passes accept without a message must occupy the same bytes in both, so a
// phase error is a fault when no error came before it. (After an error the two passes may read the
// faulty statement differently: an undefined name is a placeholder in pass 1 only.)
bool phaseErrorComesFirst(const std::string& console) {
  std::size_t firstError = console.find("):  error ");
  return firstError != std::string::npos && console.compare(firstError, 19, "):  error 20h:  Pha") == 0;
}

TEST(Robustness, RandomStatementsNeverReachAnInternalErrorOrAnUnexplainedPhaseError) {
  const std::vector<std::string> names = mnemonics();
  ASSERT_GT(names.size(), 300u);
  const std::uint64_t seed = baseSeed(0x5EED0005);
  Rng rng(seed);
  const int count = iterations(250);
  for (int i = 0; i < count; ++i) {
    std::string text = randomProgram(rng, names);
    std::string what = describe("statements", seed, i);
    std::vector<std::string> args{"prog.asm"};
    std::string listName;
    if (pick(rng, 3) == 0) {
      args.push_back("/X");
      listName = "prog.lst";
    }
    if (pick(rng, 4) == 0) args.push_back("/V");
    Outcome o = runChecked({{"prog.asm", text}}, args, what);
    expectCompleteRun(o, listName, what);
    EXPECT_FALSE(phaseErrorComesFirst(o.console)) << what;
    if (HasFailure()) {
      ADD_FAILURE() << "source of the failing case:\n" << text << "\nconsole:\n" << o.console;
      return;
    }
  }
}

}  // namespace
}  // namespace velox::robust
