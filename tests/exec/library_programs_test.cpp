// Programs that call library routines, assembled by the built velox (which finds the starter
// library beside itself) and run in the emulated DOS machine and under DOSBox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles name.asm (holding `source`) in `folder` with the built velox; the image or the log.
Assembled assembleIn(const TempFolder& folder, const std::string& name, const std::string& source,
                     const std::string& options = "") {
  writeFileText(folder.path() / (name + ".asm"), source);
  Assembled result;
  CommandResult run = runCommand("cd '" + folder.path().string() + "' && '" VELOX_BINARY "' " + name + ".asm " + name +
                                 ".com " + options);
  result.log = run.output;
  if (run.exitStatus != 0) return result;
  if (auto bytes = readFileBytes(folder.path() / (name + ".com"))) {
    result.image = *bytes;
    result.ok = true;
  }
  return result;
}

Assembled assemble(const std::string& source) {
  TempFolder folder;
  return assembleIn(folder, "prog", source);
}

struct LibraryProgram {
  const char* name;
  std::string source;
  std::string input;
  std::string output;
  int exitStatus;
  // Under DOSBox when it differs: DOSBox echoes no key that comes from redirected input.
  std::string dosboxOutput = {};
};

void PrintTo(const LibraryProgram& program, std::ostream* out) { *out << program.name; }

const LibraryProgram LIBRARY_PROGRAMS[] = {
    {"printing",
     "        .MODEL TINY\n"
     "        .START\n"
     "        .EXTERNAL PRINTS, PRINTZ, PRINTC, NEWLINE, PRINTU, PRINTN, PRINTH, STRLEN\n"
     "        mov     dx, OFFSET title\n"
     "        call    PRINTS\n"
     "        mov     ax, 0\n"
     "        call    PRINTU\n"
     "        mov     al, ' '\n"
     "        call    PRINTC\n"
     "        mov     ax, 65535\n"
     "        call    PRINTU\n"
     "        call    NEWLINE\n"
     "        mov     ax, -32768\n"
     "        call    PRINTN\n"
     "        mov     al, ' '\n"
     "        call    PRINTC\n"
     "        mov     ax, 32767\n"
     "        call    PRINTN\n"
     "        mov     al, ' '\n"
     "        call    PRINTC\n"
     "        mov     ax, -7\n"
     "        call    PRINTN\n"
     "        call    NEWLINE\n"
     "        mov     ax, 0BEEFh\n"
     "        call    PRINTH\n"
     "        mov     al, ' '\n"
     "        call    PRINTC\n"
     "        mov     ax, 000Ah\n"
     "        call    PRINTH\n"
     "        call    NEWLINE\n"
     "        mov     dx, OFFSET word\n"
     "        call    PRINTZ\n"
     "        mov     al, '='\n"
     "        call    PRINTC\n"
     "        call    STRLEN\n"
     "        call    PRINTU\n"
     "        call    NEWLINE\n"
     "        mov     ah, 4Ch         ; the exit status is the length, 7\n"
     "        int     21h\n"
     "title   DB      'Numbers:', 13, 10, '$'\n"
     "word    DB      'library', 0\n"
     "        .END\n",
     "", "Numbers:\r\n0 65535\r\n-32768 32767 -7\r\nBEEF 000A\r\nlibrary=7\r\n", 7},
    {"registers kept",
     // Every printing routine keeps every register: the values set before the calls are
     // compared after them.
     "        .MODEL TINY\n"
     "        .EXTERNAL PRINTS, PRINTC, NEWLINE, PRINTU, PRINTN, PRINTH, PRINTZ\n"
     "        mov     ax, 1234\n"
     "        mov     bx, 5678h\n"
     "        mov     cx, 9ABCh\n"
     "        mov     dx, OFFSET text\n"
     "        mov     si, 1111h\n"
     "        mov     di, 2222h\n"
     "        mov     bp, 3333h\n"
     "        call    PRINTU\n"
     "        call    PRINTN\n"
     "        call    PRINTH\n"
     "        call    PRINTC\n"
     "        call    PRINTS\n"
     "        call    PRINTZ\n"
     "        call    NEWLINE\n"
     "        mov     al, 1\n"
     "        cmp     bx, 5678h\n"
     "        jne     bad\n"
     "        cmp     cx, 9ABCh\n"
     "        jne     bad\n"
     "        cmp     dx, OFFSET text\n"
     "        jne     bad\n"
     "        cmp     si, 1111h\n"
     "        jne     bad\n"
     "        cmp     di, 2222h\n"
     "        jne     bad\n"
     "        cmp     bp, 3333h\n"
     "        jne     bad\n"
     "        mov     al, 0\n"
     "bad:    mov     ah, 4Ch\n"
     "        int     21h\n"
     "text    DB      '$', 0\n"
     "        .END\n",
     "", std::string("12341234") + "04D2" + "\xD2" + "$" + "\r\n", 0},
    {"keys and lines",
     "        .MODEL TINY\n"
     "        .START\n"
     "        .EXTERNAL GETKEY, GETKEYE, READLN, PRINTZ, PRINTU, PRINTC, NEWLINE\n"
     "        call    GETKEY\n"
     "        call    PRINTU\n"
     "        call    NEWLINE\n"
     "        call    GETKEYE\n"
     "        call    NEWLINE\n"
     "        mov     dx, OFFSET line\n"
     "        mov     cx, 6\n"
     "        call    READLN\n"
     "        call    PRINTU\n"
     "        mov     al, ':'\n"
     "        call    PRINTC\n"
     "        call    PRINTZ\n"
     "        call    NEWLINE\n"
     "        .EXIT 0\n"
     "line    DUP     6, ?\n"
     "        .END\n",
     // A, then b with echo, then a line with a backspace, more than fits and a line feed.
     "Ab\nab\bcdefgh\r",
     "65\r\nb\r\nab\b \bcdef\r\n5:acdef\r\n", 0, "65\r\n\r\nab\b \bcdef\r\n5:acdef\r\n"},
};

