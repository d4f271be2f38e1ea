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
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace velox {

namespace {

class HostFile : public File {
 public:
  HostFile(std::FILE* stream, std::string path) : stream_(stream), path_(std::move(path)) {}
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
  std::uint64_t size() override {
    struct stat info {};
    return ::fstat(::fileno(stream_), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
  std::string hostName() const override { return path_; }

 private:
  std::FILE* stream_;
  std::string path_;
};

using FileIds = std::vector<std::pair<dev_t, ino_t>>;

bool listed(const FileIds& ids, const struct stat& info) {
  for (const auto& [device, inode] : ids)
    if (device == info.st_dev && inode == info.st_ino) return true;
  return false;
}

// What names one file: its device and inode when it exists, else its directory's real path and
// its own name, so that out.com, ./out.com and sub/../out.com agree before the file is made.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

FileIdentity identify(const std::string& path) {
  FileIdentity id;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.path = realPath(path);
    return id;
  }
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string real = realPath(directory);
  id.path = real.empty() ? path : real + (real.back() == '/' ? "" : "/") + base;
  return id;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.exists == b.exists && a.path == b.path;
}

std::string errorText(int number) { return std::strerror(number); }

// The temporary files of the outputs being written. A run ended by a signal (Ctrl+C) removes
// them, so that it leaves no partial file either; the slots are fixed, as a signal handler may
// only read them.
constexpr int TEMPORARY_SLOTS = 8;
char temporaryFiles[TEMPORARY_SLOTS][PATH_MAX];
volatile sig_atomic_t temporaryInUse[TEMPORARY_SLOTS];

int holdTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
    if (temporaryInUse[slot]) continue;
    std::memcpy(temporaryFiles[slot], path.c_str(), path.size() + 1);
    temporaryInUse[slot] = 1;
    return slot;
  }
  return -1;
}

void releaseTemporary(int slot) {
  if (slot >= 0) temporaryInUse[slot] = 0;
}

void removeTemporaries() {
  for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot)
    if (temporaryInUse[slot]) ::unlink(temporaryFiles[slot]);
}

// An output of the run: a temporary file beside the final name, renamed into place by commit(),
// or, for an existing device or pipe, that file itself.
class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(std::FILE* stream, std::string finalPath, std::string temporaryPath, const FileIds& inputs)
      : stream_(stream),
        finalPath_(std::move(finalPath)),
        temporaryPath_(std::move(temporaryPath)),
        inputs_(inputs),
        slot_(temporaryPath_.empty() ? -1 : holdTemporary(temporaryPath_)) {}
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;
  ~HostOutputFile() override {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_ && !temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    releaseTemporary(slot_);
  }

  bool write(const void* data, std::size_t size) override {
    if (stream_ == nullptr || !failure_.empty()) return false;
    if (size == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) == size) return true;
    fail(errno);
    return false;
  }
  bool seek(std::uint64_t position) override {
    if (stream_ == nullptr || !failure_.empty()) return false;
    if (fseeko(stream_, static_cast<off_t>(position), SEEK_SET) == 0) return true;
    fail(errno);
    return false;
  }
  std::uint64_t tell() override {
    off_t position = stream_ != nullptr ? ftello(stream_) : -1;
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
  }
  bool close() override {
    if (stream_ == nullptr) return failure_.empty();
    errno = 0;
    bool flushed = std::fflush(stream_) == 0;
    int flushError = errno;
    bool closed = std::fclose(stream_) == 0;
    int closeError = errno;
    stream_ = nullptr;
    if (!flushed) fail(flushError);
    if (!closed) fail(closeError);
    // A file read in this run (an include file read after the output was created) is never
    // replaced.
    struct stat info {};
    if (failure_.empty() && !temporaryPath_.empty() && ::stat(finalPath_.c_str(), &info) == 0 &&
        listed(inputs_, info))
      failure_ = INPUT_NOT_REPLACED;
    return failure_.empty();
  }
  bool commit() override {
    if (committed_) return true;
    if (!close()) return false;
    if (!temporaryPath_.empty() && ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
      fail(errno);
      return false;
    }
    releaseTemporary(slot_);
    slot_ = -1;
    return committed_ = true;
  }
  std::string failure() const override { return failure_; }

 private:
  void fail(int number) {
    if (failure_.empty()) failure_ = errorText(number != 0 ? number : EIO);
  }

  std::FILE* stream_;
  std::string finalPath_;
  std::string temporaryPath_;  // empty when the final file is written directly
  const FileIds& inputs_;
  std::string failure_;
  int slot_;  // of the temporary file, for removal at a signal
  bool committed_ = false;
};

