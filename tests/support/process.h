// RunProgram starts a program the way a user does from a shell, but without
// a controlling terminal (in a session of its own), so that what it writes
// to the console device goes to its standard error and can be captured. It
// feeds the given bytes as standard input and collects standard output,
// standard error and the exit status. Standard output can also be a pipe
// nobody reads or a full disk, and the program can run as the unprivileged
// user 65534 so that permissions bind it when the tests run as root.
//
// On Windows the program starts without a console (so that its console
// device is its standard error); there is no user to become and no full
// disk to write to.
#ifndef VELOR_TESTS_SUPPORT_PROCESS_H_
#define VELOR_TESTS_SUPPORT_PROCESS_H_

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace velor::testing {

#ifndef _WIN32
inline constexpr uid_t kNobody = 65534;
#endif

// Where the program's standard output goes.
enum class StandardOutput {
  kCaptured,    // a pipe the test reads
  kClosedPipe,  // a pipe whose reading end is closed before the program starts
  kFullDisk,    // /dev/full
};

struct ProgramResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
};

// True when a child can become the user 65534: then runs as the superuser
// can still be bound by permissions.
bool CanBecomeNobody();

// Runs `program` with `arguments` in `workingDirectory` with `input` (small
// enough for a pipe to hold) as standard input, as user 65534 when
// `unprivileged` and the test runs as the superuser. The program starts
// with the default action for SIGPIPE, as from a shell. A run that has not
// ended after 20 seconds is killed.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& input = "",
                         StandardOutput output = StandardOutput::kCaptured,
                         bool unprivileged = false);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_PROCESS_H_
