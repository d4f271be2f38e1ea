// The source reader: delivers the source one cleaned line at a time from the include stack,
// opens INCLUDE files and consumes COMMENT blocks.
#include "source/reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "diag/report.h"
#include "listing/listing.h"
#include "symbols/phase_trace.h"

namespace velox {

namespace {

constexpr std::size_t LINE_LIMIT = LINE_SIZE - 1;  // a longer line is split here
constexpr int DEEPEST_INCLUDE = 10;                // an INCLUDE is refused above this depth
constexpr std::size_t NAME_LIMIT = 127;            // characters in a 128-byte name area
constexpr char END_OF_FILE_MARK = 0x1A;            // Ctrl-Z, which DOS editors put at the end
constexpr std::size_t READ_BLOCK_SIZE = 16384;

void setLineSymbol(AssemblyContext& ctx, std::int32_t line) {
  if (ctx.symbols.records.size() > SYMBOL_LINE) ctx.symbols.records[SYMBOL_LINE].value = static_cast<std::uint32_t>(line);
}

// An empty line is still listed in the final pass, as a line holding only the location.
void listEmptyLine(AssemblyContext& ctx) {
  ++ctx.listing.pageLineCount;
  char text[24];
  std::uint32_t loctr = ctx.currentLoctr();
  std::snprintf(text, sizeof text, loctr > 0xFFFF ? "\n%08X   " : "\n%04X   ", static_cast<unsigned>(loctr));
  writeListing(ctx, text);
}

// Builds directory + "\" + name in a 128-byte area; false when it does not fit.
bool joinPath(std::array<char, NAME_SIZE>& area, std::string_view directory, std::string_view name) {
  if (directory.size() + 1 + name.size() > NAME_LIMIT) return false;
  char* out = area.data();
  if (!directory.empty()) std::memcpy(out, directory.data(), directory.size());
  out[directory.size()] = '\\';
  name.copy(out + directory.size() + 1, name.size());
  out[directory.size() + 1 + name.size()] = 0;
  return true;
}

// The search order: the name as written, then the INCLUDE variable's directory (or the root when
// it is not set), then the /i path.
std::unique_ptr<File> findIncludeFile(AssemblyContext& ctx, std::string_view name) {
  if (name.empty()) return nullptr;
  if (auto file = ctx.platform.openRead(name)) return file;
  std::array<char, NAME_SIZE> combined{};
  auto includeVariable = ctx.platform.environment("INCLUDE");
  if (joinPath(combined, includeVariable ? std::string_view(*includeVariable) : std::string_view(), name))
    if (auto file = ctx.platform.openRead(combined.data())) return file;
  if (ctx.options.includePathGiven && joinPath(combined, ctx.options.includePath.data(), name))
    if (auto file = ctx.platform.openRead(combined.data())) return file;
  return nullptr;
}

// Reads the next block of the frame's file; false at end of file (or on a read error).
bool refillBlock(SourceFrame& frame) {
  if (frame.file == nullptr) return false;
  if (frame.block.empty()) frame.block.resize(READ_BLOCK_SIZE);
  frame.blockNext = 0;
  frame.blockEnd = frame.file->read(frame.block.data(), frame.block.size());
  return frame.blockEnd > 0;
}

// The file name of an INCLUDE statement: after the keyword written from the first column (the
// label field) or indented (the mnemonic field), without its enclosing quotes.
bool includeName(const StatementFields& fields, std::string_view& name) {
  if (fields.is(FIELD_LABEL, "INCLUDE"))
    name = fields.view(FIELD_MNEMONIC);
  else if (fields.empty(FIELD_LABEL) && fields.is(FIELD_MNEMONIC, "INCLUDE"))
    name = fields.view(FIELD_OPERAND1);
  else
    return false;
  if (name.size() > 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  return true;
}

}  // namespace

int readSourceLine(AssemblyContext& ctx) {
  char* line = ctx.source.currentLine.data();
  for (;;) {
    SourceFrame& frame = ctx.source.currentFrame();
    std::size_t length = 0;
    while (length < LINE_LIMIT) {
      if (frame.blockNext == frame.blockEnd && !refillBlock(frame)) {
        // End of file (or a read error). A last line without its line end is still a line;
        // Ctrl-Z marks at its end are dropped, so a mark after the last line end is no line.
        while (length > 0 && line[length - 1] == END_OF_FILE_MARK) --length;
        if (length == 0) {
          line[0] = 0;
          return -1;
        }
        break;
      }
      // The rest of the line as far as this block holds it; every byte adds at most one
      // character, so the line cannot pass its limit.
      const char* start = frame.block.data() + frame.blockNext;
      std::size_t available = std::min(frame.blockEnd - frame.blockNext, LINE_LIMIT - length);
      const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', available));
      std::size_t taken = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - start) : available;
      for (std::size_t i = 0; i < taken; ++i) {
        char c = start[i];
        if (c == '\r') continue;
        line[length++] = (c == '\t' || c == 0) ? ' ' : c;
      }
      frame.blockNext += taken;
      if (lineEnd != nullptr) {
        ++frame.blockNext;
        break;
      }
    }
    line[length] = 0;
    ++frame.lineNumber;
    setLineSymbol(ctx, frame.lineNumber);
    notePhasePosition(ctx);
    if (length > 0) {
      ctx.expr.operand.dispClass = OP_NONE;
      return static_cast<int>(length);
    }
    if (ctx.options.listingRequested && ctx.finalPass()) listEmptyLine(ctx);
  }
}

bool openInclude(AssemblyContext& ctx) {
  StatementFields& fields = ctx.fields();
  std::string_view name;
  if (!includeName(fields, name)) return false;
  if (ctx.source.includeDepth > DEEPEST_INCLUDE) {
    reportError(ctx, finalOnly(MSG_DRIVE_ERROR));
    return false;
  }

  for (int depth = 0; depth <= ctx.source.includeDepth; ++depth) {
    if (name == std::string_view(ctx.source.frames[static_cast<std::size_t>(depth)].name.data())) {
      ctx.platform.writeConsole("\nInclude file already included...");
      return false;
    }
  }

  // A name that does not fit the frame's name area cannot be an include file of this system.
  std::unique_ptr<File> file = name.size() <= NAME_LIMIT ? findIncludeFile(ctx, name) : nullptr;
  if (!file) {
    std::string named;
    if (!name.empty()) named.append(":  ").append(name);
    reportError(ctx, finalOnly(MSG_INCLUDE_NOT_FOUND), named);
    return false;
  }

  ++ctx.source.includeDepth;
  SourceFrame& frame = ctx.source.currentFrame();
  frame.ownedFile = std::move(file);
  frame.file = frame.ownedFile.get();
  frame.dropBlock();
  frame.lineNumber = 0;
  name.copy(frame.name.data(), name.size());
  frame.name[name.size()] = 0;
  setLineSymbol(ctx, 0);

  if (ctx.options.listingRequested && ctx.finalPass()) writePageHeader(ctx, true, true);
  return true;
}

bool skipCommentBlock(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  char delimiter = fields.is(FIELD_LABEL, "COMMENT") ? fields.text(FIELD_MNEMONIC)[0] : fields.text(FIELD_OPERAND1)[0];
  // The COMMENT line itself is not searched; the block ends on the first later line holding the
  // delimiter. Without a delimiter nothing ends the block (lines never hold a NUL).
  for (;;) {
    int length = readSourceLine(ctx);
    if (length < 0) {
      reportError(ctx, MSG_COMMENT_BLOCK_NOT_CLOSED);
      return false;
    }
    if (delimiter != 0 && std::memchr(ctx.source.currentLine.data(), delimiter, static_cast<std::size_t>(length)))
      return true;
  }
}

void popIncludeFrame(AssemblyContext& ctx) {
  if (ctx.source.includeDepth == 0) return;
  SourceFrame& frame = ctx.source.currentFrame();
  frame.file = nullptr;
  frame.ownedFile.reset();
  frame.dropBlock();
  frame.lineNumber = 0;
  frame.name[0] = 0;
  --ctx.source.includeDepth;
}

}  // namespace velox
