#pragma once
// Runs a .COM image or an .EXE file under DOSBox, headless: the program's standard output is redirected into a
// file inside a batch file, and its exit status comes back through an "if errorlevel" chain.
#include <cstdint>
#include <string>
#include <vector>

namespace velox::exec {

struct DosboxRunResult {
  bool completed = false;  // the batch file ran to its end
  int exitStatus = -1;
  std::string output;
  std::string error;
};

bool dosboxAvailable();
// `input` is given to the program as its standard input (redirected from a file) when not empty.
DosboxRunResult runInDosbox(const std::vector<std::uint8_t>& image, int timeoutSeconds = 60,
                            const std::string& input = {});
DosboxRunResult runExeInDosbox(const std::vector<std::uint8_t>& exe, int timeoutSeconds = 60,
                               const std::string& input = {});

}  // namespace velox::exec