class LibraryPrograms : public ::testing::TestWithParam<LibraryProgram> {};

TEST_P(LibraryPrograms, RunInTheEmulatedDosMachine) {
  Assembled assembled = assemble(GetParam().source);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosRunOptions options;
  options.input = GetParam().input;
  DosRunResult run = runComImage(assembled.image, options);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
}

TEST_P(LibraryPrograms, RunUnderDosbox) {
  if (!dosboxAvailable()) GTEST_SKIP() << "dosbox is not installed";
  Assembled assembled = assemble(GetParam().source);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosboxRunResult run = runInDosbox(assembled.image, 60, GetParam().input);
  ASSERT_TRUE(run.completed) << run.error;
  EXPECT_EQ(run.output, GetParam().dosboxOutput.empty() ? GetParam().output : GetParam().dosboxOutput);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
}

std::string programName(const ::testing::TestParamInfo<LibraryProgram>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(StarterLibrary, LibraryPrograms, ::testing::ValuesIn(LIBRARY_PROGRAMS), programName);

// Two programs of different sizes call the same routine: each finds it at its own end.
TEST(LibraryPlacement, TheSameRoutineRunsBehindProgramsOfDifferentSizes) {
  std::vector<Bytes> images;
  for (int filler : {0, 1000}) {
    std::string source = "        .MODEL TINY\n        .EXTERNAL PRINTU\n        mov ax, 4321\n        call PRINTU\n"
                         "        mov ax, 4C00h\n        int 21h\n";
    if (filler) source += "filler  DUP     " + std::to_string(filler) + ", 90h\n";
    Assembled assembled = assemble(source + "        .END\n");
    ASSERT_TRUE(assembled.ok) << assembled.log;
    DosRunResult run = runComImage(assembled.image);
    EXPECT_EQ(run.error, "") << filler;
    EXPECT_EQ(run.output, "4321") << filler;
    if (dosboxAvailable()) {
      DosboxRunResult box = runInDosbox(assembled.image);
      EXPECT_TRUE(box.completed) << box.error;
      EXPECT_EQ(box.output, "4321") << filler;
    }
    images.push_back(assembled.image);
  }
  ASSERT_EQ(images[1].size(), images[0].size() + 1000);
  // 11 bytes of program (and the filler): the call at 103h reaches 10Bh, or 1000 bytes further.
  EXPECT_EQ(images[0][4] | images[0][5] << 8, 5);
  EXPECT_EQ(images[1][4] | images[1][5] << 8, 1005);
  EXPECT_EQ(images[0].size() - 11, 34u) << "PRINTU alone follows the program";
  EXPECT_TRUE(std::equal(images[0].begin() + 11, images[0].end(), images[1].begin() + 1011))
      << "the same routine bytes at the two programs' ends";
}

// .START puts the stack top above the routines: a program that fills most of its stack and then
// calls the routine appended last would otherwise overwrite the routines with its stack.
TEST(LibraryPlacement, TheStackOfStartLiesAboveTheAppendedRoutines) {
  const std::string source =
      "        .MODEL TINY\n"
      "        .STACK  256\n"
      "        .START\n"
      "        .EXTERNAL PRINTU, PRINTC, NEWLINE, PRINTN, PRINTH\n"
      "        mov     ax, 40\n"
      "        call    down\n"
      "        call    NEWLINE\n"
      "        mov     ax, -40\n"
      "        call    PRINTN\n"
      "        call    PRINTH\n"
      "        .EXIT 0\n"
      // Recursion to depth 40 (4 bytes a level), printing on the way back: PRINTH and the
      // others run with nearly 200 bytes of stack in use.
      "down    PROC NEAR\n"
      "        push    ax\n"
      "        dec     ax\n"
      "        jz      up\n"
      "        call    down\n"
      "up:     pop     ax\n"
      "        call    PRINTH\n"
      "        mov     al, ' '\n"
      "        call    PRINTC\n"
      "        ret\n"
      "down    ENDP\n"
      "        .END\n";
  Assembled assembled = assemble(source);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  const Bytes& image = assembled.image;
  // Everything the file holds lies below the stack: program and routines, then 256 bytes.
  const unsigned top = 0x100 + static_cast<unsigned>(image.size()) + 256;
  EXPECT_EQ(image[6] | image[7] << 8, top);
  EXPECT_EQ(image[19] | image[20] << 8, top);

  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X ", i);
    expected += digits;
  }
  expected += "\r\n-40FFD8";
  DosRunResult run = runComImage(image);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.resizedParagraphs, static_cast<long>(top / 16 + 1));
  if (dosboxAvailable()) {
    DosboxRunResult box = runInDosbox(image);
    ASSERT_TRUE(box.completed) << box.error;
    EXPECT_EQ(box.output, expected);
  }
}

