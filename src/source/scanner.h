#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

// Upper-casing changes only a..z.
constexpr char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// A character that continues a name: a letter, a digit, "_", "@" or ".". The whole-word test and
// the text-equate substitution share this boundary.
constexpr bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
         c == '.';
}

// Splits currentLine into StatementFields; false when the line holds no statement.
bool scanStatement(AssemblyContext& ctx, bool foldSizes);
// Whole-word test used by the text-equate substitution.
bool matchWordAt(const char* text, const char* position, std::string_view name);
// Replaces an operand text "@LABEL" by the last generated label name.
void expandLabelAlias(AssemblyContext& ctx, char* text);

}  // namespace velox
