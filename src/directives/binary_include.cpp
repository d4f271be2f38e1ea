// INCBIN copies a file's bytes into the output at the current location; OUTFILE names the
// target from inside the source. Both stand in the first column, so their word is the label
// field and the file name the mnemonic field.
#include "directives/binary_include.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "diag/report.h"
#include "directives/handlers.h"
#include "listing/code_buffer.h"

namespace velox {

namespace {

constexpr std::size_t BLOCK_SIZE = 1024;
constexpr std::size_t SHORTEST_OUTPUT_NAME = 3;

// A name in matching single or double quotes is taken without them.
std::string_view unquoted(std::string_view name) {
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
    return name.substr(1, name.size() - 2);
  return name;
}

// The final pass moves the file to the target in blocks. Each block passes through the code
// buffer without a listing line, so that space reserved before it is written first and object
// output counts it in its data record like any statement's bytes. A file that came back shorter
// than it measured is made up with zeros: the output always holds what the counter went over.
void copyToTarget(AssemblyContext& ctx, File& file, std::uint64_t size) {
  std::uint8_t block[BLOCK_SIZE];
  while (size > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, BLOCK_SIZE));
    std::size_t got = file.read(block, want);
    std::memset(block + got, 0, want - got);
    for (std::size_t i = 0; i < want; ++i) emitByte(ctx, block[i]);
    ctx.currentLoctr() += static_cast<std::uint32_t>(want);
    writeUnlistedBytes(ctx);
    size -= want;
  }
}

}  // namespace

bool includeBinary(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (!fields.is(FIELD_LABEL, "INCBIN")) return false;
  std::string_view name = unquoted(fields.view(FIELD_MNEMONIC));
  std::unique_ptr<File> file = name.empty() || name.size() >= NAME_SIZE ? nullptr : ctx.platform.openRead(name);
  if (!file) {
    // The line is handled: its words are no label and no mnemonic.
    reportError(ctx, finalOnly(MSG_INCLUDE_NOT_FOUND));
    return true;
  }
  std::uint64_t size = file->size();
  if (size == 0) return true;
  if (ctx.segments.outputKind == OUTPUT_OBJ && !(ctx.segments.segmentFlags & (SEG_CODE_CURRENT | SEG_DATA_CURRENT))) {
    reportError(ctx, finalOnly(MSG_NOT_IN_SEGMENT_BLOCK));  // object bytes need a segment
    return true;
  }
  if (refuseBeyondOutput(ctx, ctx.currentLoctr() + size)) return true;
  if (ctx.finalPass()) {
    copyToTarget(ctx, *file, size);
  } else {
    ctx.currentLoctr() += static_cast<std::uint32_t>(size);
  }
  return true;
}

bool setOutputName(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (!fields.is(FIELD_LABEL, "OUTFILE")) return false;
  std::string_view written = fields.view(FIELD_MNEMONIC);
  if (written.size() < SHORTEST_OUTPUT_NAME) {
    reportError(ctx, diagnostic(finalOnly(MSG_TARGET_FILE_ERROR)));
    return true;
  }
  std::string_view name = unquoted(written);
  if (name.empty() || name.size() >= NAME_SIZE) {
    // Cut, the name would lead somewhere the user did not mean.
    reportError(ctx, finalOnly(MSG_TARGET_FILE_ERROR), name.empty() ? ": empty name" : ": name longer than 127 characters");
    return true;
  }
  // The target is created when the final pass begins: the name seen in pass 1 is the one used,
  // and the final pass leaves it as it is, so that every message names the file written.
  if (ctx.finalPass()) return true;
  auto& target = ctx.driver.targetName;
  name.copy(target.data(), name.size());
  target[name.size()] = 0;
  return true;
}

}  // namespace velox
