// Writes the fuzz target's material at build time: the dictionary of every mnemonic and
// directive of the opcode table and every builtin symbol, and the seed corpus made from the
// fixtures' and examples' sources (each behind the two option bytes of a seed).
//
//   velox_fuzz_material DICTIONARY CORPUS_DIR SOURCE_ROOT
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "encode/opcode_table.h"
#include "fuzz/fuzz_input.h"
#include "symbols/builtin_symbols.h"

namespace fs = std::filesystem;

namespace {

// A dictionary entry in the fuzzer's quoting: printable characters, the rest as \xNN.
std::string quoted(const std::string& word) {
  std::string out = "\"";
  for (unsigned char c : word) {
    char escaped[5];
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DICTIONARY CORPUS_DIR SOURCE_ROOT\n", argv[0]);
    return 2;
  }
  std::set<std::string> words;
  for (const auto& row : velox::opcodeTable())
    if (!row.name.empty()) words.insert(std::string(row.name));
  for (const auto& symbol : velox::builtinSymbols) words.insert(std::string(symbol.name, strnlen(symbol.name, sizeof symbol.name)));
  // The statement words the driver recognises in the first column, before the table is searched.
  for (const char* lineWord : {"\nINCLUDE ", "\nINCBIN ", "\nOUTFILE ", "\nCOMMENT *", " EQU "}) words.insert(lineWord);
  // The files the fuzz target provides, and the mark that starts the include file.
  for (std::string_view fileWord : {std::string_view("A.INC"), std::string_view("B.INC"), std::string_view("DATA.BIN"),
                                    std::string_view("EMPTY.BIN"), velox::fuzz::FILE_MARK})
    words.insert(std::string(fileWord));
  std::ofstream dictionary(argv[1], std::ios::binary);
  for (const auto& word : words) dictionary << quoted(word) << "\n";

  fs::path corpus(argv[2]);
  fs::create_directories(corpus);
  fs::path root(argv[3]);
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(root / "examples"))
    if (entry.path().extension() == ".asm") sources.push_back(entry.path());
  for (const auto& dir : fs::directory_iterator(root / "tests" / "fixtures")) {
    if (!dir.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".asm" || ext == ".inc")) sources.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  int count = 0;
  for (const auto& path : sources) {
    std::string seed;
    seed += static_cast<char>(velox::fuzz::SEED_OPTIONS);
    seed += static_cast<char>(velox::fuzz::SEED_FILES);
    seed += readAll(path);
    std::string name = fs::relative(path, root).generic_string();
    std::replace(name.begin(), name.end(), '/', '_');
    std::ofstream(corpus / name, std::ios::binary) << seed;
    ++count;
  }
  std::printf("%zu dictionary words, %d seeds\n", words.size(), count);
  return 0;
}
