// velor: reports the fonts that GeoWorks documents use.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/run.h"
#include "platform/host_platform.h"

namespace {

// Not even the platform could be had: the report goes straight to standard
// error, in the language a run starts in.
void ReportStartFailure() {
  velor::WriteStartFailure("\r\n");
  velor::WriteStartFailure(velor::OutOfMemoryReport(velor::DefaultLanguage()));
  velor::WriteStartFailure("\r\n");
}

// While the platform is made, so little memory may be left that the
// exception of a failed allocation cannot be had either (the runtime then
// aborts): the failure is reported at once instead.
void StartupOutOfMemory() {
  ReportStartFailure();
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<velor::Platform> platform;
  std::vector<std::string> arguments;
  std::set_new_handler(StartupOutOfMemory);
  try {
    platform = velor::MakeHostPlatform();
    arguments = velor::HostArguments(argc, argv);
  } catch (const std::bad_alloc&) {
    ReportStartFailure();
    return 1;
  }
  // From here on a failed allocation is thrown and ends in the run's own
  // report, after what the run has written.
  std::set_new_handler(nullptr);
  return velor::Run(*platform, arguments);
}
