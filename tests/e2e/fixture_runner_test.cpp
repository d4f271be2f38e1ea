// Runs every case folder under tests/fixtures/ through the real velox binary and compares the
// console output, the exit status and every file the run leaves behind with the case's expected/
// folder. VELOX_UPDATE_FIXTURES=1 rewrites the expected files instead (review them as a diff).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path FIXTURE_ROOT = fs::path(VELOX_SOURCE_DIR) / "tests" / "fixtures";
// A run still going after this time is killed and fails its case.
constexpr int RUN_TIMEOUT_SECONDS = 60;

// Files of a case folder that describe the run rather than feed it.
const std::set<std::string> CONTROL_FILES = {"args", "env", "expected", "README.md", "notes"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Unset, empty and "0" all mean compare; any other value means rewrite.
bool updating() {
  const char* flag = std::getenv("VELOX_UPDATE_FIXTURES");
  return flag != nullptr && *flag != 0 && std::string(flag) != "0";
}

// Splits the args file into arguments: white space separates them, double quotes group blanks.
std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  // inItem is kept apart from current being empty so that "" yields an empty argument: the text a
  // "b c" "" gives three arguments, the last of them empty.
  bool inQuotes = false, inItem = false;
  for (char c : text) {
    if (c == '"') {
      // A quote only toggles the grouping and does not end the item, so x"y z"w is the single
      // argument xy zw.
      inQuotes = !inQuotes;
      inItem = true;
    } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (inItem) args.push_back(current);
      current.clear();
      inItem = false;
    } else {
      current += c;
      inItem = true;
    }
  }
  // The last item may have no white space after it; an unclosed quote also ends here, taking in
  // the rest of the text.
  if (inItem) args.push_back(current);
  return args;
}

// The env file: one NAME=VALUE per line; the value is taken as written (blanks included).
std::map<std::string, std::string> readEnvironment(const fs::path& path) {
  std::map<std::string, std::string> env;
  std::istringstream lines(readFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The split is at the first '=', so A=B=C sets A to B=C. Lines without one are skipped, and a
    // repeated name keeps its last value.
    auto eq = line.find('=');
    if (line.empty() || eq == std::string::npos) continue;
    env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

// Binary output becomes text, sixteen bytes to a line, so that a mismatch shows up as a readable
// difference: the bytes B8 01 give "00000000  B8 01". An empty file gives an empty dump.
std::string hexDump(const std::string& bytes) {
  std::string out;
  char buffer[32];
  for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
    std::snprintf(buffer, sizeof buffer, "%08zX ", offset);
    out += buffer;
    for (std::size_t i = offset; i < offset + 16 && i < bytes.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, " %02X", static_cast<unsigned char>(bytes[i]));
      out += buffer;
    }
    out += '\n';
  }
  return out;
}

// Page headers carry the local date and time ("Sun Dec 20 03:20:32 2026"); the elapsed time
// varies from run to run.
bool matchesShape(const std::string& text, std::size_t at, std::string_view shape) {
  if (at + shape.size() > text.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The character tests are undefined for negative values, which a plain char above 7Fh can
    // have.
    unsigned char c = static_cast<unsigned char>(text[at + i]);
    bool ok = false;
    // 'A', 'a' and '9' stand for an upper-case letter, a lower-case letter and a digit, '_' for a
    // blank or a digit; other characters stand for themselves. The shape "_9" thus takes both " 6"
    // and "20" as the day.
    switch (shape[i]) {
      case 'A': ok = std::isupper(c); break;
      case 'a': ok = std::islower(c); break;
      case '9': ok = std::isdigit(c); break;
      case '_': ok = c == ' ' || std::isdigit(c); break;
      default: ok = c == static_cast<unsigned char>(shape[i]); break;
    }
    if (!ok) return false;
  }
  return true;
}

std::string maskVolatile(const std::string& text) {
  constexpr std::string_view STAMP = "Aaa Aaa _9 99:99:99 9999";
  constexpr std::string_view ELAPSED = "Elapsed time: ";
  std::string out;
  // The loop header has no step because each branch moves i on by what it consumed.
  for (std::size_t i = 0; i < text.size();) {
    if (matchesShape(text, i, STAMP)) {
      // The mask is as long as the stamp, 24 characters, so the columns after it stay where they
      // were.
      out += "Www Mmm dd hh:mm:ss yyyy";
      i += STAMP.size();
    } else if (text.compare(i, ELAPSED.size(), ELAPSED) == 0) {
      out += "Elapsed time: hh:mm:ss.ss";
      i += ELAPSED.size();
      // The whole run of digits, colons, points and blanks is dropped whatever its width, so a
      // longer time still gives the same masked text. A line end stops it.
      while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ':' ||
                                 text[i] == '.' || text[i] == ' '))
        ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// How an output file is kept in expected/: listings as masked text, everything else as hex.
bool isListing(const fs::path& name) {
  std::string ext = name.extension().string();
  // The extension is compared in lower case, so PROG.LST counts as a listing too.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".lst";
}

struct RunResult {
  std::string console;
  std::string errors;  // standard error: always expected empty (sanitizer reports land here)
  // Stays -1 when the run is killed by a signal or times out, which no real exit status (0 to 255)
  // can equal.
  int status = -1;
  bool timedOut = false;
};

RunResult runVelox(const fs::path& workDir, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
  RunResult result;
  // The captured streams go to files beside the working directory, not in it, so that they are not
  // taken for output of the run. Unlike a pipe that nobody drains, a file cannot fill up and block
  // the child.
  fs::path outPath = workDir.parent_path() / (workDir.filename().string() + ".stdout");
  fs::path errPath = workDir.parent_path() / (workDir.filename().string() + ".stderr");
  pid_t child = fork();
  // The child must never return into the test runner: each way out is execv or _exit, and _exit
  // also leaves the buffers copied from the parent unflushed.
  if (child == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(127);
    // Reads from standard input meet end of file instead of waiting on the terminal of the test
    // run.
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The host's own settings must not leak into a case.
    unsetenv("VELOX");
    unsetenv("INCLUDE");
    unsetenv("LIB");
    // Set after the removals above, so a case can still supply its own INCLUDE or LIB.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VELOX_BINARY));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VELOX_BINARY, argv.data());
    // Reached only when execv fails; the parent then sees status 127.
    _exit(127);
  }
  int waitStatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_TIMEOUT_SECONDS);
  // With WNOHANG, waitpid gives 0 while the child still runs and its process id once it has ended,
  // so the deadline can be checked between polls.
  while (waitpid(child, &waitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // This wait blocks until the killed child is gone, so no zombie process is left.
      waitpid(child, &waitStatus, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!result.timedOut && WIFEXITED(waitStatus)) result.status = WEXITSTATUS(waitStatus);
  result.console = readFile(outPath);
  result.errors = readFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  // Iterating over a missing folder would throw; an empty list simply yields no cases.
  if (!fs::is_directory(FIXTURE_ROOT)) return names;
  for (const auto& entry : fs::directory_iterator(FIXTURE_ROOT))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the tests steady.
  std::sort(names.begin(), names.end());
  return names;
}

// The files under dir, as paths relative to it.
std::set<std::string> listFiles(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).generic_string());
  return files;
}