// A library built with velox-lib from routines of its own: the routines land in order of first
// reference behind the program, each at the address the calls use.
TEST(LibraryPlacement, ALibraryOfOwnRoutinesLinksInOrderOfFirstReference) {
  TempFolder folder;
  // A prints "A" and 10 bytes long; B prints "B" and 8 bytes long.
  const std::string routineA =
      "        .MODEL TINY\n        .CODE\n"
      "        push ax\n        push dx\n        mov dl, 'A'\n        mov ah, 2\n        int 21h\n"
      "        pop dx\n        pop ax\n        ret\n        .END\n";
  const std::string routineB =
      "        .MODEL TINY\n        .CODE\n"
      "        push ax\n        mov ah, 2\n        mov dl, 'B'\n        int 21h\n        pop ax\n        ret\n"
      "        .END\n";
  Assembled a = assembleIn(folder, "A", routineA);
  Assembled b = assembleIn(folder, "B", routineB);
  ASSERT_TRUE(a.ok && b.ok) << a.log << b.log;
  ASSERT_EQ(a.image.size(), 11u);
  ASSERT_EQ(b.image.size(), 9u);
  std::filesystem::rename(folder.path() / "A.com", folder.path() / "A.bin");
  std::filesystem::rename(folder.path() / "B.com", folder.path() / "B.bin");
  CommandResult pack = runCommand("cd '" + folder.path().string() + "' && '" VELOX_LIB_TOOL
                                  "' create veloxc.lib A.bin B.bin && '" VELOX_LIB_TOOL "' verify veloxc.lib");
  ASSERT_EQ(pack.exitStatus, 0) << pack.output;

  Assembled program = assembleIn(folder, "prog",
                                 "        .MODEL TINY\n"
                                 "        .EXTERNAL A, B\n"
                                 "        call    B\n"
                                 "        call    A\n"
                                 "        call    B\n"
                                 "        mov     ax, 4C00h\n"
                                 "        int     21h\n"
                                 "        .END\n");
  ASSERT_TRUE(program.ok) << program.log;
  // The program is 14 bytes (100h..10Dh): B at 10Eh, A at 10Eh + 9.
  Bytes expected = {0xE8, 0x0B, 0x00, 0xE8, 0x11, 0x00, 0xE8, 0x05, 0x00, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
  expected.insert(expected.end(), b.image.begin(), b.image.end());
  expected.insert(expected.end(), a.image.begin(), a.image.end());
  EXPECT_EQ(program.image, expected);
  DosRunResult run = runComImage(program.image);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "BAB");
  if (dosboxAvailable()) {
    DosboxRunResult box = runInDosbox(program.image);
    ASSERT_TRUE(box.completed) << box.error;
    EXPECT_EQ(box.output, "BAB");
  }
}

// Without a library anywhere, the program is not written: a call into nothing is an error.
TEST(LibraryPlacement, AMissingLibraryFailsTheRun) {
  TempFolder folder;
  Assembled program = assembleIn(folder, "prog",
                                 "        .MODEL TINY\n        .EXTERNAL PRINTU\n        call PRINTU\n        .END\n",
                                 "/L{nothere}");
  EXPECT_FALSE(program.ok);
  EXPECT_NE(program.log.find("Error opening library file: nothere\\veloxc.lib"), std::string::npos) << program.log;
  EXPECT_NE(program.log.find("error 0Ah:  Error opening Lib File"), std::string::npos) << program.log;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "prog.com"));
}

}  // namespace
}  // namespace velox::exec
