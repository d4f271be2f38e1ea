// velox-lib: every command on real files in a temporary folder, the round trip of what it
// writes, and its messages for bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exec/exec_support.h"
#include "omf/library_format.h"
#include "omf/library_tool.h"

namespace velox {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Runs the tool in-process on files in a temporary folder. googletest makes a new fixture object
// for each test, so no test sees the files of another.
class LibraryTool : public ::testing::Test {
 protected:
  exec::TempFolder folder;
  std::string out;
  std::string err;

  std::string path(const std::string& name) const { return (folder.path() / name).string(); }

  // out and err are replaced by each call, so they must be checked before the next one. Calls to
  // routine() inside the argument list write their files before the tool starts.
  int tool(std::vector<std::string> arguments) {
    std::ostringstream o;
    std::ostringstream e;
    int status = runLibraryTool(arguments, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
  // Writes the code to a file and returns its full path. The tool derives the routine name from
  // the file name, so the choice of file matters to the test.
  std::string routine(const std::string& file, const Bytes& code) {
    std::string name = path(file);
    exec::writeFileText(name, std::string(code.begin(), code.end()));
    return name;
  }
  // A file that cannot be read gives empty bytes and not an error; a comparison with non-empty
  // content then fails as it should.
  Bytes bytes(const std::string& file) const { return exec::readFileBytes(path(file)).value_or(Bytes{}); }
  void store(const std::string& file, const Bytes& content) {
    exec::writeFileText(path(file), std::string(content.begin(), content.end()));
  }
  // Directory iteration has no fixed order, so both lists are sorted before they are compared. Any
  // extra file makes the result false.
  bool onlyExpectedFiles(std::vector<std::string> names) const {
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder.path())) present.push_back(entry.path().filename().string());
    std::sort(present.begin(), present.end());
    std::sort(names.begin(), names.end());
    return present == names;
  }
};

const Bytes CODE_A = {0xB4, 0x02, 0xCD, 0x21, 0xC3};
const Bytes CODE_B = {0x66, 0x90, 0xC3};

TEST_F(LibraryTool, CreateThenListVerifyAndExtractGiveBackTheInputs) {
  std::string lib = path("my.lib");
  // 65535 is the largest size the 16-bit size field can hold.
  Bytes big(65535, 0x90);
  // --cpu applies to the files that follow it: printa.bin comes before any and gets mask 1,
  // Wide_B.bin gets 17h, and the later --cpu=8086 switches back to 1. Both spellings of the option
  // are used. Routine names are the file names without extension, in capitals.
  ASSERT_EQ(tool({"create", lib, routine("printa.bin", CODE_A), "--cpu", "386", routine("Wide_B.bin", CODE_B),
                  "--cpu=8086", routine("ABCDEFGHIJKL.bin", big)}),
            0)
      << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(bytes("my.lib"), encodeLibrary({{"PRINTA", 1, CODE_A}, {"WIDE_B", 0x17, CODE_B}, {"ABCDEFGHIJKL", 1, big}}));

  EXPECT_EQ(tool({"list", lib}), 0) << err;
  EXPECT_EQ(out,
            "name          processor  size  check byte\n"
            "PRINTA        8086          5  good\n"
            "WIDE_B        386           3  good\n"
            "ABCDEFGHIJKL  8086      65535  good\n");

  EXPECT_EQ(tool({"verify", lib}), 0) << err;
  // The total counts code alone, without headers: 5 + 3 + 65535 = 65543.
  EXPECT_EQ(out, lib + ": 3 routine(s), 65543 bytes of code, sound\n");

  // The name is given in lower case and still finds WIDE_B.
  EXPECT_EQ(tool({"extract", lib, "wide_b", path("out.bin")}), 0) << err;
  EXPECT_EQ(bytes("out.bin"), CODE_B);
  EXPECT_EQ(tool({"extract", lib, "ABCDEFGHIJKL", path("big.bin")}), 0) << err;
  EXPECT_EQ(bytes("big.bin"), big);
  EXPECT_TRUE(onlyExpectedFiles({"my.lib", "printa.bin", "Wide_B.bin", "ABCDEFGHIJKL.bin", "out.bin", "big.bin"}))
      << "no temporary file is left behind";
}

TEST_F(LibraryTool, AddReplaceAndRemoveChangeOnlyTheirRoutines) {
  std::string lib = path("my.lib");
  ASSERT_EQ(tool({"create", lib, routine("a.bin", CODE_A)}), 0) << err;
  // 286 stands for mask 7 and applies to the new routine; A keeps its mask of 1.
  ASSERT_EQ(tool({"add", lib, "--cpu", "286", routine("b.bin", CODE_B)}), 0) << err;
  EXPECT_EQ(bytes("my.lib"), encodeLibrary({{"A", 1, CODE_A}, {"B", 7, CODE_B}}));
  ASSERT_EQ(tool({"replace", lib, routine("a.bin", {0x90, 0xC3})}), 0) << err;
  EXPECT_EQ(bytes("my.lib"), encodeLibrary({{"A", 1, {0x90, 0xC3}}, {"B", 7, CODE_B}})) << "a keeps its place";
  ASSERT_EQ(tool({"remove", lib, "a"}), 0) << err;
  EXPECT_EQ(bytes("my.lib"), encodeLibrary({{"B", 7, CODE_B}}));
}

TEST_F(LibraryTool, BadInputIsRefusedWithTheFileAndTheReasonAndTheLibraryIsLeftAsItWas) {
  std::string lib = path("my.lib");
  ASSERT_EQ(tool({"create", lib, routine("a.bin", CODE_A)}), 0) << err;
  // Every refused command below is compared with this copy, so one that rewrites the library
  // before it fails is caught.
  const Bytes before = bytes("my.lib");
  std::string tooLong = routine("abcdefghijklm.bin", CODE_A);
  std::string badName = routine("print-x.bin", CODE_A);
  std::string digit = routine("9lives.bin", CODE_A);
  // One byte more than the size field can express.
  std::string huge = routine("huge.bin", Bytes(65536, 0x90));
  std::string empty = routine("empty.bin", {});
  // The capitals in the file name and extension make no difference to the routine name, which is A
  // again.
  std::string again = routine("A.BIN", CODE_B);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The whole table is built before the first command runs. The file b.bin is written while the
  // replace case is built, and the two option cases after it rely on that file.
  const Case cases[] = {
      {{"add", lib, tooLong}, tooLong + ": the routine name ABCDEFGHIJKLM is longer than 12 characters"},
      {{"add", lib, badName},
       badName + ": the routine name \"PRINT-X\" is not a valid symbol (letters, digits, _ @ . ?, not beginning with a "
                 "digit or a dot)"},
      {{"add", lib, digit},
       digit + ": the routine name \"9LIVES\" is not a valid symbol (letters, digits, _ @ . ?, not beginning with a "
               "digit or a dot)"},
      {{"add", lib, huge}, huge + ": 65536 bytes; a routine holds at most 65535"},
      {{"add", lib, empty}, empty + ": empty file; a routine needs at least one byte"},
      {{"add", lib, again}, again + ": a routine A is already in " + lib + " (use replace)"},
      {{"replace", lib, routine("b.bin", CODE_B)}, path("b.bin") + ": no routine B in " + lib + " to replace (use add)"},
      {{"remove", lib, "A"}, lib + ": removing every routine would leave no library; delete the file instead"},
      {{"remove", lib, "Z"}, lib + ": no routine Z to remove"},
      {{"add", lib, "--cpu", "686", path("b.bin")}, "686: unknown processor; use 8086, 186, 286, 286P, 386, 386P, 486 or 586"},
      {{"add", lib, "--fast", path("b.bin")}, "--fast: unknown option (try velox-lib --help)"},
      {{"add", lib, path("missing.bin")}, path("missing.bin") + ": cannot be opened for reading"},
      {{"extract", lib, "Z"}, lib + ": no routine Z"},
      {{"extract", lib, "A", lib}, lib + ": is the library itself; name another file"},
      {{"add", lib, lib}, lib + ": is the library itself; a routine file must be another file"},
      {{"create", path("new.lib")}, "no routine files given (try velox-lib --help)"},
      {{"list", path("missing.lib")}, path("missing.lib") + ": cannot be opened for reading"},
      {{"frobnicate", lib}, "frobnicate: unknown command (try velox-lib --help)"},
      {{"list"}, "list: no library file given (try velox-lib --help)"},
      {{}, "no command given (try velox-lib --help)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool(c.arguments), 1) << c.message;
    EXPECT_EQ(err, "velox-lib: " + c.message + "\n");
    EXPECT_EQ(bytes("my.lib"), before) << c.message;
  }
  // The create command without routine files must fail before it makes an output file.
  EXPECT_FALSE(fs::exists(path("new.lib")));
}

TEST_F(LibraryTool, TheSameNameTwiceInOneCommandIsRefused) {
  std::string first = routine("x.bin", CODE_A);
  // The second file goes into a folder of its own so that both can exist where file names ignore
  // case. The message gives full paths, since the routine name alone would not tell the two apart.
  fs::create_directory(folder.path() / "sub");
  std::string second = routine("sub/X.bin", CODE_B);
  EXPECT_EQ(tool({"create", path("two.lib"), first, second}), 1);
  EXPECT_EQ(err, "velox-lib: " + second + ": the routine name X is already given by " + first + "\n");
  EXPECT_FALSE(fs::exists(path("two.lib")));
}

// Each damaged library is verified and then offered to add, which must refuse it and leave its
// bytes untouched. encodeLibrary does not check names, which is why it can also build the
// duplicate and the lower-case library.
TEST_F(LibraryTool, VerifyNamesTheDamagedEntryAndWhatIsWrong) {
  Bytes sound = encodeLibrary({{"A", 1, CODE_A}, {"B", 1, CODE_B}});
  Bytes badCheck = sound;
  // B's header begins at 32 + 5 = 37 and its check byte is at 37 + 29. The code of B adds up to
  // 1B9h, so the right value is 46h, and inverting all its bits stores B9h.
  badCheck[32 + 5 + 29] ^= 0xFF;  // B's check byte
  Bytes duplicate = encodeLibrary({{"A", 1, CODE_A}, {"A", 1, CODE_B}});
  Bytes lowerName = encodeLibrary({{"a", 1, CODE_A}});
  struct Case {
    const char* what;
    Bytes library;
    std::string problems;
  };
  // The foreign file is 40 bytes long, more than a header, so the signature is the fault reported
  // and not a header cut short.
  const Case cases[] = {
      {"truncated", Bytes(sound.begin(), sound.end() - 2), "entry 2 (B): code cut short, 1 of 3 bytes\n"},
      {"bad check byte", badCheck, "entry 2 (B): bad check byte (stored B9h, the code gives 46h)\n"},
      {"duplicate name", duplicate, "entry 2 (A): the name of entry 1 again; only the first is ever linked\n"},
      {"lower-case name", lowerName, "entry 1 (a): the name is not a routine name of at most 12 characters\n"},
      {"foreign", Bytes(40, 'M'), "not a library (no \"QZ\" signature)\n"},
  };
  for (const Case& c : cases) {
    store("bad.lib", c.library);
    std::string lib = path("bad.lib");
    EXPECT_EQ(tool({"verify", lib}), 1) << c.what;
    EXPECT_EQ(err, "velox-lib: " + lib + ": " + c.problems) << c.what;
    // A damaged library is not changed.
    EXPECT_EQ(tool({"add", lib, routine("c.bin", CODE_A)}), 1) << c.what;
    EXPECT_NE(err.find("the library is damaged and was not changed"), std::string::npos) << c.what << err;
    EXPECT_EQ(bytes("bad.lib"), c.library) << c.what;
  }
  store("bad.lib", badCheck);
  // list shows a wrong check byte in its last column and still returns 0, whereas verify and
  // extract return 1 for the same file.
  EXPECT_EQ(tool({"list", path("bad.lib")}), 0);
  EXPECT_EQ(out,
            "name          processor  size  check byte\n"
            "A             8086          5  good\n"
            "B             8086          3  bad\n");
  EXPECT_EQ(tool({"extract", path("bad.lib"), "B", path("b.out")}), 1);
  EXPECT_EQ(err, "velox-lib: " + path("bad.lib") + ": entry 2 (B): bad check byte; not extracted\n");
}

// Help is a successful command: status 0, with the text on the normal output and not among the
// errors.
TEST_F(LibraryTool, HelpDescribesEveryCommand) {
  EXPECT_EQ(tool({"--help"}), 0);
  for (const char* command : {"create", "add", "replace", "remove", "list", "verify", "extract", "--cpu"})
    EXPECT_NE(out.find(command), std::string::npos) << command;
}

// The executable the build installs: its exit statuses and its messages on standard error.
TEST(LibraryToolExecutable, ExitStatusesAndMessages) {
  exec::TempFolder folder;
  exec::writeFileText(folder.path() / "r.bin", "\xC3");
  // The build supplies VELOX_LIB_TOOL as a string literal, which the compiler joins with the
  // quotes on both sides. The single quotes keep a path with spaces together as one argument.
  const std::string tool = "'" VELOX_LIB_TOOL "' ";
  const std::string lib = "'" + (folder.path() / "r.lib").string() + "'";
  exec::CommandResult create = exec::runCommand(tool + "create " + lib + " '" + (folder.path() / "r.bin").string() + "'");
  EXPECT_EQ(create.exitStatus, 0) << create.output;
  exec::CommandResult list = exec::runCommand(tool + "list " + lib);
  EXPECT_EQ(list.exitStatus, 0);
  EXPECT_NE(list.output.find("R             8086          1  good"), std::string::npos) << list.output;
  // The routine file is a single byte, C3h, and so serves as a file that is not a library.
  exec::CommandResult bad = exec::runCommand(tool + "verify '" + (folder.path() / "r.bin").string() + "'");
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.output.find("velox-lib: "), std::string::npos) << bad.output;
}

// The starter library the build packs is sound and holds the documented routines.
TEST(StarterLibrary, IsSoundAndHoldsTheDocumentedRoutines) {
  // The stream is not emptied between the two calls, so the list follows the line printed by
  // verify.
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runLibraryTool({"verify", VELOX_STARTER_LIBRARY}, out, err), 0) << err.str();
  EXPECT_EQ(runLibraryTool({"list", VELOX_STARTER_LIBRARY}, out, err), 0) << err.str();
  // The newline in front and the space behind tie a match to a whole name in the first column.
  // Without the space, GETKEY would also be found in GETKEYE.
  for (const char* name : {"PRINTS", "PRINTZ", "PRINTC", "NEWLINE", "PRINTU", "PRINTN", "PRINTH", "GETKEY", "GETKEYE",
                           "READLN", "STRLEN"})
    EXPECT_NE(out.str().find(std::string("\n") + name + " "), std::string::npos) << name;
}

}  // namespace
}  // namespace velox
