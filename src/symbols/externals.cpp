// .EXTERNAL, .PUBLIC and .ENUM: names declared in bulk, one per operand field, in pass 1.
#include "symbols/externals.h"

#include <cstdio>

#include "diag/report.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr std::uint32_t EXTERNAL_CLASS = OP_NEAR | OP_MEM;

bool objectOutput(const AssemblyContext& ctx) { return ctx.segments.outputKind == OUTPUT_OBJ; }

// The scanner has replaced a name that is already a text equate (an earlier .ENUM or EQU name)
// by its text: a field that begins with a digit was such a name. Defined as a symbol it would
// take over that number wherever it is written.
bool substitutedName(std::string_view field) { return field[0] >= '0' && field[0] <= '9'; }

// Stores the names of the operand fields in a table, in order. A full table or an over-long name
// ends the line. False when no field held a name.
bool collectNames(AssemblyContext& ctx, DeclaredNames& table, bool skipSubstituted) {
  const StatementFields& fields = ctx.fields();
  bool anyName = false;
  for (int f = FIELD_OPERAND1; f < FIELD_COUNT; ++f) {
    if (fields.empty(f)) continue;
    anyName = true;
    if (skipSubstituted && substitutedName(fields.view(f))) continue;
    if (table.full()) {
      reportError(ctx, MSG_TOO_MANY_PUBLICS);
      break;
    }
    if (fields.view(f).size() > DECLARED_NAME_LIMIT) {
      reportError(ctx, MSG_PUBLIC_NAME_TOO_LONG);
      break;
    }
    table.add(fields.view(f));
  }
  return anyName;
}

// Makes a symbol an external: defined elsewhere, its value is supplied by the linker (object
// output) or by the library (.COM output). A builtin keeps its meaning.
void markExternal(AssemblyContext& ctx, std::string_view name) {
  if (!lookupSymbol(ctx, name)) return;
  std::uint16_t index = ctx.symbols.lastFoundSymbol;
  if (index < BUILTIN_COUNT) return;
  SymbolEntry& entry = ctx.symbols.records[index];
  entry.attributes = SYM_EXTERNAL;
}

}  // namespace

bool declareExternals(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (!fields.is(FIELD_MNEMONIC, ".EXTERNAL")) return false;
  if (!(ctx.segments.segmentFlags & SEG_MODEL)) {
    reportError(ctx, finalOnly(MSG_NEED_MODEL));
    return true;
  }
  ctx.driver.libraryNeeded = true;
  if (ctx.finalPass()) return true;

  bool anyName = false;
  for (int f = FIELD_OPERAND1; f < FIELD_COUNT; ++f) {
    if (fields.empty(f)) continue;
    anyName = true;
    if (substitutedName(fields.view(f))) {
      reportError(ctx, MSG_REDEFINITION);
      continue;
    }
    std::uint16_t before = ctx.symbols.symbolCount;
    defineSymbol(ctx, fields.view(f), 0);
    if (ctx.symbols.symbolCount != before) ctx.symbols.records[before].classBits = EXTERNAL_CLASS;
    markExternal(ctx, fields.view(f));
  }
  // The names are symbols before the table checks: a name the table refuses is still external.
  if (objectOutput(ctx)) collectNames(ctx, ctx.externs.externNames, true);
  if (!anyName) reportError(ctx, firstOnly(MSG_MISSING_OPERAND));
  return true;
}

void declarePublics(AssemblyContext& ctx) {
  if (ctx.finalPass()) return;
  if (!objectOutput(ctx)) {
    reportError(ctx, firstOnly(MSG_OBJ_FILES_ONLY));
    return;
  }
  if (!collectNames(ctx, ctx.externs.publicNames, false)) reportError(ctx, firstOnly(MSG_MISSING_OPERAND));
}

bool declareEnum(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (!fields.is(FIELD_MNEMONIC, ".ENUM")) return false;
  if (ctx.finalPass()) return true;
  int number = 0;
  for (int f = FIELD_OPERAND1; f < FIELD_COUNT && !fields.empty(f); ++f, ++number) {
    if (substitutedName(fields.view(f))) {
      reportError(ctx, MSG_REDEFINITION);
      continue;
    }
    std::uint16_t before = ctx.symbols.symbolCount;
    defineSymbol(ctx, fields.view(f), 0);
    if (ctx.symbols.symbolCount == before) continue;  // refused: the number is used up all the same
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%i", number);
    storeEquateText(ctx, before, std::string_view(digits, static_cast<std::size_t>(length)));
  }
  return true;
}

}  // namespace velox
