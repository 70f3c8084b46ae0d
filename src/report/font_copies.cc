#include "report/font_copies.h"

#include <utility>

namespace velor {

FontCopies::FontCopies(Platform& platform, const FontReplacements& replacements,
                       CopySettings settings)
    : platform_(platform), replacements_(replacements), settings_(std::move(settings)) {
  while (settings_.directory.size() > 1 &&
         (settings_.directory.back() == '/' || settings_.directory.back() == '\\')) {
    settings_.directory.pop_back();
  }
  // Copies are named in the spelling of the directory as the user gave it:
  // with "\\" where it holds no "/" (a Windows path).
  separator_ = settings_.directory.find('/') == std::string::npos &&
                       settings_.directory.find('\\') != std::string::npos
                   ? '\\'
                   : '/';
}

int FontCopies::ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  int handle = -1;
  int status = platform_.OpenFile(path, OpenStatus::kOld, Access::kRead, handle);
  if (status != kStatusOk) return status;
  std::uint64_t size = 0;
  status = platform_.FileSize(handle, size);
  bytes.clear();
  if (status == kStatusOk) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t got = 0;
      status = platform_.ReadFile(handle, bytes.data() + done, bytes.size() - done, got);
      if (status != kStatusOk || got == 0) break;
      done += got;
    }
    // A file that changed its size meanwhile is taken as it was read.
    bytes.resize(done);
  }
  const int closed = platform_.CloseFile(handle);
  return status != kStatusOk ? status : closed;
}

int FontCopies::MakeDirectories(std::string_view relative) {
  // The directories above the copies' directory, where they are missing;
  // what cannot be made there shows when the directory itself is made.
  const std::string& directory = settings_.directory;
  for (std::size_t at = directory.find_first_of("/\\", 1); at != std::string::npos;
       at = directory.find_first_of("/\\", at + 1)) {
    platform_.MakeHostDirectory(directory.substr(0, at));
  }
  int status = platform_.MakeHostDirectory(directory);
  std::string path = settings_.directory;
  std::size_t from = 0;
  for (std::size_t at = relative.find('\\'); status == kStatusOk && at != std::string_view::npos;
       at = relative.find('\\', from)) {
    path += separator_;
    path.append(relative.substr(from, at - from));
    status = platform_.MakeHostDirectory(path);
    from = at + 1;
  }
  return status;
}

void FontCopies::Copy(DocumentResult& result, std::string_view relative) {
  DocumentRepair& repair = result.repair;
  repair.Clear();
  // The copy's path in the spelling of the directory as the user gave it:
  // with "\\" where it holds no "/" (a Windows path).
  repair.copyPath = settings_.directory;
  repair.copyPath += separator_;
  for (const char c : relative) repair.copyPath += c == '\\' ? separator_ : c;
  const int read = ReadWhole(result.dosPath, bytes_);
  if (read != kStatusOk) {
    repair.outcome = CopyOutcome::kFailed;
    repair.status = read;
    return;
  }
  PlanRepair(bytes_.data(), bytes_.size(), result, replacements_, scratch_, plan_);
  repair.refusal = plan_.refusal;
  repair.replaced = plan_.replaced;
  repair.left = plan_.left;
  repair.unplaced = static_cast<std::uint32_t>(plan_.unplaced.size());
  repair.defaultAttrObjects = plan_.places.defaultAttrObjects;
  if (plan_.refusal != RepairRefusal::kNone) {
    repair.outcome = CopyOutcome::kRefused;
    return;
  }
  if (!plan_.Changes() && !settings_.all) {
    repair.outcome = CopyOutcome::kUnchanged;
    return;
  }
  if (settings_.dryRun) {
    repair.outcome = CopyOutcome::kDryRun;
    return;
  }
  const std::vector<std::uint8_t>& content = plan_.Changes() ? plan_.content : bytes_;
  int status = MakeDirectories(relative);
  if (status == kStatusOk) {
    status = platform_.WriteNewHostFile(
        repair.copyPath, kTemporaryName,
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  }
  if (status == kStatusOk) {
    repair.outcome = CopyOutcome::kCopied;
  } else {
    repair.outcome = status == kStatusFileExists ? CopyOutcome::kExists : CopyOutcome::kFailed;
    repair.status = status;
  }
}

}  // namespace velor
