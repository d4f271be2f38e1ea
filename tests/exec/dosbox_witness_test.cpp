// DOSBox as a second, independent witness for the emulated DOS machine: the same programs give
// the same text and exit status there. Skipped when dosbox is not installed.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

TEST(DosboxWitness, AgreesWithTheEmulatedMachineOnNasmPrograms) {
  if (!dosboxAvailable()) GTEST_SKIP() << "dosbox is not installed";
  if (!toolAvailable("nasm")) GTEST_SKIP() << "nasm is not installed";
  Assembled assembled = assembleWithNasm(
      "org 100h\nmov dx,m\nmov ah,9\nint 21h\nmov dl,'!'\nmov ah,2\nint 21h\n"
      "mov bx,1\nmov cx,2\nmov dx,n\nmov ah,40h\nint 21h\nmov ax,4C2Ah\nint 21h\n"
      "m db 'Witness',13,10,'$'\nn db 13,10");
  ASSERT_TRUE(assembled.ok) << assembled.log;

  DosRunResult emulated = runComImage(assembled.image);
  ASSERT_EQ(emulated.error, "");
  DosboxRunResult dosbox = runInDosbox(assembled.image);
  ASSERT_TRUE(dosbox.completed) << dosbox.error;
  EXPECT_EQ(dosbox.output, "Witness\r\n!\r\n");
  EXPECT_EQ(dosbox.output, emulated.output);
  EXPECT_EQ(dosbox.exitStatus, 42);
  EXPECT_EQ(dosbox.exitStatus, emulated.exitStatus);
}

}  // namespace
}  // namespace velox::exec
