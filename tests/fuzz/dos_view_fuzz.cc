// Fuzzes the DOS view of the host file system: every input line is the
// relative host path of a file to make, or of a directory when it ends in
// "/" (components separated by "/"). The tree is made afresh in the
// working directory, and every directory of it is listed through a new
// DosView. In each listing every name must be a valid upper-case 8.3 name,
// unique there, with the directory attribute of its host entry; it must
// resolve back to its own host entry, also with the dot of a name without
// extension and typed in lower or mixed case (unless another host entry has
// exactly that spelling, which wins); and every host entry must be listed
// exactly once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/dos_view.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMostLines = 40;
constexpr std::size_t kMostComponents = 4;

bool ValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (const std::string_view part : {base, ext}) {
    for (const char c : part) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x21 || b == 0x7F || (b >= 'a' && b <= 'z')) return false;
      if (std::string_view("\"*+,./:;<=>?[\\]|").find(c) != std::string_view::npos) return false;
    }
  }
  return true;
}

std::string WithCase(std::string_view name, bool lowerAll) {
  std::string changed(name);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const char c = changed[i];
    if (c >= 'A' && c <= 'Z' && (lowerAll || i % 2 == 0)) changed[i] = static_cast<char>(c + 32);
  }
  return changed;
}

// Makes the entries the input lines name below `root`.
void MakeTree(const std::filesystem::path& root, std::string_view input) {
  std::size_t lines = 0;
  for (std::size_t start = 0; start < input.size() && lines < kMostLines; ++lines) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= line.size();) {
      std::size_t slash = line.find('/', from);
      if (slash == std::string_view::npos) slash = line.size();
      const std::string_view part = line.substr(from, slash - from);
      from = slash + 1;
      if (part.empty() || part == "." || part == ".." ||
          part.find('\0') != std::string_view::npos || part.size() > 200) {
        continue;
      }
      parts.emplace_back(part);
    }
    if (parts.empty() || parts.size() > kMostComponents) continue;
    const bool directory = !line.empty() && line.back() == '/';
    std::filesystem::path path = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      path /= parts[i];
      const bool last = i + 1 == parts.size();
      if (!last || directory) {
        ::mkdir(path.c_str(), 0755);
      } else {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
    }
  }
}

void CheckDirectory(DosView& view, const std::string& host) {
  // The host entries, by name, and whether each is a directory.
  std::map<std::string, bool> entries;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(host, error)) {
    entries[item.path().filename().string()] = item.is_directory();
  }
  FUZZ_CHECK(!error);

  std::string dos = view.DosPathOf(host);
  if (dos.back() != '\\') dos += '\\';
  std::set<std::string> names;
  std::map<std::string, std::string> hostOf;  // DOS name -> host name
  FindRecord record;
  for (int status = view.FindFirst(dos + "*.*", record); status == 0;
       status = view.FindNext(record)) {
    const std::string name = record.name;
    if (name == "." || name == "..") {
      FUZZ_CHECK((record.attributes & 0x10) != 0);
      continue;
    }
    FUZZ_CHECK(ValidDosName(name));
    FUZZ_CHECK(names.insert(name).second);
    std::string resolved;
    FUZZ_CHECK(view.Resolve(dos + name, resolved) == 0);
    const std::size_t slash = resolved.rfind('/');
    FUZZ_CHECK(slash != std::string::npos && resolved.substr(0, slash) == host);
    const std::string hostName = resolved.substr(slash + 1);
    const auto entry = entries.find(hostName);
    FUZZ_CHECK(entry != entries.end());
    FUZZ_CHECK(((record.attributes & 0x10) != 0) == entry->second);
    // A name without extension is opened with a dot behind it: the same entry.
    if (name.find('.') == std::string::npos) {
      std::string dotted;
      FUZZ_CHECK(view.Resolve(dos + name + ".", dotted) == 0);
      FUZZ_CHECK(dotted == resolved);
    }
    hostOf[name] = hostName;
  }
  // Every host entry exactly once.
  std::set<std::string> listed;
  for (const auto& [name, hostName] : hostOf) FUZZ_CHECK(listed.insert(hostName).second);
  FUZZ_CHECK(listed.size() == entries.size());

  for (const auto& [name, hostName] : hostOf) {
    for (const bool lowerAll : {true, false}) {
      const std::string typed = WithCase(name, lowerAll);
      std::string resolved;
      FUZZ_CHECK(view.Resolve(dos + typed, resolved) == 0);
      const std::string expected = entries.count(typed) != 0 ? typed : hostName;
      FUZZ_CHECK(resolved == host + "/" + expected);
    }
  }
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir = WorkDirectory({});
  const std::filesystem::path root = std::filesystem::path(dir.path()) / "tree";
  std::error_code error;
  std::filesystem::remove_all(root, error);
  FUZZ_CHECK(!error);
  FUZZ_CHECK(::mkdir(root.c_str(), 0755) == 0);
  MakeTree(root, AsText(data, size));

  DosView view(dir.path());
  std::vector<std::string> directories = {root.string()};
  for (const auto& item : std::filesystem::recursive_directory_iterator(root, error)) {
    if (item.is_directory()) directories.push_back(item.path().string());
  }
  FUZZ_CHECK(!error);
  for (const std::string& host : directories) CheckDirectory(view, host);
  return 0;
}
