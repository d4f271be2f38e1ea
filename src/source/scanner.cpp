// The statement scanner: splits the line just read into label, mnemonic and operand fields.
#include "source/scanner.h"

#include <cstdio>
#include <cstring>

#include "diag/report.h"
#include "source/equate_substitution.h"
#include "source/reader.h"

namespace velox {

namespace {

bool isWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }

const char* skipWhite(const char* p) {
  while (isWhite(*p)) ++p;
  return p;
}

// Collects one token; false when it would exceed the field (error 61h).
class TokenWriter {
 public:
  explicit TokenWriter(char* out) : out_(out) {}
  bool put(char c) {
    if (n_ >= FIELD_SIZE - 1) return false;
    out_[n_++] = c;
    return true;
  }
  void finish() { out_[n_] = 0; }

 private:
  char* out_;
  std::size_t n_ = 0;
};

enum class TokenResult { Ok, TooLong, OpenQuote };

// A memory operand from its "[": blanks are dropped inside the brackets, commas kept; a "]"
// followed by a comma, a blank or the line end closes the token. After a "]" followed by anything
// else the next blank ends it.
TokenResult readMemoryOperand(const char*& p, TokenWriter& token) {
  bool insideBrackets = true;
  for (;;) {
    char c = *p;
    if (c == 0) return TokenResult::Ok;
    if (c == ';') {  // a comment right after the operand
      p += std::strlen(p);
      return TokenResult::Ok;
    }
    ++p;
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (c == ' ') {
      if (insideBrackets) continue;
      return TokenResult::Ok;
    }
    if (!token.put(upperCase(c))) return TokenResult::TooLong;
    if (c == '[') {
      insideBrackets = true;
    } else if (c == ']' && insideBrackets) {
      if (*p == ',' || *p == ' ' || *p == 0) return TokenResult::Ok;
      insideBrackets = false;
    }
  }
}

// Reads one token at p into out and leaves p after it. A comment ends the line: p then points at
// the line's terminating NUL.
TokenResult readToken(const char*& p, char* out) {
  TokenWriter token(out);
  TokenResult result = TokenResult::Ok;
  for (;;) {
    char c = *p;
    if (c == 0) break;
    if (c == ' ' || c == ',') {
      ++p;
      break;
    }
    ++p;
    if (static_cast<unsigned char>(c) < 0x20) continue;  // stray control characters vanish
    if (c == ';') {
      p += std::strlen(p);
      break;
    }
    if (!token.put(upperCase(c))) {
      result = TokenResult::TooLong;
      break;
    }
    if (c == '\'' || c == '"') {
      // Quoted text keeps its case; there is no escape for the quote itself.
      for (;;) {
        char q = *p;
        if (q == 0) {
          result = TokenResult::OpenQuote;
          break;
        }
        ++p;
        if (!token.put(q)) {
          result = TokenResult::TooLong;
          break;
        }
        if (q == c) break;
      }
      break;
    }
    if (c == '(') {
      int depth = 1;
      for (;;) {
        char q = *p;
        if (q == 0) break;
        ++p;
        if (!token.put(upperCase(q))) {
          result = TokenResult::TooLong;
          break;
        }
        if (q == '(') ++depth;
        if (q == ')' && --depth == 0) break;
      }
      break;
    }
    if (c == '[') {
      result = readMemoryOperand(p, token);
      break;
    }
  }
  token.finish();
  return result;
}

void formatAnonymousLabel(char* out, std::int32_t number) {
  std::snprintf(out, FIELD_SIZE, "_QZ%08i", static_cast<int>(number));
}

// @LABEL, @@:, @B and @F get their generated names.
void nameLocalLabel(AssemblyContext& ctx, int fieldIndex) {
  ScannerState& scanner = ctx.scanner;
  char* text = ctx.fields().text(fieldIndex);
  if (fieldIndex == FIELD_LABEL && std::strcmp(text, "@LABEL") == 0) {
    // Beyond 9999 the number simply takes a fifth digit, so the names stay distinct.
    std::snprintf(scanner.lastGeneratedLabel.data(), scanner.lastGeneratedLabel.size(), "QZ%04u",
                  static_cast<unsigned>(scanner.generatedLabelCount));
    std::strcpy(text, scanner.lastGeneratedLabel.data());
    ++scanner.generatedLabelCount;
    return;
  }
  // An indented @@: is a label as well; it keeps its colon, so that it then moves into the label
  // field like any other label written after leading blanks.
  bool indentedLabel = fieldIndex == FIELD_MNEMONIC && ctx.fields().empty(FIELD_LABEL);
  if ((fieldIndex == FIELD_LABEL || indentedLabel) && std::strcmp(text, "@@:") == 0) {
    formatAnonymousLabel(text, scanner.anonymousLabelCount);
    if (indentedLabel) std::strcat(text, ":");
    ++scanner.anonymousLabelCount;
    return;
  }
  if (std::strcmp(text, "@B") == 0) {
    if (scanner.anonymousLabelCount == 0)
      reportError(ctx, finalOnly(MSG_BACKWARD_WITHOUT_LABEL));
    else
      formatAnonymousLabel(text, scanner.anonymousLabelCount - 1);
  } else if (std::strcmp(text, "@F") == 0) {
    formatAnonymousLabel(text, scanner.anonymousLabelCount);
    scanner.forwardLabelNumber = scanner.anonymousLabelCount;
  }
}

char sizeLetter(const StatementFields& fields, int index) {
  if (fields.is(index, "BYTE")) return 'B';
  if (fields.is(index, "WORD")) return 'W';
  if (fields.is(index, "DWORD")) return 'D';
  if (fields.is(index, "FWORD")) return 'F';
  if (fields.is(index, "QWORD")) return 'Q';
  if (fields.is(index, "TBYTE")) return 'T';
  return 0;
}

bool appendToMnemonic(StatementFields& fields, char letter) {
  char* mnemonic = fields.text(FIELD_MNEMONIC);
  std::size_t length = std::strlen(mnemonic);
  if (length >= FIELD_SIZE - 1) return false;
  mnemonic[length] = letter;
  mnemonic[length + 1] = 0;
  return true;
}

// Folds BYTE/WORD/..., FAR/NEAR and SHORT in operand 1 or 2 into the mnemonic. Returns the
// field index the next token goes after (one less per folded word), or -1 when the mnemonic
// would overflow.
int foldSize(AssemblyContext& ctx, int index) {
  StatementFields& fields = ctx.fields();
  if (char letter = sizeLetter(fields, index); letter && index >= FIELD_OPERAND1) {
    if (!appendToMnemonic(fields, letter)) return -1;
    fields.text(index)[0] = 0;
    --index;
  }
  if (index >= FIELD_OPERAND1 && !fields.is(FIELD_MNEMONIC, "PROC")) {
    char letter = fields.is(index, "FAR") ? 'F' : fields.is(index, "NEAR") ? 'N' : 0;
    if (letter) {
      if (!appendToMnemonic(fields, letter)) return -1;
      fields.text(index)[0] = 0;
      --index;
    }
  }
  if (fields.is(FIELD_OPERAND1, "SHORT")) {
    ctx.scanner.shortRequested = true;
    if (fields.is(FIELD_MNEMONIC, "JMP") && !appendToMnemonic(fields, 'S')) return -1;
    --index;
    std::memcpy(fields.text(FIELD_OPERAND1), fields.text(FIELD_OPERAND2), FIELD_SIZE);
    fields.text(FIELD_OPERAND2)[0] = 0;
  }
  return index;
}

// Field k takes field k + 1 for every field in use; the last one becomes empty.
void shiftFieldsDown(StatementFields& fields, int& fieldCount) {
  for (int k = 0; k + 1 < fieldCount; ++k) std::strcpy(fields.text(k), fields.text(k + 1));
  if (fieldCount > 0) fields.text(fieldCount - 1)[0] = 0;
  if (fieldCount > 1) --fieldCount;
}

bool isSegmentPrefix(const StatementFields& fields) {
  static constexpr const char* prefixes[] = {"CS:", "DS:", "ES:", "SS:", "FS:", "GS:"};
  for (const char* prefix : prefixes)
    if (fields.is(FIELD_MNEMONIC, prefix)) return true;
  return false;
}

}  // namespace

