#pragma once
// One expectation for a linked .EXE: it runs in the emulated DOS machine, and under DOSBox where
// that is installed, with the given output and exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"

namespace velox::exec {

inline void expectExeRuns(const std::vector<std::uint8_t>& exe, const std::string& output, int exitStatus) {
  ASSERT_FALSE(exe.empty());
  DosRunResult run = runExeImage(exe);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  EXPECT_EQ(run.output, output);
  EXPECT_EQ(run.exitStatus, exitStatus);
  if (!dosboxAvailable()) return;
  DosboxRunResult dosbox = runExeInDosbox(exe);
  ASSERT_TRUE(dosbox.completed) << dosbox.error;
  EXPECT_EQ(dosbox.output, output);
  EXPECT_EQ(dosbox.exitStatus, exitStatus);
}

}  // namespace velox::exec
