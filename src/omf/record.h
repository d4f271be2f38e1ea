#pragma once
// One object record built in memory: type byte, 16-bit length, contents, checksum.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velox {

// Record types of the object format.
inline constexpr std::uint8_t RECORD_THEADR = 0x80;
inline constexpr std::uint8_t RECORD_COMENT = 0x88;
inline constexpr std::uint8_t RECORD_MODEND = 0x8A;
inline constexpr std::uint8_t RECORD_EXTDEF = 0x8C;
inline constexpr std::uint8_t RECORD_PUBDEF = 0x90;
inline constexpr std::uint8_t RECORD_LNAMES = 0x96;
inline constexpr std::uint8_t RECORD_SEGDEF = 0x98;
inline constexpr std::uint8_t RECORD_GRPDEF = 0x9A;
inline constexpr std::uint8_t RECORD_FIXUPP = 0x9C;
inline constexpr std::uint8_t RECORD_LEDATA = 0xA0;

// Contents beyond this are not added; records that list names stay well below it, as some
// linkers accept no longer records.
inline constexpr std::size_t RECORD_CONTENTS_LIMIT = 1024;

// The checksum byte that makes all bytes of a record sum to 0 modulo 256.
std::uint8_t recordChecksum(const std::uint8_t* bytes, std::size_t count);

class RecordBuilder {
 public:
  explicit RecordBuilder(std::uint8_t type);

  RecordBuilder& byte(std::uint32_t value);
  RecordBuilder& word(std::uint32_t value);
  // A name: its length byte, then its characters.
  RecordBuilder& name(std::string_view text);
  // An index: one byte below 80h, else two bytes with the high bit set in the first.
  RecordBuilder& index(std::uint32_t value);
  RecordBuilder& bytes(const std::uint8_t* data, std::size_t count);

  std::size_t contentsLength() const { return length_ - 3; }
  bool fits(std::size_t more) const { return contentsLength() + more <= RECORD_CONTENTS_LIMIT; }

  // Fills in the length and the checksum; the record is then data()[0 .. size()).
  const std::uint8_t* finish();
  std::size_t size() const { return length_ + 1; }

 private:
  std::array<std::uint8_t, RECORD_CONTENTS_LIMIT + 4> bytes_{};
  std::size_t length_ = 3;  // bytes stored so far, type and length field included
};

}  // namespace velox
