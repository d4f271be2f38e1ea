/*
 * Hands the command-line arguments, with the program name dropped, to the library tool.
 */
#include <iostream>
#include <string>
#include <vector>

#include "omf/library_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return velox::runLibraryTool(arguments, std::cout, std::cerr);
}
