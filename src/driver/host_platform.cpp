// The host realisation of the platform: POSIX files, standard output, the terminal.
#include "driver/host_platform.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace velox {

namespace {

class HostFile : public File {
 public:
  explicit HostFile(std::FILE* stream) : stream_(stream) {}
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() override { std::fclose(stream_); }

  int readByte() override {
    int byte = std::fgetc(stream_);
    return byte == EOF ? -1 : byte;
  }
  std::size_t read(void* buffer, std::size_t size) override { return std::fread(buffer, 1, size, stream_); }
  bool write(const void* data, std::size_t size) override { return std::fwrite(data, 1, size, stream_) == size; }
  bool seek(std::uint64_t position) override {
    std::clearerr(stream_);
    return fseeko(stream_, static_cast<off_t>(position), SEEK_SET) == 0;
  }
  std::uint64_t tell() override {
    off_t position = ftello(stream_);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
  }

 private:
  std::FILE* stream_;
};

// Inputs are read from regular files only: the source is read twice (it is rewound between the
// passes), and a directory, device or pipe would read nothing, fail the rewind or never end.
std::unique_ptr<File> openExisting(const std::string& path, std::vector<std::pair<dev_t, ino_t>>& inputs) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return nullptr;
  inputs.emplace_back(info.st_dev, info.st_ino);
  return std::make_unique<HostFile>(stream);
}

// The entry of a directory whose name matches ignoring case; empty when there is none.
std::string entryIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// DOS names are case-insensitive and the scanner upper-cases unquoted names (INCLUDE sub\defs.inc
// reads SUB\DEFS.INC): when a name is not found exactly, it is resolved one component at a time,
// each component as written when it exists, else the first entry of its directory that matches it
// ignoring case.
std::string matchIgnoringCase(const std::string& path) {
  std::string resolved;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    if (!component.empty()) {
      struct stat info {};
      std::string exact = resolved + component;
      if (::stat(exact.c_str(), &info) == 0) {
        resolved = exact;
      } else {
        std::string entry = entryIgnoringCase(resolved, component);
        if (entry.empty()) return {};
        resolved += entry;
      }
    }
    if (slash == path.size()) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

// The terminal is put into key-at-a-time mode without echo for the abort check and restored when
// the process ends, also when it is ended by a signal.
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;

void restoreTerminal() {
  if (terminalChanged) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalChanged = 0;
  }
}

void restoreTerminalAndDie(int signalNumber) {
  restoreTerminal();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

bool prepareTerminal() {
  static bool prepared = false;
  static bool usable = false;
  if (prepared) return usable;
  prepared = true;
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  terminalChanged = 1;
  std::atexit(restoreTerminal);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signalNumber, restoreTerminalAndDie);
  usable = true;
  return true;
}

}  // namespace

std::string hostPath(std::string_view dosName) {
  std::string path(dosName);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

HostPlatform::~HostPlatform() { restoreTerminal(); }

void HostPlatform::writeConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool HostPlatform::keyPressed() {
  if (!prepareTerminal()) return false;  // without a terminal no key press is ever seen
  std::fflush(stdout);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

int HostPlatform::readKey() {
  unsigned char key = 0;
  if (!prepareTerminal() || ::read(STDIN_FILENO, &key, 1) != 1) return 0;
  return key;
}

std::unique_ptr<File> HostPlatform::openRead(std::string_view name) {
  std::string path = hostPath(name);
  if (auto file = openExisting(path, inputFiles_)) return file;
  std::string match = matchIgnoringCase(path);
  return match.empty() ? nullptr : openExisting(match, inputFiles_);
}

std::unique_ptr<File> HostPlatform::create(std::string_view name) {
  std::string path = hostPath(name);
  if (path.empty()) return nullptr;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    for (const auto& [device, inode] : inputFiles_)
      if (device == info.st_dev && inode == info.st_ino) return nullptr;
  }
  std::FILE* stream = std::fopen(path.c_str(), "w+b");
  if (stream == nullptr) return nullptr;
  return std::make_unique<HostFile>(stream);
}

bool HostPlatform::remove(std::string_view name) { return std::remove(hostPath(name).c_str()) == 0; }

std::optional<std::string> HostPlatform::environment(std::string_view variable) {
  const char* value = std::getenv(std::string(variable).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The build puts veloxc.lib beside the executable; an installation puts it in the data directory,
// found relative to the executable (a moved installation keeps working) and at its configured
// place.
std::vector<std::string> HostPlatform::installedLibraryDirectories() {
  std::vector<std::string> directories;
  auto add = [&directories](const std::filesystem::path& directory) {
    std::string name = directory.lexically_normal().string();
    if (!name.empty() && std::find(directories.begin(), directories.end(), name) == directories.end())
      directories.push_back(name);
  };
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    add(executable.parent_path());
#ifdef VELOX_DATA_DIR_FROM_BIN
    add(executable.parent_path() / VELOX_DATA_DIR_FROM_BIN);
#endif
  }
#ifdef VELOX_DATA_DIR
  add(VELOX_DATA_DIR);
#endif
  return directories;
}

CalendarTime HostPlatform::localTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

double HostPlatform::processSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velox
