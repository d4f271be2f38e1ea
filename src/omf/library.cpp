// Library linking for .COM images. The link table grows at the first reference of each routine
// (in pass 1, or in the final pass for a routine only OFFSET names) and is never reset; the end of
// the run appends the routines' code in the table's order.
#include "omf/library.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "diag/report.h"
#include "listing/code_buffer.h"
#include "omf/library_format.h"

namespace velox {

namespace {

constexpr const char* NOT_FOUND_MESSAGE = "\nError opening library file:  veloxc.lib";
constexpr const char* NO_MEMORY_MESSAGE = "\nError allocating memory";
constexpr std::uint32_t SEGMENT_END_LIMIT = 0xFFD0;  // as for the program's own code

std::unique_ptr<File> openInDirectory(AssemblyContext& ctx, std::string directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return ctx.platform.openRead(directory + LIBRARY_FILE_NAME);
}

// The work buffer of one library operation; empty when the memory could not be had.
std::vector<std::uint8_t> obtainWorkBuffer(AssemblyContext& ctx) {
  try {
    return std::vector<std::uint8_t>(LIBRARY_WORK_BUFFER_SIZE);
  } catch (const std::bad_alloc&) {
    ctx.platform.writeConsole(NO_MEMORY_MESSAGE);
    return {};
  }
}

const char* routineName(const AssemblyContext& ctx, const LinkRow& row) {
  return ctx.symbols.nameOf(ctx.symbols.records[row.symbol]);
}

// Walks the entries from where the reader stands to the one named `name`, skipping the code of
// the others. 0 when it is found (its header in `header`), else the message number of the failure.
std::uint16_t seekRoutine(LibraryReader& reader, std::string_view name, std::span<std::uint8_t> buffer,
                          LibraryHeader& header) {
  for (;;) {
    HeaderStatus status = reader.readHeader(header);
    if (status == HeaderStatus::badSignature) return MSG_LIB_FILE_ERROR;
    if (status != HeaderStatus::ok) return MSG_LIB_READ_ERROR;
    if (header.nameIs(name)) return 0;
    if (!header.more) return MSG_NOT_IN_LIB_FILE;
    std::uint8_t sum = 0;
    if (!reader.readCode(header, buffer, sum)) return MSG_LIB_READ_ERROR;
  }
}

// Copies one routine of the link table from the library to the target. False after a reported
// problem: a library that changed since the routine was looked up, so that the routines after it
// would no longer stand at their addresses.
bool appendRoutine(AssemblyContext& ctx, File& library, const LinkRow& row, std::span<std::uint8_t> buffer) {
  library.seek(0);
  LibraryReader reader(library);
  LibraryHeader header;
  std::uint16_t failure = seekRoutine(reader, routineName(ctx, row), buffer, header);
  if (failure == 0 && header.size != row.size) failure = MSG_LIB_FILE_ERROR;
  if (failure == 0) {
    File& target = *ctx.driver.targetFile;
    std::uint8_t sum = 0;
    if (!reader.readCode(header, buffer, sum, [&target](std::span<const std::uint8_t> piece) {
          target.write(piece.data(), piece.size());
        }))
      failure = MSG_LIB_READ_ERROR;
    else if (checkByteFromSum(sum) != header.checkByte)
      failure = MSG_LIB_BAD_CRC;
  }
  if (failure != 0) reportError(ctx, failure);
  return failure == 0;
}

void showFailure(AssemblyContext& ctx, LinkRow& row) {
  if (row.failure == 0 || row.failureShown) return;
  row.failureShown = true;
  reportError(ctx, row.failure);
}

}  // namespace

std::unique_ptr<File> openLibrary(AssemblyContext& ctx) {
  Platform& host = ctx.platform;
  if (ctx.options.libraryPathGiven) {
    std::string name = std::string(ctx.options.libraryPath.data()) + LIBRARY_FILE_NAME;
    if (auto file = host.openRead(name)) return file;
    host.writeConsole("\nError opening library file: " + name);
    return nullptr;
  }
  if (auto file = host.openRead(LIBRARY_FILE_NAME)) return file;
  if (std::optional<std::string> list = host.environment("LIB")) {
    std::size_t start = 0;
    while (start <= list->size()) {
      std::size_t end = list->find(';', start);
      if (end == std::string::npos) end = list->size();
      // An empty item (LIB=a;;b, a trailing ";") names no directory.
      if (end > start)
        if (auto file = openInDirectory(ctx, list->substr(start, end - start))) return file;
      start = end + 1;
    }
  }
  // Last the library installed with VELOX, so that a fresh installation links without set-up.
  for (const std::string& directory : host.installedLibraryDirectories())
    if (auto file = openInDirectory(ctx, directory)) return file;
  host.writeConsole(NOT_FOUND_MESSAGE);
  return nullptr;
}

LibraryLookup findLibraryRoutine(AssemblyContext& ctx, std::string_view name) {
  std::unique_ptr<File> library = openLibrary(ctx);
  // Without a library the routine cannot be appended and the program would call into whatever
  // follows its code: an error, though the search's console message alone would let it pass.
  if (!library) return {1, MSG_LIB_OPEN_ERROR};
  std::vector<std::uint8_t> buffer = obtainWorkBuffer(ctx);
  if (buffer.empty()) return {0, MSG_SOURCE_WRITE_ERROR};
  LibraryReader reader(*library);
  LibraryHeader header;
  if (std::uint16_t failure = seekRoutine(reader, name, buffer, header)) return {0, failure};
  if (header.requirement > ctx.cpu.cpuMask) return {0, MSG_EXTERNAL_NEEDS_HIGHER_CPU};
  // A damaged library is reported, never linked: code cut short fails like a bad check byte.
  std::uint8_t sum = 0;
  if (!reader.readCode(header, buffer, sum)) return {0, MSG_LIB_READ_ERROR};
  if (checkByteFromSum(sum) != header.checkByte) return {0, MSG_LIB_BAD_CRC};
  return {header.size, 0};
}

std::uint32_t resolveLibrarySymbol(AssemblyContext& ctx, std::uint32_t symbolIndex) {
  SymbolEntry& symbol = ctx.symbols.records[symbolIndex];
  const char* name = ctx.symbols.nameOf(symbol);
  LibraryState& library = ctx.library;
  for (LinkRow& row : library.linkTable) {
    if (std::strcmp(routineName(ctx, row), name) != 0) continue;
    const std::uint32_t address = ctx.driver.firstPassCodeSize + row.offset;
    if (ctx.finalPass()) {
      showFailure(ctx, row);
      symbol.value = address;  // the symbol dump of the listing shows where the routine is
    }
    return address;
  }

  if (library.linkTable.empty()) library.linkTable.reserve(SYMBOL_CAPACITY);
  const std::uint32_t before = symbol.value;
  LibraryLookup lookup = findLibraryRoutine(ctx, name);
  LinkRow row;
  row.symbol = static_cast<std::uint16_t>(symbolIndex);
  row.size = lookup.size;
  row.offset = library.libraryTotal;
  row.failure = lookup.failure;
  library.linkTable.push_back(row);
  library.libraryTotal += row.size;
  symbol.value = 0x100;
  if (!ctx.finalPass()) {
    if (ctx.options.firstPassOnly) showFailure(ctx, library.linkTable.back());  // no final pass follows
    return before;
  }
  // A routine first named in the final pass (only OFFSET reads a name there without pass 1
  // having entered it) gets its final place at once.
  showFailure(ctx, library.linkTable.back());
  symbol.value = ctx.driver.firstPassCodeSize + row.offset;
  return symbol.value;
}

void appendLibraryRoutines(AssemblyContext& ctx) {
  // A failed lookup whose reference the final pass skipped (a block that /D switched off).
  for (LinkRow& row : ctx.library.linkTable) showFailure(ctx, row);
  // The routines must fit the 64 KB segment with the program: a call would wrap around.
  if (!ctx.driver.segmentLimitReported && ctx.driver.firstPassCodeSize + ctx.library.libraryTotal > SEGMENT_END_LIMIT) {
    reportError(ctx, MSG_SEGMENT_NEAR_64K);
    ctx.driver.segmentLimitReported = true;
  }
  // With errors counted the target is deleted anyway; the reasons have been reported.
  if (ctx.diag.firstPassErrorCount + ctx.diag.errorCount != 0 || !ctx.driver.targetFile) return;
  std::unique_ptr<File> library = openLibrary(ctx);
  if (!library) {
    reportError(ctx, MSG_LIB_OPEN_ERROR);
    return;
  }
  std::vector<std::uint8_t> buffer = obtainWorkBuffer(ctx);
  if (buffer.empty()) {
    reportError(ctx, MSG_SOURCE_WRITE_ERROR);
    return;
  }
  // Space reserved with DUP ? at the end of the program is written out first: the routines'
  // addresses lie behind it.
  writeReservedSpace(ctx);
  for (const LinkRow& row : ctx.library.linkTable)
    if (!appendRoutine(ctx, *library, row, buffer)) return;
}

}  // namespace velox
