/*
 * Runs a 16-bit DOS program inside the Unicorn CPU emulator and reports its output, exit status or
 * reason for failing. The two public loaders check an image and turn it into a load module with
 * start registers; both then go through one runner, which builds the prefix, sets the registers
 * and starts the CPU. Each software interrupt comes back through a hook into the Machine object,
 * which answers it by changing registers and the result, or stops the emulation. After the CPU
 * stops, the runner sorts out whether the program ended, failed, faulted or ran out of
 * instructions.
 */
#include "exec/dos_machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <memory>

namespace velox::exec {
namespace {

// The highest address a segment and offset can form is FFFF:FFFF, which is 10FFEFh and still lies
// inside this range.
constexpr std::uint64_t MEMORY_SIZE = 0x110000;  // 1 MB and the area a segment can wrap into
constexpr std::uint32_t PSP_LINEAR = static_cast<std::uint32_t>(PROGRAM_SEGMENT) << 4;
constexpr std::uint32_t IMAGE_OFFSET = 0x100;
// This comes to FEFEh, or 65278 bytes: an image of that size ends right below the word at FFFEh.
constexpr std::uint32_t MAX_IMAGE = 0x10000 - IMAGE_OFFSET - 2;  // leaves the zero word on the stack
constexpr std::uint32_t CARRY_FLAG = 1;

// The state of one run. The interrupt hook holds a raw pointer to it, so it must stay in place
// until the emulation is over.
struct Machine {
  uc_engine* uc = nullptr;
  DosRunResult result;
  std::string input;
  std::size_t inputRead = 0;

  // The emulator writes as many bytes as the register has, so it gets a zeroed 64-bit buffer and
  // the low 16 bits are kept.
  std::uint16_t reg16(int id) {
    std::uint64_t value = 0;
    uc_reg_read(uc, id, &value);
    return static_cast<std::uint16_t>(value);
  }
  void setReg16(int id, std::uint16_t value) {
    std::uint64_t wide = value;
    uc_reg_write(uc, id, &wide);
  }
  // Changes only the carry flag and keeps the others. The program's next instruction sees it at
  // once, so a JC right after the INT works.
  void setCarry(bool on) {
    std::uint64_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    flags = on ? (flags | CARRY_FLAG) : (flags & ~std::uint64_t{CARRY_FLAG});
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
  }
  // 1000:0100 gives 10100h. The sum is not cut off at 1 MB; wrapping an offset within its segment
  // is up to the caller, through the 16-bit cast.
  std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
  }
  // Where the INT instruction stands: IP has already moved past its two bytes.
  std::string location() {
    char text[32];
    std::snprintf(text, sizeof text, " at %04X:%04X", reg16(UC_X86_REG_CS),
                  static_cast<std::uint16_t>(reg16(UC_X86_REG_IP) - 2));
    return text;
  }
  // Keeps the first reason if more than one is reported, and stops the CPU so that the program
  // does not go on after a call that was not answered.
  void fail(const std::string& why) {
    if (result.error.empty()) result.error = why;
    uc_emu_stop(uc);
  }
  void terminate(int status) {
    result.terminated = true;
    result.exitStatus = status;
    uc_emu_stop(uc);
  }

