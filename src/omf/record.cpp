/*
 * Builds one object record in a fixed buffer: the constructor stores the type, chained appends put
 * contents behind a three-byte header, and finish() completes the header and adds the checksum.
 */
#include "omf/record.h"

#include <cstring>

namespace velox {

std::uint8_t recordChecksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(-sum);
}

RecordBuilder::RecordBuilder(std::uint8_t type) { bytes_[0] = type; }

RecordBuilder& RecordBuilder::byte(std::uint32_t value) {
  if (fits(1)) bytes_[length_++] = static_cast<std::uint8_t>(value);
  return *this;
}

RecordBuilder& RecordBuilder::word(std::uint32_t value) { return byte(value).byte(value >> 8); }

RecordBuilder& RecordBuilder::name(std::string_view text) {
  std::size_t length = text.size() > 255 ? 255 : text.size();
  // Length byte and characters are checked together, so a name that does not fit adds nothing.
  if (!fits(1 + length)) return *this;
  byte(static_cast<std::uint32_t>(length));
  return bytes(reinterpret_cast<const std::uint8_t*>(text.data()), length);
}

RecordBuilder& RecordBuilder::index(std::uint32_t value) {
  if (value < 0x80) return byte(value);
  // 1234h is stored as 92h 34h; values must stay below 8000h to survive.
  return byte(0x80 | (value >> 8)).byte(value);
}

RecordBuilder& RecordBuilder::bytes(const std::uint8_t* data, std::size_t count) {
  if (!fits(count)) return *this;
  std::memcpy(bytes_.data() + length_, data, count);
  length_ += count;
  return *this;
}

const std::uint8_t* RecordBuilder::finish() {
  // Two content bytes give length_ 5 and a stored length of 3.
  std::size_t recordLength = length_ - 3 + 1;  // contents and checksum
  bytes_[1] = static_cast<std::uint8_t>(recordLength);
  bytes_[2] = static_cast<std::uint8_t>(recordLength >> 8);
  // The sum covers the length bytes, so they are set first; length_ stays unchanged.
  bytes_[length_] = recordChecksum(bytes_.data(), length_);
  return bytes_.data();
}

}  // namespace velox
