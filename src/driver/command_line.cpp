// The command line: options, response files, the VELOX variable, and the three file names.
// This runs at start-up and once more when the final pass begins, never per line.
#include "driver/command_line.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "diag/report.h"
#include "driver/long_options.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr std::size_t NAME_LIMIT = NAME_SIZE - 1;  // characters of a name or path
constexpr std::size_t RESPONSE_FILE_LIMIT = 512;   // characters of one response file
constexpr std::size_t RESPONSE_ITEM_LIMIT = 63;    // items of one response file
constexpr int RESPONSE_NESTING_LIMIT = 16;         // response files naming response files

constexpr std::string_view HELP_SCREEN =
    "\nVELOX Help screen"
    "\n Usage:"
    "\n  VELOX  source[.asm] [target[.obj|.com]] [/parameter list]"
    "\n    items in brackets are optional"
    "\n     (*parameters are case sensitive*)"
    "\n"
    "\n /1          - do pass 1 only"
    "\n /a          - write segments in alphabetical order"
    "\n /A          - abort if key press during assembly time"
    "\n /b          - beep if an error has encountered"
    "\n /d          - do not print diagnostic errors"
    "\n /h          - this help screen"
    "\n /i{path}    - specifies the include path. must use {}"
    "\n /L{path}    - specifies the library path. must use {}"
    "\n /j          - use the .jumps directive"
    "\n /o          - optimize"
    "\n /s          - check syntax only (do not create .obj)"
    "\n /x          - create a LISTing file"
    "\n /X          - create a LISTing file with detail"
    "\n /v          - view version info"
    "\n"
    "\n          ( 32-bit version )";

constexpr std::string_view VERSION_SCREEN =
    "\nVELOX version    00.26.44\n"
    "      build        002644\n"
    "      date   18 June 2011\n"
    "       ( 32-bit version )\n";

using Name = std::array<char, NAME_SIZE>;

std::string_view view(const Name& name) { return name.data(); }

bool assign(Name& name, std::string_view text) {
  if (text.size() > NAME_LIMIT) return false;
  text.copy(name.data(), text.size());
  name[text.size()] = 0;
  return true;
}

bool append(Name& name, std::string_view text) {
  std::size_t length = view(name).size();
  if (length + text.size() > NAME_LIMIT) return false;
  text.copy(name.data() + length, text.size());
  name[length + text.size()] = 0;
  return true;
}

// A name or path beyond the 128-byte areas is refused rather than cut.
int refuseLongName(AssemblyContext& ctx, std::string_view what, std::string_view text) {
  std::string message = "\n";
  message.append(what).append(" longer than 127 characters: ").append(text.substr(0, 40)).append("...");
  ctx.platform.writeConsole(message);
  return 1;
}

// The text after "/x{" up to "}" or the end of the argument.
std::string_view bracedPath(std::string_view arg) {
  std::string_view path = arg.substr(3);
  return path.substr(0, path.find('}'));
}

// /D name: a text equate "1", defined before pass 1 (as _VELOX_), so that both passes see it;
// the second call finds it in place.
void defineCommandLineSymbol(AssemblyContext& ctx, std::string_view arg) {
  if (ctx.driver.pass != PASS_FIRST) return;
  std::string name(arg.substr(2));
  if (name.empty()) return;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  definePredefinedEquate(ctx, name);
}

