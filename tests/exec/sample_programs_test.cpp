// The bundled sample programs, assembled by VELOX and run: in the emulated DOS machine always,
// under DOSBox as a second witness when it is installed.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

struct SampleProgram {
  const char* file;
  std::string output;
  int exitStatus;
};

void PrintTo(const SampleProgram& program, std::ostream* out) { *out << program.file; }

std::string numbersTo99() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

const SampleProgram SAMPLE_PROGRAMS[] = {
    {"hello.asm", "Hello, world!\r\n", 0},
    {"count.asm", numbersTo99(), 0},
    {"exitcode.asm", "Leaving with status 3\r\n", 3},
    {"regs32.asm", "23456789\r\n34567890\r\n34564CC6\r\n", 0},
    {"colours.asm", "red = 10\r\ngreen = 200\r\nblue = 3000\r\nyellow = 40000\r\n", 0},
    {"reverse.asm", "desserts\r\n", 0},
    {"stock.asm", "apple: 12 x 3\r\npear: 7 x 4\r\nplum: 30 x 1\r\ntotal 94\r\ntax 18\r\n", 0},
    {"roots.asm",
     "2 -> 22/16\r\n3 -> 27/16\r\n10 -> 50/16\r\n100 -> 160/16\r\n144 -> 192/16\r\n1000 -> 505/16\r\n", 0},
    {"caesar.asm", "khoor, zruog\r\nhello, world\r\n", 0},
    {"numbers.asm",
     "unsigned signed hex\r\n0 0 0000\r\n1 1 0001\r\n1000 1000 03E8\r\n32767 32767 7FFF\r\n32768 -32768 8000\r\n"
     "65535 -1 FFFF\r\n",
     0},
};

class SamplePrograms : public ::testing::TestWithParam<SampleProgram> {
 protected:
  std::vector<std::uint8_t> assemble() {
    Assembled assembled = assembleWithVelox(examplesFolder() / GetParam().file);
    EXPECT_TRUE(assembled.ok) << assembled.log;
    return assembled.image;
  }
};

TEST_P(SamplePrograms, RunInTheEmulatedDosMachine) {
  std::vector<std::uint8_t> image = assemble();
  ASSERT_FALSE(image.empty());
  DosRunResult run = runComImage(image);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
}

TEST_P(SamplePrograms, RunUnderDosbox) {
  if (!dosboxAvailable()) GTEST_SKIP() << "dosbox is not installed";
  std::vector<std::uint8_t> image = assemble();
  ASSERT_FALSE(image.empty());
  DosboxRunResult run = runInDosbox(image);
  ASSERT_TRUE(run.completed) << run.error;
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
}

std::string programName(const ::testing::TestParamInfo<SampleProgram>& info) {
  std::string name = info.param.file;
  return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Examples, SamplePrograms, ::testing::ValuesIn(SAMPLE_PROGRAMS), programName);

// The start-up code shrinks the memory block to the program and its stack: the stub holds the
// end of the code (reserved space included, though the file does not hold it) plus the stack, and
// the emulated DOS machine sees the resize request for that size.
TEST(SampleProgramStartup, StubCoversCodeReservedSpaceAndStack) {
  struct StartupCase {
    const char* file;
    unsigned reserved;  // bytes of DUP ? at the end of the program
    unsigned stack;
  } cases[] = {{"exitcode.asm", 0, 256}, {"reverse.asm", 64, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Assembled assembled = assembleWithVelox(examplesFolder() / c.file);
    ASSERT_TRUE(assembled.ok) << assembled.log;
    const auto& image = assembled.image;
    ASSERT_GE(image.size(), 21u);
    unsigned size = image[6] | (image[7] << 8);
    EXPECT_EQ(size, 0x100 + image.size() + c.reserved + c.stack);
    EXPECT_EQ(image[19] | (image[20] << 8), static_cast<int>(size));
    DosRunResult run = runComImage(image);
    EXPECT_EQ(run.resizedParagraphs, static_cast<long>(size / 16 + 1));
  }
}

}  // namespace
}  // namespace velox::exec
