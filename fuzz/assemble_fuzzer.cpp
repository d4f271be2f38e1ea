// The fuzz target: one whole assembly of a source held in memory, on the in-memory platform (no
// disk I/O), with options and files chosen by the input's first bytes. After every run it checks
// what any run must satisfy; a violation aborts, and so does any sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fuzz/fuzz_input.h"
#include "support/fake_platform.h"

// Every run allocates its tables afresh (megabytes); given back to the system and taken again
// each time, they cost more than the run itself. Blocks of 64 KB and more are therefore kept for
// the next run of the same size (they stay addressable; their red zones still catch overruns).
namespace {
constexpr std::size_t KEPT_BLOCK_SIZE = 64 * 1024;
struct KeptBlock {
  std::size_t size;
  void* block;
};
KeptBlock keptBlocks[32];
std::size_t keptCount = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (size >= KEPT_BLOCK_SIZE)
    for (std::size_t i = 0; i < keptCount; ++i)
      if (keptBlocks[i].size == size) {
        void* block = keptBlocks[i].block;
        keptBlocks[i] = keptBlocks[--keptCount];
        return block;
      }
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  std::size_t size = *static_cast<std::size_t*>(block);
  if (size >= KEPT_BLOCK_SIZE && keptCount < std::size(keptBlocks)) {
    keptBlocks[keptCount++] = {size, pointer};
    return;
  }
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { operator delete(pointer); }

namespace velox::fuzz {
namespace {

// A small library of two routines in the library file format.
std::string libraryEntry(const std::string& name, const std::string& code, bool more) {
  std::string header(32, '\0');
  header[0] = 'Q';
  header[1] = 'Z';
  header[2] = more ? 1 : 0;
  name.copy(header.data() + 3, std::min<std::size_t>(name.size(), 13));
  header[16] = 1;
  unsigned sum = 0;
  for (unsigned char c : code) sum += c;
  header[29] = static_cast<char>(~sum & 0xFF);
  header[30] = static_cast<char>(code.size() & 0xFF);
  header[31] = static_cast<char>((code.size() >> 8) & 0xFF);
  return header + code;
}

[[noreturn]] void finding(const char* what, const std::string& console) {
  std::fprintf(stderr, "\nfuzz finding: %s\n--- console ---\n%s\n---------------\n", what, console.c_str());
  std::abort();
}

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Counts the internal-error reports as they reach the console. The report's head comes in one
// piece with line ends inside, which no source line can print (%OUT of the same words is no
// report); the line it quotes follows. .EXIT gives the report for an operand that its table row
// admitted in pass 1 but that is no constant in the final pass; any other is a fault.
class FuzzPlatform : public test::FakePlatform {
 public:
  int internalErrors = 0;
  void writeConsole(std::string_view text) override {
    FakePlatform::writeConsole(text);
    if (quotedLineNext_) {
      quotedLineNext_ = false;
      if (upper(std::string(text)).find(".EXIT") == std::string::npos) ++internalErrors;
    }
    if (text.rfind("\nVELOX encountered an internal error.\n If you", 0) == 0) quotedLineNext_ = true;
  }

