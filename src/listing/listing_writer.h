#pragma once
// Collects the pieces of listing output in a small buffer and hands them to the listing file in
// few writes. Everything is written out by flush() or when the writer goes away, so output of
// other code that writes to the listing in between keeps its order.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

class ListingWriter {
 public:
  explicit ListingWriter(AssemblyContext& ctx) : file_(ctx.driver.listFile.get()) {}
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;
  ~ListingWriter() { flush(); }

  void text(std::string_view piece);
  // The text left-aligned in width places (longer texts take what they need).
  void padded(std::string_view piece, std::size_t width);
  void format(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
  // What format("%0*X", digits, value) writes, without the cost of a format per byte.
  void hex(std::uint32_t value, int digits);
  // What format("%*i", width, value) writes.
  void decimal(std::int32_t value, int width);
  void flush();

 private:
  File* file_;
  char buffer_[512];
  std::size_t length_ = 0;
};

}  // namespace velox
