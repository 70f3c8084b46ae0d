// Prints the DOS path under which the system names a host directory: on
// POSIX systems the DOS view's (the aliases velor makes), on Windows the
// volume's own short names. The Windows leg of CI compares the reports of
// both programs through these, as the names of a checkout's directories
// may differ between the two systems.
//
//   velor_dos_path <host path>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include "support/windows_paths.h"
#else
#include "platform/dos_view.h"
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velor_dos_path <host path>\n");
    return 2;
  }
#ifdef _WIN32
  const std::string dos = velor::testing::DosShortPath(argv[1]);
#else
  velor::DosView view("/");
  const std::string dos = view.DosPathOf(argv[1]);
#endif
  if (dos.empty()) {
    std::fprintf(stderr, "velor_dos_path: no DOS path for %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", dos.c_str());
  return 0;
}
