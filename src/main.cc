// velor: reports the fonts that GeoWorks documents use.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/messages.h"
#include "driver/run.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<velor::Platform> platform;
  std::vector<std::string> arguments;
  try {
    platform = velor::MakeHostPlatform();
    arguments = velor::HostArguments(argc, argv);
  } catch (const std::bad_alloc&) {
    // Not even the platform could be had: the report goes straight to
    // standard error, in the language a run starts in.
    velor::WriteStartFailure("\r\n");
    velor::WriteStartFailure(velor::OutOfMemoryReport(velor::DefaultLanguage()));
    velor::WriteStartFailure("\r\n");
    return 1;
  }
  return velor::Run(*platform, arguments);
}
