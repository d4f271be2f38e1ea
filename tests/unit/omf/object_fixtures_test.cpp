// Every object the golden fixtures hold is a well-formed record stream: lengths that add up,
// checksums that sum to 0 (data records may carry 00h), a module header first, a module end last
// unless /s left it out, and fixups only right after a data record, at places inside it; the
// object reader of velox-omf finds no fault in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "omf/object_dump.h"
#include "omf/record.h"

namespace velox {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readHexDump(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::uint8_t> bytes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string offset, byte;
    fields >> offset;
    while (fields >> byte) bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  }
  return bytes;
}

std::string checkRecords(const std::vector<std::uint8_t>& b, bool syntaxOnly) {
  std::size_t i = 0;
  std::uint8_t previous = 0;
  std::uint32_t previousDataLength = 0;
  while (i < b.size()) {
    if (i + 3 > b.size()) return "record header cut off at " + std::to_string(i);
    const std::uint8_t type = b[i];
    const std::size_t length = b[i + 1] | b[i + 2] << 8;
    const bool lastOpenRecord = syntaxOnly && type == RECORD_LEDATA && length == 0;
    if (lastOpenRecord) return "";  // /s: the open record is never closed
    if (i + 3 + length > b.size()) return "record runs past the end at " + std::to_string(i);
    if (i == 0 && type != RECORD_THEADR) return "does not start with THEADR";
    unsigned sum = 0;
    for (std::size_t k = i; k < i + 3 + length; ++k) sum += b[k];
    const bool zeroChecksum = type == RECORD_LEDATA && b[i + 2 + length] == 0;
    if ((sum & 0xFF) != 0 && !zeroChecksum) return "bad checksum at " + std::to_string(i);
    if (type == RECORD_FIXUPP) {
      if (previous != RECORD_LEDATA) return "FIXUPP not after a data record at " + std::to_string(i);
      for (std::size_t k = i + 3; k < i + 2 + length;) {
        const std::uint32_t location = (b[k] & 3) << 8 | b[k + 1];
        if (location + 2 > previousDataLength) return "fixup outside its data record at " + std::to_string(i);
        const std::uint8_t fixData = b[k + 2];
        k += 3;
        if (((fixData >> 4) & 7) < 4) k += b[k] & 0x80 ? 2 : 1;
        k += b[k] & 0x80 ? 2 : 1;
      }
    }
    if (type == RECORD_LEDATA) previousDataLength = static_cast<std::uint32_t>(length - 4);
    previous = type;
    i += 3 + length;
  }
  if (!syntaxOnly && previous != RECORD_MODEND) return "does not end with MODEND";
  return "";
}

TEST(ObjectFixtures, EveryObjectIsAWellFormedRecordStream) {
  int objects = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELOX_SOURCE_DIR) / "tests" / "fixtures")) {
    const fs::path expected = entry.path() / "expected";
    if (!fs::is_directory(expected)) continue;
    std::ifstream argsFile(entry.path() / "args");
    std::string args((std::istreambuf_iterator<char>(argsFile)), std::istreambuf_iterator<char>());
    const bool syntaxOnly = args.find("/s") != std::string::npos;
    for (const auto& file : fs::directory_iterator(expected)) {
      const std::string name = file.path().filename().string();
      if (name.size() < 8 || name.substr(name.size() - 8) != ".obj.hex") continue;
      ++objects;
      const std::vector<std::uint8_t> object = readHexDump(file.path());
      EXPECT_EQ(checkRecords(object, syntaxOnly), "") << entry.path().filename();
      // The object reader finds no fault either; /s leaves the last record open by design.
      if (syntaxOnly) continue;
      std::string problems;
      for (const std::string& problem : readObjectModule(object).problems) problems += problem + "\n";
      EXPECT_EQ(problems, "") << entry.path().filename();
    }
  }
  EXPECT_GE(objects, 10);
}

}  // namespace
}  // namespace velox
