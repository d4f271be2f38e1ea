// velox-omf: shows what an OMF object module holds, record by record, and checks each record.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "omf/object_dump.h"

namespace {

constexpr const char* USAGE =
    "usage: velox-omf FILE.obj...\n"
    "Prints every record of each OMF object module: its type, length and decoded fields (names,\n"
    "segments, groups, publics, externals, data with a hex dump, fixups, the module end).\n"
    "Checks each record's length, checksum and fields; every fault found is reported as\n"
    "\"velox-omf: FILE: ...\" on standard error.\n"
    "Exit status: 0 when every file was read without a fault, 1 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Options are acted on in the order they stand, before a file is opened: "a.obj --help" prints
    // only the usage, while an unknown option ahead of --help ends the run with status 1.
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    }
    // A lone "-" has size 1 and so counts as a file name.
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "velox-omf: unknown option " << arg << " (velox-omf --help shows the usage)\n";
      return 1;
    }
    files.push_back(arg);
  }
  if (files.empty()) {
    std::cerr << "velox-omf: no object file given (velox-omf --help shows the usage)\n";
    return 1;
  }
  // Once set to 1 the status stays 1; a faulty file does not keep the files after it from being
  // read.
  int status = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "velox-omf: " << file << ": cannot be opened\n";
      status = 1;
      continue;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::cerr << "velox-omf: " << file << ": cannot be read\n";
      status = 1;
      continue;
    }
    velox::ObjectReading reading = velox::readObjectModule(bytes);
    if (files.size() > 1) std::cout << file << ":\n";
    // The flush puts the dump ahead of the problems below when both streams go to the same
    // terminal or file.
    std::cout << reading.dump << std::flush;
    for (const auto& problem : reading.problems) std::cerr << "velox-omf: " << file << ": " << problem << "\n";
    if (!reading.ok()) status = 1;
  }
  return status;
}
