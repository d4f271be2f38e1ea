// docs/messages.md documents every message number with the catalogue's own text, so the list a
// user reads cannot lose a number or drift from what VELOX prints.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "diag/report.h"

namespace velox {
namespace {

// A file that can't be opened yields an empty string, which the test asserts against. Binary mode
// leaves line ends as stored, and listedNumbers relies on "\n\n" to end a paragraph.
std::string readManualFile(const char* name) {
  std::ifstream in(std::string(VELOX_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The catalogue text as a heading shows it: without the ":  " lead, first line only, no
// trailing blanks.
std::string headingText(unsigned number) {
  std::string text(messageText(number));
  // For a text of nothing but colons and blanks the search returns npos, which substr would reject
  // with an exception; the limit turns it into an empty text.
  text = text.substr(std::min(text.find_first_not_of(": "), text.size()));
  text = text.substr(0, text.find('\n'));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "22h" at text[pos], standing as a word of its own.
bool numberAt(const std::string& text, std::size_t pos, unsigned& number) {
  // The length is tested first, so the three reads stay inside the text.
  if (pos + 3 > text.size() || !isHexDigit(text[pos]) || !isHexDigit(text[pos + 1]) || text[pos + 2] != 'h') return false;
  // Rejects the 22h inside 122h; the next check does the same for a letter or digit that follows.
  if (pos > 0 && std::isalnum(static_cast<unsigned char>(text[pos - 1]))) return false;
  if (pos + 3 < text.size() && std::isalnum(static_cast<unsigned char>(text[pos + 3]))) return false;
  number = static_cast<unsigned>(std::stoul(text.substr(pos, 2), nullptr, 16));
  return true;
}

std::set<unsigned> listedNumbers(const std::string& doc, const std::string& paragraphStart) {
  std::set<unsigned> numbers;
  std::size_t start = doc.find(paragraphStart);
  if (start == std::string::npos) return numbers;
  // If the paragraph is the last one, the length becomes huge and substr stops at the end of the
  // document.
  std::string paragraph = doc.substr(start, doc.find("\n\n", start) - start);
  // Numbers before the colon are not part of the list. Without a colon, npos + 1 wraps to 0 and
  // the whole paragraph is searched.
  paragraph = paragraph.substr(paragraph.find(':') + 1);
  for (std::size_t pos = 0; pos < paragraph.size(); ++pos) {
    unsigned number = 0;
    if (numberAt(paragraph, pos, number)) numbers.insert(number);
  }
  return numbers;
}

TEST(MessagesDocument, EveryNumberIsDocumentedWithItsCatalogueText) {
  std::string doc = readManualFile("messages.md");
  ASSERT_FALSE(doc.empty()) << "docs/messages.md is missing";

  std::map<unsigned, std::string> headings;
  const std::string dash = "h \u2014 ";  // "### 22h — Syntax error"
  std::istringstream lines(doc);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned number = 0;
    // numberAt has already proved that the line reaches past index 6, so compare can't throw. The
    // dash string starts with the h of the number, hence the 6.
    if (!line.starts_with("### ") || !numberAt(line, 4, number) || line.compare(6, dash.size(), dash) != 0) continue;
    EXPECT_FALSE(headings.count(number)) << "documented twice: " << line;
    headings[number] = line.substr(6 + dash.size());
  }
  std::set<unsigned> undefined = listedNumbers(doc, "These numbers have no message of their own");
  std::set<unsigned> empty = listedNumbers(doc, "These numbers have an empty text");

  for (unsigned number = 0; number < MESSAGE_COUNT; ++number) {
    SCOPED_TRACE(number);
    std::string text = headingText(number);
    if (text.empty()) {
      EXPECT_TRUE(empty.count(number)) << "an empty catalogue entry belongs in the list of empty texts";
    } else if (text == "*Undefined Error*") {
      EXPECT_TRUE(undefined.count(number)) << "an undefined entry belongs in the list of numbers without a message";
    } else {
      // Has to stop the test, because headings[number] below would insert an empty entry for a
      // missing number.
      ASSERT_TRUE(headings.count(number)) << "no section for this message";
      EXPECT_EQ(headings[number], text);
    }
    // Also catches a number that is in its right place and in a second one.
    EXPECT_EQ(int(headings.count(number)) + int(undefined.count(number)) + int(empty.count(number)), 1)
        << "each number is documented in exactly one place";
  }
}

}  // namespace
}  // namespace velox
