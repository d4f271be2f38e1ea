// The opt-in outputs for editors and build tools, end to end with the real binary: Vim reads the
// --gnu-messages lines with the errorformat the manual gives, the manual's VS Code problem matcher
// pattern reads them too, and make rebuilds from a --deps rule when an include file changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "exec/exec_support.h"

namespace velox {
namespace {

namespace fs = std::filesystem;
using exec::runCommand;
using exec::TempFolder;
using exec::writeFileText;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string manual() { return readText(fs::path(VELOX_SOURCE_DIR) / "docs" / "manual.md"); }

// The manual's line that starts with prefix, as written there.
std::string manualLine(const std::string& prefix) {
  std::istringstream lines(manual());
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) return line.substr(start);
  }
  ADD_FAILURE() << "docs/manual.md has no line starting with " << prefix;
  return {};
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// An error in an include file, a diagnostic and an error in the main source.
void writeProgram(const fs::path& dir) {
  fs::create_directories(dir / "inc");
  writeFileText(dir / "prog.asm",
                " .MODEL TINY\n .CODE\nINCLUDE defs.inc\nhere: jmp there\nthere: mov ax,QUIT\n .END\n");
  writeFileText(dir / "inc" / "defs.inc", "X EQU 5\n mov bx,[si+di]\n .END\n");
}

constexpr const char* EXPECTED_MESSAGES =
    "inc/defs.inc:2: error: multiple index registers [3Dh]\n"
    "prog.asm:4: warning: Diagnostic: Could use SHORT jump [76h]\n"
    "prog.asm:5: error: Symbol not defined:  QUIT [21h]\n";

TEST(EditorMessages, VimQuickfixReadsTheGnuFormatWithTheManualsErrorformat) {
  ASSERT_TRUE(exec::toolAvailable("vim")) << "vim is installed by .ci/run";
  TempFolder folder;
  const fs::path& dir = folder.path();
  writeProgram(dir);
  exec::CommandResult run = runCommand("cd " + quoted(dir) + " && { INCLUDE=inc " + quoted(VELOX_BINARY) +
                                       " prog.asm --gnu-messages 2>messages.txt >console.txt; }");
  EXPECT_EQ(run.exitStatus, 0x21);
  ASSERT_EQ(readText(dir / "messages.txt"), EXPECTED_MESSAGES);

  std::string errorformat = manualLine("set errorformat=");
  ASSERT_FALSE(errorformat.empty());
  writeFileText(dir / "quickfix.vim",
                errorformat + "\n"
                "cfile messages.txt\n"
                "let lines = []\n"
                "for e in getqflist()\n"
                "  call add(lines, bufname(e.bufnr) . '|' . e.lnum . '|' . e.type . '|' . e.text)\n"
                "endfor\n"
                "call writefile(lines, 'quickfix.txt')\n"
                "qall!\n");
  exec::CommandResult vim = runCommand("cd " + quoted(dir) + " && vim -N -u NONE -i NONE -es -S quickfix.vim </dev/null");
  EXPECT_EQ(vim.exitStatus, 0) << vim.output;
  EXPECT_EQ(readText(dir / "quickfix.txt"),
            "inc/defs.inc|2|e|multiple index registers [3Dh]\n"
            "prog.asm|4|w|Diagnostic: Could use SHORT jump [76h]\n"
            "prog.asm|5|e|Symbol not defined:  QUIT [21h]\n");
}

TEST(EditorMessages, TheManualsProblemMatcherPatternReadsEveryLine) {
  std::string line = manualLine("\"regexp\":");
  std::size_t open = line.find('"', line.find(':'));
  std::size_t close = line.rfind('"');
  ASSERT_LT(open, close);
  std::string json = line.substr(open + 1, close - open - 1);
  std::string pattern;  // the JSON string's own escapes undone
  for (std::size_t i = 0; i < json.size(); ++i) pattern += json[i] == '\\' && i + 1 < json.size() ? json[++i] : json[i];

  // Perl's regular expressions read this pattern as the editor's JavaScript ones do; each line
  // is printed with its five groups between bars.
  TempFolder folder;
  const fs::path& dir = folder.path();
  writeFileText(dir / "pattern.txt", pattern);
  writeFileText(dir / "lines.txt",
                "inc/defs.inc:2: error: multiple index registers [3Dh]\n"
                "prog.asm:4: warning: Diagnostic: Could use SHORT jump [76h]\n"
                "my prog.asm:120: error: Symbol not defined:  QUIT [21h]\n"
                " prog.asm (    5):  error 21h:  Symbol not defined:  QUIT\n");
  exec::CommandResult matched = runCommand(
      "cd " + quoted(dir) +
      " && perl -ne 'BEGIN { open my $f, \"<\", \"pattern.txt\"; $p = <$f> } chomp; "
      "print join(\"|\", /$p/ ? ($1, $2, $3, $4, $5) : (\"no match\")), \"\\n\"' lines.txt");
  ASSERT_EQ(matched.exitStatus, 0) << matched.output;
  EXPECT_EQ(matched.output,
            "inc/defs.inc|2|error|multiple index registers|3Dh\n"
            "prog.asm|4|warning|Diagnostic: Could use SHORT jump|76h\n"
            "my prog.asm|120|error|Symbol not defined:  QUIT|21h\n"
            "no match\n");
}

TEST(MakeDependencies, MakeRebuildsAfterAnIncludeFileChanges) {
  ASSERT_TRUE(exec::toolAvailable("make")) << "make is installed by .ci/run";
  TempFolder folder;
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "inc");
  writeFileText(dir / "prog.asm", " .MODEL TINY\n .CODE\nINCLUDE defs.inc\n mov ax,VALUE\n ret\n .END\n");
  writeFileText(dir / "inc" / "defs.inc", "VALUE EQU 1\n .END\n");
  writeFileText(dir / "Makefile",
                "VELOX = " + std::string(VELOX_BINARY) + "\n"
                "prog.com: prog.asm\n"
                "\tINCLUDE=inc $(VELOX) prog.asm --deps prog.d --exit-status=errors\n"
                "-include prog.d\n");
  std::string make = "cd " + quoted(dir) + " && make --no-print-directory";

