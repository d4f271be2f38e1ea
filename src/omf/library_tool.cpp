/*
 * Maintains a library file from the command line. runLibraryTool checks the command and library
 * name, then hands the whole argument list to one command function, where routine names or files
 * start at index 2. Add, replace and remove load the library into memory, insist that it is
 * undamaged, edit the entry vector and write the encoded result once as their last step. List,
 * verify and extract also work on a library that could be read only in part. Problems that end a
 * command travel as ToolError to runLibraryTool, which prints them and returns 1.
 */
#include "omf/library_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "omf/library_format.h"

namespace velox {

namespace {

namespace fs = std::filesystem;

constexpr const char* HELP_TEXT =
    "usage: velox-lib COMMAND LIBRARY [ARGUMENTS]\n"
    "\n"
    "  create  LIBRARY [--cpu CPU] ROUTINE.bin...  write a new library of the routines\n"
    "  add     LIBRARY [--cpu CPU] ROUTINE.bin...  add routines whose names are new\n"
    "  replace LIBRARY [--cpu CPU] ROUTINE.bin...  replace the routines of the same names\n"
    "  remove  LIBRARY NAME...                     remove routines\n"
    "  list    LIBRARY                             name, processor, size and check byte of each routine\n"
    "  verify  LIBRARY                             check every entry; exit status 1 when damaged\n"
    "  extract LIBRARY NAME [FILE]                 write a routine's code to FILE (default NAME.bin)\n"
    "\n"
    "A routine file holds ready-assembled, position-independent 16-bit code (at most 65535\n"
    "bytes). Its name is the file name without extension in upper case: at most 12 characters,\n"
    "letters, digits, _ @ . ?, not beginning with a digit or a dot. --cpu names the processor the\n"
    "routines after it need: 8086 (the default), 186, 286, 286P, 386, 386P, 486 or 586; a program\n"
    "links such a routine only after the processor directive of that name.\n"
    "The library is written to a temporary file first and then renamed, so a failed command\n"
    "leaves it as it was.\n";

// A problem that ends the command: "velox-lib: file: what".
struct ToolError {
  // May also hold an option or processor name, whatever the message is about. When empty, the
  // message is printed without this prefix.
  std::string file;
  std::string what;
};

// Touches only a-z; other characters pass through unchanged for validRoutineName to judge.
std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// `digits` is a minimum width filled with zeros: the value 17h with 4 digits gives "0017h".
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

std::vector<std::uint8_t> readWholeFile(const std::string& name) {
  std::error_code error;
  // Tested separately because opening a directory as a stream can succeed on some systems. With
  // the error code a missing file doesn't throw here; it fails at the open below.
  if (fs::is_directory(name, error)) throw ToolError{name, "is a directory"};
  std::ifstream in(name, std::ios::binary);
  if (!in) throw ToolError{name, "cannot be opened for reading"};
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError{name, "read error"};
  return bytes;
}

// Writes to a temporary file beside the destination and renames it into place.
void writeFileSafely(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::path destination(name);
  fs::path temporary = destination;
  // The process number keeps two tools running at once from sharing a temporary file. Being in the
  // same directory keeps the rename within one file system.
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError{name, "cannot be written (the temporary file cannot be created)"};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Forces buffered bytes out so that a write failure shows in the stream state now. The
    // destructor would close the stream without reporting it.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw ToolError{name, "write error; the file was left as it was"};
    }
  }
  std::error_code error;
  // The stream was closed at the end of the block above, so the file is complete when it takes the
  // destination's name. An existing destination is replaced.
  fs::rename(temporary, destination, error);
  if (error) {
    // A separate code, so that the cleanup doesn't overwrite the rename's error used in the
    // message below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw ToolError{name, "cannot be replaced: " + error.message()};
  }
}

// entries[i] and storedCheckBytes[i] belong together, so code that changes one vector can no
// longer use checkByteGood. `problem` tells where reading stopped; the entries before that point
// are still present.
struct LoadedLibrary {
  std::vector<LibraryEntry> entries;
  std::vector<std::uint8_t> storedCheckBytes;
  LibraryProblem problem;
};

LoadedLibrary loadLibrary(const std::string& name) {
  std::vector<std::uint8_t> bytes = readWholeFile(name);
  // The ByteFile only refers to `bytes`, which must outlive it. The entries hold their own copies
  // of the code, so the result doesn't depend on either.
  ByteFile file(bytes);
  LoadedLibrary library;
  library.problem = readLibrary(file, library.entries, library.storedCheckBytes);
  return library;
}

