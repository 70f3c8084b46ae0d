// MakeInstallation lays out, in a test's temporary directory, what a user
// of the built program has: PROG with a copy of the program, a VELOR.DAT
// that names 2000 "Times Roman PS" and a VELOR.INI that leads to GEO; GEO,
// a GeoWorks installation with one installed font (1000 "URW Roman"). The
// directory is opened to every user, so that a run as an unprivileged user
// can use it. The end-to-end tests add their documents below it.
#ifndef VELOR_TESTS_SUPPORT_INSTALLATION_H_
#define VELOR_TESTS_SUPPORT_INSTALLATION_H_

#include <filesystem>
#include <string>

#include "support/geos_fixture.h"
#include "support/temp_dir.h"

namespace velor::testing {

// The settings file that leads to the installation's GEO.
inline std::string SettingsLeadingToGeo(const TempDir& dir) {
  return "geospath = " + dir.Host("GEO") + "\r\n";
}

// `program` is the built program to copy into PROG.
inline void MakeInstallation(const TempDir& dir, const std::string& program) {
  namespace fs = std::filesystem;
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path(), fs::perms::others_write | fs::perms::group_write,
                  fs::perm_options::remove);
  dir.MakeDir("PROG");
  fs::copy_file(program, dir.Host("PROG/velor"));
  dir.WriteFile("PROG/VELOR.DAT", "2000 Times Roman PS\r\n");
  dir.WriteFile("PROG/VELOR.INI", SettingsLeadingToGeo(dir));
  dir.WriteFile("GEO/FONT/FONTBUF", FontBufferBytes({{0x1000, "URW Roman"}}));
}

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_INSTALLATION_H_
