#include "symbols/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "diag/report.h"
#include "symbols/builtin_symbols.h"
#include "symbols/phase_trace.h"

namespace velox {

namespace {

std::uint32_t hashName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A name the text-equate substitution finds by looking up the words of a field.
bool isPlainWordName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool word = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '.';
    if (!word) return false;
  }
  return true;
}

void insertIntoIndex(SymbolState& symbols, std::string_view name, std::uint16_t index) {
  std::uint32_t mask = NAME_INDEX_SLOTS - 1;
  std::uint32_t slot = hashName(name) & mask;
  // A slot of a withdrawn record is taken over: its record no longer exists.
  while (symbols.nameIndex[slot] != 0 && symbols.nameIndex[slot] - 1u < symbols.symbolCount)
    slot = (slot + 1) & mask;
  symbols.nameIndex[slot] = static_cast<std::uint16_t>(index + 1);
}

// Ends the run the way a full name space does.
[[noreturn]] void nameSpaceFull(AssemblyContext& ctx) {
  reportError(ctx, MSG_SYMBOL_TABLE_FULL);
  throw RunEnd{MSG_SYMBOL_TABLE_FULL};
}

bool fitsNameSpace(const SymbolState& symbols, std::size_t length) {
  return length + 1 <= symbols.nameSpaceEnd - symbols.nameSpaceNext;
}

std::uint32_t storeText(SymbolState& symbols, std::string_view text) {
  std::uint32_t at = symbols.nameSpaceNext;
  std::memcpy(symbols.nameSpace.data() + at, text.data(), text.size());
  symbols.nameSpace[at + text.size()] = 0;
  symbols.nameSpaceNext = static_cast<std::uint32_t>(at + text.size() + 1);
  return at;
}

// Line 0 (start-up, the command line) is never recorded.
void recordCrossReference(SymbolState& symbols, std::size_t index, std::uint32_t line) {
  CrossReferences& references = symbols.crossReferences[index];
  if (line == 0 || references.count >= XREF_SLOTS) return;
  for (std::uint32_t at = references.first; at != 0; at = symbols.crossReferenceLines[at - 1].next)
    if (symbols.crossReferenceLines[at - 1].line == line) return;
  symbols.crossReferenceLines.push_back({line, 0});
  auto added = static_cast<std::uint32_t>(symbols.crossReferenceLines.size());
  if (references.last != 0)
    symbols.crossReferenceLines[references.last - 1].next = added;
  else
    references.first = added;
  references.last = added;
  ++references.count;
}

// A new record: its name stored in the name space, nothing else set.
SymbolEntry& newRecord(SymbolState& symbols, std::string_view name) {
  SymbolEntry& entry = symbols.records[symbols.symbolCount];
  entry = SymbolEntry{};  // the slot may have held a withdrawn record
  entry.name = storeText(symbols, name);
  entry.nameLength = static_cast<std::uint16_t>(name.size());
  if (symbols.crossReferencesKept) {
    if (symbols.crossReferences.size() <= symbols.symbolCount) symbols.crossReferences.resize(symbols.symbolCount + 1u);
    symbols.crossReferences[symbols.symbolCount] = CrossReferences{};
  }
  return entry;
}

}  // namespace

int findSymbolIndex(const SymbolState& symbols, std::string_view name) {
  if (symbols.nameIndex.empty()) return -1;
  std::uint32_t mask = NAME_INDEX_SLOTS - 1;
  for (std::uint32_t slot = hashName(name) & mask;; slot = (slot + 1) & mask) {
    std::uint16_t entry = symbols.nameIndex[slot];
    if (entry == 0) return -1;
    std::uint32_t index = entry - 1u;
    if (index < symbols.symbolCount && name == symbols.nameView(symbols.records[index]))
      return static_cast<int>(index);
  }
}

