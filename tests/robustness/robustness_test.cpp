// Whole runs of the assembler over generated inputs: mutated sources, byte soups, inputs that
// push every fixed table and every recursion to its limit, and random command lines. What is
// checked is what must hold for any input: the run ends, with a documented status, its summary
// and the listing it was asked for (and, under the sanitizer build, without a report).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "robustness/robust_support.h"

namespace velox::robust {
namespace {

using namespace std::string_literals;

// Include files every generated source may name; some nest, one includes itself.
Files includeFiles() {
  // The returned map is the whole file system of a run. Callers add prog.asm, and runChecked
  // copies the map into the platform, so files written by one run don't reach the next.
  Files files;
  // a.inc and b.inc include each other, so nesting goes a, b, a, b without end unless the
  // assembler bounds it. Each INCLUDE starts in the first column, where the statement is
  // recognised.
  files["a.inc"] = "; first level\nINCLUDE 'b.inc'\n  db 1\n  .END\n";
  files["b.inc"] = "; second level\nINCLUDE 'a.inc'\n  dw 2\n";
  // The INCLUDE comes first, so the nop and .END are reached only once a deeper inclusion has
  // returned or been refused.
  files["self.inc"] = "INCLUDE 'self.inc'\n  nop\n  .END\n";
  files["DEFS.INC"] = "X EQU 5\n  .END\n";
  // The s suffix keeps the embedded NUL. Built from a plain literal, the content would end after
  // two bytes instead of holding all four.
  files["data.bin"] = "\x01\x02\0\x03"s;
  files["big.bin"] = std::string(70000, '\xA5');  // beyond 64K; the 2 MB case has its own test
  // A library with two routines (header: "QZ", more flag, name, processor, check byte, size).
  std::string prints = "QZ\x01PRINTS"s + std::string(13 - 6, '\0') + "\x01\0"s + std::string(11, '\0') + "\x06\x05\0"s +
                       "\xB4\x09\xCD\x21\xC3"s;
  // The name field is 13 bytes padded with NULs: GETCH takes 5 letters and 8 NULs, PRINTS 6 and 7.
  // The size is stored low byte first and must match the code that follows, here 1 for a single
  // byte and 5 for PRINTS. The more flag is 0 because this is the last routine, so it has to come
  // second when the two are joined.
  std::string getch = "QZ\0GETCH"s + std::string(13 - 5, '\0') + "\x01\0"s + std::string(11, '\0') + "\xFF\x01\0\xC3"s;
  files["veloxc.lib"] = prints + getch;
  return files;
}

// Options that change what a run does but not whether it reaches its end.
const std::vector<std::string> RUN_OPTIONS = {"/1", "/a", "/b", "/d", "/j", "/o", "/s", "/V", "/u:t", "/DFOO"};

// Builds a command line for prog.asm and reports through listName which listing the run must
// leave. An empty listName means none was requested, and expectCompleteRun then skips its listing
// check. New entries in RUN_OPTIONS must not stop a run early, since callers demand the summary.
std::vector<std::string> randomRunOptions(Rng& rng, std::string& listName) {
  std::vector<std::string> args{"prog.asm"};
  // Zero to three options are drawn with replacement, so the same option may be given twice.
  for (std::size_t n = pick(rng, 4); n > 0; --n) args.push_back(RUN_OPTIONS[pick(rng, RUN_OPTIONS.size())]);
  listName.clear();
  // About one run in three asks for a listing, in either letter case. No output name is passed, so
  // the expected name follows from the source: prog.asm gives prog.lst.
  if (pick(rng, 3) == 0) {
    args.push_back(pick(rng, 2) ? "/x" : "/X");
    listName = "prog.lst";
  }
  return args;
}

// All cases draw from one generator stream, so case i depends on every draw made before it.
// Repeating it means running the test from case 0 with the same seed, and adding or removing a
// draw anywhere changes all later cases. A larger iteration factor only appends cases and leaves
// the earlier ones as they were.
TEST(Robustness, MutatedSourcesRunToTheirEnd) {
  const std::vector<std::string> texts = corpus();
  // An empty corpus would make texts[pick(...)] index past the end, because pick returns 0 for a
  // size of 0. The higher bound also catches a source tree whose fixtures are largely absent.
  ASSERT_GT(texts.size(), 20u);
  // VELOX_ROBUST_SEED is XORed into the constant, and failure messages print the result in
  // decimal. With the variable unset they read "mutation seed 1592590337 case 17", for example. To
  // repeat a series, set the variable to the value it had, not to the printed seed.
  const std::uint64_t seed = baseSeed(0x5EED0001);
  Rng rng(seed);
  // With VELOX_ROBUST_ITERATIONS=10 this gives 3000 cases.
  const int count = iterations(300);
  for (int i = 0; i < count; ++i) {
    std::string text = texts[pick(rng, texts.size())];
    // One to twelve edits are applied in turn, each to the result of the one before, so a later
    // edit can split or truncate what an earlier one inserted.
    for (std::size_t n = 1 + pick(rng, 12); n > 0; --n) mutateOnce(rng, text, texts);
    Files files = includeFiles();
    files["prog.asm"] = text;
    std::string listName;
    std::vector<std::string> args = randomRunOptions(rng, listName);
    std::string what = describe("mutation", seed, i);
    Outcome o = runChecked(files, args, what);
    expectCompleteRun(o, listName, what);
    // HasFailure also sees failures recorded inside runChecked and expectCompleteRun. An ASSERT
    // there leaves only the helper, so the loop has to check for itself. Stopping at the first
    // failing case keeps the output down to one source text.
    if (HasFailure()) {
      ADD_FAILURE() << "source of the failing case:\n" << text;
      return;
    }
  }
}

// Bytes of every kind, weighted toward what the reader and scanner treat specially.
std::string byteSoup(Rng& rng) {
  // The s suffix is essential: the list begins with a NUL, and a plain literal would give an empty
  // string. The line feed appears three times to make line breaks more frequent.
  static const std::string SPECIAL = "\0\t\r\n\n\n ,;:'\"()[]+-*/!#@%$?\\<>=&|^~."s;
  // One soup in five is long, 6000 to 19999 bytes. The others have 0 to 2999, so an empty source
  // occurs too.
  std::size_t length = pick(rng, 5) == 0 ? 6000 + pick(rng, 14000) : pick(rng, 3000);
  std::string soup;
  soup.reserve(length);
  // The length is a lower bound, since the last piece may be a dictionary word of several bytes
  // and overshoot it.
  while (soup.size() < length) {
    // The five kinds are equally likely per step, not per byte: a dictionary word adds many bytes
    // at once and so takes a larger share of the text.
    switch (pick(rng, 5)) {
      case 0: soup += static_cast<char>(rng() & 0xFF); break;
      case 1: soup += SPECIAL[pick(rng, SPECIAL.size())]; break;
      case 2: soup += static_cast<char>('0' + pick(rng, 10)); break;
      case 3: soup += dictionary()[pick(rng, dictionary().size())]; break;
      default: soup += static_cast<char>('A' + pick(rng, 26)); break;
    }
  }
  return soup;
}

// On failure only the seed and case number are reported, not the soup, which may hold unprintable
// bytes. The source is regenerated by rerunning the series.
TEST(Robustness, ByteSoupsRunToTheirEnd) {
  const std::uint64_t seed = baseSeed(0x5EED0002);
  Rng rng(seed);
  const int count = iterations(100);
  for (int i = 0; i < count; ++i) {
    Files files = includeFiles();
    files["prog.asm"] = byteSoup(rng);
    std::string listName;
    std::vector<std::string> args = randomRunOptions(rng, listName);
    std::string what = describe("byte soup", seed, i);
    Outcome o = runChecked(files, args, what);
    expectCompleteRun(o, listName, what);
    if (HasFailure()) return;
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Counts from 0 and joins the copies: "L#: nop\n" with n = 2 gives "L0: nop\nL1: nop\n". Only the
// first # of the pattern is replaced. A pattern without one makes replace throw std::out_of_range,
// because find then returns npos.
std::string numbered(const std::string& pattern, int n) {
  // pattern holds one "#" that becomes the line's number
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string line = pattern;
    line.replace(line.find('#'), 1, std::to_string(i));
    out += line;
  }
  return out;
}

// The name is a bare pointer, so it must be a string literal or otherwise outlive the case. It
// ends up in failure messages.
struct StressCase {
  const char* name;
  std::string source;
};

// Sources that drive one limit each: table capacities, recursion depths, field and line lengths.
std::vector<StressCase> stressCases() {
  // 480 levels around a single digit, 961 characters in all. The same text is placed in equates,
  // data, operands, counts and messages, so that each path to the expression code meets the same
  // depth.
  const std::string deep = repeat("(", 480) + "1" + repeat(")", 480);
  // No case states which diagnostics it expects; only the general checks apply, and a full table
  // may end the run early with status 10h. Use numbered where every line needs its own name and
  // repeat where identical text will do. A literal with an embedded NUL needs the s suffix or its
  // source is cut there.
  return {
      {"deep parentheses in an equate", "X EQU " + deep + "\n .END\n"},
      {"deep parentheses in data", " .MODEL TINY\n DB " + deep + "\n DW " + deep + "\n .END\n"},
      {"deep parentheses as a MOV operand", " .MODEL TINY\n mov ax," + deep + "\n .END\n"},
      {"deep parentheses in a memory operand", " .MODEL TINY\n mov ax,[bx+" + deep + "]\n .END\n"},
      {"only opening parentheses", " .MODEL TINY\n DB " + repeat("(", 1000) + "\n .END\n"},
      {"only closing parentheses", " .MODEL TINY\n DB " + repeat(")", 1000) + "\n .END\n"},
      {"deep function calls", " .MODEL TINY\n DW " + repeat("SIN(", 200) + "1" + repeat(")", 200) + "\n .END\n"},
      {"many operators", " .MODEL TINY\n DW (" + repeat("1+", 500) + "1)\n DD (" + repeat("-", 1000) + "1)\n .END\n"},
      {"long operator chain in brackets", " .MODEL TINY\n mov ax,[" + repeat("bx+", 330) + "1]\n .END\n"},
      {"huge decimal literal", " .MODEL TINY\n DD " + std::string(1000, '9') + "\n .END\n"},
      {"huge hex literal", " .MODEL TINY\n DW 0" + std::string(1000, 'F') + "h\n .END\n"},
      {"huge binary literal", " .MODEL TINY\n DB " + std::string(1000, '1') + "b\n .END\n"},
      {"huge real literals",
       " .MODEL TINY\n DD !" + std::string(1000, '9') + ".5\n DQ #1." + std::string(1000, '7') + "e+99999\n DT @" +
           std::string(1000, '3') + "e-99999\n .END\n"},
      {"huge calculator literals", " .MODEL TINY\n DQ (" + std::string(500, '9') + "." + std::string(500, '9') +
                                       "*2)\n DQ (1e308*1e308)\n DQ (0-1e308*1e308)\n DQ (1/0)\n DQ (1 MOD 0)\n .END\n"},
      {"labels beyond the record table", " .MODEL TINY\n" + numbered("L#: nop\n", 8400) + " .END\n"},
      {"equates beyond the record table", numbered("E# EQU #\n", 8400) + " .END\n"},
      {"data labels beyond the record table", " .MODEL TINY\n" + numbered("D# DB #\n", 8400) + " .END\n"},
      {"long names filling the name space", " .MODEL TINY\n" + numbered("N#" + std::string(1000, 'Q') + " DB 1\n", 140) + " .END\n"},
      {"long equate texts filling the name space", numbered("T# EQU " + std::string(1000, 'V') + "\n", 80) + " .END\n"},
      {"anonymous labels", " .MODEL TINY\n" + repeat("@@: jmp @F\n", 9000) + " .END\n"},
      {"forward anonymous jump without label", " .MODEL TINY\n jmp @F\n .END\n"},
      {"long DUP counts",
       " .MODEL TINY\n DUP 65535, 0\n DUP 0FFFFFFFFh, 1\n DUP 2097152, 0AAh\n DUP 2097152, ?\n DUP 2097153, 0\n"
       " DUP -1, 0\n DUP 0, 5\n DUP 5\n DUP\n DUP ,\n DUP 3, 300\n DUP 100000000h, 1\n DUP (1 SHL 21), 1\n .END\n"},
      {"DUP beside other data", " .MODEL TINY\n DB 1\n DUP 2097150, 1\n DB 2,3,4,5\n DW 6\n DUP 2097152, 7\n nop\n .END\n"},
      {"DUP with odd operands", " .MODEL TINY\n DUP 3, DUP\n DUP 'ab', 1\n DUP [bx], 1\n DUP ax, bx\n DUP 3, (((\n DUP " + deep + ", 1\n .END\n"},
      {"data definition with many items", " .MODEL TINY\n DB " + repeat("1,", 2000) + "1\n DW " + repeat("'ab',", 700) + "0\n .END\n"},
      {"more operands than fields", " .MODEL TINY\n mov " + repeat("ax,", 1300) + "\n push " + repeat("a ", 1300) + "\n .END\n"},
      {"long label", std::string(3000, 'L') + ": nop\n" + std::string(1500, 'M') + " EQU 1\n .END\n"},
      {"long mnemonic and operand", " " + std::string(3000, 'X') + " " + std::string(1000, 'Y') + "\n .END\n"},
      {"long quoted strings",
       " .MODEL TINY\n DB '" + std::string(3000, 's') + "'\n mov ax,'" + std::string(2000, 't') + "'\n %OUT '" +
           std::string(3000, 'u') + "'\n .END\n"},
      {"unbalanced quotes", " .MODEL TINY\n DB 'abc\n DB \"abc\n mov ax,'\n DB ''''\n DB '\n %PRINT '\n .END\n"},
      {"unbalanced brackets", " .MODEL TINY\n mov ax,[bx\n mov ax,bx]\n mov [[[[ax,1\n mov ]]]],1\n lea ax,[]\n .END\n"},
      {"very long lines", std::string(5000, 'A') + "\n" + std::string(9000, ' ') + "nop\n" + std::string(4095, ';') +
                              "\n" + std::string(12000, '(') + "\n .END\n"},
      {"NULs, tabs and carriage returns",
       " .MODEL\0TINY\r\n\tmov\tax,\0bx\r\r\r\n\0\0\0\n\t\t\t\n\rDB\t1\r,\r2\n .END"s},
      {"STRUCT without end", " .MODEL TINY\nS STRUCT\nA BYTE\nB WORD\n"},
      {"STRUCT beyond the structure table", " .MODEL TINY\nS STRUCT\n" + numbered("M# BYTE\n", 4200) + "S ENDS\n .END\n"},
      {"many structures", " .MODEL TINY\n" + numbered("S# STRUCT\nA# BYTE\nS# ENDS\n", 2100) + " .END\n"},
      {"STRUCT members of large sizes", " .MODEL TINY\nS STRUCT\nA DUP 65535\nB DUP 0FFFFFFFFh\nC DUP -1\nD DUP\nE QWORD\nS ENDS\nX ST S\n"
                                        " mov ax,SIZEOF(S)\n mov ax,X.B\n .END\n"},
      {"nested STRUCT", " .MODEL TINY\nS STRUCT\n" + repeat("T STRUCT\n", 200) + repeat("ENDS\n", 200) + "S ENDS\n .END\n"},
      {"UNION without end", " .MODEL TINY\nS STRUCT\nUNION\nA BYTE\nS ENDS\n .END\n"},
      {"structure instances",
       " .MODEL TINY\nS STRUCT\nA BYTE\nB DWORD\nS ENDS\nX ST S\nY ST S USES " + repeat("1,", 60) + "2\nZ ST S USES 'abc',"
       "70000h,(((\nW ST\nV ST Q\n mov ax,X.A.B.C.D\n mov ax,SIZEOF(X)\n mov ax,S->Q\n mov ax,SIZEOF(" + deep +
           ")\n mov ax,[bx+S->B+S->A]\n .END\n"},
      {"structure instances beyond the code buffer",
       " .MODEL TINY\n .386\nS STRUCT\n" + numbered("M# DUP 65535\n", 100) + "S ENDS\nX ST S\nY ST S\n nop\n .END\n"},
      {"PROC without ENDP", " .MODEL TINY\nP PROC NEAR\n nop\n ret\n .END\n"},
      {"nested PROCs", " .MODEL TINY\n" + numbered("P# PROC NEAR\n", 300) + repeat(" ret\n", 10) + " .END\n"},
      {"ENDP without PROC", " .MODEL TINY\nP ENDP\nQ ENDP\n ret\n .END\n"},
      {"USES lists beyond the restore storage",
       " .MODEL TINY\nP PROC NEAR USES " + repeat("AX,", 31) + "AX\n ret\n .NORET\nP ENDP\n .386\n.RMODE\nQ PROC NEAR USES " +
           repeat("EAX,", 20) + "EAX\n ret\nQ ENDP\nR PROC NEAR USES " + repeat("FS,GS,ES,DS,", 6) + "FS\n ret\n .NORET\nR ENDP\n .END\n"},
      {"USES list beyond its storage",
       " .MODEL TINY\nP PROC NEAR USES " + repeat("AX, BX, CX, DX, SI, DI, BP, ES, DS, ", 60) + "AX\n ret\n ret\nP ENDP\n"
       " .386\nQ PROC NEAR USES " + repeat("EAX,EBX,ECX,FS,GS,", 200) + "EDX\n ret\nQ ENDP\n .END\n"},
      {"USES with junk", " .MODEL TINY\nP PROC USES\n ret\nP ENDP\nQ PROC NEAR USES 1,'a',[bx],(1\n ret\nQ ENDP\n .END\n"},
      {"many RETs in a PROC with USES", " .MODEL TINY\nP PROC NEAR USES AX,BX\n" + repeat(" ret\n", 5000) + "P ENDP\n .END\n"},
      {"deeply nested conditionals", repeat(".IF 1\n", 3000) + " nop\n" + repeat(".ENDIF\n", 3000) + " .END\n"},
      {"conditionals without end", ".IF 1\n.IF 0\n.ELSE\n.ELSE\n.IFDEF\n.IFB\n .END\n"},
      {"ENDIF without IF", repeat(".ENDIF\n.ELSE\n", 100) + " .END\n"},
      {"nested includes", "INCLUDE 'a.inc'\nINCLUDE 'self.inc'\nINCLUDE 'prog.asm'\nINCLUDE prog.asm\n .END\n"},
      {"include names too long", "INCLUDE '" + std::string(300, 'n') + "'\nINCLUDE " + std::string(3000, 'i') +
                                     "\nINCBIN " + std::string(300, 'b') + "\nOUTFILE " + std::string(300, 'o') +
                                     "\n .END\n"},
      {"include without name", "INCLUDE\nINCLUDE ''\nINCLUDE '\nINCBIN\nINCBIN ''\nOUTFILE\n .END\n"},
      {"binary include", " .MODEL TINY\nINCBIN data.bin\nINCBIN 'data.bin'\nINCBIN missing.bin\n .END\n"},
      {"unclosed comment block", "COMMENT *\n" + repeat("text\n", 100)},
      {"comment delimiters", "COMMENT\nCOMMENT \0\n .END\n"s},
      {"text equates referring to each other", "A EQU B\nB EQU A\nC EQU C\n .MODEL TINY\n mov ax,A\n mov ax,C\n .END\n"},
      {"text equates growing each line",
       "A EQU " + std::string(1000, 'x') + "\nB EQU A A A A A A A A\nC EQU B B B B B B B B\n DB C\n mov ax,C\n .END\n"},
      {"ORG far away", " .MODEL TINY\n ORG 0FFFFh\n DB 1,2,3\n ORG 0FFFFFFFFh\n DB 4\n ORG -1\n DW 5\n .END\n"},
      {"32-bit location beyond 64k", " .386\n .MODEL TINY\n DUP 70000, ?\n nop\n DUP 0FFFFFFh, ?\n nop\n .END\n"},
      {"location counter wrapping", " .386\n .MODEL TINY\n" + repeat(" DUP 2000000h, ?\n", 130) + " nop\n DB 1\n .END\n"},
      {"messages with odd operands",
       " %PRINT\n %PRINT (\n %OUT\n %ERROR\n %TITLE '" + std::string(2000, 't') + "'\n %PRINT " + deep + "\n .END\n"},
      {"processor switches and segments",
       " .MODEL\n .MODEL HUGE\n .STACK -1\n .STACK 0FFFFFFFFh\n .CODE\n .DATA\n .START\n .START\n .EXIT\n .EXIT 300\n .END\n"},
      {"object output", " .MODEL SMALL\n .CODE\nS: mov ax,%DATA\n .DATA\n DW %CODE\n DW %STACK\n .END S\n"},
      {"externals and enumerations", " .MODEL TINY\n .EXTERNAL " + repeat("X,", 1000) + "Y\n .ENUM " + repeat("E,", 1000) +
                                           "F\n call Y\n .END\n"},
      {"end operand as an expression", " .MODEL TINY\n nop\n .END " + deep + "\n"},
      {"end operand with unbalanced parentheses", " .MODEL TINY\n nop\n .END ((((\n"},
  };
}

// Nothing here is random, and the loop does not stop on failure, so one execution reports every
// failing case.
TEST(Robustness, InputsAtTheLimitsRunToTheirEnd) {
  for (const StressCase& c : stressCases()) {
    // Each source runs twice, because writing the listing puts the same extreme lines through
    // further code.
    for (const char* listing : {"", "/X"}) {
      Files files = includeFiles();
      files["prog.asm"] = c.source;
      std::vector<std::string> args{"prog.asm"};
      std::string listName;
      // An empty string stands for no option. It must not be pushed, or the assembler would
      // receive an empty argument.
      if (*listing) {
        args.push_back(listing);
        listName = "prog.lst";
      }
      std::string what = std::string("stress case: ") + c.name + (*listing ? " with a listing" : "");
      Outcome o = runChecked(files, args, what);
      expectCompleteRun(o, listName, what);
    }
  }
}

// The stress cases, each cut at a random place and edited a little: the limits seen from
// slightly different directions.
TEST(Robustness, MutatedLimitInputsRunToTheirEnd) {
  // Built once, outside the loop, because the sources are large. Each iteration copies one before
  // editing it.
  const std::vector<StressCase> cases = stressCases();
  const std::vector<std::string> texts = corpus();
  const std::uint64_t seed = baseSeed(0x5EED0003);
  Rng rng(seed);
  const int count = iterations(100);
  for (int i = 0; i < count; ++i) {
    // One case is picked per iteration, so a run of the test doesn't necessarily visit all of
    // them. Cutting the text is just one of the edits mutateOnce may choose, so many cases keep
    // their full length.
    std::string text = cases[pick(rng, cases.size())].source;
    // At most four edits, against twelve for corpus sources, so that more of the construction that
    // drives the limit survives.
    for (std::size_t n = 1 + pick(rng, 4); n > 0; --n) mutateOnce(rng, text, texts);
    Files files = includeFiles();
    files["prog.asm"] = text;
    std::string listName;
    std::vector<std::string> args = randomRunOptions(rng, listName);
    std::string what = describe("mutated limit case", seed, i);
    Outcome o = runChecked(files, args, what);
    expectCompleteRun(o, listName, what);
    if (HasFailure()) return;
  }
}

// Arguments of every kind: options with and without their parameters, names of all lengths,
// response files that name themselves or each other, items beyond a response file's storage.
std::string randomArgument(Rng& rng) {
  // The list mixes valid options with unfinished ones such as "/i{" and "/L{lib", and with a bare
  // "@". Every response file named here is in commandLineFiles except missing.rsp, which must stay
  // absent.
  static const std::vector<std::string> ARGS = {
      "/1", "/a", "/A", "/b", "/d", "/D", "/DX", "/h", "/?", "/i", "/i{inc}", "/i{", "/L", "/L{}", "/L{lib", "/j",
      "/o", "/s", "/u", "/u:", "/u:tt", "/V", "/x", "/X", "/xd", "-x", "-", "/", "/Z", "@self.rsp", "@more.rsp",
      "@loop1.rsp", "@big.rsp", "@missing.rsp", "@", "prog.asm", "prog", "out.com", "out", "prog.lst", "a.asm"};
  // Names and paths around the 127-character limit, now and then.
  switch (pick(rng, 24)) {
    // Four draws in 24 build an overlong argument and the other twenty use the list. The lengths
    // here run from 100 to 159, so they fall on both sides of 127.
    case 0: return std::string(100 + pick(rng, 60), static_cast<char>('a' + pick(rng, 26)));
    case 1: return "/i{" + std::string(100 + pick(rng, 60), 'p') + "}";
    // The closing brace is left out on purpose, which combines an overlong path with an
    // unterminated option.
    case 2: return "/L{" + std::string(100 + pick(rng, 60), 'q');
    case 3: return "/D" + std::string(100 + pick(rng, 3000), 'S');
    default: return ARGS[pick(rng, ARGS.size())];
  }
}

// Extends the include files with small sources that assemble quickly, leaving the command line as
// the demanding part, and with the response files that randomArgument names.
Files commandLineFiles() {
  Files files = includeFiles();
  files["prog.asm"] = " .MODEL TINY\n nop\n .END\n";
  // The .IFDEF tests X, the name carried by the /DX argument.
  files["a.asm"] = " .MODEL TINY\n.IFDEF X\n DB 1\n.ENDIF\n .END\n";
  files["self.rsp"] = "/x @self.rsp ; names itself\n/d\n";
  files["loop1.rsp"] = "@loop2.rsp\n";
  // Separates options by CR, tab, line feed, NUL and a run of 400 blanks. The @self.rsp stands
  // behind a semicolon, so it is comment text and not a nested response file. The s suffix keeps
  // everything after the NUL.
  files["more.rsp"] = "/x\r/d\t/o ; comment @self.rsp\n\n;\n/j\0/a\n"s + std::string(400, ' ') + "/1";
  files["loop2.rsp"] = "/o @loop1.rsp\n";
  std::string big;
  // The 0, 1 or 2 z's follow the line feed and so stick to the start of the next line, which
  // begins "/a", "z/a" or "zz/a" in turn. This also shifts the position of the later items.
  for (int i = 0; i < 300; ++i) big += "/a /d\t/o\r /j;x\n" + std::string(i % 3, 'z');
  // Ends with one item of over 2000 characters and a 204-character source name. The file comes to
  // 7006 bytes: 300 lines of 15, 300 z's and these last 2206.
  big += std::string(2000, 'w') + " " + std::string(200, 'n') + ".asm\n";
  files["big.rsp"] = big;
  return files;
}

// Only the checks of runChecked apply. A random line may name no source, an absent file or an
// option that ends the run at once, so neither a summary nor a listing can be demanded.
TEST(Robustness, RandomCommandLinesEndWithADocumentedStatus) {
  const Files files = commandLineFiles();
  const std::uint64_t seed = baseSeed(0x5EED0004);
  Rng rng(seed);
  const int count = iterations(200);
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> args;
    // Three runs in four name the source first, so that many lines have something to assemble. The
    // rest rely on whatever the random arguments supply.
    if (pick(rng, 4) != 0) args.push_back("prog.asm");
    for (std::size_t n = pick(rng, 7); n > 0; --n) args.push_back(randomArgument(rng));
    std::map<std::string, std::string> env;
    if (pick(rng, 4) == 0) {
      std::string value;
      // Up to 199 arguments go into the variable. Half of them get no blank after them and so
      // merge with the next into forms the list doesn't contain, such as "/a/x".
      for (std::size_t n = pick(rng, 200); n > 0; --n) value += randomArgument(rng) + (pick(rng, 2) ? " " : "");
      env["VELOX"] = value;
    }
    // The value may be empty, so the variable is also tried as set but without content.
    if (pick(rng, 4) == 0) env["INCLUDE"] = std::string(pick(rng, 400), 'E');
    std::string what = describe("command line", seed, i);
    // Arguments are cut to 40 characters to keep messages readable, with dots marking the cut. The
    // environment and the key press are not shown; the seed and case number recover them.
    for (const auto& a : args) what += " [" + a.substr(0, 40) + (a.size() > 40 ? "...]" : "]");
    // With /A a waiting key press ends the run (status 255).
    Outcome o = runChecked(files, args, what, env, static_cast<int>(pick(rng, 2)));
    if (HasFailure()) return;
  }
}

// The command-line limits one by one; each run must refuse cleanly or go through.
TEST(Robustness, CommandLineLimitsEndCleanly) {
  const Files files = commandLineFiles();
  const std::string longName(200, 'n');
  // The lengths sit on or beyond the 127-character limit: 127 p's are exactly at it, and 124 p's
  // with ".asm" make 128, one over. The two /D options of 200 characters each test what
  // accumulates across options, where the one of 4000 tests a single item.
  const std::vector<std::vector<std::string>> lines = {
      {"@self.rsp", "prog.asm"},
      {"@loop1.rsp", "prog.asm", "/x"},
      {"@big.rsp", "prog.asm"},
      {longName + ".asm"},
      {"prog.asm", longName + ".com"},
      {"prog.asm", "out.com", longName + ".lst", "/x"},
      {longName},
      {std::string(127, 'p')},
      {std::string(124, 'p') + ".asm"},
      {"prog.asm", "/i{" + longName + "}"},
      {"prog.asm", "/L{" + longName + "}"},
      {"prog.asm", "/D" + std::string(4000, 'D')},
      {"prog.asm", "/D" + std::string(200, 'D'), "/D" + std::string(200, 'D')},
      {"prog.asm", "@" + longName},
  };
  // The status check inside runChecked is the whole test, as refusing the line and assembling are
  // both acceptable. The loop goes on after a failure so that each limit is tried.
  for (const auto& args : lines) {
    std::string what = "command line";
    for (const auto& a : args) what += " [" + a.substr(0, 40) + "]";
    Outcome o = runChecked(files, args, what);
    (void)o;
  }
  // No file named x.inc is in the map, so the include can't be satisfied, while the /i path has
  // 200 characters and INCLUDE has 300. Overlong directories must not upset the search for it.
  Files withInclude = files;
  withInclude["prog.asm"] = "INCLUDE 'x.inc'\n .END\n";
  Outcome o = runChecked(withInclude, {"prog.asm", "/i{" + longName + "}"}, "long include path",
                         {{"INCLUDE", std::string(300, 'E')}});
  // The listing name is empty because no listing option is given. A run that ends with status 1 is
  // checked for an internal error only; any other ending that isn't early must print the full
  // summary.
  expectCompleteRun(o, "", "long include path");
}

}  // namespace
}  // namespace velox::robust
