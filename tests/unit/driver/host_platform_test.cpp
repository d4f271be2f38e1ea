/*
 * Checks HostPlatform against the real file system, environment, clock and signals. The fixture
 * gives each of its tests a fresh temporary tree; the tests name files through dos() and mostly
 * inspect the outcome with std::filesystem instead of the object under test. A HostPlatform
 * remembers what it has read and created, so a second instance stands for a separate run. An
 * output must be committed before it appears under its name. The tests of the size limit and of
 * the signal fork, since both act on a whole process.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/host_platform.h"

namespace velox {
namespace {

namespace fs = std::filesystem;

class HostFiles : public testing::Test {
 protected:
  fs::path root;
  HostPlatform host;

  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string; afterwards
    // it holds the real name.
    std::string pattern = (fs::temp_directory_path() / "velox-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "Sub");
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before a test reads them. The mixed case of the name is what the case-matching tests rely
    // on.
    std::ofstream(root / "Sub" / "Defs.inc", std::ios::binary) << "ab\r\n";
    // A directory with the name of a source file, for the tests in which opening it must fail.
    fs::create_directories(root / "dir.asm");
  }
  void TearDown() override { fs::remove_all(root); }

  // The root directory written DOS style, with backslashes.
  std::string dos(const std::string& rest) const {
    // The root keeps its forward slashes and only the joint is a backslash, so the names passed on
    // mix both separators.
    std::string path = root.string() + "\\" + rest;
    return path;
  }
  std::string readAll(std::string_view name) {
    auto file = host.openRead(name);
    if (!file) return "<not found>";
    std::string bytes;
    // The byte is kept in an int so that the negative end mark stays distinct from byte 0xFF.
    for (int c; (c = file->readByte()) >= 0;) bytes += static_cast<char>(c);
    return bytes;
  }
};

TEST_F(HostFiles, BackslashesSeparateDirectoriesAndBytesAreUntranslated) {
  EXPECT_EQ(readAll(dos("Sub\\Defs.inc")), "ab\r\n");
  EXPECT_EQ(hostPath("a\\b\\c.asm"), "a/b/c.asm");
}

TEST_F(HostFiles, ANameNotFoundExactlyIsMatchedIgnoringCaseComponentByComponent) {
  EXPECT_EQ(readAll(dos("Sub\\DEFS.INC")), "ab\r\n");
  EXPECT_EQ(readAll(dos("SUB\\DEFS.INC")), "ab\r\n") << "an upper-cased directory is found too";
  // The . and .. components are followed as usual while the names around them are matched without
  // regard to case.
  EXPECT_EQ(readAll(dos("sub\\.\\..\\SUB\\defs.INC")), "ab\r\n");
  EXPECT_EQ(readAll(dos("Sub\\NONE.INC")), "<not found>");
  EXPECT_EQ(readAll(dos("NONE\\DEFS.INC")), "<not found>");
  EXPECT_EQ(readAll(dos("SUB\\DEFS.INC\\X")), "<not found>") << "a file is no directory";
  // The working directory belongs to the whole process, so it is put back before the check and
  // before TearDown removes the root.
  const fs::path saved = fs::current_path();
  fs::current_path(root);
  std::string relative = readAll("SUB\\DEFS.INC");
  fs::current_path(saved);
  EXPECT_EQ(relative, "ab\r\n") << "a relative name";
}

TEST_F(HostFiles, OnlyRegularFilesOpenForReading) {
  EXPECT_EQ(host.openRead("/dev/zero"), nullptr) << "a device would never end";
  EXPECT_EQ(host.openRead(dos("dir.asm")), nullptr);
  EXPECT_EQ(host.openRead(dos("DIR.ASM")), nullptr);
  EXPECT_EQ(host.openRead(""), nullptr);
  EXPECT_EQ(host.create(dos("dir.asm")), nullptr);
}

TEST_F(HostFiles, CreatedFilesSeekTellAndRemove) {
  std::string name = dos("out.com");
  {
    auto file = host.create(name);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("hello", 5));
    EXPECT_EQ(file->tell(), 5u);
    // Writing goes on from the new position: EL replaces the second and third bytes, and hello
    // becomes hELlo.
    EXPECT_TRUE(file->seek(1));
    EXPECT_TRUE(file->write("EL", 2));
    // Without the commit the file would be dropped at the end of the block, and the reads and the
    // removal below would find nothing.
    EXPECT_TRUE(file->commit());
  }
  // A new instance has no record of the write, so it may read the file that host refuses on the
  // next line.
  EXPECT_EQ(HostPlatform().openRead(name)->readByte(), 'h');
  EXPECT_EQ(host.openRead(name), nullptr) << "what this run wrote is never its input";
  EXPECT_TRUE(host.remove(name));
  EXPECT_FALSE(fs::exists(root / "out.com"));
  EXPECT_FALSE(host.remove(name));
}

TEST_F(HostFiles, AFileReadInThisRunIsNeverTruncatedByCreate) {
  // The name opened differs in case from the one on disk. The refusals below show that the file
  // itself is remembered, not the spelling it was asked for by.
  ASSERT_NE(host.openRead(dos("Sub\\DEFS.INC")), nullptr);
  EXPECT_EQ(host.create(dos("Sub\\Defs.inc")), nullptr);
  EXPECT_EQ(host.create(dos("Sub\\.\\Defs.inc")), nullptr);
  EXPECT_EQ(readAll(dos("Sub\\Defs.inc")), "ab\r\n");
  // This instance has not read the file, so create succeeds. The output is dropped at once without
  // a commit, which leaves the file as it was.
  HostPlatform other;
  EXPECT_NE(other.create(dos("Sub\\Defs.inc")), nullptr) << "files only written are fair game";
}

// The names in the folder, to see that no temporary file is left behind.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted. Capitals sort before small letters,
  // which puts Sub ahead of dir.asm in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HostFiles, AnOutputTakesItsNameOnlyWhenCommitted) {
  std::ofstream(root / "old.com", std::ios::binary) << "older";
  {
    auto file = host.create(dos("old.com"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("new bytes", 9));
    EXPECT_EQ(fileText(root / "old.com"), "older") << "the bytes go to a file beside the name";
    EXPECT_EQ(entries(root).size(), 4u) << "old.com, its temporary file, Sub, dir.asm";
  }
  EXPECT_EQ(fileText(root / "old.com"), "older") << "an output dropped without commit changes nothing";
  EXPECT_EQ(entries(root), (std::vector<std::string>{"Sub", "dir.asm", "old.com"})) << "and leaves nothing behind";
  {
    auto file = host.create(dos("old.com"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("new", 3));
    EXPECT_TRUE(file->commit());
  }
  EXPECT_EQ(fileText(root / "old.com"), "new");
  EXPECT_EQ(entries(root), (std::vector<std::string>{"Sub", "dir.asm", "old.com"}));
}

TEST_F(HostFiles, AFullDeviceIsAFailureWithItsReason) {
  auto file = host.create("/dev/full");
  ASSERT_NE(file, nullptr) << "a device is written directly";
  std::string block(70000, 'x');  // more than the stream's buffer
  // The result is ignored because buffering decides whether the error shows here or only at close;
  // close must report it in either case.
  file->write(block.data(), block.size());
  EXPECT_FALSE(file->close());
  EXPECT_EQ(file->failure(), "No space left on device");
  EXPECT_FALSE(file->write("x", 1)) << "a failed output takes no more bytes";
  EXPECT_FALSE(file->commit());
}

TEST_F(HostFiles, AFileSizeLimitIsAFailureNotASignal) {
  // In a child, so that the limit stays there.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    // Created in the child, so the files it makes and the limit set below concern that process
    // alone.
    HostPlatform inChild;
    // The block of 20000 bytes exceeds this limit of 16384. By default such a write raises
    // SIGXFSZ, which would end the process. The hard limit is lowered too, and an unprivileged
    // process can't raise that again.
    rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason = "not created";
    // The output lives only inside this if, so its destructor has run before _exit, which would
    // skip it.
    if (auto file = inChild.create(dos("big.com"))) {
      std::string block(20000, 'x');
      bool written = file->write(block.data(), block.size()) && file->commit();
      reason = written ? "written" : file->failure();
    }
    [[maybe_unused]] auto n = ::write(pipeEnds[1], reason.data(), reason.size());
    // _exit keeps the child from returning into the test runner, where TearDown would delete the
    // parent's directory.
    _exit(0);
  }
  // The parent closes its own copy of the write end; otherwise read would wait forever if the
  // child died without writing.
  close(pipeEnds[1]);
  // The zero fill and the spare last byte keep the text terminated whatever length is read.
  char text[200] = {};
  [[maybe_unused]] auto n = ::read(pipeEnds[0], text, sizeof text - 1);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the process ends normally";
  EXPECT_EQ(std::string(text), "File too large");
  EXPECT_FALSE(fs::exists(root / "big.com"));
  EXPECT_EQ(entries(root), (std::vector<std::string>{"Sub", "dir.asm"}));
}

TEST_F(HostFiles, ARunEndedByASignalLeavesNoTemporaryFile) {
  std::ofstream(root / "old.com", std::ios::binary) << "older";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostPlatform inChild;
    auto file = inChild.create(dos("old.com"));
    // The output is still open and uncommitted when the signal arrives, so no destructor can
    // remove its temporary file; the cleanup has to happen on the signal itself.
    if (file) file->write("partial", 7);
    ::raise(SIGTERM);
    // Reached only if the signal did not end the child; WIFSIGNALED is then false and the test
    // fails.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal still ends the process";
  EXPECT_EQ(fileText(root / "old.com"), "older");
  EXPECT_EQ(entries(root), (std::vector<std::string>{"Sub", "dir.asm", "old.com"}));
}

TEST_F(HostFiles, NamesOfOneFileAreOneFileBeforeAndAfterItExists) {
  // Neither name exists yet, so they must be compared by the place they resolve to.
  EXPECT_TRUE(host.sameFile(dos("out.com"), dos(".\\out.com")));
  EXPECT_TRUE(host.sameFile(dos("out.com"), dos("Sub\\..\\out.com")));
  EXPECT_FALSE(host.sameFile(dos("out.com"), dos("out.lst")));
  fs::create_symlink(root / "Sub" / "Defs.inc", root / "link.inc");
  EXPECT_TRUE(host.sameFile(dos("link.inc"), dos("Sub\\Defs.inc")));
  // Hard links have unrelated paths without any link to follow, so only the identity of the file
  // can show that they are one.
  fs::create_hard_link(root / "Sub" / "Defs.inc", root / "hard.inc");
  EXPECT_TRUE(host.sameFile(dos("hard.inc"), dos("Sub\\Defs.inc")));
  EXPECT_FALSE(host.sameFile(dos("hard.inc"), dos("dir.asm")));
}

TEST_F(HostFiles, AnOutputIsNeverAnInputAndAnInputNeverAnOutput) {
  auto file = host.create(dos("out.lst"));
  ASSERT_NE(file, nullptr);
  file->write("listing", 7);
  for (const auto& name : entries(root))
    if (name.rfind(".out.lst", 0) == 0) {
      EXPECT_EQ(host.openRead(dos(name)), nullptr) << "the file being written";
    }
  std::ofstream(root / "defs.inc", std::ios::binary) << "defs";
  // Allowed, as defs.inc has not been read at this point. The read that follows comes between
  // create and commit, so commit has to check again.
  auto second = host.create(dos("defs.inc"));
  ASSERT_NE(second, nullptr);
  second->write("list text", 9);
  ASSERT_NE(host.openRead(dos(".\\defs.inc")), nullptr) << "the older file is read like any input";
  EXPECT_FALSE(second->commit());
  EXPECT_EQ(second->failure(), INPUT_NOT_REPLACED);
  second.reset();
  EXPECT_EQ(fileText(root / "defs.inc"), "defs") << "an input is never replaced";
}

TEST_F(HostFiles, ThroughALinkTheFileItLeadsToIsReplaced) {
  std::ofstream(root / "real.com", std::ios::binary) << "old";
  fs::create_symlink(root / "real.com", root / "link.com");
  auto file = host.create(dos("link.com"));
  ASSERT_NE(file, nullptr);
  file->write("new", 3);
  EXPECT_TRUE(file->commit());
  // Renaming the new file onto link.com would turn the link into a regular file and leave real.com
  // old.
  EXPECT_TRUE(fs::is_symlink(root / "link.com"));
  EXPECT_EQ(fileText(root / "real.com"), "new");
}

TEST(HostPlatform, ReadsTheEnvironmentAndTheClock) {
  HostPlatform host;
  setenv("VELOX_HOST_TEST", "x y", 1);
  EXPECT_EQ(host.environment("VELOX_HOST_TEST"), "x y");
  unsetenv("VELOX_HOST_TEST");
  // An unset variable is nullopt, which keeps it apart from one set to an empty value.
  EXPECT_EQ(host.environment("VELOX_HOST_TEST"), std::nullopt);
  CalendarTime now = host.localTime();
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  double first = host.processSeconds();
  EXPECT_GE(host.processSeconds(), first);
}

TEST(HostPlatform, SeesNoKeyPressWhenInputIsNotATerminal) {
  // Standard input is shared with the tests that run later, so a copy is kept and put back at the
  // end.
  int saved = dup(STDIN_FILENO);
  int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  HostPlatform host;
  EXPECT_FALSE(host.keyPressed());
  EXPECT_EQ(host.readKey(), 0);
  dup2(saved, STDIN_FILENO);
  close(null);
  close(saved);
}

}  // namespace
}  // namespace velox

namespace velox {
namespace {

// The installed library is looked for beside the executable first, then in the data directory
// relative to it (an installation moved as a whole keeps working), then at its configured place.
TEST(HostPlatform, LooksForTheInstalledLibraryBesideTheExecutableThenInTheDataDirectory) {
  HostPlatform host;
  std::vector<std::string> directories = host.installedLibraryDirectories();
  // Both entries are indexed below, so a shorter list must stop the test here.
  ASSERT_GE(directories.size(), 2u);
  fs::path executable = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(fs::path(directories[0]), executable.parent_path());
  // For an executable in /opt/velox/bin this is /opt/velox/share/velox, with the .. already
  // resolved.
  EXPECT_EQ(fs::path(directories[1]), (executable.parent_path() / ".." / "share" / "velox").lexically_normal());
  // 11 is the length of share/velox; only the tail is compared, because the configured prefix
  // depends on the build.
  EXPECT_EQ(directories.back().substr(directories.back().size() - 11), "share/velox");
}

}  // namespace
}  // namespace velox
