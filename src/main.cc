// velor: reports the fonts that GeoWorks documents use.
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  const std::unique_ptr<velor::Platform> platform = velor::MakeHostPlatform();
  const std::vector<std::string> arguments = velor::HostArguments(argc, argv);
  return velor::Run(*platform, arguments);
}
