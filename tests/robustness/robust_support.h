#pragma once
// Robustness runs: the whole assembler runs in-process on the in-memory platform over generated
// sources and command lines. Every run must end (a watchdog aborts the test binary with the case
// when one takes too long), return a status from the documented set, print its summary and leave
// the listing it was asked for. The generators are seeded, so a failing case is found again from
// its seed; VELOX_ROBUST_ITERATIONS raises the number of cases for deeper local searches.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox::robust {

namespace fs = std::filesystem;

// How many cases a test runs: its default, multiplied by VELOX_ROBUST_ITERATIONS when set.
inline int iterations(int base) {
  const char* factor = std::getenv("VELOX_ROBUST_ITERATIONS");
  if (factor == nullptr || *factor == 0) return base;
  long n = std::strtol(factor, nullptr, 10);
  return n > 0 ? static_cast<int>(base * n) : base;
}

// The seed of a test: fixed, unless VELOX_ROBUST_SEED asks for another series.
inline std::uint64_t baseSeed(std::uint64_t fixed) {
  const char* seed = std::getenv("VELOX_ROBUST_SEED");
  if (seed == nullptr || *seed == 0) return fixed;
  return fixed ^ std::strtoull(seed, nullptr, 10);
}

// Aborts the whole test binary when one run does not end in time, naming the case, so that a
// hang shows up as a failure with its reproducer instead of a stalled CI job.
class Watchdog {
 public:
  // Never destroyed: its detached thread runs until the process ends, so the mutex and the case
  // text it reads must outlive the static destructors.
  static Watchdog& instance() {
    static Watchdog* const dog = new Watchdog;
    return *dog;
  }
  void arm(const std::string& what) {
    std::lock_guard lock(mutex_);
    what_ = what;
    started_ = std::chrono::steady_clock::now();
    armed_ = true;
  }
  void disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
  }

 private:
  static constexpr auto LIMIT = std::chrono::seconds(60);
  Watchdog() {
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard lock(mutex_);
        if (armed_ && std::chrono::steady_clock::now() - started_ > LIMIT) {
          std::fprintf(stderr, "\nrobustness: a run did not end within %lld s: %s\n",
                       static_cast<long long>(LIMIT.count()), what_.c_str());
          std::fflush(stderr);
          std::abort();
        }
      }
    }).detach();
  }
  std::mutex mutex_;
  std::string what_;
  std::chrono::steady_clock::time_point started_;
  bool armed_ = false;
};

using Files = std::map<std::string, std::string>;

// Names a generated case in failure messages: its generator, seed and number.
inline std::string describe(const char* kind, std::uint64_t seed, int i) {
  return std::string(kind) + " seed " + std::to_string(seed) + " case " + std::to_string(i);
}

struct Outcome {
  int status = -1;
  std::string console;
  Files files;
};

// A status a run may end with: a message number (00h..99h), 1 (command line, files), 8 (memory)
// or 255 (user abort).
inline bool isDocumentedStatus(int status) { return (status >= 0 && status <= 0x99) || status == 255; }

inline bool endedEarly(const Outcome& o) {
  // Full name space or structure table: the run ends at once with status 10h.
  return o.status == 1 || o.status == 8 || o.status == 255 || o.status == 0x10;
}

// Runs the assembler with the files and arguments (without the program name) and checks what
// every run must satisfy. `what` names the case in failure messages.
inline Outcome runChecked(const Files& files, const std::vector<std::string>& args, const std::string& what,
                          const std::map<std::string, std::string>& env = {}, int keyPresses = 0) {
  test::FakePlatform platform;
  platform.files = files;
  platform.env = env;
  for (int i = 0; i < keyPresses; ++i) platform.keys.push_back('x');
  std::vector<std::string> all{"velox"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const auto& a : all) argv.push_back(a.c_str());
  Outcome o;
  Watchdog::instance().arm(what);
  try {
    o.status = runAssembler(platform, static_cast<int>(argv.size()), argv.data());
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception " << e.what() << " escaped the run: " << what;
  } catch (...) {
    ADD_FAILURE() << "an exception escaped the run: " << what;
  }
  Watchdog::instance().disarm();
  o.console = std::move(platform.console);
  o.files = std::move(platform.files);
  EXPECT_TRUE(isDocumentedStatus(o.status)) << "status " << o.status << ": " << what;
  if (std::getenv("VELOX_ROBUST_VERBOSE") != nullptr) {
    std::string tail = o.console.size() > 300 ? o.console.substr(o.console.size() - 300) : o.console;
    std::fprintf(stderr, "== %s: status %d\n%s\n", what.c_str(), o.status, tail.c_str());
  }
  return o;
}