// Recomputes the byte from the code in memory, because readLibrary stores the file's byte without
// comparing it.
bool checkByteGood(const LoadedLibrary& library, std::size_t i) {
  return libraryCheckByte(library.entries[i].code) == library.storedCheckBytes[i];
}

std::string entryLabel(const LoadedLibrary& library, std::size_t i) {
  // Indexes start at 0 but messages count from 1, as LibraryProblem does.
  return "entry " + std::to_string(i + 1) + " (" + library.entries[i].name + ")";
}

// Every problem of the library, in file order; empty when it is sound.
std::vector<std::string> libraryDamage(const LoadedLibrary& library) {
  std::vector<std::string> damage;
  for (std::size_t i = 0; i < library.entries.size(); ++i) {
    const LibraryEntry& entry = library.entries[i];
    if (!validRoutineName(entry.name))
      damage.push_back(entryLabel(library, i) + ": the name is not a routine name of at most 12 characters");
    if (!checkByteGood(library, i))
      damage.push_back(entryLabel(library, i) + ": bad check byte (stored " + hex(library.storedCheckBytes[i], 2) +
                       ", the code gives " + hex(libraryCheckByte(entry.code), 2) + ")");
    // Looks only at earlier entries and stops at the first match, so each repeat gives one
    // message. If entries 1, 2 and 3 share a name, 2 and 3 are both reported against entry 1.
    for (std::size_t j = 0; j < i; ++j)
      if (library.entries[j].name == entry.name) {
        damage.push_back(entryLabel(library, i) + ": the name of entry " + std::to_string(j + 1) +
                         " again; only the first is ever linked");
        break;
      }
  }
  // Comes last because reading stopped there, behind all the entries checked above.
  if (library.problem.found) damage.push_back(library.problem.what);
  return damage;
}

// A library about to be changed must be sound: rewriting it would hide its damage.
LoadedLibrary loadIntactLibrary(const std::string& name) {
  LoadedLibrary library = loadLibrary(name);
  std::vector<std::string> damage = libraryDamage(library);
  // Only the first problem fits the message; the verify command prints them all.
  if (!damage.empty()) throw ToolError{name, damage.front() + "; the library is damaged and was not changed"};
  return library;
}

LibraryEntry readRoutineFile(const std::string& file, std::uint16_t requirement) {
  LibraryEntry entry;
  // stem() drops the directory and only the last extension: "lib/my.fast.bin" becomes "MY.FAST".
  entry.name = upperCased(fs::path(file).stem().string());
  // validRoutineName would refuse this as well; the separate test gives the more exact message.
  // Both name tests come before the file is read.
  if (entry.name.size() > LIBRARY_NAME_LENGTH)
    throw ToolError{file, "the routine name " + entry.name + " is longer than 12 characters"};
  if (!validRoutineName(entry.name))
    throw ToolError{file, "the routine name \"" + entry.name +
                              "\" is not a valid symbol (letters, digits, _ @ . ?, not beginning with a digit or a dot)"};
  entry.requirement = requirement;
  entry.code = readWholeFile(file);
  if (entry.code.empty()) throw ToolError{file, "empty file; a routine needs at least one byte"};
  // The header stores the size in 16 bits, so a larger routine could not be described.
  if (entry.code.size() > LIBRARY_MAX_CODE_SIZE)
    throw ToolError{file, std::to_string(entry.code.size()) + " bytes; a routine holds at most 65535"};
  return entry;
}

