#include <fcntl.h>
#include <unistd.h>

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
    std::string pattern = (fs::temp_directory_path() / "velox-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "Sub");
    std::ofstream(root / "Sub" / "Defs.inc", std::ios::binary) << "ab\r\n";
    fs::create_directories(root / "dir.asm");
  }
  void TearDown() override { fs::remove_all(root); }

  // The root directory written DOS style, with backslashes.
  std::string dos(const std::string& rest) const {
    std::string path = root.string() + "\\" + rest;
    return path;
  }
  std::string readAll(std::string_view name) {
    auto file = host.openRead(name);
    if (!file) return "<not found>";
    std::string bytes;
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
  EXPECT_EQ(readAll(dos("sub\\.\\..\\SUB\\defs.INC")), "ab\r\n");
  EXPECT_EQ(readAll(dos("Sub\\NONE.INC")), "<not found>");
  EXPECT_EQ(readAll(dos("NONE\\DEFS.INC")), "<not found>");
  EXPECT_EQ(readAll(dos("SUB\\DEFS.INC\\X")), "<not found>") << "a file is no directory";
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
    EXPECT_TRUE(file->seek(1));
    EXPECT_TRUE(file->write("EL", 2));
  }
  EXPECT_EQ(readAll(name), "hELlo");
  EXPECT_TRUE(host.remove(name));
  EXPECT_FALSE(fs::exists(root / "out.com"));
  EXPECT_FALSE(host.remove(name));
}

TEST_F(HostFiles, AFileReadInThisRunIsNeverTruncatedByCreate) {
  ASSERT_NE(host.openRead(dos("Sub\\DEFS.INC")), nullptr);
  EXPECT_EQ(host.create(dos("Sub\\Defs.inc")), nullptr);
  EXPECT_EQ(host.create(dos("Sub\\.\\Defs.inc")), nullptr);
  EXPECT_EQ(readAll(dos("Sub\\Defs.inc")), "ab\r\n");
  HostPlatform other;
  EXPECT_NE(other.create(dos("Sub\\Defs.inc")), nullptr) << "files only written are fair game";
}

TEST(HostPlatform, ReadsTheEnvironmentAndTheClock) {
  HostPlatform host;
  setenv("VELOX_HOST_TEST", "x y", 1);
  EXPECT_EQ(host.environment("VELOX_HOST_TEST"), "x y");
  unsetenv("VELOX_HOST_TEST");
  EXPECT_EQ(host.environment("VELOX_HOST_TEST"), std::nullopt);
  CalendarTime now = host.localTime();
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  double first = host.processSeconds();
  EXPECT_GE(host.processSeconds(), first);
}

TEST(HostPlatform, SeesNoKeyPressWhenInputIsNotATerminal) {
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
  ASSERT_GE(directories.size(), 2u);
  fs::path executable = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(fs::path(directories[0]), executable.parent_path());
  EXPECT_EQ(fs::path(directories[1]), (executable.parent_path() / ".." / "share" / "velox").lexically_normal());
  EXPECT_EQ(directories.back().substr(directories.back().size() - 11), "share/velox");
}

}  // namespace
}  // namespace velox