  // Chooses the service by AH. AX is read once at the start, and services that return a character
  // put it into AL and keep AH from that copy.
  void dosService() {
    std::uint16_t ax = reg16(UC_X86_REG_AX);
    std::uint8_t function = static_cast<std::uint8_t>(ax >> 8);
    switch (function) {
      case 0x00:
        terminate(0);
        return;
      case 0x02: {  // character output
        std::uint8_t ch = static_cast<std::uint8_t>(reg16(UC_X86_REG_DX));
        result.output.push_back(static_cast<char>(ch));
        setReg16(UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | ch));
        return;
      }
      case 0x01:    // key input with echo
      case 0x07:    // key input without echo
      case 0x08: {  // key input without echo, with the Ctrl-C check
        // There is no keyboard to wait for, so running out of keys ends the run instead of
        // blocking it.
        if (inputRead >= input.size()) {
          fail("INT 21h function " + std::string(function == 1 ? "01h" : function == 7 ? "07h" : "08h") +
               ": the program reads more keys than the input holds" + location());
          return;
        }
        char key = input[inputRead++];
        if (function == 0x01) result.output.push_back(key);
        setReg16(UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | static_cast<std::uint8_t>(key)));
        return;
      }
      case 0x09: {  // string output up to '$'
        std::uint16_t ds = reg16(UC_X86_REG_DS);
        std::uint16_t dx = reg16(UC_X86_REG_DX);
        // The offset wraps within the segment, as from FFFFh to 0000h, and the bound stops the
        // search after each of the 65536 bytes has been seen once.
        for (std::uint32_t i = 0; i < 0x10000; ++i) {
          std::uint8_t ch = 0;
          uc_mem_read(uc, linear(ds, static_cast<std::uint16_t>(dx + i)), &ch, 1);
          if (ch == '$') {
            setReg16(UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
            return;
          }
          result.output.push_back(static_cast<char>(ch));
        }
        fail("INT 21h function 09h: string without a terminating '$'" + location());
        return;
      }
      case 0x30:  // DOS version 5.0
        // The major version goes in AL and the minor in AH, so 5.0 is 0005h.
        setReg16(UC_X86_REG_AX, 0x0005);
        setReg16(UC_X86_REG_BX, 0);
        setReg16(UC_X86_REG_CX, 0);
        return;
      case 0x40: {  // write to a file handle
        std::uint16_t handle = reg16(UC_X86_REG_BX);
        std::uint16_t count = reg16(UC_X86_REG_CX);
        // Handles 1 and 2 both append to the same output, in the order of the calls. Another
        // handle is an ordinary DOS error: the program gets carry and a code in AX and runs on.
        if (handle != 1 && handle != 2) {
          setReg16(UC_X86_REG_AX, 6);  // invalid handle
          setCarry(true);
          return;
        }
        std::uint16_t ds = reg16(UC_X86_REG_DS);
        std::uint16_t dx = reg16(UC_X86_REG_DX);
        for (std::uint32_t i = 0; i < count; ++i) {
          std::uint8_t ch = 0;
          uc_mem_read(uc, linear(ds, static_cast<std::uint16_t>(dx + i)), &ch, 1);
          result.output.push_back(static_cast<char>(ch));
        }
        setReg16(UC_X86_REG_AX, count);
        setCarry(false);
        return;
      }
      case 0x4A: {  // resize memory block
        std::uint16_t es = reg16(UC_X86_REG_ES);
        std::uint16_t paragraphs = reg16(UC_X86_REG_BX);
        // Recorded before the checks, so a refused request can be seen in the result too.
        result.resizedParagraphs = paragraphs;
        // A000h - 1000h gives 9000h paragraphs, counted from the prefix to the top of memory.
        std::uint32_t available = MEMORY_TOP_SEGMENT + 1u - PROGRAM_SEGMENT;
        if (es != PROGRAM_SEGMENT) {
          setReg16(UC_X86_REG_AX, 9);  // invalid memory block address
          setCarry(true);
        } else if (paragraphs > available) {
          setReg16(UC_X86_REG_AX, 8);  // insufficient memory
          // DOS reports the largest possible size in BX here, so a program can ask again with that
          // value.
          setReg16(UC_X86_REG_BX, static_cast<std::uint16_t>(available));
          setCarry(true);
        } else {
          setCarry(false);
        }
        return;
      }
      case 0x4C:
        terminate(ax & 0xFF);
        return;
      default: {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported DOS service: INT 21h function %02Xh", function);
        fail(text + location());
        return;
      }
    }
  }

  void interrupt(std::uint32_t number) {
    if (number == 0x21) {
      dosService();
    } else if (number == 0x20) {
      terminate(0);
    } else {
      char text[48];
      std::snprintf(text, sizeof text, "unsupported interrupt %02Xh", number);
      fail(text + location());
    }
  }
};

// Unicorn takes a plain C callback, so the object travels as the user pointer given to
// uc_hook_add.
void onInterrupt(uc_engine*, std::uint32_t number, void* user) { static_cast<Machine*>(user)->interrupt(number); }

