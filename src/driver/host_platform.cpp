// Placeholder: the least behaviour that lets the rest of the assembler build and run.
#include "driver/host_platform.h"

#include <cstdio>

namespace velox {

void HostPlatform::writeConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
bool HostPlatform::keyPressed() { return false; }
int HostPlatform::readKey() { return 0; }
std::unique_ptr<File> HostPlatform::openRead(std::string_view) { return nullptr; }
std::unique_ptr<File> HostPlatform::create(std::string_view) { return nullptr; }
bool HostPlatform::remove(std::string_view) { return false; }
std::optional<std::string> HostPlatform::environment(std::string_view) { return std::nullopt; }
CalendarTime HostPlatform::localTime() { return {}; }
double HostPlatform::processSeconds() { return 0; }

}  // namespace velox
