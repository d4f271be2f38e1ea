// The velox-omf program as a user runs it: the usage, the dump on standard output, the faults
// on standard error as "velox-omf: FILE: ...", and the exit status.
#include <gtest/gtest.h>

#include <fstream>

#include "exec/exec_support.h"

namespace velox::exec {
namespace {

struct ToolRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

ToolRun runTool(const TempFolder& folder, const std::string& arguments) {
  auto dir = folder.path().string();
  CommandResult run =
      runCommand("cd '" + dir + "' && { '" VELOX_OMF_BINARY "' " + arguments + " >out.txt 2>err.txt; }");
  ToolRun result;
  result.exitStatus = run.exitStatus;
  auto out = readFileBytes(folder.path() / "out.txt");
  auto err = readFileBytes(folder.path() / "err.txt");
  if (out) result.out.assign(out->begin(), out->end());
  if (err) result.err.assign(err->begin(), err->end());
  return result;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// THEADR "m", a code segment of one byte, its data record, MODEND without a start address.
const std::vector<std::uint8_t> SMALL_OBJECT = {
    0x80, 0x03, 0x00, 0x01, 'm',  0x0F,                                      // THEADR
    0x96, 0x08, 0x00, 0x00, 0x05, '_',  'T',  'E',  'X',  'T',  0xB9,        // LNAMES "", "_TEXT"
    0x98, 0x07, 0x00, 0x68, 0x01, 0x00, 0x02, 0x01, 0x01, 0xF4,              // SEGDEF _TEXT, length 1
    0xA0, 0x05, 0x00, 0x01, 0x00, 0x00, 0xC3, 0x00,                          // LEDATA: RET, checksum 00h
    0x8A, 0x02, 0x00, 0x01, 0x73,                                            // MODEND
};

TEST(VeloxOmfTool, HelpAndUsageFaults) {
  TempFolder folder;
  ToolRun help = runTool(folder, "--help");
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: velox-omf FILE.obj...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  struct Fault {
    const char* arguments;
    const char* message;
  } faults[] = {
      {"", "velox-omf: no object file given (velox-omf --help shows the usage)\n"},
      {"-q x.obj", "velox-omf: unknown option -q (velox-omf --help shows the usage)\n"},
      {"missing.obj", "velox-omf: missing.obj: cannot be opened\n"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.arguments);
    ToolRun run = runTool(folder, fault.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, fault.message);
  }
}

TEST(VeloxOmfTool, DumpsASoundObjectAndReportsTheFaultsOfABrokenOne) {
  TempFolder folder;
  writeBytes(folder.path() / "good.obj", SMALL_OBJECT);
  std::vector<std::uint8_t> broken = SMALL_OBJECT;
  broken[16] = 0x00;  // the checksum of LNAMES
  broken.resize(broken.size() - 5);  // and no module end
  writeBytes(folder.path() / "bad.obj", broken);

  ToolRun good = runTool(folder, "good.obj");
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(good.out,
            "000000 THEADR   80h  length 3: title \"m\"\n"
            "000006 LNAMES   96h  length 8\n"
            "         name 1 \"\"\n"
            "         name 2 \"_TEXT\"\n"
            "000011 SEGDEF   98h  length 7: segment 1 _TEXT, class , length 0001h, paragraph aligned, public, 16-bit\n"
            "00001B LEDATA   A0h  length 5: segment _TEXT, offset 0000h, 1 bytes\n"
            "         0000: C3                                               |.|\n"
            "000023 MODEND   8Ah  length 2: module, no start address\n");

  ToolRun bad = runTool(folder, "bad.obj");
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_EQ(bad.err,
            "velox-omf: bad.obj: LNAMES at 0006h: checksum 00h does not balance the record (expected B9h)\n"
            "velox-omf: bad.obj: end of file at 0023h: the file ends without a module end record (MODEND)\n");

  // Several files: each dump is headed by its name, and one fault makes the status 1.
  ToolRun both = runTool(folder, "good.obj bad.obj");
  EXPECT_EQ(both.exitStatus, 1);
  EXPECT_EQ(both.out.rfind("good.obj:\n000000 THEADR", 0), 0u) << both.out;
  EXPECT_NE(both.out.find("\nbad.obj:\n000000 THEADR"), std::string::npos) << both.out;
}

}  // namespace
}  // namespace velox::exec
