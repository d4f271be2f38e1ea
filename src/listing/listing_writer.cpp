/*
 * Gathers listing text in a 512-byte buffer and writes it out when the next piece does not fit or
 * on flush(). The number and format methods build a short piece on the stack and pass it to
 * text(), the one place that fills the buffer. Without a listing file, text() drops what it is
 * given.
 */
#include "listing/listing_writer.h"

#include <cstdio>
#include <cstring>

namespace velox {

void ListingWriter::text(std::string_view piece) {
  if (!file_) return;
  if (length_ + piece.size() > sizeof buffer_) {
    flush();
    // Such a piece can never fit; the flush above has already put earlier text ahead of it.
    if (piece.size() > sizeof buffer_) {
      file_->write(piece.data(), piece.size());
      return;
    }
  }
  std::memcpy(buffer_ + length_, piece.data(), piece.size());
  length_ += piece.size();
}

void ListingWriter::padded(std::string_view piece, std::size_t width) {
  text(piece);
  for (std::size_t n = piece.size(); n < width; ++n) text(" ");
}

void ListingWriter::format(const char* pattern, ...) {
  char piece[128];
  va_list args;
  va_start(args, pattern);
  int n = std::vsnprintf(piece, sizeof piece, pattern, args);
  va_end(args);
  // vsnprintf returns the full length even when it cut the output, so the view is limited to the
  // 127 characters stored.
  if (n > 0) text(std::string_view(piece, static_cast<std::size_t>(n) < sizeof piece ? n : sizeof piece - 1));
}

void ListingWriter::hex(std::uint32_t value, int digits) {
  // Holds the longest 32-bit value, so digits must not exceed 8.
  char piece[8];
  int n = 0;
  do {
    piece[sizeof piece - 1 - n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  text(std::string_view(piece + sizeof piece - n, static_cast<std::size_t>(n)));
}

void ListingWriter::decimal(std::int32_t value, int width) {
  char piece[16];
  int n = 0;
  // Negating in unsigned arithmetic also covers -2147483648, whose magnitude does not fit an
  // int32_t.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    piece[sizeof piece - 1 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) piece[sizeof piece - 1 - n++] = '-';
  for (; n < width && n < static_cast<int>(sizeof piece); ++n) piece[sizeof piece - 1 - n] = ' ';
  text(std::string_view(piece + sizeof piece - n, static_cast<std::size_t>(n)));
}

void ListingWriter::flush() {
  if (file_ && length_ > 0) file_->write(buffer_, length_);
  length_ = 0;
}

}  // namespace velox
