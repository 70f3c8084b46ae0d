// The README's example commands, run as printed: every line of an indented
// block of README.md that starts with "velor " (the synopsis under Usage,
// whose arguments are all in brackets, aside) goes to bash as it stands,
// with HOME a scratch home that holds the example tree where the examples
// expect it (~/geoworks with FONT/ and DOCUMENT/, ~/"old pc/Briefe an die
// Bank", the emulator's disk image ~/dosbox/hdd.img), the working directory ~/geoworks/DOCUMENT and
// a copy of the built program first on PATH, whose VELOR.INI names ~/geoworks. Each must end with
// its documented status (3 with --missing-status, as the example tree has fonts that are not
// installed; else 0) and print a report of the example documents, not an error or the settings
// prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

// The example command lines of the README, in order.
std::vector<std::string> ReadmeCommands(const std::string& readme) {
  std::ifstream in(readme);
  const std::regex synopsis(R"(velor( \[[^\]]*\])+)");
  std::vector<std::string> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("    velor ")) continue;
    const std::string command = line.substr(4);
    if (!std::regex_match(command, synopsis)) commands.push_back(command);
  }
  return commands;
}

// A DOS path with a drive ("C:\GEOWORKS\...") in `command`, as the host
// path it stands for on this machine (the drive is the root), or empty.
std::string DosDrivePath(const std::string& command) {
  std::smatch match;
  if (!std::regex_search(command, match, std::regex(R"('[A-Za-z]:\\([^']*)')"))) return "";
  std::string host = "/" + match[1].str();
  for (char& c : host) c = c == '\\' ? '/' : c;
  return host;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(Readme, EveryExampleCommandRunsAsPrinted) {
  const std::vector<std::string> commands = ReadmeCommands(VELOR_SOURCE_DIR "/README.md");
  ASSERT_FALSE(commands.empty()) << "no example command in README.md";

  TempDir scratch;
  const ProgramResult made = RunProgram(VELOR_BUILD_DIR "/velor_make_examples",
                                        {scratch.Host("examples")}, scratch.path());
  ASSERT_EQ(made.exitStatus, 0) << made.standardError;
  const std::string home = scratch.Host("home");
  const auto copy = fs::copy_options::recursive;
  fs::create_directories(home + "/geoworks");
  fs::copy(scratch.Host("examples/GEOWORKS"), home + "/geoworks", copy);
  fs::copy(scratch.Host("examples/DOCUMENT"), home + "/geoworks/DOCUMENT", copy);
  fs::create_directories(home + "/old pc/Briefe an die Bank");
  fs::copy(scratch.Host("examples/DOCUMENT"), home + "/old pc/Briefe an die Bank", copy);
  // A portable copy of the program: its settings beside it.
  fs::create_directories(scratch.Host("bin"));
  fs::copy_file(VELOR_BINARY, scratch.Host("bin/velor"));
  fs::copy_file(VELOR_DAT, scratch.Host("bin/VELOR.DAT"));
  scratch.WriteFile("bin/VELOR.INI", "geospath = " + home + "/geoworks\n");
  const std::string settings = scratch.ReadFile("bin/VELOR.INI");

  const bool haveJq = RunProgram("/bin/sh", {"-c", "command -v jq"}, "/").exitStatus == 0;
  // An emulator's hard disk: ~/dosbox/hdd.img, a FAT16 volume with the
  // example documents in GEOWORKS\DOCUMENT, made with mkfs.fat and mtools.
  fs::create_directories(home + "/dosbox");
  const bool haveImage =
      RunProgram("/bin/sh",
                 {"-c",
                  "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F 16 dosbox/hdd.img 16384 && "
                  "mmd -i dosbox/hdd.img ::/GEOWORKS ::/GEOWORKS/DOCUMENT && "
                  "mcopy -s -i dosbox/hdd.img " +
                      Quoted(scratch.Host("examples/DOCUMENT")) + "/* ::/GEOWORKS/DOCUMENT/"},
                 home)
          .exitStatus == 0;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string dos = DosDrivePath(command);
    if (!dos.empty() && !fs::is_directory(dos)) {
      std::cout << "[ SKIPPED  ] " << command << ": " << dos << " does not exist here\n";
      continue;
    }
    if (command.find("| jq") != std::string::npos && !haveJq) {
      std::cout << "[ SKIPPED  ] " << command << ": jq is not installed\n";
      continue;
    }
    if (command.find("~/dosbox") != std::string::npos && !haveImage) {
      std::cout << "[ SKIPPED  ] " << command << ": mkfs.fat or mtools is not installed\n";
      continue;
    }
    const std::string script = "set -o pipefail; export HOME=" + Quoted(home) +
                               " PATH=" + Quoted(scratch.Host("bin")) +
                               ":\"$PATH\"; cd ~/geoworks/DOCUMENT && " + command;
    const ProgramResult run = RunProgram("/bin/bash", {"-c", script}, home);
    const int expected = command.find("--missing-status") != std::string::npos ? 3 : 0;
    EXPECT_EQ(run.exitStatus, expected) << run.standardOutput << run.standardError;
    EXPECT_NE(run.standardOutput.find(".000"), std::string::npos)
        << "no document in the report:\n"
        << run.standardOutput << run.standardError;
    EXPECT_EQ(run.standardError.find("GeoWorks-PFAD"), std::string::npos) << run.standardError;
    EXPECT_EQ(scratch.ReadFile("bin/VELOR.INI"), settings);
  }
}

}  // namespace
}  // namespace velor::testing
