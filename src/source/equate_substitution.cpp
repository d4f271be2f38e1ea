// Text-equate substitution. The rule is a pass per equate over each field, in table order; doing
// that literally costs every statement a walk over all equates. Instead the words of a field are
// looked up in the name index, and only the equates found (plus the few whose names are not
// plain words) are applied, smallest record index first. Text inserted by one equate is searched
// again for equates that come later in the table, so the result is the same as the literal rule.
#include "source/equate_substitution.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "source/scanner.h"
#include "symbols/phase_trace.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

class Substitution {
 public:
  explicit Substitution(AssemblyContext& ctx) : ctx_(ctx), scanner_(ctx.scanner), symbols_(ctx.symbols) {}

  bool run(char* field, int fieldIndex) {
    fieldIndex_ = fieldIndex;
    if (++scanner_.substitutionStamp == 0) {  // the stamps wrapped: forget every old mark
      scanner_.pendingStamp.fill(0);
      scanner_.substitutionStamp = 1;
    }
    pendingCount_ = 0;
    std::size_t length = std::strlen(field);
    queueWordsOf(field, 0, length, BUILTIN_COUNT);
    for (std::uint16_t index : symbols_.oddNameEquates) queue(index, BUILTIN_COUNT);

    while (pendingCount_ > 0) {
      std::pop_heap(heap(), heap() + pendingCount_, std::greater<>());
      std::uint16_t index = heap()[--pendingCount_];
      if (!apply(field, length, index)) return false;
    }
    return true;
  }

 private:
  std::uint16_t* heap() { return scanner_.pendingEquates.data(); }

  // Queues a text equate with an index of at least minIndex, once per field.
  void queue(std::uint32_t index, std::uint32_t minIndex) {
    if (index < minIndex || index >= symbols_.symbolCount) return;
    if (!(symbols_.records[index].attributes & SYM_TEXT_EQUATE)) return;
    if (scanner_.pendingStamp[index] == scanner_.substitutionStamp) return;
    scanner_.pendingStamp[index] = scanner_.substitutionStamp;
    heap()[pendingCount_++] = static_cast<std::uint16_t>(index);
    std::push_heap(heap(), heap() + pendingCount_, std::greater<>());
  }

  // Every maximal word of text[begin, end) that names a text equate.
  void queueWordsOf(const char* text, std::size_t begin, std::size_t end, std::uint32_t minIndex) {
    std::size_t i = begin;
    while (i < end) {
      if (!isNameCharacter(text[i])) {
        ++i;
        continue;
      }
      std::size_t start = i;
      while (i < end && isNameCharacter(text[i])) {
        scanner_.word[i - start] = upperCase(text[i]);
        ++i;
      }
      int found = findSymbolIndex(symbols_, std::string_view(scanner_.word.data(), i - start));
      if (found >= 0) queue(static_cast<std::uint32_t>(found), minIndex);
    }
  }

  // One equate over the whole field, as the literal rule does it.
  bool apply(char* field, std::size_t& length, std::uint16_t index) {
    const SymbolEntry& entry = symbols_.records[index];
    std::string_view name = symbols_.nameOf(entry);
    std::string_view text = symbols_.textOf(entry);
    char* out = scanner_.rebuilt.data();
    std::size_t n = 0;
    std::size_t i = 0;
    bool replaced = false;
    while (i < length) {
      if (matchWordAt(field, field + i, name)) {
        if (n + text.size() > FIELD_SIZE - 1) return false;
        std::memcpy(out + n, text.data(), text.size());
        n += text.size();
        i += name.size();
        replaced = true;
      } else {
        if (n + 1 > FIELD_SIZE - 1) return false;
        out[n++] = field[i++];
      }
    }
    if (!replaced) return true;
    if (definedLater(ctx_, index)) {
      scanner_.forwardEquateFields.set(static_cast<std::size_t>(fieldIndex_));
      noteForwardName(ctx_, index);
    }
    out[n] = 0;
    std::memcpy(field, out, n + 1);
    length = n;
    // The new field's words that were not in the old one all come from the inserted texts;
    // searching the whole field again finds them, and equates queued already are skipped.
    queueWordsOf(field, 0, length, index + 1u);
    return true;
  }

  AssemblyContext& ctx_;
  ScannerState& scanner_;
  SymbolState& symbols_;
  int fieldIndex_ = 0;
  std::size_t pendingCount_ = 0;
};

}  // namespace

bool substituteTextEquates(AssemblyContext& ctx, int fieldCount) {
  if (ctx.symbols.records.empty()) return true;
  Substitution substitution(ctx);
  StatementFields& fields = ctx.fields();
  for (int f = FIELD_MNEMONIC; f < fieldCount; ++f) {
    char* field = fields.text(f);
    if (field[0] == 0 || field[0] == '\'' || field[0] == '"') continue;
    if (!substitution.run(field, f)) return false;
  }
  return true;
}

}  // namespace velox
