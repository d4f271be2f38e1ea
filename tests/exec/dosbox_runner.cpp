#include "exec/dosbox_runner.h"

#include <fstream>

#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// A quiet machine that runs as fast as it can and has no sound devices to open.
constexpr const char* DOSBOX_CONFIG =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[dosbox]\nmemsize=16\n"
    "[cpu]\ncore=normal\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[midi]\nmpu401=none\n";

// The batch file: run the program with its output redirected, then find the exit status by
// testing "errorlevel" from 255 down (each test means "at least N").
std::string batchFile(const std::string& program, bool withInput) {
  std::string text = "@echo off\r\n" + program + (withInput ? " <in.txt >out.txt\r\n" : " >out.txt\r\n");
  for (int level = 255; level >= 1; --level)
    text += "if errorlevel " + std::to_string(level) + " goto e" + std::to_string(level) + "\r\n";
  text += "echo rc0>rc.txt\r\ngoto done\r\n";
  for (int level = 255; level >= 1; --level)
    text += ":e" + std::to_string(level) + "\r\necho rc" + std::to_string(level) + ">rc.txt\r\ngoto done\r\n";
  text += ":done\r\n";
  return text;
}

// DOSBox keeps the short names it is given, so the files are looked up in either case.
std::optional<std::vector<std::uint8_t>> readEitherCase(const std::filesystem::path& folder, const std::string& lower,
                                                        const std::string& upper) {
  if (auto bytes = readFileBytes(folder / upper)) return bytes;
  return readFileBytes(folder / lower);
}

}  // namespace

bool dosboxAvailable() { return toolAvailable("dosbox"); }

namespace {

DosboxRunResult runProgramInDosbox(const std::vector<std::uint8_t>& image, const std::string& programName,
                                   int timeoutSeconds, const std::string& input) {
  DosboxRunResult result;
  TempFolder folder;
  const auto& dir = folder.path();
  {
    std::ofstream program(dir / programName, std::ios::binary);
    program.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  if (!input.empty()) writeFileText(dir / "in.txt", input);
  writeFileText(dir / "run.bat", batchFile(programName, !input.empty()));
  writeFileText(dir / "dosbox.conf", DOSBOX_CONFIG);
  // HOME points into the folder so that DOSBox writes its own settings there, not into the user's.
  std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                        "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " + std::to_string(timeoutSeconds) +
                        " dosbox -conf dosbox.conf -c 'mount c \"" + dir.string() +
                        "\"' -c 'c:' -c 'call run.bat' -c 'exit' >dosbox.log";
  CommandResult run = runCommand(command);
  if (run.exitStatus == 124) {
    result.error = "DOSBox did not finish within " + std::to_string(timeoutSeconds) + " seconds";
    return result;
  }
  auto status = readEitherCase(dir, "rc.txt", "RC.TXT");
  if (!status) {
    result.error = "DOSBox did not run the batch file to its end (exit status " + std::to_string(run.exitStatus) +
                   "): " + run.output;
    return result;
  }
  std::string statusText(status->begin(), status->end());
  if (statusText.rfind("rc", 0) != 0) {
    result.error = "unexpected status text: " + statusText;
    return result;
  }
  result.exitStatus = std::stoi(statusText.substr(2));
  if (auto output = readEitherCase(dir, "out.txt", "OUT.TXT")) result.output.assign(output->begin(), output->end());
  result.completed = true;
  return result;
}

}  // namespace

DosboxRunResult runInDosbox(const std::vector<std::uint8_t>& image, int timeoutSeconds, const std::string& input) {
  return runProgramInDosbox(image, "prog.com", timeoutSeconds, input);
}

DosboxRunResult runExeInDosbox(const std::vector<std::uint8_t>& exe, int timeoutSeconds, const std::string& input) {
  return runProgramInDosbox(exe, "prog.exe", timeoutSeconds, input);
}

}  // namespace velox::exec