void initSymbolTable(AssemblyContext& ctx) {
  SymbolState& symbols = ctx.symbols;
  // The driver normally obtained the records and the name space already, reporting a failure
  // with its own message; they are allocated here only when that did not happen.
  if (symbols.records.size() != SYMBOL_CAPACITY) symbols.records.assign(SYMBOL_CAPACITY, SymbolEntry{});
  if (symbols.nameSpace.size() != NAME_SPACE_SIZE) symbols.nameSpace.assign(NAME_SPACE_SIZE, 0);
  symbols.nameIndex.assign(NAME_INDEX_SLOTS, 0);
  symbols.crossReferences.clear();
  symbols.crossReferenceLines.clear();
  symbols.crossReferencesKept = false;
  symbols.oddNameEquates.clear();
  symbols.oddNameEquates.reserve(SYMBOL_CAPACITY);
  symbols.nameSpaceNext = 0;
  symbols.nameSpaceEnd = NAME_SPACE_SIZE;
  symbols.symbolCount = 0;
  symbols.phaseErrorReported = false;
  for (const BuiltinSymbol& row : builtinSymbols) {
    std::string_view name(row.name, strnlen(row.name, sizeof row.name));
    SymbolEntry& entry = newRecord(symbols, name);
    entry.value = row.value;
    entry.regField = row.regField;
    entry.classBits = row.classBits;
    entry.attributes = row.attributes;
    insertIntoIndex(symbols, name, symbols.symbolCount);
    ++symbols.symbolCount;
  }
  symbols.lastFoundSymbol = BUILTIN_COUNT;
}

bool lookupSymbol(AssemblyContext& ctx, std::string_view name) {
  SymbolState& symbols = ctx.symbols;
  int found = findSymbolIndex(symbols, name);
  if (found < 0) return false;
  SymbolEntry& entry = symbols.records[static_cast<std::size_t>(found)];
  if (entry.attributes & SYM_TEXT_EQUATE) return false;

  if (symbols.crossReferencesKept)
    recordCrossReference(symbols, static_cast<std::size_t>(found),
                         static_cast<std::uint32_t>(ctx.source.currentFrame().lineNumber));

  if (found < static_cast<int>(BUILTIN_COUNT)) {
    unsigned required = entry.attributes & SYM_CPU_REQUIREMENT;
    if ((required & ctx.cpu.cpuMask) != required) {
      unsigned bit = 0;
      while (bit < 12 && !(required & (1u << bit))) ++bit;
      reportError(ctx, finalOnly(cpuRequirementMessage(bit)));
      return false;
    }
  }
  symbols.lastFoundSymbol = static_cast<std::uint16_t>(found);
  if (ctx.finalPass()) noteForwardName(ctx, static_cast<std::uint16_t>(found));
  return true;
}

void keepCrossReferences(AssemblyContext& ctx) {
  // Lines are counted from 1: no cross reference can have been recorded before.
  ctx.symbols.crossReferences.assign(ctx.symbols.symbolCount, CrossReferences{});
  ctx.symbols.crossReferencesKept = true;
}

std::vector<std::uint32_t> crossReferencesOf(const SymbolState& symbols, std::uint32_t index) {
  std::vector<std::uint32_t> lines;
  if (index >= symbols.crossReferences.size()) return lines;
  for (std::uint32_t at = symbols.crossReferences[index].first; at != 0; at = symbols.crossReferenceLines[at - 1].next)
    lines.push_back(symbols.crossReferenceLines[at - 1].line);
  return lines;
}

void defineSymbol(AssemblyContext& ctx, std::string_view name, std::uint32_t value) {
  SymbolState& symbols = ctx.symbols;
  if (name.empty()) return;  // nothing could ever refer to it
  if (!fitsNameSpace(symbols, name.size())) nameSpaceFull(ctx);
  if (findSymbolIndex(symbols, name) >= 0) {
    reportError(ctx, MSG_REDEFINITION, std::string(":  ").append(name));
    return;
  }
  if (symbols.symbolCount >= SYMBOL_CAPACITY) {
    reportError(ctx, MSG_TOO_MANY_USER_SYMBOLS);
    return;
  }

  std::uint16_t index = symbols.symbolCount;
  SymbolEntry& entry = newRecord(symbols, name);
  entry.value = value;
  entry.definedAtLine = ctx.finalPass() ? 0 : currentLineOrdinal(ctx);
  entry.segment = ctx.segments.dataCounterSelected ? SEGMENT_OF_DATA : SEGMENT_OF_CODE;
  const StatementFields& fields = ctx.fields();
  bool farProc = fields.is(FIELD_MNEMONIC, "PROC") && fields.is(FIELD_OPERAND1, "FAR");
  entry.classBits = farProc ? (OP_FAR | OP_MEM) : (OP_NEAR | OP_MEM);
  ++symbols.symbolCount;

  insertIntoIndex(symbols, name, index);
}

