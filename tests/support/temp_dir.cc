#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/dos_view.h"

namespace velor::testing {

TempDir::TempDir() {
  // Eight characters make a DOS name of its own, so the directory's DOS
  // view path does not depend on what else the temporary directory holds
  // (other names there get aliases that shift as tests come and go).
  std::string templ = (std::filesystem::temp_directory_path() / "vtXXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  path_ = std::filesystem::canonical(templ).string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Make everything writable again so that read-only fixtures go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Host(std::string_view relative) const {
  if (relative.empty()) return path_;
  return path_ + "/" + std::string(relative);
}

std::string TempDir::Dos(std::string_view relative) const {
  DosView view("/");
  return view.DosPathOf(Host(relative));
}

void TempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path file = Host(relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::MakeDir(std::string_view relative) const {
  std::filesystem::create_directories(Host(relative));
}

std::string TempDir::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace velor::testing
