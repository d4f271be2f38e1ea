// The record builder: length field, checksum, names and indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omf/record.h"

namespace velox {
namespace {

// Closes the record before asking for its size, so the copy runs from the type byte through the
// checksum and no longer depends on the builder.
std::vector<std::uint8_t> bytesOf(RecordBuilder& record) {
  const std::uint8_t* data = record.finish();
  return {data, data + record.size()};
}

unsigned sumOf(const std::vector<std::uint8_t>& bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum & 0xFF;
}

TEST(RecordBuilder, FixedRecordsOfTheModuleHaveTheirKnownBytes) {
  struct Case {
    const char* what;
    RecordBuilder record;
    std::vector<std::uint8_t> bytes;
  };
  // Each length field counts the contents plus the checksum byte. For the first module end, one
  // byte of contents gives length 2, the sum 8Ah + 02h + 00h + 01h is 8Dh, and 100h - 8Dh gives
  // the checksum 73h.
  Case cases[] = {
      {"translator comment", RecordBuilder(RECORD_COMENT), {0x88, 0x04, 0x00, 0x00, 0xA2, 0x00, 0xD2}},
      {"segment-ordering comment", RecordBuilder(RECORD_COMENT), {0x88, 0x03, 0x00, 0x80, 0x9E, 0x57}},
      {"module end", RecordBuilder(RECORD_MODEND), {0x8A, 0x02, 0x00, 0x01, 0x73}},
      {"module end at 0", RecordBuilder(RECORD_MODEND), {0x8A, 0x07, 0x00, 0xC1, 0x00, 0x01, 0x01, 0x00, 0x00, 0xAC}},
      {"module end at 1234h", RecordBuilder(RECORD_MODEND), {0x8A, 0x07, 0x00, 0xC1, 0x00, 0x01, 0x01, 0x34, 0x12, 0x66}},
      {"DGROUP with _DATA", RecordBuilder(RECORD_GRPDEF), {0x9A, 0x04, 0x00, 0x02, 0xFF, 0x02, 0x5F}},
  };
  // The appenders return the builder, so calls can be chained; word() puts the low byte first,
  // which turns 1234h into 34h 12h.
  cases[0].record.byte(0x00).byte(0xA2).byte(0x00);
  cases[1].record.byte(0x80).byte(0x9E);
  cases[2].record.byte(0x01);
  cases[3].record.byte(0xC1).byte(0x00).index(1).index(1).word(0);
  cases[4].record.byte(0xC1).byte(0x00).index(1).index(1).word(0x1234);
  cases[5].record.index(2).byte(0xFF).index(2);
  for (Case& c : cases) EXPECT_EQ(bytesOf(c.record), c.bytes) << c.what;
}

TEST(RecordBuilder, NamesCarryTheirLengthAndEveryRecordSumsToZero) {
  RecordBuilder names(RECORD_LNAMES);
  for (const char* name : {"", "DGROUP", "DATA", "CODE", "STACK", "_DATA", "_TEXT"}) names.name(name);
  std::vector<std::uint8_t> bytes = bytesOf(names);
  // Seven length bytes and 29 characters make 36 bytes of contents; type, length field and
  // checksum add 4.
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[1], 0x25);
  EXPECT_EQ(bytes[2], 0x00);
  // The literal needs its explicit size because it starts with a NUL, the length of the empty
  // first name.
  EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 11), std::string("\0\6DGROUP", 8));
  EXPECT_EQ(sumOf(bytes), 0u);

  RecordBuilder title(RECORD_THEADR);
  title.name("VELOX: ABCDE");
  bytes = bytesOf(title);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{0x80, 0x0E, 0x00, 0x0C}));
  EXPECT_EQ(sumOf(bytes), 0u);
}

TEST(RecordBuilder, IndexesAbove7FhTakeTwoBytes) {
  RecordBuilder record(RECORD_EXTDEF);
  // From 80h on, the high byte goes first with its top bit set: 3FFh becomes 83h FFh.
  record.index(0x7F).index(0x80).index(0x3FF);
  std::vector<std::uint8_t> bytes = bytesOf(record);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 3, bytes.end() - 1),
            (std::vector<std::uint8_t>{0x7F, 0x80, 0x80, 0x83, 0xFF}));
  EXPECT_EQ(sumOf(bytes), 0u);
}

TEST(RecordBuilder, ContentsStopAtTheLimitAndTheChecksumStillHolds) {
  RecordBuilder record(RECORD_PUBDEF);
  // A name takes its 60 characters and a length byte, hence the + 1 in the fits() test.
  std::string name(60, 'N');
  while (record.fits(name.size() + 1)) record.name(name);
  EXPECT_LE(record.contentsLength(), RECORD_CONTENTS_LIMIT);
  record.name(name);  // refused: it does not fit
  EXPECT_LE(record.contentsLength(), RECORD_CONTENTS_LIMIT);
  std::vector<std::uint8_t> bytes = bytesOf(record);
  EXPECT_EQ(bytes.size(), record.contentsLength() + 4);
  EXPECT_EQ(bytes[1] | bytes[2] << 8, static_cast<int>(record.contentsLength() + 1));
  EXPECT_EQ(sumOf(bytes), 0u);
}

TEST(RecordBuilder, ChecksumIsTheTwosComplementOfTheSum) {
  const std::uint8_t bytes[] = {0x88, 0x03, 0x00, 0x80, 0x9E};
  EXPECT_EQ(recordChecksum(bytes, sizeof bytes), 0x57);
  // Over no bytes the sum is 0, and its complement wraps to 0 as well.
  EXPECT_EQ(recordChecksum(bytes, 0), 0x00);
}

}  // namespace
}  // namespace velox
