// The scripts of scripts/ that CI depends on, run on fixtures.
//
// deb-src-sources.sh: the Windows leg downloads FreeType's source package,
// which needs source entries in apt's sources; the script derives them from
// the machine's own package sources, so that no package host is written
// into the project.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velor::testing {
namespace {

// A null fixture pointer means the file isn't created at all, which differs from an empty file.
// The output is compared byte for byte, so blank lines between stanzas and the final newline
// count.
struct SourcesCase {
  const char* name;
  const char* sourcesList;   // etc/apt/sources.list, or nullptr
  const char* listFile;      // sources.list.d/extra.list, or nullptr
  const char* sourcesFile;   // sources.list.d/debian.sources, or nullptr
  const char* disabledFile;  // sources.list.d/old.sources.disabled, or nullptr
  int exitStatus;
  std::string output;
};

// Holds no line end of its own. The expected outputs add it, together with the blank line that
// parts this stanza from the next.
const char kSigned[] = "Signed-By: /usr/share/keyrings/archive.gpg";

TEST(DebSrcSources, TakesTheEntriesFromTheMachinesPackageSources) {
  // In the deb822 form a field's further lines begin with a space, and " ." stands for an empty
  // line within the value. The same text stands in the first case's input, so the comparison
  // proves that the key block comes through unchanged, leading spaces included.
  const std::string keyBlock = "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBF\n";
  // The one-line case shows the mapping: in "deb [arch=amd64 signed-by=...]
  // file:/srv/mirror/debian bookworm main non-free", the address becomes URIs, the next word
  // Suites, the remaining words Components, and the bracketed options Architectures and Signed-By.
  // The flat entry "file:/srv/flat ./" names no component, so its stanza has no Components field.
  // An existing deb-src entry gives status 0 with empty output, because nothing has to be added,
  // while finding no entry at all gives status 1.
  const SourcesCase cases[] = {
      {"deb822 stanzas: comments dropped, options and a key block kept, a disabled one left out",
       nullptr, nullptr,
       "Types: deb\n# a comment\nURIs: file:/srv/mirror/debian\nSuites: bookworm "
       "bookworm-updates\nComponents: main contrib\nSigned-By: /usr/share/keyrings/archive.gpg\n"
       "\n\nTypes: deb\nURIs: file:/srv/mirror/security\nSuites: bookworm-security\n"
       "Components: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBF\n"
       "\nTypes: deb\nEnabled: no\nURIs: file:/srv/off\nSuites: x\nComponents: main\n",
       nullptr, 0,
       std::string("Types: deb-src\nURIs: file:/srv/mirror/debian\nSuites: bookworm "
                   "bookworm-updates\nComponents: main contrib\n") +
           kSigned +
           "\n\nTypes: deb-src\nURIs: file:/srv/mirror/security\nSuites: bookworm-security\n"
           "Components: main\n" +
           keyBlock},
      {"one-line entries: options become fields, comments are no entries",
       "# deb-src file:/srv/commented bookworm main\n"
       "deb [arch=amd64 signed-by=/usr/share/keyrings/archive.gpg] file:/srv/mirror/debian "
       "bookworm main non-free  # trailing comment\n"
       "deb\tfile:/srv/flat ./\n",
       nullptr, nullptr, nullptr, 0,
       std::string("Types: deb-src\nURIs: file:/srv/mirror/debian\nSuites: bookworm\n"
                   "Components: main non-free\nArchitectures: amd64\n") +
           kSigned + "\n\nTypes: deb-src\nURIs: file:/srv/flat\nSuites: ./\n"},
      {"both forms together", nullptr, "deb file:/srv/a stable main\n",
       "Types: deb\nURIs: file:/srv/b\nSuites: stable\nComponents: main\n", nullptr, 0,
       "Types: deb-src\nURIs: file:/srv/a\nSuites: stable\nComponents: main\n\n"
       "Types: deb-src\nURIs: file:/srv/b\nSuites: stable\nComponents: main\n"},
      {"a one-line source entry exists already", "deb file:/srv/a stable main\n",
       "deb-src file:/srv/a stable main\n", nullptr, nullptr, 0, ""},
      {"a deb822 source entry exists already", nullptr, nullptr,
       "Types: deb deb-src\nURIs: file:/srv/a\nSuites: stable\nComponents: main\n", nullptr, 0, ""},
      {"only files apt does not read", nullptr, nullptr, nullptr,
       "Types: deb\nURIs: file:/srv/a\nSuites: stable\nComponents: main\n", 1, ""},
  };
  for (const SourcesCase& c : cases) {
    // Names the case in each failure message below, since all cases share the same expectations.
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that no file of an earlier case can supply entries to a
    // later one.
    TempDir apt;
    // Made for every case, even where sources.list is the only file written.
    apt.MakeDir("sources.list.d");
    if (c.sourcesList != nullptr) apt.WriteFile("sources.list", c.sourcesList);
    if (c.listFile != nullptr) apt.WriteFile("sources.list.d/extra.list", c.listFile);
    if (c.sourcesFile != nullptr) apt.WriteFile("sources.list.d/debian.sources", c.sourcesFile);
    if (c.disabledFile != nullptr) {
      apt.WriteFile("sources.list.d/old.sources.disabled", c.disabledFile);
    }
    // The script gets the fixture directory as its argument, so its entries come from there and
    // not from the apt setup of the machine running the test.
    const ProgramResult run = RunProgram(
        "/bin/bash", {VELOR_SOURCE_DIR "/scripts/deb-src-sources.sh", apt.path()}, apt.path());
    // EXPECT rather than ASSERT, so that a wrong status still shows the output and the remaining
    // cases still run.
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    EXPECT_EQ(run.standardOutput, c.output);
    // Status 1 and empty output could also come from some other failure of the script; the message
    // naming the directory tells them apart.
    if (c.exitStatus != 0) {
      EXPECT_NE(run.standardError.find("no package source in " + apt.path()), std::string::npos)
          << run.standardError;
    }
  }
}

}  // namespace
}  // namespace velor::testing