// Returns 0 to go on, 1 to end the run.
int applyOption(AssemblyContext& ctx, std::string_view arg) {
  char letter = arg.size() > 1 ? arg[1] : 0;
  OptionsState& options = ctx.options;
  switch (letter) {
    case 'h':
    case '?':
      printHelpScreen(ctx);
      return 1;
    case 'v':
      printVersionScreen(ctx);
      return 1;
    case '1': options.firstPassOnly = true; break;
    case 'a': ctx.cpu.alphaOrder = true; break;
    case 'A': options.abortOnKey = true; break;
    case 'b': options.beepOnError = true; break;
    case 'd': options.suppressDiagnostics = true; break;
    case 'D': defineCommandLineSymbol(ctx, arg); break;
    case 'j': ctx.cpu.jumpsEnabled = true; break;
    case 'o': ctx.cpu.optimizeEnabled = true; break;
    case 's': options.syntaxOnly = true; break;
    case 'V': options.showAllBytes = true; break;
    case 'x':
      options.listingRequested = true;
      ctx.listing.listingDetail = false;
      break;
    case 'X':
      options.listingRequested = true;
      ctx.listing.listingDetail = true;
      break;
    case 'u':
      if (arg.size() > 2 && arg[2] == ':' && arg.find('t', 3) != std::string_view::npos) options.showElapsedTime = true;
      break;
    case 'i':
      if (arg.size() < 3 || arg[2] != '{') {
        ctx.platform.writeConsole("Error with Included Path");
        return 1;
      }
      if (!assign(options.includePath, bracedPath(arg))) return refuseLongName(ctx, "Include path", bracedPath(arg));
      options.includePathGiven = true;
      break;
    case 'L': {
      if (arg.size() < 3 || arg[2] != '{') {
        ctx.platform.writeConsole("Error with Lib Location Path");
        return 1;
      }
      std::string_view path = bracedPath(arg);
      bool fits = assign(options.libraryPath, path) && (path.empty() || path.back() == '\\' ||
                                                         append(options.libraryPath, "\\"));
      if (!fits) return refuseLongName(ctx, "Library path", path);
      if (path.empty()) assign(options.libraryPath, "\\");
      options.libraryPathGiven = true;
      break;
    }
    default:
      break;  // an unknown letter is ignored
  }
  return 0;
}

int examineArguments(AssemblyContext& ctx, const std::vector<std::string>& args, int& nameCount,
                     std::vector<std::string>& responseChain);

// Splits a response file into items: blanks (not tabs) separate them, as do line ends; ";"
// starts a comment to the end of its line. A carriage return separates too, so it cannot stall
// the reading.
int readResponseFile(AssemblyContext& ctx, std::string_view name, int& nameCount,
                     std::vector<std::string>& responseChain) {
  for (const std::string& open : responseChain) {
    if (open == name) {
      ctx.platform.writeConsole("\nResponse file names itself: " + std::string(name));
      return 1;
    }
  }
  if (static_cast<int>(responseChain.size()) >= RESPONSE_NESTING_LIMIT) {
    ctx.platform.writeConsole("\nResponse files nested too deeply: " + std::string(name));
    return 1;
  }
  std::unique_ptr<File> file = ctx.platform.openRead(name);
  if (!file) {
    reportError(ctx, firstOnly(MSG_SCRIPT_FILE_NOT_FOUND));
    return 0;
  }
  char content[RESPONSE_FILE_LIMIT + 1];
  std::size_t size = file->read(content, sizeof content);
  file.reset();
  if (size > RESPONSE_FILE_LIMIT) {
    ctx.platform.writeConsole("\nResponse file larger than 512 characters: " + std::string(name));
    return 1;
  }

  std::vector<std::string> items{std::string()};  // index 0 stands for the program name
  std::size_t pos = 0;
  while (pos < size) {
    char c = content[pos];
    if (c == ';') {
      while (pos < size && content[pos] != '\n') ++pos;
    } else if (c == ' ' || c == '\n' || c == '\r') {
      ++pos;
    } else {
      std::size_t start = pos;
      while (pos < size && content[pos] != ' ' && content[pos] != '\n' && content[pos] != '\r' && content[pos] != ';')
        ++pos;
      items.emplace_back(content + start, pos - start);
    }
  }
  if (items.size() - 1 > RESPONSE_ITEM_LIMIT) {
    ctx.platform.writeConsole("\nResponse file holds more than 63 items: " + std::string(name));
    return 1;
  }
  responseChain.emplace_back(name);
  int result = examineArguments(ctx, items, nameCount, responseChain);
  responseChain.pop_back();
  return result;
}

int takeFileName(AssemblyContext& ctx, std::string_view arg, int& nameCount) {
  if (nameCount >= 3) return 0;  // a fourth name is ignored
  Name* names[] = {&ctx.driver.sourceName, &ctx.driver.targetName, &ctx.driver.listName};
  if (!assign(*names[nameCount], arg)) return refuseLongName(ctx, "File name", arg);
  ++nameCount;
  return 0;
}

