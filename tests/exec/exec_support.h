#pragma once
// Helpers of the program tests: temporary folders, running tools, assembling with NASM or VELOX.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velox::exec {

// A fresh folder under the system's temporary directory, removed again at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; its output is captured.
CommandResult runCommand(const std::string& commandLine);
bool toolAvailable(const std::string& name);

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file);
void writeFileText(const std::filesystem::path& file, const std::string& text);

// Assembles a NASM source (flat binary) into a .COM image; the error text on failure.
struct Assembled {
  std::vector<std::uint8_t> image;
  std::string log;
  bool ok = false;
};
Assembled assembleWithNasm(const std::string& source);
// Assembles a NASM source into an OMF object module ("nasm -f obj").
Assembled assembleObjectWithNasm(const std::string& source);
// Assembles a file with the built VELOX binary in a temporary folder.
Assembled assembleWithVelox(const std::filesystem::path& sourceFile);

// Assembles a source text with VELOX (written to prog.asm in a temporary folder).
Assembled assembleTextWithVelox(const std::string& source);

// The folder of the bundled sample programs.
std::filesystem::path examplesFolder();

}  // namespace velox::exec
