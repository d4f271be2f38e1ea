#pragma once
// Processor switches, mode flags, segments, procedures and conditional assembly. Owned by directives/.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velox {

struct CpuState {
  std::uint16_t cpuMask = 0x0001;
  bool mode32 = false;
  bool jumpsEnabled = false;
  bool optimizeEnabled = false;
  bool popadFix = false;
  bool alphaOrder = false;
  bool listingActive = false;
};

// SegmentFlags bits
inline constexpr std::uint8_t SEG_CODE_USED = 0x01;
inline constexpr std::uint8_t SEG_DATA_USED = 0x02;
inline constexpr std::uint8_t SEG_STACK = 0x04;
inline constexpr std::uint8_t SEG_OUTSIDE_PROC = 0x08;
inline constexpr std::uint8_t SEG_MODEL = 0x10;
inline constexpr std::uint8_t SEG_DATA_CURRENT = 0x20;
inline constexpr std::uint8_t SEG_CODE_CURRENT = 0x40;
inline constexpr std::uint8_t SEG_START = 0x80;

inline constexpr std::uint8_t OUTPUT_COM = 0;
inline constexpr std::uint8_t OUTPUT_OBJ = 1;

struct SegmentState {
  std::uint8_t outputKind = OUTPUT_COM;
  std::uint32_t codeLoctr = 0x100;
  std::uint32_t dataLoctr = 0;
  bool dataCounterSelected = false;  // currentLoctr designates dataLoctr when set
  std::uint16_t stackSize = 256;
  std::uint8_t segmentFlags = 0;
  // Bytes were generated before a .MODEL set the counter back to 100h: a .START after it would
  // not stand at the image's start.
  bool codeBeforeModel = false;

  std::uint32_t& currentLoctr() { return dataCounterSelected ? dataLoctr : codeLoctr; }
  std::uint32_t currentLoctr() const { return dataCounterSelected ? dataLoctr : codeLoctr; }
};

// The .START code: shrink the memory block to the program, then put the stack top at its end.
// Both 16-bit immediates (offsets 6 and 19) receive the program size at the end of the run.
inline constexpr std::size_t START_STUB_SIZE = 21;
inline constexpr std::array<std::uint8_t, START_STUB_SIZE> START_STUB = {
    0x50,              // PUSH AX
    0x53,              // PUSH BX
    0x51,              // PUSH CX
    0xB4, 0x4A,        // MOV AH,4Ah (resize memory block)
    0xBB, 0x00, 0x00,  // MOV BX,size
    0xB1, 0x04,        // MOV CL,4
    0xD3, 0xEB,        // SHR BX,CL
    0x43,              // INC BX
    0xCD, 0x21,        // INT 21h
    0x59,              // POP CX
    0x5B,              // POP BX
    0x58,              // POP AX
    0xBC, 0x00, 0x00,  // MOV SP,size
};

// The POP code recorded by USES; a list that needs more is refused.
inline constexpr std::size_t RESTORE_CAPACITY = 30;

struct ProcState {
  bool insideProc = false;
  bool retSeen = false;
  bool usesFlag = false;
  std::array<char, 1024> procName{};
  std::array<std::uint8_t, RESTORE_CAPACITY> restoreSequence{};
  std::uint16_t restoreCount = 0;
};

// One open conditional block: whether the blocks around it assemble their lines, whether its
// own branch does, and where it began (for the message when it is never closed).
struct ConditionalBlock {
  std::string_view opener;  // the directive that opened it, for the messages
  bool outerOn = true;
  bool branchOn = true;
  bool elseSeen = false;
  std::int32_t line = 0;
  std::array<char, 128> file{};
};

inline constexpr std::size_t CONDITIONAL_DEPTH = 32;

struct ConditionalState {
  std::int16_t assemblyEnabled = 1;  // nonzero when the innermost block and all around it are on
  std::array<ConditionalBlock, CONDITIONAL_DEPTH> blocks{};
  std::uint16_t depth = 0;        // open blocks held in `blocks`
  std::uint16_t excessDepth = 0;  // blocks opened beyond CONDITIONAL_DEPTH, all off
};

}  // namespace velox