// An absolute host path such as /home/me/p.asm: a further "/" after the first, in an argument
// that is none of the options whose text may hold one (/i{path}, /L{path}, /Dname).
bool isHostPath(std::string_view arg) {
  if (arg.find('/', 1) == std::string_view::npos) return false;
  return !(arg.starts_with("/i{") || arg.starts_with("/L{") || arg.starts_with("/D"));
}

int examineArguments(AssemblyContext& ctx, const std::vector<std::string>& args, int& nameCount,
                     std::vector<std::string>& responseChain) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    int result = 0;
    if (arg.empty()) continue;
    if (arg.starts_with("--"))
      result = applyLongOption(ctx, args, i);
    else if ((arg[0] == '/' && !isHostPath(arg)) || arg[0] == '-')
      result = applyOption(ctx, arg);
    else if (arg[0] == '@')
      result = readResponseFile(ctx, arg.substr(1), nameCount, responseChain);
    else
      result = takeFileName(ctx, arg, nameCount);
    if (result != 0) return result;
  }
  return 0;
}

// The VELOX variable: items end at white space and just before a "/" or "-" that is not the
// first character of the value. Each item is echoed as it is taken.
void appendEnvironmentItems(AssemblyContext& ctx, std::vector<std::string>& args) {
  std::optional<std::string> value = ctx.platform.environment("VELOX");
  if (!value) return;
  ctx.platform.writeConsole("\nEnvironment variable(s) used. [");
  auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const std::string& text = *value;
  std::size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  while (pos < text.size()) {
    std::size_t start = pos++;
    while (pos < text.size() && !isBlank(text[pos]) && text[pos] != '/' && text[pos] != '-') ++pos;
    std::string item = text.substr(start, pos - start);
    ctx.platform.writeConsole(item + " ");
    args.push_back(std::move(item));
    while (pos < text.size() && isBlank(text[pos])) ++pos;
  }
  ctx.platform.writeConsole("\b]\n");
}

// Derives the missing names, adds missing extensions and checks that the three names differ.
int finishNames(AssemblyContext& ctx) {
  DriverState& d = ctx.driver;
  if (view(d.sourceName).empty()) {
    printHelpScreen(ctx);
    return 1;
  }
  std::string_view stem = view(d.sourceName).substr(0, extensionStart(view(d.sourceName)));
  if (view(d.targetName).empty()) assign(d.targetName, stem);
  if (view(d.listName).empty() && !(assign(d.listName, stem) && append(d.listName, ".lst")))
    return refuseLongName(ctx, "File name", view(d.sourceName));
  struct Default {
    Name& name;
    std::string_view extension;
  };
  for (const Default& entry : {Default{d.sourceName, ".asm"}, Default{d.targetName, ".com"}, Default{d.listName, ".lst"}}) {
    if (extensionStart(view(entry.name)) < view(entry.name).size()) continue;
    if (!append(entry.name, entry.extension)) return refuseLongName(ctx, "File name", view(entry.name));
  }
  if (view(d.sourceName) == view(d.targetName)) {
    ctx.platform.writeConsole("\nSource can not be target file");
    return 1;
  }
  if (view(d.sourceName) == view(d.listName)) {
    ctx.platform.writeConsole("\nSource can not be list file");
    return 1;
  }
  if (view(d.targetName) == view(d.listName)) {
    ctx.platform.writeConsole("\nTarget can not be list file");
    return 1;
  }
  return 0;
}

}  // namespace

std::size_t extensionStart(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  std::size_t dot = path.find('.', nameStart);
  return dot == std::string_view::npos ? path.size() : dot;
}

void printHelpScreen(AssemblyContext& ctx) { ctx.platform.writeConsole(HELP_SCREEN); }
void printVersionScreen(AssemblyContext& ctx) { ctx.platform.writeConsole(VERSION_SCREEN); }

int parseCommandLine(AssemblyContext& ctx, int argc, const char* const* argv, int& nameCount) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  if (args.empty()) args.emplace_back();
  appendEnvironmentItems(ctx, args);
  std::vector<std::string> responseChain;
  if (int result = examineArguments(ctx, args, nameCount, responseChain); result != 0) return result;
  return finishNames(ctx);
}

}  // namespace velox
