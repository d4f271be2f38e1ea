/*
 * Converts between the library's bytes and its entries in both directions. LibraryReader takes a
 * File and alternates between readHeader and readCode. Even a caller that doesn't want a routine's
 * code must read it, because the next header starts right behind it. readLibrary drives that loop
 * to collect a whole file, and encodeLibrary is its counterpart, building each header and
 * appending the code. ByteFile lets the same reader work on bytes already in memory.
 */
#include "omf/library_format.h"

#include <algorithm>
#include <cstring>

namespace velox {

namespace {

// Positions within the 32 header bytes. Multi-byte fields are stored low byte first.
constexpr std::size_t OFFSET_MORE = 2;
constexpr std::size_t OFFSET_NAME = 3;
constexpr std::size_t OFFSET_REQUIREMENT = 16;
constexpr std::size_t OFFSET_CHECK_BYTE = 29;
constexpr std::size_t OFFSET_SIZE = 30;

struct ProcessorName {
  const char* name;
  std::uint16_t requirement;
};

// The masks the processor directives give (.8086 ... .586).
constexpr ProcessorName PROCESSORS[] = {
    {"8086", 0x0001}, {"186", 0x0003}, {"286", 0x0007},  {"286P", 0x000F},
    {"386", 0x0017},  {"386P", 0x003F}, {"486", 0x007F}, {"586", 0x00FF},
};

// Folds only a-z, so the result doesn't depend on the locale. The size test comes first because
// std::equal takes its length from `a` alone and would otherwise read past a shorter `b`.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

}  // namespace

// The view points into nameField and is valid only while this header lives unchanged. Without a
// NUL it covers all 13 bytes.
std::string_view LibraryHeader::name() const {
  const char* end = static_cast<const char*>(std::memchr(nameField.data(), 0, nameField.size()));
  return {nameField.data(), end ? static_cast<std::size_t>(end - nameField.data()) : nameField.size()};
}

bool LibraryHeader::nameIs(std::string_view symbol) const { return nameTerminated && name() == symbol; }

// Addition wraps at 8 bits: the bytes FFh and 02h add up to 101h, 01h is kept, and the result is
// FEh. Empty code with no earlier sum gives FFh.
std::uint8_t libraryCheckByte(std::span<const std::uint8_t> code, std::uint8_t sum) {
  for (std::uint8_t byte : code) sum = static_cast<std::uint8_t>(sum + byte);
  return checkByteFromSum(sum);
}

// The empty name must be refused first because name[0] is read next. Lower case is refused too, so
// a name has to be upper-cased before it is tested.
bool validRoutineName(std::string_view name) {
  if (name.empty() || name.size() > LIBRARY_NAME_LENGTH) return false;
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '.' || c == '?';
  });
}

int requirementOfProcessor(std::string_view processor) {
  // "8086" also loses its prefix here and becomes "86"; the next line restores it. A bare "80" is
  // left alone and ends up unknown.
  if (processor.size() > 2 && (processor.substr(0, 2) == "80")) processor.remove_prefix(2);  // 80386 = 386
  if (processor == "86") processor = "8086";
  for (const ProcessorName& p : PROCESSORS)
    if (sameIgnoringCase(processor, p.name)) return p.requirement;
  return -1;
}

std::string processorOfRequirement(std::uint16_t requirement) {
  // Only an exact match counts: 0017h gives "386", while 0005h gives an empty text.
  for (const ProcessorName& p : PROCESSORS)
    if (p.requirement == requirement) return p.name;
  return {};
}

// The signature is checked before any field is stored, so `header` keeps its earlier contents
// whenever the status is not ok.
HeaderStatus LibraryReader::readHeader(LibraryHeader& header) {
  std::array<std::uint8_t, LIBRARY_HEADER_SIZE> bytes{};
  std::size_t got = file_.read(bytes.data(), bytes.size());
  if (got == 0) return HeaderStatus::endOfFile;
  if (got < bytes.size()) return HeaderStatus::cutShort;
  if (bytes[0] != 'Q' || bytes[1] != 'Z') return HeaderStatus::badSignature;
  header.more = bytes[OFFSET_MORE] != 0;
  std::memcpy(header.nameField.data(), bytes.data() + OFFSET_NAME, LIBRARY_NAME_FIELD);
  header.nameTerminated = std::memchr(header.nameField.data(), 0, LIBRARY_NAME_FIELD) != nullptr;
  // Low byte first: the bytes 17h 00h give 0017h.
  header.requirement = static_cast<std::uint16_t>(bytes[OFFSET_REQUIREMENT] | bytes[OFFSET_REQUIREMENT + 1] << 8);
  header.checkByte = bytes[OFFSET_CHECK_BYTE];
  header.size = static_cast<std::uint16_t>(bytes[OFFSET_SIZE] | bytes[OFFSET_SIZE + 1] << 8);
  return HeaderStatus::ok;
}

