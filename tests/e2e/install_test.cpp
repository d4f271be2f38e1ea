// The installed VELOX: the man pages are clean roff, "cmake --install" puts the executables, the
// man pages and the documentation under a prefix, and the Debian package that cpack makes holds
// the same files; both installed copies assemble a bundled example with nothing from the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exec/exec_support.h"

namespace velox {
namespace {

namespace fs = std::filesystem;
using exec::runCommand;

// Both macros must be defined as string literals by the build. The source tree supplies examples
// and man pages, while the build tree must already be configured and built, because the tests
// install and package from it.
const fs::path SOURCE_DIR = VELOX_SOURCE_DIR;
const fs::path BUILD_DIR = VELOX_BUILD_DIR;

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// An unreadable or absent file gives an empty vector, the same as an empty file, so callers must
// check for emptiness where the difference matters.
std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  return exec::readFileBytes(file).value_or(std::vector<std::uint8_t>{});
}

// Assembles an example (hello: the smallest program; numbers: one that takes routines from the
// library file) as found under doc with the given velox, in a folder of its own and an
// environment holding nothing but a PATH without the build tree.
std::vector<std::uint8_t> assembleInstalledExample(const fs::path& velox, const fs::path& docDir, const std::string& name) {
  exec::TempFolder work;
  fs::copy_file(docDir / "examples" / (name + ".asm"), work.path() / (name + ".asm"));
  // The shell changes folder before it starts velox, so the path to velox must be absolute, while
  // the source name is relative and the image is looked for in the work folder.
  exec::CommandResult run = runCommand("cd " + quoted(work.path()) + " && env -i PATH=/usr/bin:/bin " + quoted(velox) +
                                       " " + name + ".asm");
  // EXPECT is needed here: googletest's ASSERT macros return without a value and do not compile in
  // a function that returns one.
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  return bytesOf(work.path() / (name + ".com"));
}

std::vector<std::uint8_t> exampleFromTheBuild(const std::string& name) {
  exec::TempFolder work;
  fs::copy_file(SOURCE_DIR / "examples" / (name + ".asm"), work.path() / (name + ".asm"));
  runCommand("cd " + quoted(work.path()) + " && " + quoted(VELOX_BINARY) + " " + name + ".asm");
  std::vector<std::uint8_t> image = bytesOf(work.path() / (name + ".com"));
  // Without this check, two failed runs would compare as two equal empty images and the caller's
  // comparison would pass.
  EXPECT_FALSE(image.empty());
  return image;
}

void expectInstalledExamplesAssemble(const fs::path& velox, const fs::path& docDir) {
  for (const char* name : {"hello", "numbers"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(assembleInstalledExample(velox, docDir, name), exampleFromTheBuild(name));
  }
}

TEST(ManPages, EveryToolHasAPageThatGroffReadsWithoutWarnings) {
  ASSERT_TRUE(exec::toolAvailable("groff")) << "groff is installed by .ci/run";
  std::vector<std::string> tools{"velox"};
  std::error_code noTools;  // src/tools/ holds the mains of the further executables, if any
  // With the error_code overload a missing folder gives an empty range instead of an exception, so
  // only velox itself is then checked.
  for (const auto& entry : fs::directory_iterator(SOURCE_DIR / "src" / "tools", noTools)) {
    std::string name = entry.path().filename().string();  // velox_omf_main.cpp: velox-omf
    if (!name.starts_with("velox_") || !name.ends_with("_main.cpp")) continue;
    // Drops the 6 characters of "velox_" and the 9 of "_main.cpp": velox_omf_main.cpp has 18, so 3
    // are kept from offset 6, "omf".
    tools.push_back("velox-" + name.substr(6, name.size() - 6 - 9));
  }
  for (const std::string& tool : tools) {
    SCOPED_TRACE(tool);
    fs::path page = SOURCE_DIR / "man" / (tool + ".1");
    ASSERT_TRUE(fs::exists(page)) << "every executable has its man page";
    // -z suppresses the formatted page and -ww turns on all warnings, so a clean page leaves the
    // output empty.
    exec::CommandResult check = runCommand("groff -z -ww -man " + quoted(page));
    EXPECT_EQ(check.exitStatus, 0);
    EXPECT_EQ(check.output, "") << "groff warnings";
    // -l reads the page from a file instead of searching for it, and cat as the pager keeps man
    // from waiting for a key.
    exec::CommandResult shown = runCommand("MANWIDTH=80 man --warnings -P cat -l " + quoted(page));
    EXPECT_EQ(shown.output.find("troff:"), std::string::npos) << shown.output;
    // Proves that the page was really rendered; the search for "troff:" alone would also pass on
    // empty output.
    EXPECT_NE(shown.output.find(tool + " - "), std::string::npos);
  }
}

TEST(Install, TheStagedInstallHasEveryFileAndAssemblesAnExample) {
  exec::TempFolder stage;
  exec::CommandResult install =
      runCommand("cmake --install " + quoted(BUILD_DIR) + " --prefix " + quoted(stage.path()));
  ASSERT_EQ(install.exitStatus, 0) << install.output;
  const fs::path& root = stage.path();
  for (const char* file : {"bin/velox", "bin/velox-lib", "share/velox/veloxc.lib", "share/man/man1/velox.1",
                           "share/man/man1/velox-lib.1", "share/doc/velox/manual.md",
                           "share/doc/velox/messages.md", "share/doc/velox/README.md",
                           "share/doc/velox/examples/hello.asm"}) {
    EXPECT_TRUE(fs::exists(root / file)) << file;
  }
  // A tool listed here is optional: its program and page are required in the install only when the
  // build tree holds the executable.
  for (const char* tool : {"velox-omf"}) {
    if (fs::exists(BUILD_DIR / tool)) {
      EXPECT_TRUE(fs::exists(root / "bin" / tool)) << tool;
      EXPECT_TRUE(fs::exists(root / "share/man/man1" / (std::string(tool) + ".1"))) << tool;
    }
  }
  expectInstalledExamplesAssemble(root / "bin" / "velox", root / "share/doc/velox");

  // man finds the installed page by its name.
  exec::CommandResult man = runCommand("MANPATH=" + quoted(root / "share/man") + " MANWIDTH=80 man -P cat velox");
  EXPECT_EQ(man.exitStatus, 0) << man.output;
  EXPECT_NE(man.output.find("two-pass x86 assembler"), std::string::npos) << man.output;
}

TEST(Package, TheDebianPackageHoldsTheInstallAndItsProgramRuns) {
  ASSERT_TRUE(exec::toolAvailable("dpkg-deb")) << "dpkg-deb comes with every Debian system";
  exec::TempFolder out;
  // -B sends the package to the temporary folder, so the search below cannot pick up one left by
  // an earlier run.
  exec::CommandResult pack = runCommand("cpack -G DEB --config " + quoted(BUILD_DIR / "CPackConfig.cmake") + " -B " +
                                        quoted(out.path()));
  ASSERT_EQ(pack.exitStatus, 0) << pack.output;
  // This name is only the fallback: the loop takes whichever .deb cpack wrote, and if there is
  // none the assertion fails on this path and shows cpack's output.
  fs::path deb = out.path() / "velox_0.26.44_amd64.deb";
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_TRUE(fs::exists(deb)) << pack.output;

  exec::CommandResult info = runCommand("dpkg-deb --field " + quoted(deb) + " Package Version Depends");
  EXPECT_NE(info.output.find("Package: velox"), std::string::npos) << info.output;
  // The version is written out here and must change together with the package's version.
  EXPECT_NE(info.output.find("Version: 0.26.44"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("libc6"), std::string::npos) << "the shared libraries are declared: " << info.output;

  // Every dependency the package declares is a package this machine has.
  exec::CommandResult depends = runCommand("dpkg-deb --field " + quoted(deb) + " Depends");
  std::string list = depends.output;
  // For "libc6 (>= 2.34), libstdc++6 (>= 11)" the first comma is at 15, giving "libc6 (>= 2.34)",
  // cut at the space to "libc6". The next item starts at 16, loses its leading space and becomes
  // "libstdc++6"; no further comma ends the loop. Version bounds are not compared, and of
  // alternatives such as "a | b" only the first is looked up.
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(',', start);
    std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string name = item.substr(item.find_first_not_of(" \n"));
    name = name.substr(0, name.find_first_of(" (\n"));
    if (!name.empty()) {
      EXPECT_EQ(runCommand("dpkg-query -W " + name + " >/dev/null").exitStatus, 0) << name;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }

  exec::TempFolder unpacked;
  // -x only unpacks the files: nothing is registered with dpkg and no maintainer script runs, so
  // root rights are not needed.
  ASSERT_EQ(runCommand("dpkg-deb -x " + quoted(deb) + " " + quoted(unpacked.path())).exitStatus, 0);
  const fs::path usr = unpacked.path() / "usr";
  EXPECT_TRUE(fs::exists(usr / "share/man/man1/velox.1"));
  EXPECT_TRUE(fs::exists(usr / "share/doc/velox/manual.md"));
  EXPECT_TRUE(fs::exists(usr / "share/velox/veloxc.lib"));
  // ldd marks a shared library that the loader cannot resolve with "not found".
  exec::CommandResult libraries = runCommand("ldd " + quoted(usr / "bin/velox"));
  EXPECT_EQ(libraries.output.find("not found"), std::string::npos) << libraries.output;
  expectInstalledExamplesAssemble(usr / "bin/velox", usr / "share/doc/velox");
}

}  // namespace
}  // namespace velox