struct EngineCloser {
  void operator()(uc_engine* uc) const { uc_close(uc); }
};

// A program ready to run: its load module, where it goes, and the registers it starts with.
struct LoadedProgram {
  std::vector<std::uint8_t> module;
  std::uint32_t moduleLinear = 0;
  std::uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
};

// Expects a module that already fits and is relocated; the two loaders see to that before they
// call it.
DosRunResult runLoadedProgram(const LoadedProgram& program, const DosRunOptions& options) {
  Machine machine;
  machine.result.instructionLimit = options.instructionLimit;
  machine.input = options.input;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &machine.uc) != UC_ERR_OK) {
    machine.result.error = "the CPU emulator could not be started";
    return machine.result;
  }
  // Takes over only after a successful open. Being declared after machine, it is destroyed first,
  // so the engine closes while the object its hook points to still exists.
  std::unique_ptr<uc_engine, EngineCloser> engine(machine.uc);
  uc_mem_map(machine.uc, 0, MEMORY_SIZE, UC_PROT_ALL);

  // The program segment prefix: INT 20h at 0, the memory top at 2, an empty command tail at 80h.
  std::uint8_t psp[0x100] = {};
  psp[0] = 0xCD;
  psp[1] = 0x20;
  // The word is stored low byte first: A000h becomes 00h, A0h.
  psp[2] = static_cast<std::uint8_t>((MEMORY_TOP_SEGMENT + 1) & 0xFF);
  psp[3] = static_cast<std::uint8_t>((MEMORY_TOP_SEGMENT + 1) >> 8);
  psp[0x80] = 0;
  psp[0x81] = 0x0D;
  uc_mem_write(machine.uc, PSP_LINEAR, psp, sizeof psp);
  if (!program.module.empty())
    uc_mem_write(machine.uc, program.moduleLinear, program.module.data(), program.module.size());

  machine.setReg16(UC_X86_REG_DS, PROGRAM_SEGMENT);
  machine.setReg16(UC_X86_REG_ES, PROGRAM_SEGMENT);
  machine.setReg16(UC_X86_REG_CS, program.cs);
  machine.setReg16(UC_X86_REG_SS, program.ss);
  machine.setReg16(UC_X86_REG_SP, program.sp);

  uc_hook hook;
  // A begin address above the end address tells Unicorn to call the hook wherever the interrupt
  // occurs.
  uc_hook_add(machine.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), &machine, 1, 0);

  // In 16-bit mode the emulator takes the start as a linear address and derives IP from CS.
  std::uint64_t begin = machine.linear(program.cs, program.ip);
  // The end address lies outside the mapped memory, so the run stops through a service, a fault or
  // the instruction count. The 0 means no time limit.
  uc_err status = uc_emu_start(machine.uc, begin, 0xFFFFFFFF, 0, options.instructionLimit);
  // A fault counts only if the program had not ended and no service had failed, so the earlier
  // cause is not overwritten.
  if (status != UC_ERR_OK && !machine.result.terminated && machine.result.error.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, " at %04X:%04X", machine.reg16(UC_X86_REG_CS), machine.reg16(UC_X86_REG_IP));
    machine.result.error = std::string("CPU fault: ") + uc_strerror(status) + text;
  }
  // With no end, no failure and no fault, the instruction count is the only thing left that can
  // have stopped the CPU.
  if (!machine.result.terminated && machine.result.error.empty())
    machine.result.error = "runaway program: the instruction limit of " + std::to_string(options.instructionLimit) +
                           " was reached without the program ending";
  return machine.result;
}

// Reads a word stored low byte first. There is no bounds check here, so the caller must make sure
// that at + 1 lies inside the file.
std::uint16_t headerWord(const std::vector<std::uint8_t>& exe, std::size_t at) {
  return static_cast<std::uint16_t>(exe[at] | (exe[at + 1] << 8));
}

DosRunResult loadFailure(const std::string& why) {
  DosRunResult result;
  result.error = "the .EXE cannot be loaded: " + why;
  return result;
}

}  // namespace

