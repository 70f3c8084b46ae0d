// velor: reports the fonts that GeoWorks documents use.
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  velor::PosixPlatform platform;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return velor::Run(platform, arguments);
}
