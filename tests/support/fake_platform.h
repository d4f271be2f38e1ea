#pragma once
// An in-memory platform for tests: files in a map, captured console output, a fixed clock,
// a chosen environment and scripted key presses.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"

namespace velox::test {

class FakePlatform : public Platform {
 public:
  std::string console;
  std::map<std::string, std::string> files;  // name as written -> bytes
  std::map<std::string, std::string> env;
  std::deque<int> keys;
  std::vector<std::string> installedDirectories;
  std::vector<std::string> openAttempts;  // every name openRead was asked for, in order
  CalendarTime time{2026, 12, 20, 21, 5, 7};
  double seconds = 0;

  void writeConsole(std::string_view text) override { console.append(text); }
  bool keyPressed() override { return !keys.empty(); }
  int readKey() override {
    int key = keys.empty() ? 0 : keys.front();
    if (!keys.empty()) keys.pop_front();
    return key;
  }
  std::unique_ptr<File> openRead(std::string_view name) override;
  std::unique_ptr<File> create(std::string_view name) override;
  bool remove(std::string_view name) override { return files.erase(std::string(name)) > 0; }
  std::optional<std::string> environment(std::string_view variable) override {
    auto it = env.find(std::string(variable));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> installedLibraryDirectories() override { return installedDirectories; }
  CalendarTime localTime() override { return time; }
  double processSeconds() override { return seconds; }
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
  bool write(const void* data, std::size_t size) override {
    if (pos_ + size > bytes_.size()) bytes_.resize(pos_ + size);
    std::memcpy(bytes_.data() + pos_, data, size);
    pos_ += size;
    return true;
  }
  bool seek(std::uint64_t position) override {
    pos_ = position;
    return true;
  }
  std::uint64_t tell() override { return pos_; }

 private:
  std::string& bytes_;
  std::size_t pos_ = 0;
};

inline std::unique_ptr<File> FakePlatform::openRead(std::string_view name) {
  openAttempts.emplace_back(name);
  auto it = files.find(std::string(name));
  if (it == files.end()) return nullptr;
  return std::make_unique<MemoryFile>(it->second);
}

inline std::unique_ptr<File> FakePlatform::create(std::string_view name) {
  auto& bytes = files[std::string(name)];
  bytes.clear();
  return std::make_unique<MemoryFile>(bytes);
}

}  // namespace velox::test
