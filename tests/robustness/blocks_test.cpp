// Whole runs over programs built from nested blocks: procedures with USES lists, structures with
// unions and instances, conditional blocks, comment blocks, local labels, continuation lines, text
// equates and include files that include each other. Blocks are sometimes left open or closed
// twice, so that every state a block can be in meets the end of its file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "robustness/robust_support.h"

namespace velox::robust {
namespace {

// Random assembler programs are grown here from nested blocks and run whole, with the source
// printed when a case fails. body() joins one to six pieces; procedure() and conditional() call it
// again one level deeper, until the depth limit leaves only plain instructions. The draws share
// one generator and the generated names one counter, so a seed fixes the whole sequence of cases.
// The instruction lines refer to S0, X0, TEXT0 and NEAR_P, which the test defines in front of each
// program.
struct BlockWriter {
  Rng& rng;
  // Starts at 0 for each program, so when the first name drawn is a structure or a text equate it
  // comes out as S0 or TEXT0 and defines a prologue name a second time.
  int serial = 0;

  std::string name(const char* prefix) { return prefix + std::to_string(serial++); }
  bool chance(int inN) { return pick(rng, static_cast<std::size_t>(inN)) == 0; }

  std::string instruction() {
    // The DB entry that ends in a backslash pulls whatever piece comes next into its own
    // statement.
    static const char* LINES[] = {" nop\n", " mov ax, bx\n", " mov al, [bx+si+3]\n", " add ax, 1234h\n",
                                  " jmp @F\n", " jz @B\n", " call NEAR_P\n", " push ax\n", " pop ax\n",
                                  " mov eax, [ebx+ecx*4+8]\n", " lea si, X0.B\n", " DB 1, 2, 'text', 0\n",
                                  " DW $, OFFSET NEAR_P\n", " DD !1.5, (1 SHL 20)\n", " mov ax, TEXT0\n",
                                  " mov cx, SIZEOF(S0)\n", " DUP 10, 0\n", " ret\n", " .NORET\n", " mov ax, \\\n bx\n",
                                  " DB 1, \\\n 2, \\\n", " mov ax, S0->B\n", " mov ax, %LINE\n", " int 21h\n"};
    return LINES[pick(rng, std::size(LINES))];
  }

  std::string procedure(int depth) {
    std::string p = name("P");
    static const char* USES[] = {"", " USES AX", " USES AX, BX, ES", " USES EAX, FS, GS", " USES AX BX CX DX SI DI BP"};
    std::string text = p + " PROC " + (chance(3) ? "FAR" : "NEAR") + USES[pick(rng, std::size(USES))] + "\n";
    text += body(depth + 1);
    if (!chance(6)) text += " ret\n";
    // The two ENDP draws are independent: a procedure can get none, one or two, so the next block
    // may start inside one still open.
    if (!chance(8)) text += p + " ENDP\n";
    if (chance(10)) text += p + " ENDP\n";
    return text;
  }

  std::string structure() {
    std::string s = name("S");
    std::string text = s + " STRUCT\n";
    for (std::size_t n = pick(rng, 6); n > 0; --n) {
      static const char* MEMBERS[] = {"BYTE", "WORD", "DWORD", "FWORD", "QWORD", "DUP 3", "DUP 0", "DUP 70000"};
      if (chance(4)) {
        text += " UNION\n" + name("U") + " WORD\n" + name("U") + " DWORD\n";
        if (!chance(4)) text += " ENDU\n";
      }
      text += name("M") + " " + MEMBERS[pick(rng, std::size(MEMBERS))] + "\n";
    }
    if (!chance(8)) text += s + " ENDS\n";
    // The instance names the structure even when ENDS was left out, so it can land inside the open
    // definition of its own type.
    text += name("I") + " ST " + s + (chance(2) ? " USES 1, 2, 'ab'\n" : "\n");
    return text;
  }

  std::string conditional(int depth) {
    static const char* OPENERS[] = {".IF 1", ".IF 0", ".IFDEF _VELOX_", ".IFNDEF FOO", ".IFE %PASS", ".IF (1+2)",
                                    ".IFB", ".IFDEF"};
    std::string text = std::string(OPENERS[pick(rng, std::size(OPENERS))]) + "\n" + body(depth + 1);
    if (chance(2)) text += ".ELSE\n" + body(depth + 1);
    if (!chance(8)) text += ".ENDIF\n";
    return text;
  }

  std::string body(int depth) {
    std::string text;
    for (std::size_t n = 1 + pick(rng, 6); n > 0; --n) {
      // Past depth 4 the draw is replaced by 0, which falls to the default branch; without this
      // limit procedures and conditionals could nest without end. At lower depths 0, 10 and 11
      // give an instruction, three draws in twelve.
      switch (depth > 4 ? 0 : pick(rng, 12)) {
        case 1: text += procedure(depth); break;
        case 2: text += structure(); break;
        case 3: text += conditional(depth); break;
        case 4: text += "COMMENT *\n text\n" + std::string(chance(6) ? "" : " *\n"); break;
        case 5: text += "@@:\n"; break;
        case 6: text += name("TEXT") + " EQU " + (chance(2) ? "ax" : "TEXT0 + 1") + "\n"; break;
        case 7: text += std::string("INCLUDE '") + (chance(2) ? "one.inc" : "two.inc") + "'\n"; break;
        case 8: text += name("L") + ":\n"; break;
        case 9: text += "@LABEL nop\n jmp @LABEL\n mov ax, OFFSET @LABEL\n"; break;
        default: text += instruction(); break;
      }
    }
    return text;
  }
};

TEST(Robustness, ProgramsOfNestedBlocksRunToTheirEnd) {
  const std::uint64_t seed = baseSeed(0x5EED0007);
  // One generator serves all cases, so case i depends on the draws of the cases before it;
  // repeating it takes the same seed and a run from case 0.
  Rng rng(seed);
  const int count = iterations(150);
  for (int i = 0; i < count; ++i) {
    BlockWriter w{rng};
    std::string text = std::string(pick(rng, 2) ? " .MODEL TINY\n" : " .MODEL SMALL\n .CODE\n") + " .386\nTEXT0 EQU 5\n" +
                       "S0 STRUCT\nA BYTE\nB WORD\nS0 ENDS\nX0 ST S0\nNEAR_P PROC NEAR\n ret\nNEAR_P ENDP\n" + w.body(0);
    if (!w.chance(6)) text += " .END\n";
    Files files{{"prog.asm", text},
                {"one.inc", w.body(2) + (w.chance(2) ? "INCLUDE 'two.inc'\n" : "") + " .END\n"},
                {"two.inc", w.body(2) + (w.chance(2) ? "INCLUDE 'one.inc'\n" : "")}};
    std::vector<std::string> args{"prog.asm"};
    std::string listName;
    if (w.chance(2)) {
      args.push_back(w.chance(2) ? "/x" : "/X");
      listName = "prog.lst";
    }
    if (w.chance(4)) args.push_back("/DFOO");
    std::string what = describe("blocks", seed, i);
    Outcome o = runChecked(files, args, what);
    expectCompleteRun(o, listName, what);
    if (HasFailure()) {
      ADD_FAILURE() << "source of the failing case:\n" << text;
      return;
    }
  }
}

}  // namespace
}  // namespace velox::robust
