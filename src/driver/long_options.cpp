// The long options: opt-in outputs for editors and build tools. They start with "--", which no
// one-letter option does, so the options of the help screen keep their meaning.
#include "driver/long_options.h"

#include <string_view>

#include "driver/host_platform.h"

namespace velox {

namespace {

constexpr std::string_view KNOWN_LONG_OPTIONS = "--gnu-messages, --deps FILE, --exit-status=errors";

int refuse(AssemblyContext& ctx, std::string_view message) {
  std::string text = "\n";
  text.append(message).append("\n");
  ctx.platform.writeConsole(text);
  return 1;
}

// make reads blanks, "#" and "$" in a name specially.
std::string makeEscaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int applyLongOption(AssemblyContext& ctx, const std::vector<std::string>& args, std::size_t& index) {
  std::string_view arg = args[index];
  OptionsState& options = ctx.options;
  if (arg == "--gnu-messages") {
    options.gnuMessages = true;
    return 0;
  }
  if (arg.starts_with("--exit-status=")) {
    std::string_view value = arg.substr(arg.find('=') + 1);
    if (value != "errors") {
      std::string message = "Unknown value for --exit-status: ";
      return refuse(ctx, message.append(value).append(" (known: errors)"));
    }
    options.exitStatusErrorsOnly = true;
    return 0;
  }
  if (arg == "--deps" || arg.starts_with("--deps=")) {
    std::string_view file;
    if (arg == "--deps") {
      if (index + 1 < args.size()) file = args[++index];
    } else {
      file = arg.substr(arg.find('=') + 1);
    }
    if (file.empty()) return refuse(ctx, "Option --deps needs a file name: --deps FILE");
    options.dependencyFile.assign(file);
    return 0;
  }
  std::string message = "Unknown option ";
  return refuse(ctx, message.append(arg).append(" (long options: ").append(KNOWN_LONG_OPTIONS).append(")"));
}

bool writeDependencies(AssemblyContext& ctx) {
  const OptionsState& options = ctx.options;
  if (options.dependencyFile.empty()) return true;
  std::string source = ctx.driver.sourceFile ? ctx.driver.sourceFile->hostName() : std::string();
  if (source.empty()) source = hostPath(ctx.driver.sourceName.data());
  std::vector<std::string> others;
  for (std::string& input : ctx.platform.filesRead())
    if (input != source) others.push_back(std::move(input));

  std::string rule = makeEscaped(hostPath(ctx.driver.targetName.data()));
  rule.append(": ").append(makeEscaped(source));
  for (const std::string& input : others) rule.append(" ").append(makeEscaped(input));
  rule += '\n';
  // A rule without prerequisites for every further file, so that make does not stop when an
  // include file is deleted or renamed.
  for (const std::string& input : others) rule.append("\n").append(makeEscaped(input)).append(":\n");

  std::unique_ptr<OutputFile> file = ctx.platform.create(options.dependencyFile);
  if (!file || !file->write(rule.data(), rule.size()) || !file->commit()) {
    ctx.platform.writeConsole("\nError creating dependency file " + options.dependencyFile);
    return false;
  }
  return true;
}

}  // namespace velox
