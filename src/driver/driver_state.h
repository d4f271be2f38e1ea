#pragma once
// State of the driver and of the command line. Owned by driver/.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/platform.h"

namespace velox {

inline constexpr std::size_t NAME_SIZE = 128;  // file names hold at most 127 characters

struct OptionsState {
  std::array<char, NAME_SIZE> includePath{};
  bool includePathGiven = false;
  std::array<char, NAME_SIZE> libraryPath{};
  bool libraryPathGiven = false;

  bool firstPassOnly = false;        // /1
  bool abortOnKey = false;           // /A
  bool beepOnError = false;          // /b
  bool suppressDiagnostics = false;  // /d
  bool syntaxOnly = false;           // /s
  bool showElapsedTime = false;      // /u:t
  bool showAllBytes = false;         // /V
  bool listingRequested = false;     // /x, /X

  // Long options, for editors and build tools; the console output stays as it is.
  bool gnuMessages = false;          // --gnu-messages: each message also as file:line: on stderr
  bool exitStatusErrorsOnly = false; // --exit-status=errors: 0 without errors, else 1
  std::string dependencyFile;        // --deps FILE: a make rule naming every file read
};

struct DriverState {
  std::uint8_t pass = 1;  // PASS_FIRST or PASS_FINAL
  std::array<char, NAME_SIZE> sourceName{};
  std::array<char, NAME_SIZE> targetName{};
  std::array<char, NAME_SIZE> listName{};

  std::unique_ptr<File> sourceFile;
  std::unique_ptr<OutputFile> listFile;
  std::unique_ptr<OutputFile> targetFile;

  bool endSeen = false;
  bool libraryNeeded = false;
  bool segmentLimitReported = false;
  bool segmentBlockReported = false;
  std::string moduleTitle;  // "VELOX: " + source name, built once at start-up
  double startSeconds = 0;
  std::uint32_t firstPassCodeSize = 0;
  std::array<std::uint8_t, 21> startStub{};
  std::uint64_t startStubPosition = 0;  // file position of the stub, recorded by .START
};

}  // namespace velox
