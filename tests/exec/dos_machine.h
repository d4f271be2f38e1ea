#pragma once
// Runs a .COM image the way DOS loads it: a program segment prefix at offset 0, the image at
// offset 100h, all segment registers on the program segment, SP at FFFEh with a zero word on the
// stack (a near RET returns to the INT 20h at PSP:0). An .EXE goes behind the prefix: its load
// module at the next paragraph, the relocations of its header applied, CS:IP and SS:SP from the
// header, DS and ES on the prefix. The CPU is emulated; the DOS services the programs use are
// answered here. Anything else ends the run with an error text.
#include <cstdint>
#include <string>
#include <vector>

namespace velox::exec {

struct DosRunResult {
  bool terminated = false;   // the program ended through INT 20h or INT 21h function 00h/4Ch
  int exitStatus = 0;        // AL of function 4Ch; 0 for INT 20h
  std::string output;        // everything written to standard output (and standard error)
  std::string error;         // why the run failed: empty when the program terminated normally
  std::uint64_t instructionLimit = 0;
  // The last memory-block resize (INT 21h function 4Ah): requested paragraphs, or -1.
  long resizedParagraphs = -1;
};

struct DosRunOptions {
  std::uint64_t instructionLimit = 2'000'000;
  // The keys the program reads (INT 21h functions 01h, 07h, 08h), in order; reading past them
  // ends the run with an error.
  std::string input;
};

DosRunResult runComImage(const std::vector<std::uint8_t>& image, const DosRunOptions& options = {});
DosRunResult runExeImage(const std::vector<std::uint8_t>& exe, const DosRunOptions& options = {});

// The program segment the image is loaded into and the first segment above the program's memory.
inline constexpr std::uint16_t PROGRAM_SEGMENT = 0x1000;
inline constexpr std::uint16_t MEMORY_TOP_SEGMENT = 0x9FFF;

}  // namespace velox::exec