// The internal-error report quotes the line in brackets. .EXIT gives it for an operand that its
// table row admitted in pass 1 but that is no constant in the final pass; anything else is a fault.
inline bool hasUnexpectedInternalError(const std::string& console) {
  constexpr std::string_view MARK = "VELOX encountered an internal error.";
  for (std::size_t at = console.find(MARK); at != std::string::npos; at = console.find(MARK, at + 1)) {
    std::size_t open = console.find("\n  [", at);
    std::size_t close = open == std::string::npos ? open : console.find("]\n", open);
    if (close == std::string::npos) return true;
    std::string line = console.substr(open, close - open);
    for (auto& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (line.find(".EXIT") == std::string::npos) return true;
  }
  return false;
}

// The checks of a run that names an existing source and no failing option: no internal error, the
// summary is printed unless a full table ended the run, and a requested listing exists.
inline void expectCompleteRun(const Outcome& o, const std::string& listName, const std::string& what) {
  EXPECT_FALSE(hasUnexpectedInternalError(o.console)) << what;
  if (endedEarly(o)) return;
  EXPECT_NE(o.console.find("\n\n       Symbol space free:  "), std::string::npos) << what;
  EXPECT_NE(o.console.find("\n       Error(s) detected:  "), std::string::npos) << what;
  EXPECT_NE(o.console.find("\n   Diagnostic(s) offered:  "), std::string::npos) << what;
  if (!listName.empty()) {
    auto it = o.files.find(listName);
    ASSERT_NE(it, o.files.end()) << "no listing " << listName << ": " << what;
    EXPECT_NE(it->second.find("Symbol space free:"), std::string::npos) << "listing without its tail: " << what;
  }
}

// Source material: the bundled examples and every fixture's sources and include files.
inline std::vector<std::string> corpus() {
  std::vector<std::string> texts;
  fs::path root(VELOX_SOURCE_DIR);
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(root / "examples"))
    if (entry.path().extension() == ".asm") paths.push_back(entry.path());
  for (const auto& dir : fs::directory_iterator(root / "tests" / "fixtures")) {
    if (!dir.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".asm" || ext == ".inc")) paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());  // directory order varies between hosts
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

