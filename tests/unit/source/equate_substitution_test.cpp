// The indexed substitution must give exactly what a pass per equate, in table order, gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "source/equate_substitution.h"
#include "source/scanner.h"
#include "support/fake_platform.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

// The literal rule: every text equate from record 77 on, one rebuild of the field each.
std::string substituteLiterally(const AssemblyContext& ctx, std::string field) {
  const SymbolState& symbols = ctx.symbols;
  for (std::uint32_t r = BUILTIN_COUNT; r < symbols.symbolCount; ++r) {
    const SymbolEntry& entry = symbols.records[r];
    if (!(entry.attributes & SYM_TEXT_EQUATE)) continue;
    std::string_view name = symbols.nameOf(entry);
    std::string out;
    for (std::size_t i = 0; i < field.size();) {
      if (matchWordAt(field.c_str(), field.c_str() + i, name)) {
        out += symbols.textOf(entry);
        i += name.size();
      } else {
        out += field[i++];
      }
    }
    field = out;
  }
  return field;
}

TEST(EquateSubstitution, MatchesThePassPerEquateRuleOnRandomSources) {
  test::FakePlatform platform;
  std::mt19937 random(12345);
  const std::vector<std::string> pieces = {"A", "B", "C", "AB", "X1", "A.B", "@A", "_C", "A+B", "+",
                                           "-", "(", ")", "[", "]", "1", "a", "b", " ", "Q"};
  auto randomText = [&](int parts) {
    std::string text;
    for (int i = 0; i < parts; ++i) text += pieces[random() % pieces.size()];
    return text;
  };
  int changed = 0;
  for (int round = 0; round < 200; ++round) {
    auto ctx = std::make_unique<AssemblyContext>(platform);
    initSymbolTable(*ctx);
    // Equates and plain labels mixed, names drawn from the pieces so that they overlap.
    for (int i = 0; i < 8; ++i) {
      std::string name = pieces[random() % 10];
      if (random() % 3 == 0) name += pieces[random() % 10];
      ctx->fields().clear();
      defineSymbol(*ctx, name, 0);
      if (random() % 4 == 0) continue;  // stays a label
      ctx->fields().set(FIELD_LABEL, name);
      ctx->fields().set(FIELD_OPERAND1, randomText(1 + static_cast<int>(random() % 4)));
      defineTextEquate(*ctx);
    }
    for (int line = 0; line < 20; ++line) {
      std::string field = randomText(1 + static_cast<int>(random() % 8));
      if (field[0] == '\'' || field[0] == '"') continue;
      ctx->fields().clear();
      ctx->fields().set(FIELD_MNEMONIC, field);
      ASSERT_TRUE(substituteTextEquates(*ctx, 2));
      ASSERT_EQ(ctx->fields().view(FIELD_MNEMONIC), substituteLiterally(*ctx, field)) << "field: " << field;
      if (ctx->fields().view(FIELD_MNEMONIC) != field) ++changed;
    }
  }
  EXPECT_GT(changed, 1000);  // the cases really exercise the substitution
}

}  // namespace
}  // namespace velox
