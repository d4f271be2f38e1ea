// The real binary on a disk that fills up: a file size limit (RLIMIT_FSIZE) of 16 KiB and a
// program of 20000 bytes. The run names the failure, counts it, exits non-zero and leaves no
// partial program, and an older program of that name stays as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OutputLimits, AFullDiskIsAnErrorAndLeavesTheOlderProgram) {
  std::string pattern = (fs::temp_directory_path() / "velox-limit-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "prog.asm") << " .MODEL TINY\n .CODE\n .START\n DUP 20000, 90h\n .EXIT\n .END\n";
  std::ofstream(dir / "prog.com") << "older program";
  const fs::path console = dir.parent_path() / (dir.filename().string() + ".out");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(127);
    dup2(out, 1);
    rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(VELOX_BINARY, VELOX_BINARY, "prog.asm", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string text = readFile(console);
  fs::remove(console);

  ASSERT_TRUE(WIFEXITED(status)) << "the process ends by itself, not by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find("\nError writing target file: prog.com: File too large"), std::string::npos) << text;
  EXPECT_NE(text.find("\n       Error(s) detected:  1\n"), std::string::npos) << text;
  EXPECT_EQ(readFile(dir / "prog.com"), "older program");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u) << "no partial file is left behind";
  fs::remove_all(dir);
}

}  // namespace