  ASSERT_EQ(runCommand(make).exitStatus, 0);
  EXPECT_EQ(readText(dir / "prog.d"), "prog.com: prog.asm inc/defs.inc\n\ninc/defs.inc:\n");
  EXPECT_EQ(exec::readFileBytes(dir / "prog.com").value_or(std::vector<std::uint8_t>{}), (std::vector<std::uint8_t>{0xB8, 1, 0, 0xC3}));
  EXPECT_EQ(runCommand(make + " -q").exitStatus, 0) << "up to date after the first build";

  // The include file changes: newer than the target, so make runs the assembler again.
  writeFileText(dir / "inc" / "defs.inc", "VALUE EQU 2\n .END\n");
  fs::last_write_time(dir / "inc" / "defs.inc", fs::last_write_time(dir / "prog.com") + std::chrono::seconds(5));
  EXPECT_EQ(runCommand(make + " -q").exitStatus, 1) << "the include file is a prerequisite";
  exec::CommandResult rebuild = runCommand(make);
  ASSERT_EQ(rebuild.exitStatus, 0) << rebuild.output;
  EXPECT_NE(rebuild.output.find("--deps prog.d"), std::string::npos) << rebuild.output;
  std::vector<std::uint8_t> image = exec::readFileBytes(dir / "prog.com").value_or(std::vector<std::uint8_t>{});
  EXPECT_EQ(image, (std::vector<std::uint8_t>{0xB8, 2, 0, 0xC3})) << "the new value of the include file";

  // An include file deleted later does not stop make (its rule without prerequisites).
  fs::remove(dir / "inc" / "defs.inc");
  writeFileText(dir / "prog.asm", " .MODEL TINY\n .CODE\n mov ax,3\n ret\n .END\n");
  fs::last_write_time(dir / "prog.asm", fs::last_write_time(dir / "prog.com") + std::chrono::seconds(10));
  exec::CommandResult without = runCommand(make);
  EXPECT_EQ(without.exitStatus, 0) << without.output;
  EXPECT_EQ(readText(dir / "prog.d"), "prog.com: prog.asm\n");

  // A failed assembly fails the make run: --exit-status=errors gives 1.
  writeFileText(dir / "prog.asm", " .MODEL TINY\n .CODE\n mov ax,UNDEFINED\n .END\n");
  fs::last_write_time(dir / "prog.asm", fs::last_write_time(dir / "prog.d") + std::chrono::seconds(20));
  EXPECT_NE(runCommand(make).exitStatus, 0);
}

}  // namespace
}  // namespace velox
