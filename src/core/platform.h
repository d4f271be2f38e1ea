#pragma once
// The host services the assembler uses: console, files, environment, clock and key check.
// The host realisation lives in driver/; tests use an in-memory fake.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velox {

// An open file. Reads are untranslated bytes; writes are byte for byte.
class File {
 public:
  virtual ~File() = default;
  // Next byte 0..255, or -1 at end of file or on a read error.
  virtual int readByte() = 0;
  // Reads up to size bytes; returns the count read.
  virtual std::size_t read(void* buffer, std::size_t size) = 0;
  // Returns false when not all bytes could be written.
  virtual bool write(const void* data, std::size_t size) = 0;
  virtual bool seek(std::uint64_t position) = 0;
  virtual std::uint64_t tell() = 0;
  virtual void rewind() { seek(0); }
};

struct CalendarTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual void writeConsole(std::string_view text) = 0;
  // Non-blocking: true when a key press is waiting.
  virtual bool keyPressed() = 0;
  // Consumes one key press without echo.
  virtual int readKey() = 0;

  // Names are given as the user wrote them, DOS style; the platform maps them to the host.
  virtual std::unique_ptr<File> openRead(std::string_view name) = 0;
  virtual std::unique_ptr<File> create(std::string_view name) = 0;
  virtual bool remove(std::string_view name) = 0;

  virtual std::optional<std::string> environment(std::string_view variable) = 0;
  // The directories of the library installed with VELOX, in the order they are tried: the
  // directory of the executable, then the install data directory.
  virtual std::vector<std::string> installedLibraryDirectories() { return {}; }
  virtual CalendarTime localTime() = 0;
  // A process clock in seconds, for the elapsed time of the summary.
  virtual double processSeconds() = 0;
};

}  // namespace velox
