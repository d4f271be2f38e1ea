#include "exec/dos_machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <memory>

namespace velox::exec {
namespace {

constexpr std::uint64_t MEMORY_SIZE = 0x110000;  // 1 MB and the area a segment can wrap into
constexpr std::uint32_t PSP_LINEAR = static_cast<std::uint32_t>(PROGRAM_SEGMENT) << 4;
constexpr std::uint32_t IMAGE_OFFSET = 0x100;
constexpr std::uint32_t MAX_IMAGE = 0x10000 - IMAGE_OFFSET - 2;  // leaves the zero word on the stack
constexpr std::uint32_t CARRY_FLAG = 1;

struct Machine {
  uc_engine* uc = nullptr;
  DosRunResult result;
  std::string input;
  std::size_t inputRead = 0;

  std::uint16_t reg16(int id) {
    std::uint64_t value = 0;
    uc_reg_read(uc, id, &value);
    return static_cast<std::uint16_t>(value);
  }
  void setReg16(int id, std::uint16_t value) {
    std::uint64_t wide = value;
    uc_reg_write(uc, id, &wide);
  }
  void setCarry(bool on) {
    std::uint64_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    flags = on ? (flags | CARRY_FLAG) : (flags & ~std::uint64_t{CARRY_FLAG});
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
  }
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
  void fail(const std::string& why) {
    if (result.error.empty()) result.error = why;
    uc_emu_stop(uc);
  }
  void terminate(int status) {
    result.terminated = true;
    result.exitStatus = status;
    uc_emu_stop(uc);
  }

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
        setReg16(UC_X86_REG_AX, 0x0005);
        setReg16(UC_X86_REG_BX, 0);
        setReg16(UC_X86_REG_CX, 0);
        return;
      case 0x40: {  // write to a file handle
        std::uint16_t handle = reg16(UC_X86_REG_BX);
        std::uint16_t count = reg16(UC_X86_REG_CX);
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
        result.resizedParagraphs = paragraphs;
        std::uint32_t available = MEMORY_TOP_SEGMENT + 1u - PROGRAM_SEGMENT;
        if (es != PROGRAM_SEGMENT) {
          setReg16(UC_X86_REG_AX, 9);  // invalid memory block address
          setCarry(true);
        } else if (paragraphs > available) {
          setReg16(UC_X86_REG_AX, 8);  // insufficient memory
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

void onInterrupt(uc_engine*, std::uint32_t number, void* user) { static_cast<Machine*>(user)->interrupt(number); }

struct EngineCloser {
  void operator()(uc_engine* uc) const { uc_close(uc); }
};

}  // namespace

DosRunResult runComImage(const std::vector<std::uint8_t>& image, const DosRunOptions& options) {
  Machine machine;
  machine.result.instructionLimit = options.instructionLimit;
  machine.input = options.input;
  if (image.empty() || image.size() > MAX_IMAGE) {
    machine.result.error = "image size " + std::to_string(image.size()) + " does not fit a .COM program";
    return machine.result;
  }
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &machine.uc) != UC_ERR_OK) {
    machine.result.error = "the CPU emulator could not be started";
    return machine.result;
  }
  std::unique_ptr<uc_engine, EngineCloser> engine(machine.uc);
  uc_mem_map(machine.uc, 0, MEMORY_SIZE, UC_PROT_ALL);

  // The program segment prefix: INT 20h at 0, the memory top at 2, an empty command tail at 80h.
  std::uint8_t psp[0x100] = {};
  psp[0] = 0xCD;
  psp[1] = 0x20;
  psp[2] = static_cast<std::uint8_t>((MEMORY_TOP_SEGMENT + 1) & 0xFF);
  psp[3] = static_cast<std::uint8_t>((MEMORY_TOP_SEGMENT + 1) >> 8);
  psp[0x80] = 0;
  psp[0x81] = 0x0D;
  uc_mem_write(machine.uc, PSP_LINEAR, psp, sizeof psp);
  uc_mem_write(machine.uc, PSP_LINEAR + IMAGE_OFFSET, image.data(), image.size());

  for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
    machine.setReg16(segment, PROGRAM_SEGMENT);
  machine.setReg16(UC_X86_REG_SP, 0xFFFE);  // the zero word there is already in memory

  uc_hook hook;
  uc_hook_add(machine.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), &machine, 1, 0);

  uc_err status = uc_emu_start(machine.uc, IMAGE_OFFSET, 0xFFFFFFFF, 0, options.instructionLimit);
  if (status != UC_ERR_OK && !machine.result.terminated && machine.result.error.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, " at %04X:%04X", machine.reg16(UC_X86_REG_CS), machine.reg16(UC_X86_REG_IP));
    machine.result.error = std::string("CPU fault: ") + uc_strerror(status) + text;
  }
  if (!machine.result.terminated && machine.result.error.empty())
    machine.result.error = "runaway program: the instruction limit of " + std::to_string(options.instructionLimit) +
                           " was reached without the program ending";
  return machine.result;
}

}  // namespace velox::exec
