// Host files of the end-to-end tests, written and read whole as bytes, and
// JSON Lines taken apart.
#ifndef VELOR_TESTS_SUPPORT_HOST_FILES_H_
#define VELOR_TESTS_SUPPORT_HOST_FILES_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace velor::testing {

// Writes `bytes` as the whole of `file`, making the directories above it.
inline void WriteHostFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of `file`; empty when it cannot be read.
inline std::string ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The objects of the JSON Lines `text`, one a line; false with `bad` set to
// the first line that is no JSON.
inline bool ParseJsonLines(const std::string& text, std::vector<nlohmann::json>& lines,
                           std::string& bad) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!nlohmann::json::accept(line)) {
      bad = line;
      return false;
    }
    lines.push_back(nlohmann::json::parse(line));
  }
  return true;
}

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_HOST_FILES_H_
