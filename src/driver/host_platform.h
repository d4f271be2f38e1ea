#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"

namespace velox {

// The platform of this host: standard output, the file system with DOS name conventions
// (backslash separators; a name not found exactly is matched case-insensitively in its
// directory), the process environment, the local clock and a key check on the terminal.
// Outputs are written to a temporary file beside their name and renamed into place on commit;
// an existing device or pipe (/dev/null) is written directly.
class HostPlatform : public Platform {
 public:
  HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;
  ~HostPlatform() override;

  void writeConsole(std::string_view text) override;
  void writeErrorStream(std::string_view text) override;
  bool keyPressed() override;
  int readKey() override;
  std::unique_ptr<File> openRead(std::string_view name) override;
  std::unique_ptr<OutputFile> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  std::vector<std::string> filesRead() const override;
  bool sameFile(std::string_view first, std::string_view second) override;
  std::optional<std::string> environment(std::string_view variable) override;
  std::vector<std::string> installedLibraryDirectories() override;
  CalendarTime localTime() override;
  double processSeconds() override;

 private:
  // Every file opened for reading in this run (device, inode). Creating the target or the
  // listing never truncates one of them, whatever name leads to it (PROG.ASM, .\prog.asm).
  std::vector<std::pair<dev_t, ino_t>> inputFiles_;
  std::vector<std::string> inputPaths_;  // the same files by host path, for make dependencies
  // The files that receive this run's output (device, inode): never opened for reading.
  std::vector<std::pair<dev_t, ino_t>> outputFiles_;

  bool isOutput(const std::string& path) const;
  std::unique_ptr<File> openInput(const std::string& path);
};

// The host path of a DOS-style name: backslashes become the host's separator.
std::string hostPath(std::string_view dosName);

}  // namespace velox