DosRunResult runComImage(const std::vector<std::uint8_t>& image, const DosRunOptions& options) {
  // The upper limit keeps the image from overwriting the zero word that a final RET pops.
  if (image.empty() || image.size() > MAX_IMAGE) {
    DosRunResult result;
    result.instructionLimit = options.instructionLimit;
    result.error = "image size " + std::to_string(image.size()) + " does not fit a .COM program";
    return result;
  }
  // All segment registers on the program segment; the zero word at FFFEh is already in memory.
  return runLoadedProgram({image, PSP_LINEAR + IMAGE_OFFSET, PROGRAM_SEGMENT, IMAGE_OFFSET, PROGRAM_SEGMENT, 0xFFFE},
                          options);
}

// Each check protects the reads after it: the length covers the fixed header fields, and the
// header size covers the relocation table. The relocations are applied to a copy, so the caller's
// file stays unchanged.
DosRunResult runExeImage(const std::vector<std::uint8_t>& exe, const DosRunOptions& options) {
  if (exe.size() < 0x1C) return loadFailure("the file is shorter than its header");
  if (!((exe[0] == 'M' && exe[1] == 'Z') || (exe[0] == 'Z' && exe[1] == 'M')))
    return loadFailure("the file does not start with the MZ signature");
  std::uint32_t lastPage = headerWord(exe, 0x02), pages = headerWord(exe, 0x04);
  std::uint32_t relocationCount = headerWord(exe, 0x06), headerBytes = headerWord(exe, 0x08) * 16u;
  std::uint32_t minParagraphs = headerWord(exe, 0x0A), relocationTable = headerWord(exe, 0x18);
  if (pages == 0 || lastPage >= 512) return loadFailure("the page counts of the header are not valid");
  // The page count includes a last page that may be partly used, where 0 means a full one. With 3
  // pages and 100 bytes in the last, 1536 - 412 gives 1124. Bytes of the file beyond that size are
  // accepted but not loaded.
  std::uint32_t fileSize = pages * 512 - (lastPage == 0 ? 0 : 512 - lastPage);
  if (fileSize > exe.size()) return loadFailure("the header gives a file size beyond the end of the file");
  if (headerBytes < 0x1C || headerBytes > fileSize) return loadFailure("the header size is not valid");
  if (relocationTable + 4 * relocationCount > headerBytes)
    return loadFailure("the relocation table lies outside the header");

  LoadedProgram program;
  program.module.assign(exe.begin() + headerBytes, exe.begin() + fileSize);
  const std::uint32_t loadSegment = PROGRAM_SEGMENT + 0x10;  // right behind the prefix
  program.moduleLinear = loadSegment << 4;
  // Rounds the module up to whole paragraphs, so 33 bytes take 3, and adds the extra memory the
  // header asks for.
  std::uint32_t needed = (static_cast<std::uint32_t>(program.module.size()) + 15) / 16 + minParagraphs;
  if (loadSegment + needed > MEMORY_TOP_SEGMENT + 1u) return loadFailure("the program needs more memory than DOS has");
  for (std::uint32_t i = 0; i < relocationCount; ++i) {
    std::uint32_t entry = relocationTable + 4 * i;
    // An entry holds the offset first and then the segment, both relative to the module: 0002:0005
    // points to byte 25h.
    std::uint32_t at = (static_cast<std::uint32_t>(headerWord(exe, entry + 2)) << 4) + headerWord(exe, entry);
    if (at + 2 > program.module.size())
      return loadFailure("relocation " + std::to_string(i + 1) + " lies outside the load module");
    std::uint16_t value = static_cast<std::uint16_t>(program.module[at] | (program.module[at + 1] << 8));
    // The word holds a segment counted from the start of the module, so the load segment is added:
    // 0012h becomes 1022h.
    value = static_cast<std::uint16_t>(value + loadSegment);
    program.module[at] = static_cast<std::uint8_t>(value);
    program.module[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  program.ss = static_cast<std::uint16_t>(loadSegment + headerWord(exe, 0x0E));
  program.sp = headerWord(exe, 0x10);
  program.ip = headerWord(exe, 0x14);
  program.cs = static_cast<std::uint16_t>(loadSegment + headerWord(exe, 0x16));
  return runLoadedProgram(program, options);
}

}  // namespace velox::exec
