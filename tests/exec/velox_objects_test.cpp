// Object modules written by VELOX, read back by the OMF reader, linked by the test linker and run:
// in the emulated DOS machine always, under DOSBox as the witness when it is installed. Every
// object among the golden fixtures must read without a complaint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"
#include "exec/exe_runs.h"
#include "exec/exec_support.h"
#include "omf/object_dump.h"
#include "support/omf_linker.h"

namespace velox::exec {
namespace {

namespace fs = std::filesystem;

// Assembles one SMALL-model source file with VELOX into an object module.
std::vector<std::uint8_t> veloxObject(const fs::path& sourceFile) {
  TempFolder folder;
  fs::copy_file(sourceFile, folder.path() / sourceFile.filename());
  std::string target = sourceFile.stem().string() + ".obj";
  CommandResult run = runCommand("cd '" + folder.path().string() + "' && '" VELOX_BINARY "' '" +
                                 sourceFile.filename().string() + "' " + target);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  auto bytes = readFileBytes(folder.path() / target);
  EXPECT_TRUE(bytes.has_value()) << run.output;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> veloxObjectFromText(const std::string& source) {
  TempFolder folder;
  writeFileText(folder.path() / "prog.asm", source);
  return veloxObject(folder.path() / "prog.asm");
}

// The object reads without a complaint; its dump is returned for expectations.
std::string soundDump(const std::vector<std::uint8_t>& object) {
  ObjectReading reading = readObjectModule(object);
  EXPECT_EQ(reading.problems, std::vector<std::string>{}) << reading.dump;
  return reading.dump;
}

std::vector<std::uint8_t> linkedExe(const std::vector<std::vector<std::uint8_t>>& objects) {
  test::LinkedProgram program = test::linkObjects(objects);
  EXPECT_TRUE(program.ok()) << program.error;
  EXPECT_EQ(program.warnings, std::vector<std::string>{});
  return program.exe;
}

constexpr const char* ONE_MODULE = R"(        .MODEL SMALL
        .STACK 512
        .DATA
message DB      'Linked from one module', 13, 10, '$'
        .CODE
start:  mov     ax, %DATA
        mov     ds, ax
        mov     dx, OFFSET message
        mov     ah, 9
        int     21h
        mov     ax, 4C07h
        int     21h
        .END    start
)";

TEST(VeloxObjects, OneModuleWithCodeDataAndStackLinksAndRuns) {
  std::vector<std::uint8_t> object = veloxObjectFromText(ONE_MODULE);
  std::string dump = soundDump(object);
  EXPECT_NE(dump.find("segment 1 _TEXT, class CODE"), std::string::npos) << dump;
  EXPECT_NE(dump.find("segment 2 _DATA, class DATA"), std::string::npos) << dump;
  EXPECT_NE(dump.find("segment 3 STACK, class STACK, length 0200h, paragraph aligned, stack"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("at 0001h (_TEXT:0001h): 16-bit base, segment-relative; frame group DGROUP, target group DGROUP"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("main module, start: frame segment _TEXT, target segment _TEXT, displacement 0000h"),
            std::string::npos)
      << dump;
  expectExeRuns(linkedExe({object}), "Linked from one module\r\n", 7);
}

// The two-module example: the main module calls a routine of the library module and reads a word
// the library exports; the library's own offsets (its line end text) move behind the main
// module's data when linked.
TEST(VeloxObjects, TwoModuleExampleLinksAndRuns) {
  std::vector<std::uint8_t> main = veloxObject(examplesFolder() / "greeter.asm");
  std::vector<std::uint8_t> library = veloxObject(examplesFolder() / "greetlib.asm");
  std::string mainDump = soundDump(main);
  std::string libraryDump = soundDump(library);
  EXPECT_NE(mainDump.find("external 1 \"PRINTLINE\""), std::string::npos) << mainDump;
  EXPECT_NE(mainDump.find("self-relative; frame target, target external PRINTLINE"), std::string::npos) << mainDump;
  EXPECT_NE(libraryDump.find("public \"VISITS\" _DATA:0000h"), std::string::npos) << libraryDump;

  const std::string output = "Hello from the main module\r\nThe library counts visits: 3\r\n";
  expectExeRuns(linkedExe({main, library}), output, 3);
  DosRunResult reordered = runExeImage(linkedExe({library, main}));
  EXPECT_EQ(reordered.error, "");
  EXPECT_EQ(reordered.output, output);
  EXPECT_EQ(reordered.exitStatus, 3);
}

std::vector<std::uint8_t> parseHexDump(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string offset, byte;
    fields >> offset;
    while (fields >> byte) bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  }
  return bytes;
}

struct FixtureObject {
  fs::path file;
  bool syntaxOnly;  // run with /s: the object stops where the statements did, without its end
};

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<FixtureObject> fixtureObjects() {
  std::vector<FixtureObject> objects;
  fs::path root = fs::path(VELOX_SOURCE_DIR) / "tests" / "fixtures";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.size() < 8 || name.substr(name.size() - 8) != ".obj.hex") continue;
    fs::path expected = entry.path().parent_path();
    if (expected.filename() != "expected") continue;
    fs::path caseFolder = expected.parent_path();
    std::istringstream args(fs::exists(caseFolder / "args") ? readText(caseFolder / "args") : "");
    bool syntaxOnly = false;
    for (std::string arg; args >> arg;) syntaxOnly = syntaxOnly || arg == "/s" || arg == "-s";
    objects.push_back({entry.path(), syntaxOnly});
  }
  return objects;
}

TEST(VeloxObjects, EveryFixtureObjectReadsWithoutAComplaint) {
  int sound = 0;
  for (const FixtureObject& object : fixtureObjects()) {
    SCOPED_TRACE(object.file.string());
    ObjectReading reading = readObjectModule(parseHexDump(readText(object.file)));
    if (object.syntaxOnly) {
      // Without its module end the object is incomplete, and the reader says so.
      EXPECT_FALSE(reading.ok()) << reading.dump;
      continue;
    }
    EXPECT_EQ(reading.problems, std::vector<std::string>{}) << reading.dump;
    ++sound;
  }
  EXPECT_GT(sound, 0) << "no object among the fixtures";
}

// DW %DATA in the data segment is a segment word like MOV AX,%DATA: its fixup makes the linker
// fill in DGROUP's paragraph.
TEST(VeloxObjects, SegmentWordInDataIsRelocated) {
  std::vector<std::uint8_t> object = veloxObjectFromText(R"(        .MODEL SMALL
        .STACK
        .DATA
segword DW      %DATA
        .CODE
start:  mov     ax, %DATA
        mov     ds, ax
        mov     ax, 4C01h
        mov     bx, segword
        mov     cx, ds
        cmp     bx, cx
        jne     done
        mov     al, 0
done:   int     21h
        .END    start
)");
  std::string dump = soundDump(object);
  EXPECT_NE(dump.find("(_DATA:0000h): 16-bit base"), std::string::npos) << dump;
  expectExeRuns(linkedExe({object}), "", 0);
}

}  // namespace
}  // namespace velox::exec