void runFixture(const std::string& name) {
  SCOPED_TRACE("fixture " + name);
  const fs::path caseDir = FIXTURE_ROOT / name;
  const fs::path expectedDir = caseDir / "expected";

  // A fresh working directory holding the case's input files (subfolders included).
  std::string pattern = (fs::temp_directory_path() / "velox-fixture-XXXXXX").string();
  // mkdtemp writes the unique name over the X characters in place, so pattern holds the path of
  // the new folder afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path workDir = pattern;
  std::set<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(caseDir)) {
    std::string file = entry.path().filename().string();
    if (CONTROL_FILES.count(file)) continue;
    fs::copy(entry.path(), workDir / file, fs::copy_options::recursive);
  }
  // Taken after the copy and before the run, this list later tells the case's own files from those
  // the run created.
  inputs = listFiles(workDir);

  std::vector<std::string> args;
  if (fs::exists(caseDir / "args")) {
    args = splitArguments(readFile(caseDir / "args"));
  } else {
    // Only .asm files at the top level count: a source in a subfolder has a '/' in its relative
    // path and is left for the program to include.
    for (const auto& input : inputs)
      if (input.size() > 4 && input.substr(input.size() - 4) == ".asm" && input.find('/') == std::string::npos)
        args.push_back(input);
    ASSERT_EQ(args.size(), 1u) << "without an args file the case needs exactly one .asm file";
  }
  std::map<std::string, std::string> env;
  if (fs::exists(caseDir / "env")) env = readEnvironment(caseDir / "env");

  RunResult run = runVelox(workDir, args, env);
  ASSERT_FALSE(run.timedOut) << "velox did not finish within " << RUN_TIMEOUT_SECONDS << " s";
  EXPECT_EQ(run.errors, "") << "velox wrote to standard error";

  // What the run is judged by: console, status and every file it created or changed.
  std::map<std::string, std::string> actual;
  actual["console"] = maskVolatile(run.console);
  // The line end makes expected/status an ordinary one-line text file.
  actual["status"] = std::to_string(run.status) + "\n";
  for (const auto& file : listFiles(workDir)) {
    std::string bytes = readFile(workDir / file);
    // An input file left byte for byte as it was is not output; one the run rewrote is recorded
    // like a new file.
    if (inputs.count(file) && bytes == readFile(caseDir / file)) continue;
    // A listing keeps its own name, while another file gains a suffix: prog.com is compared as
    // prog.com.hex.
    if (isListing(file))
      actual[file] = maskVolatile(bytes);
    else
      actual[file + ".hex"] = hexDump(bytes);
  }
  fs::remove_all(workDir);

  if (updating()) {
    // The old folder goes first, so that files the run no longer produces do not linger among the
    // expected ones.
    fs::remove_all(expectedDir);
    for (const auto& [file, bytes] : actual) writeFile(expectedDir / file, bytes);
    return;
  }
  ASSERT_TRUE(fs::is_directory(expectedDir))
      << "no expected/ folder: run with VELOX_UPDATE_FIXTURES=1 and review the files it writes";
  std::set<std::string> expectedFiles = listFiles(expectedDir);
  // The comparison goes both ways: this loop finds outputs that are extra or differ, the last one
  // those that are missing. Neither stops at the first mismatch, so one run shows them all.
  for (const auto& [file, bytes] : actual) {
    if (!expectedFiles.count(file)) {
      ADD_FAILURE() << "unexpected output " << file << ":\n" << bytes;
      continue;
    }
    EXPECT_EQ(bytes, readFile(expectedDir / file)) << "output " << file << " differs";
  }
  for (const auto& file : expectedFiles)
    if (!actual.count(file)) ADD_FAILURE() << "expected output " << file << " was not produced";
}

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, MatchesExpectedOutput) { runFixture(GetParam()); }

// The folders are read when the test program runs, so a new case folder needs no change here.
INSTANTIATE_TEST_SUITE_P(Cases, Fixture, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in a test
                           // name, so jump-short becomes jump_short. The results must stay unique:
                           // folders a-b and a.b would clash.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
// Without this, GoogleTest reports a failure when there are no case folders and the suite is
// empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Fixture);

}  // namespace
