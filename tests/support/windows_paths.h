// Paths of the Windows system for the end-to-end tests: where temporary
// directories go, and the DOS path the program shows for a host path,
// built from the short names the volume gives (never guessed: every system
// makes its own).
#ifndef VELOR_TESTS_SUPPORT_WINDOWS_PATHS_H_
#define VELOR_TESTS_SUPPORT_WINDOWS_PATHS_H_

#include <filesystem>
#include <string>

namespace velor::testing {

// The directory for temporary files, in its long form.
std::filesystem::path TemporaryDirectory();

// A new directory there with a plain 8.3 name ("Vnnnnnnn").
std::filesystem::path NewTemporaryDirectory();

// The DOS path of an existing host path: every component under the
// volume's short name, or its own name where it has none, upper-cased as
// DOS does. Empty when the system gives no short path or code page 437
// cannot spell it.
std::string DosShortPath(const std::filesystem::path& path);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_WINDOWS_PATHS_H_