// Words the mutator splices into sources: directives, block openers without their ends, operand
// syntax and the characters the scanner and calculator treat specially.
inline const std::vector<std::string>& dictionary() {
  static const std::vector<std::string> words = {
      "STRUCT", "ENDS", "UNION", "ENDU", "PROC", "ENDP", "USES", "NEAR", "FAR", "DUP", "DUP(", "INCLUDE",
      "INCBIN", "OUTFILE", "COMMENT *", "EQU", ".IF", ".ELSE", ".ENDIF", ".IFDEF", ".IFNDEF", ".IFE", ".IFB",
      ".MODEL TINY", ".MODEL SMALL", ".CODE", ".DATA", ".STACK", ".START", ".EXIT", ".END", ".386", ".486",
      ".586", ".MMX", ".PMODE", ".JUMPS", ".OPTON", ".EXTERNAL", ".ENUM", ".PUBLIC", ".ALIGN", ".EVEN", ".PARA",
      "%PRINT", "%OUT", "%ERROR", "%TITLE", "%LINE", "%PASS", "%DATA", "%CODE", "%STACK", "%VER", "OFFSET",
      "SIZEOF", "LOW", "HIGH", "BYTE", "WORD", "DWORD", "FWORD", "QWORD", "PTR", "SHORT", "ST(", "ST(7)",
      "DB", "DW", "DD", "DQ", "DT", "ORG", "MOV", "LEA", "JMP", "CALL", "RET", "PUSH", "POP", "INT", "@F", "@B",
      "@@:", "(", ")", "((((", "))))", "[", "]", "[BX+SI+", "'", "\"", ",", ",,,,", ":", ";", "\\", "!", "#", "@",
      "0FFFFFFFFFFFFFFFFFFFFh", "99999999999999999999999", "1e999", "1.5e-999", "0b", "0x", "$", "$$", "?",
      "SIN(", "COS(", "SQRT(", "LOG(", "EXP(", "POW(", "/", "*", "+", "-", "MOD", "SHL", "SHR", "<<", ">>",
      "EAX", "CR0", "DR7", "FS:", "ES:[DI]", "AX", "AL", "CS:", "\t", "\r", std::string(1, '\0'),
      "REP SS: MOVSB", "LOCK ES: ", "ES: CS: FS: GS: DS: SS: ", "REPNE SCASB", "7FFFFFFFFFFFFFFFh", "-8000000000000000h",
      // statements recognised only from the first column
      "\nINCLUDE 'a.inc'\n", "\nINCLUDE self.inc\n", "\nINCBIN data.bin\n", "\nINCBIN big.bin\n", "\nOUTFILE out.com\n",
      "\nOUTFILE prog.asm\n", "\nCOMMENT *\n", "\n .EXTERNAL PRINTS, GETCH\n call PRINTS\n", "\nS STRUCT\nA BYTE\n",
      "\nX ST S\n", "\nP PROC NEAR USES AX, EBX, FS\n"};
  return words;
}

using Rng = std::mt19937_64;

inline std::size_t pick(Rng& rng, std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); }

inline std::string randomBytes(Rng& rng, std::size_t n) {
  std::string s(n, ' ');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// One random edit of a source text.
inline void mutateOnce(Rng& rng, std::string& text, const std::vector<std::string>& corpus) {
  const auto& words = dictionary();
  std::size_t at = pick(rng, text.size() + 1);
  switch (pick(rng, 11)) {
    case 0:  // flip a byte
      if (!text.empty()) text[pick(rng, text.size())] ^= static_cast<char>(1 << pick(rng, 8));
      break;
    case 1:  // random bytes
      text.insert(at, randomBytes(rng, 1 + pick(rng, 8)));
      break;
    case 2:  // delete a stretch
      if (!text.empty()) text.erase(at > 0 ? at - 1 : 0, 1 + pick(rng, 40));
      break;
    case 3:
    case 4:  // a word of the dictionary, alone or with a blank
      text.insert(at, words[pick(rng, words.size())] + (pick(rng, 2) ? " " : ""));
      break;
    case 5: {  // a line of another source
      const std::string& other = corpus[pick(rng, corpus.size())];
      std::size_t from = pick(rng, other.size());
      std::size_t end = other.find('\n', from);
      text.insert(at, other.substr(from, end == std::string::npos ? std::string::npos : end - from + 1));
      break;
    }
    case 6: {  // a long run of one character
      std::size_t n = pick(rng, 4) == 0 ? 4000 + pick(rng, 3000) : 1 + pick(rng, 300);
      const char runs[] = "A9('\"[(,; \t\r\0-+*";
      text.insert(at, std::string(n, runs[pick(rng, sizeof runs - 1)]));
      break;
    }
    case 7: {  // duplicate a stretch
      std::size_t len = std::min<std::size_t>(pick(rng, 400), text.size() - std::min(at, text.size()));
      text.insert(at, text.substr(at, len));
      break;
    }
    case 8:  // a line break in the middle of something
      text.insert(at, pick(rng, 2) ? "\n" : "\r\n");
      break;
    case 9: {  // a digit string
      std::string digits;
      std::size_t n = 1 + pick(rng, 40);
      for (std::size_t i = 0; i < n; ++i) digits += static_cast<char>('0' + pick(rng, 10));
      const char* suffixes[] = {"", "h", "b", "o", "q", "d", ".5", "e308"};
      text.insert(at, digits + suffixes[pick(rng, 8)]);
      break;
    }
    default:  // truncate
      text.resize(at);
      break;
  }
}

}  // namespace velox::robust
