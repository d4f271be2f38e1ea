/*
 * Runs the assembler on a stack-held host platform; its result becomes the exit status.
 */
#include "driver/driver.h"
#include "driver/host_platform.h"

int main(int argc, char** argv) {
  velox::HostPlatform platform;
  return velox::runAssembler(platform, argc, argv);
}
