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
  // The file's name on the host as it was opened (case and separators of the host); empty when
  // the platform keeps none. Editor-friendly messages and make dependencies name files by it.
  virtual std::string hostName() const { return {}; }
  // The length of the file in bytes; the position is kept.
  virtual std::uint64_t size() {
    std::uint64_t start = tell();
    std::uint64_t length = 0;
    char block[4096];
    seek(0);
    for (std::size_t n; (n = read(block, sizeof block)) > 0;) length += n;
    seek(start);
    return length;
  }
};

// The failure of an output whose name leads to a file this run has read.
inline constexpr std::string_view INPUT_NOT_REPLACED = "the file was read as an input of this run and is left unchanged";

// A file the run writes (the target, the listing). Its bytes go to a temporary file beside the
// final name and reach that name only through commit(), at the end of a successful run; a run
// that fails or ends early leaves an older file of the name untouched and no partial file. The
// first write, seek or close that fails is remembered with its reason, and later writes are
// refused, so a full disk is reported once at the end instead of being lost.
class OutputFile : public File {
 public:
  // Output is never read back.
  int readByte() override { return -1; }
  std::size_t read(void*, std::size_t) override { return 0; }
  // Writes everything out and closes the temporary file; false when this or an earlier write
  // failed, or when the final name leads to a file read as an input of this run (it is never
  // replaced).
  virtual bool close() = 0;
  // Closes when still open and puts the file in place under its final name; false on failure.
  virtual bool commit() = 0;
  // The reason of the first failure ("No space left on device"), empty while there is none.
  virtual std::string failure() const = 0;
  // The destructor of a file that was not committed removes the temporary file.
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
  // Standard error: only the editor-friendly copy of the messages goes there.
  virtual void writeErrorStream(std::string_view text) = 0;
  // Non-blocking: true when a key press is waiting.
  virtual bool keyPressed() = 0;
  // Consumes one key press without echo.
  virtual int readKey() = 0;

  // Names are given as the user wrote them, DOS style; the platform maps them to the host.
  virtual std::unique_ptr<File> openRead(std::string_view name) = 0;
  // A file read in this run is never opened for writing, and a file this run writes is never
  // opened for reading (by file identity, whatever name leads to it): both give nullptr.
  virtual std::unique_ptr<OutputFile> create(std::string_view name) = 0;
  virtual bool remove(std::string_view name) = 0;
  // The host names of the files opened for reading so far, each once, in the order of their
  // first opening (sources, include, binary and response files, the library).
  virtual std::vector<std::string> filesRead() const { return {}; }
  // True when both names lead to one file (./out.com, sub/../out.com, a link to it), also when
  // that file does not exist yet.
  virtual bool sameFile(std::string_view first, std::string_view second) = 0;

  virtual std::optional<std::string> environment(std::string_view variable) = 0;
  // The directories of the library installed with VELOX, in the order they are tried: the
  // directory of the executable, then the install data directory.
  virtual std::vector<std::string> installedLibraryDirectories() { return {}; }
  virtual CalendarTime localTime() = 0;
  // A process clock in seconds, for the elapsed time of the summary.
  virtual double processSeconds() = 0;
};

}  // namespace velox