// The routine files of create, add and replace, each with the --cpu given before it.
std::vector<std::pair<LibraryEntry, std::string>> readRoutineFiles(const std::vector<std::string>& arguments,
                                                                    std::size_t first) {
  std::vector<std::pair<LibraryEntry, std::string>> routines;
  // The requirement of the 8086, in force until the first --cpu. "a.bin --cpu 386 b.bin c.bin"
  // gives A 0001h and both B and C 0017h.
  std::uint16_t requirement = 0x0001;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::optional<std::string> processor;
    if (argument == "--cpu") {
      if (i + 1 >= arguments.size()) throw ToolError{"--cpu", "a processor name must follow"};
      // Advancing `i` consumes the processor name, which would otherwise be taken for a routine
      // file in the next round.
      processor = arguments[++i];
    } else if (argument.rfind("--cpu=", 0) == 0) {
      // 6 is the length of "--cpu=". With nothing behind it the name is empty and is refused below
      // as unknown.
      processor = argument.substr(6);
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" doesn't get here; it is treated as a file name.
      throw ToolError{argument, "unknown option (try velox-lib --help)"};
    }
    if (processor) {
      int value = requirementOfProcessor(*processor);
      if (value < 0)
        throw ToolError{*processor, "unknown processor; use 8086, 186, 286, 286P, 386, 386P, 486 or 586"};
      requirement = static_cast<std::uint16_t>(value);
      continue;
    }
    std::error_code error;
    // Compares the files themselves, not their spelling, so "./x.lib" and a link to it are
    // recognised too. If the library doesn't exist yet, as with create, the call returns false and
    // the error is ignored.
    if (fs::equivalent(argument, arguments[1], error))
      throw ToolError{argument, "is the library itself; a routine file must be another file"};
    LibraryEntry entry = readRoutineFile(argument, requirement);
    // Without this test create would store two entries of one name, of which only the first can be
    // found, and replace would silently keep the later file.
    for (const auto& [earlier, file] : routines)
      if (earlier.name == entry.name)
        throw ToolError{argument, "the routine name " + entry.name + " is already given by " + file};
    routines.emplace_back(std::move(entry), argument);
  }
  if (routines.empty()) throw ToolError{"", "no routine files given (try velox-lib --help)"};
  return routines;
}

// Compares exactly, so callers pass upper-cased names. Returns end() when there is no match; the
// iterator must not be used after the vector grows or shrinks.
std::vector<LibraryEntry>::iterator findEntry(std::vector<LibraryEntry>& entries, const std::string& name) {
  return std::find_if(entries.begin(), entries.end(), [&name](const LibraryEntry& e) { return e.name == name; });
}

void createCommand(const std::string& library, const std::vector<std::string>& arguments) {
  std::vector<LibraryEntry> entries;
  // Every routine file is read and checked before the loop starts, so a bad one prevents any
  // writing. An existing library is not loaded; its contents are replaced entirely.
  for (auto& [entry, file] : readRoutineFiles(arguments, 2)) entries.push_back(std::move(entry));
  writeFileSafely(library, encodeLibrary(entries));
}

void addOrReplaceCommand(const std::string& library, const std::vector<std::string>& arguments, bool replace) {
  LoadedLibrary loaded = loadIntactLibrary(library);
  for (auto& [entry, file] : readRoutineFiles(arguments, 2)) {
    // Searched afresh for each routine, since the push_back below may move the entries. A replaced
    // routine keeps its place in the file, while an added one goes to the end.
    auto existing = findEntry(loaded.entries, entry.name);
    if (replace && existing == loaded.entries.end())
      throw ToolError{file, "no routine " + entry.name + " in " + library + " to replace (use add)"};
    if (!replace && existing != loaded.entries.end())
      throw ToolError{file, "a routine " + entry.name + " is already in " + library + " (use replace)"};
    if (replace)
      *existing = std::move(entry);
    else
      loaded.entries.push_back(std::move(entry));
  }
  // Reached only when every routine was accepted: if the third of three fails, the first two are
  // not written either.
  writeFileSafely(library, encodeLibrary(loaded.entries));
}

void removeCommand(const std::string& library, const std::vector<std::string>& arguments) {
  if (arguments.size() < 3) throw ToolError{library, "no routine names given to remove"};
  LoadedLibrary loaded = loadIntactLibrary(library);
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    std::string name = upperCased(arguments[i]);
    // Each name is searched in what the earlier removals left, so giving the same name twice fails
    // at the second.
    auto existing = findEntry(loaded.entries, name);
    if (existing == loaded.entries.end()) throw ToolError{library, "no routine " + name + " to remove"};
    loaded.entries.erase(existing);
  }
  // An empty list would encode to zero bytes, which readLibrary refuses as not a library.
  if (loaded.entries.empty())
    throw ToolError{library, "removing every routine would leave no library; delete the file instead"};
  writeFileSafely(library, encodeLibrary(loaded.entries));
}

std::string processorText(std::uint16_t requirement) {
  std::string name = processorOfRequirement(requirement);
  // A value that no processor directive gives is shown as a number, for example "0005h".
  return name.empty() ? hex(requirement, 4) : name;
}