// The permissions a new file gets, or those of the file it replaces.
mode_t outputMode(const struct stat* existing) {
  if (existing != nullptr) return existing->st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  removeTemporaries();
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

// A file size limit (RLIMIT_FSIZE) makes a write fail with its reason, which is reported, instead
// of ending the process with a signal.
HostPlatform::HostPlatform() {
  ::signal(SIGXFSZ, SIG_IGN);
  // A run ended by a signal leaves no temporary file (and the terminal as it was). A signal the
  // caller ignores (nohup) stays ignored.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      ::signal(signalNumber, restoreTerminalAndDie);
  }
}

HostPlatform::~HostPlatform() { restoreTerminal(); }

void HostPlatform::writeConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void HostPlatform::writeErrorStream(std::string_view text) {
  std::fflush(stdout);  // the two streams keep the order in which the lines were written
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::vector<std::string> HostPlatform::filesRead() const { return inputPaths_; }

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

// Inputs are read from regular files only: the source is read twice (it is rewound between the
// passes), and a directory, device or pipe would read nothing, fail the rewind or never end.
std::unique_ptr<File> HostPlatform::openInput(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (isOutput(path)) return nullptr;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return nullptr;
  inputFiles_.emplace_back(info.st_dev, info.st_ino);
  if (std::find(inputPaths_.begin(), inputPaths_.end(), path) == inputPaths_.end()) inputPaths_.push_back(path);
  return std::make_unique<HostFile>(stream, path);
}

// The files that hold this run's output (the temporary files, a device written directly). An
// older file under an output's final name is still an input like any other; the output's commit
// refuses to replace it once it has been read.
bool HostPlatform::isOutput(const std::string& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && listed(outputFiles_, info);
}

std::unique_ptr<File> HostPlatform::openRead(std::string_view name) {
  std::string path = hostPath(name);
  if (auto file = openInput(path)) return file;
  std::string match = matchIgnoringCase(path);
  return match.empty() ? nullptr : openInput(match);
}

std::unique_ptr<OutputFile> HostPlatform::create(std::string_view name) {
  std::string path = hostPath(name);
  if (path.empty()) return nullptr;
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && (listed(inputFiles_, info) || S_ISDIR(info.st_mode))) return nullptr;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or pipe takes the bytes as they come; there is nothing to replace.
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) return nullptr;
    outputFiles_.emplace_back(info.st_dev, info.st_ino);
    return std::make_unique<HostOutputFile>(stream, path, std::string(), inputFiles_);
  }
  // Through a symbolic link the file it leads to is replaced, not the link.
  std::string finalPath = exists ? realPath(path) : path;
  if (finalPath.empty()) finalPath = path;
  std::size_t slash = finalPath.rfind('/');
  std::string directory = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  std::string temporary = directory + "." + base + ".velox-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return nullptr;
  ::fchmod(fd, outputMode(exists ? &info : nullptr));
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (stream == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return nullptr;
  }
  struct stat created {};
  if (::fstat(fd, &created) == 0) outputFiles_.emplace_back(created.st_dev, created.st_ino);
  return std::make_unique<HostOutputFile>(stream, finalPath, temporary, inputFiles_);
}

bool HostPlatform::remove(std::string_view name) { return std::remove(hostPath(name).c_str()) == 0; }

bool HostPlatform::sameFile(std::string_view first, std::string_view second) {
  return sameIdentity(identify(hostPath(first)), identify(hostPath(second)));
}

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
