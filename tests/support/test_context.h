#pragma once
// A ready assembly context on the in-memory platform: tables allocated, builtins copied, pass 1.
//
//   test::TestContext t;
//   t.addSource("prog.asm", "  nop\n");   // frame 0 reads this file
//   t.ctx.driver.pass = PASS_FINAL;
//   ... call the code under test with t.ctx, inspect t.platform.console ...
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/context.h"
#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox::test {

struct TestContext {
  FakePlatform platform;
  std::unique_ptr<AssemblyContext> owned = std::make_unique<AssemblyContext>(platform);
  AssemblyContext& ctx = *owned;

  TestContext() {
    if (allocateTables(ctx) != 0) throw std::runtime_error("allocating the tables failed");
    ctx.driver.pass = PASS_FIRST;
  }

  // Stores a file in the platform and makes it the main source (frame 0), as start-up does.
  void addSource(std::string_view name, std::string_view text) {
    platform.files[std::string(name)] = std::string(text);
    ctx.driver.sourceFile = platform.openRead(name);
    SourceFrame& frame = ctx.source.frames[0];
    frame.file = ctx.driver.sourceFile.get();
    frame.lineNumber = 0;
    std::size_t n = name.size() < frame.name.size() - 1 ? name.size() : frame.name.size() - 1;
    name.copy(frame.name.data(), n);
    frame.name[n] = 0;
    ctx.source.includeDepth = 0;
  }

  // Puts a text into currentLine, as if the reader had just delivered it.
  void setLine(std::string_view text) {
    std::size_t n = text.size() < LINE_SIZE - 1 ? text.size() : LINE_SIZE - 1;
    text.copy(ctx.source.currentLine.data(), n);
    ctx.source.currentLine[n] = 0;
  }

  // Empties the captured console output and returns what it held.
  std::string takeConsole() {
    std::string text;
    text.swap(platform.console);
    return text;
  }
};

}  // namespace velox::test
