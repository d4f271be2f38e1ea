#pragma once
// An in-memory platform for tests: files in a map, captured console output, a fixed clock,
// a chosen environment and scripted key presses. Outputs behave as on the host: the bytes
// written so far stand in the map under their name, but only a committed output stays there;
// one dropped without commit gives the name its older content back (or none), and reading the
// name meanwhile reads that older content, as the host reads the file beside its temporary. A disk of
// limited space and names that lead to one file (links) can be set up.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform.h"

namespace velox::test {

class FakePlatform : public Platform {
 public:
  std::string console;
  std::string errorStream;
  std::map<std::string, std::string> files;  // name as written -> bytes
  std::map<std::string, std::string> env;
  std::deque<int> keys;
  std::vector<std::string> installedDirectories;
  std::vector<std::string> openAttempts;  // every name openRead was asked for, in order
  std::vector<std::string> opened;        // names opened for reading, each once, in order
  CalendarTime time{2026, 12, 20, 21, 5, 7};
  double seconds = 0;
  // Bytes the disk still takes for outputs; a write beyond fails with "No space left on device".
  std::optional<std::size_t> spaceLeft;
  // Outputs refuse to seek ("Illegal seek"), as a pipe does.
  bool seeksFail = false;
  // Names that lead to another name's file, like a symbolic link.
  std::map<std::string, std::string> links;
  // The names (after links) of the files opened for reading and of the outputs created, and the
  // older content of an output's name, which still reads as an input until the output commits.
  std::set<std::string> inputsRead;
  std::set<std::string> outputsMade;
  std::map<std::string, std::string> replaced;

  void writeConsole(std::string_view text) override { console.append(text); }
  void writeErrorStream(std::string_view text) override { errorStream.append(text); }
  bool keyPressed() override { return !keys.empty(); }
  int readKey() override {
    int key = keys.empty() ? 0 : keys.front();
    if (!keys.empty()) keys.pop_front();
    return key;
  }
  std::unique_ptr<File> openRead(std::string_view name) override;
  std::unique_ptr<OutputFile> create(std::string_view name) override;
  bool remove(std::string_view name) override { return files.erase(resolve(name)) > 0; }
  bool sameFile(std::string_view first, std::string_view second) override { return resolve(first) == resolve(second); }
  std::vector<std::string> filesRead() const override { return opened; }
  std::optional<std::string> environment(std::string_view variable) override {
    auto it = env.find(std::string(variable));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> installedLibraryDirectories() override { return installedDirectories; }
  CalendarTime localTime() override { return time; }
  double processSeconds() override { return seconds; }

  // The file a name leads to: a name with "." or ".." parts is normalised ("./" and "dir/../"
  // dropped, backslashes read as slashes); links are followed. Other names stay as written.
  std::string resolve(std::string_view name) const {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    bool dotted = false;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = std::min(path.find('/', start), path.size());
      std::string part = path.substr(start, slash - start);
      dotted |= part == "." || part == "..";
      if (part == ".." && !parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (part != "." && !(part.empty() && !parts.empty())) {
        parts.push_back(part);
      }
      start = slash + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? "" : "/") + parts[i];
    if (!dotted) joined = std::string(name);
    auto link = links.find(joined);
    return link == links.end() ? joined : resolve(link->second);
  }
};

// A file whose bytes live in the platform's map, so that tests can read what was written.
class MemoryFile : public File {
 public:
  MemoryFile(std::string& bytes) : bytes_(bytes) {}
  int readByte() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1; }
  std::size_t read(void* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - std::min(pos_, bytes_.size()));
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool write(const void*, std::size_t) override { return false; }
  bool seek(std::uint64_t position) override {
    pos_ = position;
    return true;
  }
  std::uint64_t tell() override { return pos_; }

 private:
  std::string& bytes_;
  std::size_t pos_ = 0;
};

class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(FakePlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {
    auto it = platform_.files.find(name_);
    if (it != platform_.files.end()) platform_.replaced[name_] = it->second;
    platform_.files[name_].clear();
  }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  ~MemoryOutput() override {
    auto older = platform_.replaced.find(name_);
    if (!committed_ && older != platform_.replaced.end()) platform_.files[name_] = older->second;
    else if (!committed_) platform_.files.erase(name_);
    if (older != platform_.replaced.end()) platform_.replaced.erase(older);
  }

  bool write(const void* data, std::size_t size) override {
    if (closed_ || !failure_.empty()) return false;
    std::string& bytes = platform_.files[name_];
    std::size_t end = pos_ + size;
    std::size_t growth = end > bytes.size() ? end - bytes.size() : 0;
    if (platform_.spaceLeft && growth > *platform_.spaceLeft) {
      failure_ = "No space left on device";
      return false;
    }
    if (platform_.spaceLeft) *platform_.spaceLeft -= growth;
    if (end > bytes.size()) bytes.resize(end);
    std::memcpy(bytes.data() + pos_, data, size);
    pos_ = end;
    return true;
  }
  bool seek(std::uint64_t position) override {
    if (closed_ || !failure_.empty()) return false;
    if (platform_.seeksFail) {
      failure_ = "Illegal seek";
      return false;
    }
    pos_ = position;
    return true;
  }
  std::uint64_t tell() override { return pos_; }
  bool close() override {
    if (!closed_ && failure_.empty() && platform_.inputsRead.count(name_)) failure_ = INPUT_NOT_REPLACED;
    closed_ = true;
    return failure_.empty();
  }
  bool commit() override {
    if (!committed_ && close()) committed_ = true;
    return committed_;
  }
  std::string failure() const override { return failure_; }

 private:
  FakePlatform& platform_;
  std::string name_;
  std::size_t pos_ = 0;
  std::string failure_;
  bool closed_ = false;
  bool committed_ = false;
};

inline std::unique_ptr<File> FakePlatform::openRead(std::string_view name) {
  openAttempts.emplace_back(name);
  std::string path = resolve(name);
  std::map<std::string, std::string>& store = outputsMade.count(path) ? replaced : files;
  auto it = store.find(path);
  if (it == store.end()) return nullptr;
  inputsRead.insert(path);
  if (std::find(opened.begin(), opened.end(), path) == opened.end()) opened.push_back(path);
  return std::make_unique<MemoryFile>(it->second);
}

inline std::unique_ptr<OutputFile> FakePlatform::create(std::string_view name) {
  std::string path = resolve(name);
  if (path.empty() || inputsRead.count(path)) return nullptr;
  outputsMade.insert(path);
  return std::make_unique<MemoryOutput>(*this, path);
}

}  // namespace velox::test