bool scanStatement(AssemblyContext& ctx, bool foldSizes) {
  StatementFields& fields = ctx.fields();
  fields.clear();
  ctx.scanner.forwardEquateFields.reset();
  const char* line = ctx.source.currentLine.data();
  const char* p = skipWhite(line);

  // A word in the first column is a label, unless it is a directive or % keyword.
  int current = (*p == '%' || *p == '.' || isWhite(line[0])) ? FIELD_MNEMONIC : FIELD_LABEL;
  int fieldCount = current;

  for (;;) {
    if (current >= FIELD_COUNT) {
      if (*p == 0 || *p == ';') break;  // only a comment is left
      reportError(ctx, finalOnly(MSG_TOO_MANY_TOKENS));
      return false;
    }
    TokenResult token = readToken(p, fields.text(current));
    if (token == TokenResult::TooLong) {
      reportError(ctx, MSG_LINE_TOO_LONG);
      return false;
    }
    // A quote the line never closes; lines that conditional assembly skips are not checked.
    if (token == TokenResult::OpenQuote && ctx.conditional.assemblyEnabled != 0)
      reportError(ctx, finalOnly(MSG_UNEXPECTED_END_OF_LINE));
    while (isWhite(*p) || *p == ',') ++p;  // so empty list elements disappear

    nameLocalLabel(ctx, current);
    if (foldSizes && (current == FIELD_OPERAND1 || current == FIELD_OPERAND2)) {
      current = foldSize(ctx, current);
      if (current < 0) {
        reportError(ctx, MSG_LINE_TOO_LONG);
        return false;
      }
    }
    ++current;
    if (current > fieldCount) fieldCount = current;

    // A backslash continues the statement on the next line; the rest of this line is dropped.
    while (*p == '\\') {
      std::uint16_t dispClass = ctx.expr.operand.dispClass;
      if (readSourceLine(ctx) < 0) return false;
      ctx.expr.operand.dispClass = dispClass;
      p = skipWhite(line);
    }
    if (*p == 0) break;
  }

  // name EQU text written indented: the name becomes the label.
  if (fields.is(FIELD_OPERAND1, "EQU")) shiftFieldsDown(fields, fieldCount);

  if (!fields.is(FIELD_MNEMONIC, ".IFDEF") && !fields.is(FIELD_MNEMONIC, ".IFNDEF") &&
      !substituteTextEquates(ctx, fieldCount)) {
    reportError(ctx, MSG_LINE_TOO_LONG);
    return false;
  }

  // label: written after leading blanks.
  std::size_t mnemonicLength = std::strlen(fields.text(FIELD_MNEMONIC));
  if (mnemonicLength > 0 && fields.text(FIELD_MNEMONIC)[mnemonicLength - 1] == ':' && fields.empty(FIELD_LABEL) &&
      !isSegmentPrefix(fields)) {
    shiftFieldsDown(fields, fieldCount);
  }

  char* label = fields.text(FIELD_LABEL);
  std::size_t labelLength = std::strlen(label);
  if (labelLength > 0 && label[labelLength - 1] == ':') label[labelLength - 1] = 0;
  if (std::strcmp(label, "@B") == 0 || std::strcmp(label, "@F") == 0)
    reportError(ctx, diagnostic(finalOnly(MSG_LABEL_UNREACHABLE)));

  for (int f = 0; f < fieldCount; ++f)
    if (!fields.empty(f)) return true;
  return false;
}

bool matchWordAt(const char* text, const char* position, std::string_view name) {
  if (position > text && isNameCharacter(position[-1])) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (position[i] == 0 || upperCase(position[i]) != upperCase(name[i])) return false;
  return !isNameCharacter(position[name.size()]);
}

void expandLabelAlias(AssemblyContext& ctx, char* text) {
  if (std::strcmp(text, "@LABEL") == 0) std::strcpy(text, ctx.scanner.lastGeneratedLabel.data());
}

}  // namespace velox