bool LibraryReader::readCode(const LibraryHeader& header, std::span<std::uint8_t> buffer, std::uint8_t& sum,
                             const std::function<void(std::span<const std::uint8_t>)>& sink) {
  // The buffer must hold at least one byte, since pieces of zero bytes would never reduce `left`.
  // With a 4096-byte buffer, 10000 bytes of code arrive as 4096, 4096 and 1808.
  sum = 0;
  std::size_t left = header.size;
  while (left > 0) {
    std::size_t piece = std::min(left, buffer.size());
    std::size_t got = file_.read(buffer.data(), piece);
    std::span<const std::uint8_t> bytes(buffer.data(), got);
    for (std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    // A short last piece still reaches the sink before false is returned, so the receiver may hold
    // partial code. The span is good only during the call, as the next piece overwrites the
    // buffer.
    if (sink && got > 0) sink(bytes);
    if (got < piece) return false;
    left -= got;
  }
  return true;
}

std::array<std::uint8_t, LIBRARY_HEADER_SIZE> encodeLibraryHeader(const LibraryHeader& header) {
  // Zero-filled, which is what leaves the unused bytes 18 to 28 at zero.
  std::array<std::uint8_t, LIBRARY_HEADER_SIZE> bytes{};
  bytes[0] = 'Q';
  bytes[1] = 'Z';
  bytes[OFFSET_MORE] = header.more ? 1 : 0;
  std::memcpy(bytes.data() + OFFSET_NAME, header.nameField.data(), LIBRARY_NAME_FIELD);
  bytes[OFFSET_REQUIREMENT] = static_cast<std::uint8_t>(header.requirement);
  bytes[OFFSET_REQUIREMENT + 1] = static_cast<std::uint8_t>(header.requirement >> 8);
  bytes[OFFSET_CHECK_BYTE] = header.checkByte;
  bytes[OFFSET_SIZE] = static_cast<std::uint8_t>(header.size);
  bytes[OFFSET_SIZE + 1] = static_cast<std::uint8_t>(header.size >> 8);
  return bytes;
}

std::vector<std::uint8_t> encodeLibrary(const std::vector<LibraryEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LibraryEntry& entry = entries[i];
    LibraryHeader header;
    // Set on every entry but the last: three entries get 1, 1, 0. No entries at all give no bytes,
    // which readLibrary reports as an empty file.
    header.more = i + 1 < entries.size();
    // At most 12 characters are copied into the zeroed 13-byte field, so a terminating NUL always
    // remains.
    std::size_t nameLength = std::min(entry.name.size(), LIBRARY_NAME_LENGTH);
    std::memcpy(header.nameField.data(), entry.name.data(), nameLength);
    header.requirement = entry.requirement;
    header.checkByte = libraryCheckByte(entry.code);
    header.size = static_cast<std::uint16_t>(std::min<std::size_t>(entry.code.size(), LIBRARY_MAX_CODE_SIZE));
    auto head = encodeLibraryHeader(header);
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), entry.code.begin(), entry.code.begin() + header.size);
  }
  return bytes;
}

LibraryProblem readLibrary(File& file, std::vector<LibraryEntry>& entries, std::vector<std::uint8_t>& storedCheckBytes) {
  LibraryReader reader(file);
  std::array<std::uint8_t, 4096> buffer{};
  // `number` is the 1-based entry being read. The loop ends only through a return: at a problem,
  // or after an entry without the more flag.
  for (std::size_t number = 1;; ++number) {
    LibraryHeader header;
    switch (reader.readHeader(header)) {
      case HeaderStatus::ok:
        break;
      case HeaderStatus::endOfFile:
        if (number == 1) return {true, number, "empty file, not a library"};
        return {true, number, "the file ends where entry " + std::to_string(number) +
                                  " should begin (the entry before says another follows)"};
      case HeaderStatus::cutShort:
        return {true, number, "entry " + std::to_string(number) + ": header cut short"};
      case HeaderStatus::badSignature:
        if (number == 1) return {true, number, "not a library (no \"QZ\" signature)"};
        return {true, number, "entry " + std::to_string(number) + ": no \"QZ\" signature"};
    }
    LibraryEntry entry;
    entry.name = std::string(header.name());
    entry.requirement = header.requirement;
    std::uint8_t sum = 0;
    bool complete = reader.readCode(header, buffer, sum, [&entry](std::span<const std::uint8_t> piece) {
      entry.code.insert(entry.code.end(), piece.begin(), piece.end());
    });
    if (!complete)
      return {true, number, "entry " + std::to_string(number) + " (" + entry.name + "): code cut short, " +
                                std::to_string(entry.code.size()) + " of " + std::to_string(header.size) + " bytes"};
    // Both vectors grow together, so the same index finds an entry and its stored check byte. An
    // entry with incomplete code is never added, but those before it stay available to the caller.
    entries.push_back(std::move(entry));
    storedCheckBytes.push_back(header.checkByte);
    if (!header.more) {
      std::uint8_t extra = 0;
      // Trying to read one more byte shows whether the file really ends here.
      if (file.read(&extra, 1) != 0)
        return {true, number, "bytes after the last entry (entry " + std::to_string(number) +
                                  " has no more flag)"};
      return {};
    }
  }
}

int ByteFile::readByte() { return position_ < bytes_.size() ? bytes_[position_++] : -1; }

std::size_t ByteFile::read(void* buffer, std::size_t size) {
  // The comparison guards the unsigned subtraction, which would wrap to a huge count if a seek had
  // moved past the end.
  std::size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

// Accepts any position; beyond the end, reads simply deliver nothing.
bool ByteFile::seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(position);
  return true;
}

}  // namespace velox
