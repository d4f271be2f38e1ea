// Every example of docs/manual.md is assembled by the real binary and must give the bytes and the
// messages the manual shows next to it, so the manual cannot drift from the program.
//
// An example is a fenced block marked `asm`; the blocks that follow it show what it gives:
// `bytes` (the .COM image in hexadecimal) and/or `messages` (the console lines between the
// banner and the summary); an example that shows no messages must print none. A `listing`
// block holds lines that the listing (made with /x) shows in this order, its header aside.
// An `asm` block without a .MODEL line is assembled between " .MODEL TINY", " .CODE" and " .END". Words after `asm` are command-line arguments, except
// `file=NAME`, which makes the block a further file (an include file) for the next example.
// VELOX_UPDATE_MANUAL=1 rewrites the shown results from the runs instead: review the diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exec/exec_support.h"

namespace velox {
namespace {

namespace fs = std::filesystem;

const fs::path MANUAL = fs::path(VELOX_SOURCE_DIR) / "docs" / "manual.md";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Block {
  std::string info;                // the words after the opening fence
  std::string text;                // the lines inside, each ending with "\n"
  std::size_t textStart = 0;       // offset of the text in the manual
  int line = 0;                    // line number of the opening fence
};

std::vector<Block> fencedBlocks(const std::string& doc) {
  std::vector<Block> blocks;
  std::size_t pos = 0;
  int lineNumber = 1;
  Block* open = nullptr;
  while (pos < doc.size()) {
    std::size_t end = doc.find('\n', pos);
    if (end == std::string::npos) end = doc.size();
    std::string line = doc.substr(pos, end - pos);
    if (line.starts_with("```")) {
      if (open == nullptr) {
        blocks.push_back({line.substr(3), "", end + 1, lineNumber});
        open = &blocks.back();
      } else {
        open = nullptr;
      }
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
    pos = end + 1;
    ++lineNumber;
  }
  return blocks;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string hexLines(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char hex[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    out += hex;
    out += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
  }
  return out;
}

std::string normalisedHex(const std::string& text) {
  std::string out;
  for (const std::string& w : words(text)) out += w + " ";
  return out;
}

struct Result {
  std::string messages;
  std::string bytes;    // empty when no .COM image was left
  std::string listing;  // the listing file, when one was written
};

Result assemble(const std::string& source, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& files) {
  exec::TempFolder folder;
  const fs::path& dir = folder.path();
  for (const auto& [name, text] : files) exec::writeFileText(dir / name, text);
  exec::writeFileText(dir / "prog.asm", source);
  std::string command = "cd '" + dir.string() + "' && '" + VELOX_BINARY + "' prog.asm";
  for (const std::string& arg : args) command += " '" + arg + "'";
  exec::CommandResult run = exec::runCommand(command + " </dev/null");
  Result result;
  // Between the banner's two lines and the summary.
  std::string console = run.output;
  std::size_t start = console.find("by Ondrell Marlowen");
  start = start == std::string::npos ? 0 : console.find('\n', start);
  std::size_t end = console.find("\n\n       Symbol space free:");
  if (start != std::string::npos) {
    std::string middle = console.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!middle.empty() && middle.front() == '\n') middle.erase(0, 1);
    while (!middle.empty() && middle.back() == '\n') middle.pop_back();
    result.messages = middle.empty() ? "" : middle + "\n";
  }
  // The .COM image, also one that OUTFILE named.
  fs::path image = dir / "prog.com";
  for (const auto& entry : fs::directory_iterator(dir))
    if (!fs::exists(image) && entry.path().extension() == ".com") image = entry.path();
  if (auto bytes = exec::readFileBytes(image)) result.bytes = hexLines(*bytes);
  if (auto listing = exec::readFileBytes(dir / "prog.lst")) result.listing.assign(listing->begin(), listing->end());
  return result;
}

// The lines of shown appear in listing in the same order (other lines may come between).
bool listingShows(std::string listing, const std::string& shown) {
  listing += '\n';  // the last line of a listing has no line end
  std::istringstream wanted(shown);
  std::size_t pos = 0;
  for (std::string line; std::getline(wanted, line);) {
    std::size_t found = listing.find(line + "\n", pos);
    if (found == std::string::npos || (found > 0 && listing[found - 1] != '\n')) return false;
    pos = found + line.size() + 1;
  }
  return true;
}

bool hasModelLine(const std::string& source) {
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    std::string upper;
    for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t first = upper.find_first_not_of(" \t");
    if (first != std::string::npos && upper.compare(first, 6, ".MODEL") == 0) return true;
  }
  return false;
}

TEST(ManualExamples, EveryExampleGivesTheBytesAndMessagesItShows) {
  std::string doc = readText(MANUAL);
  ASSERT_FALSE(doc.empty()) << "docs/manual.md is missing";
  std::vector<Block> blocks = fencedBlocks(doc);
  bool update = std::getenv("VELOX_UPDATE_MANUAL") != nullptr;
  std::vector<std::pair<const Block*, std::string>> rewrites;

  std::map<std::string, std::string> files;
  int examples = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::vector<std::string> info = words(blocks[i].info);
    if (info.empty() || info[0] != "asm") continue;
    std::vector<std::string> args;
    std::string fileName;
    for (std::size_t w = 1; w < info.size(); ++w) {
      if (info[w].starts_with("file="))
        fileName = info[w].substr(5);
      else
        args.push_back(info[w]);
    }
    if (!fileName.empty()) {
      files[fileName] = blocks[i].text;
      continue;
    }
    SCOPED_TRACE("docs/manual.md line " + std::to_string(blocks[i].line));
    ++examples;
    std::string source = blocks[i].text;
    if (!hasModelLine(source)) source = " .MODEL TINY\n .CODE\n" + source + " .END\n";
    bool listingShown = false;
    for (std::size_t j = i + 1; j < blocks.size() && !words(blocks[j].info).empty(); ++j) {
      std::string kind = words(blocks[j].info)[0];
      if (kind != "bytes" && kind != "messages" && kind != "listing") break;
      listingShown = listingShown || kind == "listing";
    }
    if (listingShown) args.push_back("/x");
    Result result = assemble(source, args, files);
    files.clear();

    int shown = 0;
    bool messagesShown = false;
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      std::string kind = words(blocks[j].info).empty() ? "" : words(blocks[j].info)[0];
      if (kind != "bytes" && kind != "messages" && kind != "listing") break;
      ++shown;
      if (kind == "listing") {
        EXPECT_TRUE(listingShows(result.listing, blocks[j].text)) << "the listing:\n" << result.listing;
        continue;
      }
      messagesShown = messagesShown || kind == "messages";
      if (kind == "bytes") {
        if (update) {
          rewrites.emplace_back(&blocks[j], result.bytes);
        } else {
          EXPECT_EQ(normalisedHex(blocks[j].text), normalisedHex(result.bytes)) << blocks[i].text;
        }
      } else {
        if (update) {
          rewrites.emplace_back(&blocks[j], result.messages);
        } else {
          EXPECT_EQ(blocks[j].text, result.messages) << blocks[i].text;
        }
      }
    }
    EXPECT_GT(shown, 0) << "an example shows its bytes or its messages in the blocks after it";
    if (!messagesShown) {
      EXPECT_EQ(result.messages, "") << "an example that shows no messages prints none";
    }
  }
  EXPECT_GT(examples, 0) << "no example found: the fences are written ```asm";

  if (update) {
    for (auto it = rewrites.rbegin(); it != rewrites.rend(); ++it)
      doc.replace(it->first->textStart, it->first->text.size(), it->second);
    std::ofstream(MANUAL, std::ios::binary | std::ios::trunc) << doc;
  }
}

}  // namespace
}  // namespace velox
