#pragma once
#include "core/platform.h"

namespace velox {

// The platform of this host: standard output, the file system with DOS name conventions.
class HostPlatform : public Platform {
 public:
  void writeConsole(std::string_view text) override;
  bool keyPressed() override;
  int readKey() override;
  std::unique_ptr<File> openRead(std::string_view name) override;
  std::unique_ptr<File> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  std::optional<std::string> environment(std::string_view variable) override;
  CalendarTime localTime() override;
  double processSeconds() override;
};

}  // namespace velox
