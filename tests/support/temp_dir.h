// TempDir makes a fresh directory for one test and removes it with all its
// contents afterwards; small helpers write files and directories inside it.
#ifndef VELOR_TESTS_SUPPORT_TEMP_DIR_H_
#define VELOR_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace velor::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The absolute host path of the directory.
  const std::string& path() const { return path_; }
  // The absolute host path of `relative` inside it.
  std::string Host(std::string_view relative) const;
  // The DOS view path ("C:\TMP\...") of `relative` inside it.
  std::string Dos(std::string_view relative) const;

  // Writes a file (and the directories before it).
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  // Makes a directory (and the directories before it).
  void MakeDir(std::string_view relative) const;
  // Reads a file whole; empty when it does not exist.
  std::string ReadFile(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_TEMP_DIR_H_
