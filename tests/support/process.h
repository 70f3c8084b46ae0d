// RunProgram starts a program the way a user does from a shell, but without
// a controlling terminal (in a session of its own), so that what it writes
// to the console device goes to its standard error and can be captured. It
// feeds the given bytes as standard input and collects standard output,
// standard error and the exit status.
#ifndef VELOR_TESTS_SUPPORT_PROCESS_H_
#define VELOR_TESTS_SUPPORT_PROCESS_H_

#include <string>
#include <vector>

namespace velor::testing {

struct ProgramResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;  // -1 when the program did not exit normally
};

// Runs `program` with `arguments` in `workingDirectory`. A program that
// stays silent for 30 seconds is killed (exit status -1).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& input = "");

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_PROCESS_H_