int listCommand(const std::string& library, std::ostream& out, std::ostream& err) {
  LoadedLibrary loaded = loadLibrary(library);
  char line[96];
  std::snprintf(line, sizeof line, "%-13s %-9s %5s  %s\n", "name", "processor", "size", "check byte");
  out << line;
  for (std::size_t i = 0; i < loaded.entries.size(); ++i) {
    const LibraryEntry& entry = loaded.entries[i];
    // Stored names have at most 13 characters, so a row stays well within the 96 bytes of `line`.
    std::snprintf(line, sizeof line, "%-13s %-9s %5zu  %s\n", entry.name.c_str(),
                  processorText(entry.requirement).c_str(), entry.code.size(), checkByteGood(loaded, i) ? "good" : "bad");
    out << line;
  }
  // Entries read before the problem have already been listed. A bad check byte shows only in its
  // row and leaves the status at 0; verify is the command that turns it into 1.
  if (loaded.problem.found) {
    err << "velox-lib: " << library << ": " << loaded.problem.what << "\n";
    return 1;
  }
  return 0;
}

int verifyCommand(const std::string& library, std::ostream& out, std::ostream& err) {
  LoadedLibrary loaded = loadLibrary(library);
  std::vector<std::string> damage = libraryDamage(loaded);
  for (const std::string& problem : damage) err << "velox-lib: " << library << ": " << problem << "\n";
  // The summary is printed only when nothing is wrong, so `out` stays empty for a damaged library.
  if (!damage.empty()) return 1;
  std::size_t bytes = 0;
  for (const LibraryEntry& entry : loaded.entries) bytes += entry.code.size();
  out << library << ": " << loaded.entries.size() << " routine(s), " << bytes << " bytes of code, sound\n";
  return 0;
}

void extractCommand(const std::string& library, const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments.size() > 4)
    throw ToolError{library, "extract takes a routine name and at most one output file"};
  // Uses loadLibrary, not loadIntactLibrary, so that a good routine can still be taken out of a
  // library damaged elsewhere.
  LoadedLibrary loaded = loadLibrary(library);
  std::string name = upperCased(arguments[2]);
  auto entry = findEntry(loaded.entries, name);
  if (entry == loaded.entries.end()) {
    // The routine may lie behind the point where reading stopped, so that problem is reported in
    // place of a missing name.
    if (loaded.problem.found) throw ToolError{library, loaded.problem.what};
    throw ToolError{library, "no routine " + name};
  }
  // The position is needed to find the stored check byte, which is kept in the parallel vector.
  std::size_t index = static_cast<std::size_t>(entry - loaded.entries.begin());
  if (!checkByteGood(loaded, index)) throw ToolError{library, entryLabel(loaded, index) + ": bad check byte; not extracted"};
  // The default uses the upper-cased name, so extracting "foo" writes FOO.bin in the current
  // directory.
  std::string output = arguments.size() == 4 ? arguments[3] : name + ".bin";
  std::error_code error;
  // An output file that doesn't exist yet makes this false, which is the usual case.
  if (fs::equivalent(output, library, error)) throw ToolError{output, "is the library itself; name another file"};
  writeFileSafely(output, entry->code);
}

}  // namespace

int runLibraryTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) {
    err << "velox-lib: no command given (try velox-lib --help)\n";
    return 1;
  }
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << HELP_TEXT;
    return 0;
  }
  // Must list the same names as the dispatch below: a name listed here without a branch there
  // would do nothing and return 0. Testing it before the argument count lets a mistyped command be
  // reported as unknown even when no library is given.
  static const char* const COMMANDS[] = {"create", "add", "replace", "remove", "list", "verify", "extract"};
  if (std::find(std::begin(COMMANDS), std::end(COMMANDS), command) == std::end(COMMANDS)) {
    err << "velox-lib: " << command << ": unknown command (try velox-lib --help)\n";
    return 1;
  }
  if (arguments.size() < 2) {
    err << "velox-lib: " << command << ": no library file given (try velox-lib --help)\n";
    return 1;
  }
  const std::string& library = arguments[1];
  try {
    // At most one of these conditions holds. The commands without a result signal failure by
    // throwing and otherwise reach the final return 0; list and verify return their own status.
    if (command == "create") createCommand(library, arguments);
    if (command == "add") addOrReplaceCommand(library, arguments, false);
    if (command == "replace") addOrReplaceCommand(library, arguments, true);
    if (command == "remove") removeCommand(library, arguments);
    if (command == "extract") extractCommand(library, arguments);
    if (command == "list") return listCommand(library, out, err);
    if (command == "verify") return verifyCommand(library, out, err);
  } catch (const ToolError& error) {
    err << "velox-lib: " << (error.file.empty() ? "" : error.file + ": ") << error.what << "\n";
    return 1;
  }
  return 0;
}

}  // namespace velox