void defineLabel(AssemblyContext& ctx) {
  defineSymbol(ctx, ctx.fields().view(FIELD_LABEL), ctx.currentLoctr());
}

void storeEquateText(AssemblyContext& ctx, std::uint16_t index, std::string_view text) {
  SymbolState& symbols = ctx.symbols;
  if (!fitsNameSpace(symbols, text.size())) nameSpaceFull(ctx);
  SymbolEntry& entry = symbols.records[index];
  if (!(entry.attributes & SYM_TEXT_EQUATE) && !isPlainWordName(symbols.nameOf(entry)))
    symbols.oddNameEquates.push_back(index);
  entry.attributes |= SYM_TEXT_EQUATE;
  entry.value = storeText(symbols, text);
}

namespace {

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '.' || c == '$';
}

// Where a "$" of the text stands as a word of its own outside quotes; -1 when none is left.
std::ptrdiff_t nextLocationWord(const char* text, std::size_t length, std::size_t from, char& quote) {
  for (std::size_t i = from; i < length; ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$' && (i == 0 || !isWordCharacter(text[i - 1])) && (i + 1 == length || !isWordCharacter(text[i + 1]))) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

// "$" in an equate's text is the location of the equate's own line: MSGLEN EQU $-MSG after the
// string is its length wherever MSGLEN is used. Each such "$" becomes that location as a number;
// a text that is then no bracketed or parenthesised operand is enclosed in parentheses, so that
// it reads as the constant it computes. The text stands at `text` in the name space; returns its
// new length.
std::size_t fixLocationInEquate(AssemblyContext& ctx, char* text, std::size_t length) {
  char quote = 0;
  if (nextLocationWord(text, length, 0, quote) < 0) return length;
  char number[16];
  const int numberLength = std::snprintf(number, sizeof number, "0%XH", static_cast<unsigned>(ctx.currentLoctr()));
  const bool enclose = text[0] != '(' && text[0] != '[';
  // The new text is built behind the old one, then moved to its place.
  SymbolState& symbols = ctx.symbols;
  char* built = text + length + 1;
  const std::size_t room = symbols.nameSpace.data() + symbols.nameSpaceEnd - built;
  std::size_t n = 0;
  const auto put = [&](const char* from, std::size_t count) {
    if (n + count + 2 > room) nameSpaceFull(ctx);
    std::memcpy(built + n, from, count);
    n += count;
  };
  if (enclose) put("(", 1);
  std::size_t at = 0;
  quote = 0;
  for (std::ptrdiff_t dollar; (dollar = nextLocationWord(text, length, at, quote)) >= 0; at = static_cast<std::size_t>(dollar) + 1) {
    put(text + at, static_cast<std::size_t>(dollar) - at);
    put(number, static_cast<std::size_t>(numberLength));
  }
  put(text + at, length - at);
  if (enclose) put(")", 1);
  std::memmove(text, built, n);
  return n;
}

}  // namespace

void defineTextEquate(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (fields.empty(FIELD_LABEL)) return;
  if (!lookupSymbol(ctx, fields.view(FIELD_LABEL))) return;
  std::uint16_t index = ctx.symbols.lastFoundSymbol;
  // A builtin keeps its meaning: turning AX into an equate would make the register unusable.
  if (index < BUILTIN_COUNT) return;

  if (fields.empty(FIELD_OPERAND1)) {
    storeEquateText(ctx, index, "0");
    return;
  }
  // The operand texts joined by single blanks, built directly in the name space.
  SymbolState& symbols = ctx.symbols;
  std::size_t length = 0;
  for (int f = FIELD_OPERAND1; f < FIELD_COUNT; ++f)
    if (!fields.empty(f)) length += (length ? 1 : 0) + fields.view(f).size();
  if (!fitsNameSpace(symbols, length)) nameSpaceFull(ctx);
  char* out = symbols.nameSpace.data() + symbols.nameSpaceNext;
  std::size_t n = 0;
  for (int f = FIELD_OPERAND1; f < FIELD_COUNT; ++f) {
    if (fields.empty(f)) continue;
    if (n) out[n++] = ' ';
    std::string_view part = fields.view(f);
    std::memcpy(out + n, part.data(), part.size());
    n += part.size();
  }
  n = fixLocationInEquate(ctx, out, n);
  storeEquateText(ctx, index, std::string_view(out, n));
}

void checkPhase(AssemblyContext& ctx) {
  SymbolState& symbols = ctx.symbols;
  const StatementFields& fields = ctx.fields();
  if (symbols.phaseErrorReported || fields.is(FIELD_MNEMONIC, "STRUCT") || fields.is(FIELD_MNEMONIC, "EQU") ||
      fields.empty(FIELD_LABEL))
    return;
  if (!lookupSymbol(ctx, fields.view(FIELD_LABEL))) return;
  const SymbolEntry& entry = symbols.records[symbols.lastFoundSymbol];
  if (!(entry.classBits & (OP_NEAR | OP_MEM))) return;
  std::uint32_t location = ctx.currentLoctr();
  if (entry.value == location) return;
  symbols.phaseErrorReported = true;
  char text[400];
  long long difference = static_cast<long long>(location) - static_cast<long long>(entry.value & 0xFFFF);
  const int used = std::snprintf(text, sizeof text, "%i)", static_cast<int>(difference));
  // Where the lengths first differed, and the name defined later that the statement there used.
  if (used > 0 && static_cast<std::size_t>(used) < sizeof text) describePhaseStart(ctx, text + used, sizeof text - static_cast<std::size_t>(used));
  reportError(ctx, MSG_PHASE_ERROR, text);
}

void definePredefinedEquate(AssemblyContext& ctx, std::string_view name) {
  StatementFields& fields = ctx.fields();
  fields.clear();
  defineSymbol(ctx, name, 0);
  fields.set(FIELD_LABEL, name);
  fields.set(FIELD_OPERAND1, "1");
  defineTextEquate(ctx);
}

void withdrawLastSymbol(AssemblyContext& ctx) {
  SymbolState& symbols = ctx.symbols;
  if (symbols.symbolCount <= BUILTIN_COUNT) return;
  --symbols.symbolCount;
  symbols.nameSpaceNext = symbols.records[symbols.symbolCount].name;
  // Its slot in the name index is now stale: findSymbolIndex ignores records past symbolCount.
  std::erase_if(symbols.oddNameEquates, [&](std::uint16_t index) { return index >= symbols.symbolCount; });
}

Relocation symbolRelocation(const AssemblyContext& ctx, std::uint16_t index) {
  if (ctx.segments.outputKind != OUTPUT_OBJ || index < BUILTIN_COUNT) return {};
  const SymbolEntry& entry = ctx.symbols.records[index];
  if (entry.attributes & SYM_EXTERNAL) return {Relocation::Kind::External, index};
  if (entry.segment == 0) return {};
  return {Relocation::Kind::Segment, entry.segment};
}

int freeSymbolRecords(const AssemblyContext& ctx) {
  return static_cast<int>(SYMBOL_CAPACITY) - ctx.symbols.symbolCount;
}

int freeNameSpace(const AssemblyContext& ctx) {
  return static_cast<int>(ctx.symbols.nameSpaceEnd - ctx.symbols.nameSpaceNext);
}

}  // namespace velox
