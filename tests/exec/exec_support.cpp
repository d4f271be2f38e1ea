/*
 * Runs tools through the shell and returns what they produce in memory. Both assembler paths work
 * alike: a temporary folder receives the source, the tool runs with that folder as its current
 * directory, and its output is read into the result before the folder's destructor deletes it. A
 * failing tool leaves ok false with its messages in log, while failing to create the folder
 * throws.
 */
#include "exec/exec_support.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

namespace velox::exec {

TempFolder::TempFolder() {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("velox-exec-" + std::to_string(seed()));
    // False means the name already exists, so another number is tried and a folder of someone else
    // is never adopted, nor later deleted.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be created");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  std::string full = commandLine + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> chunk{};
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
  // Reached only after end of file, so the command is not cut off while writing; pclose then waits
  // for it and gives its wait status. -1 stands for a shell that did not exit normally.
  int status = pclose(pipe);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool toolAvailable(const std::string& name) {
  return runCommand("command -v '" + name + "' >/dev/null").exitStatus == 0;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty vector, distinct from the nullopt of one that cannot be opened.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

namespace {

Assembled assembleNasm(const std::string& source, const std::string& format, const std::string& outputName) {
  Assembled result;
  TempFolder folder;
  auto input = folder.path() / "prog.asm";
  auto output = folder.path() / outputName;
  writeFileText(input, source);
  // Run inside the folder so that an object's title is the plain file name.
  auto run = runCommand("cd '" + folder.path().string() + "' && nasm -f " + format + " -o " + outputName + " prog.asm");
  result.log = run.output;
  if (run.exitStatus != 0) return result;
  if (auto bytes = readFileBytes(output)) {
    result.image = *bytes;
    result.ok = true;
  }
  return result;
}

}  // namespace

Assembled assembleWithNasm(const std::string& source) { return assembleNasm(source, "bin", "prog.com"); }

Assembled assembleObjectWithNasm(const std::string& source) { return assembleNasm(source, "obj", "prog.obj"); }

Assembled assembleWithVelox(const std::filesystem::path& sourceFile) {
  Assembled result;
  TempFolder folder;
  auto input = folder.path() / sourceFile.filename();
  std::filesystem::copy_file(sourceFile, input);
  auto output = folder.path() / "prog.com";
  auto run = runCommand("cd '" + folder.path().string() + "' && '" VELOX_BINARY "' '" +
                        input.filename().string() + "' prog.com");
  result.log = run.output;
  if (run.exitStatus != 0) return result;
  if (auto bytes = readFileBytes(output)) {
    result.image = *bytes;
    // Exit status 0 with an empty prog.com still counts as failure.
    result.ok = !result.image.empty();
  }
  return result;
}

Assembled assembleTextWithVelox(const std::string& source) {
  TempFolder folder;
  auto file = folder.path() / "prog.asm";
  writeFileText(file, source);
  // The source is copied into a second folder, so this one must live until the call returns.
  return assembleWithVelox(file);
}

std::filesystem::path examplesFolder() { return std::filesystem::path(VELOX_SOURCE_DIR) / "examples"; }

}  // namespace velox::exec