 private:
  bool quotedLineNext_ = false;
};

// The image check needs a program whose counter starts once: ".MODEL" as its first statement (a
// later .MODEL starts the counter again) or not at all, and no ORGNF (which moves the counter
// without bytes on purpose).
bool counterStartsOnce(const FuzzCase& c) {
  std::string all = upper(c.source + "\n" + c.includeFile);
  if (all.find("ORGNF") != std::string::npos) return false;
  std::size_t model = all.find(".MODEL");
  if (model == std::string::npos) return true;
  if (all.find(".MODEL", model + 1) != std::string::npos) return false;
  std::string source = upper(c.source);
  std::size_t first = source.find_first_not_of(" \t\r\n");
  while (first != std::string::npos && source[first] == ';') {
    std::size_t end = source.find('\n', first);
    first = end == std::string::npos ? end : source.find_first_not_of(" \t\r\n", end);
  }
  return first != std::string::npos && source.compare(first, 6, ".MODEL") == 0;
}

// What a finished run left: its state, read before the context goes.
struct RunEndState {
  bool seen = false;
  unsigned errors = 0;
  std::uint8_t outputKind = 0;
  std::uint32_t codeLoctr = 0;
  std::uint32_t reservedPending = 0;
  std::uint32_t libraryTotal = 0;
  std::string targetName;
  std::string listName;
};

void checkRun(const FuzzCase& c, FuzzPlatform& platform, int status, const RunEndState& end) {
  const std::string& console = platform.console;
  bool documented = (status >= 0 && status <= 0x99) || status == 255;
  if (!documented) finding("an undocumented exit status", console);
  if (platform.internalErrors != 0) finding("an internal error", console);
  if (!end.seen) finding("the run's end was not seen", console);
  bool endedEarly = status == 1 || status == 8 || status == 255 || status == 0x10;
  if (endedEarly) return;
  if (console.find("\n       Error(s) detected:  ") == std::string::npos) finding("no summary", console);

  bool firstPassOnly = false, syntaxOnly = false;
  for (const auto& arg : c.args) {
    firstPassOnly |= arg == "/1";
    syntaxOnly |= arg == "/s";
  }
  auto target = platform.files.find(end.targetName);
  bool targetExists = target != platform.files.end() && end.targetName != "prog.asm";
  if (targetExists && end.errors != 0) finding("a target after a run with errors", console);
  if (!firstPassOnly && end.errors == 0 && !targetExists) finding("no target after a run without errors", console);
  if (c.listingRequested && !platform.files.count(end.listName)) finding("no listing although one was asked for", console);
  if (status == 0 && end.errors != 0) finding("errors counted but exit status 0", console);

  // A .COM image holds exactly the bytes the location counter went over (from 100h, or from 0
  // after ORG 0), less reserved space at its end, plus the library routines.
  if (targetExists && end.outputKind == 0 && !syntaxOnly && !firstPassOnly && counterStartsOnce(c)) {
    std::uint64_t length = target->second.size() + end.reservedPending;
    std::uint64_t covered = std::uint64_t{end.codeLoctr} + end.libraryTotal;
    if (length != covered - 0x100 && length != covered) {
      std::string detail = "image of " + std::to_string(target->second.size()) + " bytes, reserved " +
                           std::to_string(end.reservedPending) + ", counter " + std::to_string(end.codeLoctr) +
                           ", library " + std::to_string(end.libraryTotal);
      finding(("the image length is not the location counter: " + detail).c_str(), console);
    }
  }
}

}  // namespace
}  // namespace velox::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velox;
  fuzz::FuzzCase c = fuzz::readCase(data, size);
  fuzz::FuzzPlatform platform;
  platform.files["prog.asm"] = c.source;
  if (c.withIncludeFile) {
    platform.files["A.INC"] = c.includeFile;
    platform.files["inc\\B.INC"] = " DB 1\n .END\n";
  }
  if (c.withBinaryFile) {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    platform.files["DATA.BIN"] = bytes;
    platform.files["EMPTY.BIN"] = "";
  }
  if (c.withLibrary)
    platform.files["veloxc.lib"] = fuzz::libraryEntry("PRINTS", "\xB4\x09\xCD\x21\xC3", true) +
                                   fuzz::libraryEntry("GETCH", "\xB4\x08\xCD\x21\xC3", false);

  std::vector<std::string> all{"velox"};
  all.insert(all.end(), c.args.begin(), c.args.end());
  std::vector<const char*> argv;
  for (const auto& a : all) argv.push_back(a.c_str());

  fuzz::RunEndState end;
  int status = runAssembler(platform, static_cast<int>(argv.size()), argv.data(), [&](const AssemblyContext& ctx) {
    end.seen = true;
    end.errors = unsigned{ctx.diag.firstPassErrorCount} + ctx.diag.errorCount;
    end.outputKind = ctx.segments.outputKind;
    end.codeLoctr = ctx.segments.codeLoctr;
    end.reservedPending = ctx.listing.reservedPending;
    end.libraryTotal = ctx.library.libraryTotal;
    end.targetName = ctx.driver.targetName.data();
    end.listName = ctx.driver.listName.data();
  });
  fuzz::checkRun(c, platform, status, end);
  return 0;
}
