#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

// Splits currentLine into StatementFields; false when the line holds no statement.
bool scanStatement(AssemblyContext& ctx, bool foldSizes);
// Whole-word test used by the text-equate substitution.
bool matchWordAt(const char* text, const char* position, std::string_view name);
// Replaces an operand text "@LABEL" by the last generated label name.
void expandLabelAlias(AssemblyContext& ctx, char* text);

}  // namespace velox
