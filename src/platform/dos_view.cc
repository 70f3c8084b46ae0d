/*
 * Normalizes the view's starting directory, and forgets what is cached of a directory when a file
 * in it changes.
 */
#include <utility>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::ToParent;

DosView::DosView(std::string hostWorkingDirectory) : cwd_(std::move(hostWorkingDirectory)) {
  // An empty path becomes "/", and "a/b/" becomes "/a/b".
  if (cwd_.empty() || cwd_[0] != '/') cwd_.insert(cwd_.begin(), '/');
  while (cwd_.size() > 1 && cwd_.back() == '/') cwd_.pop_back();
}

DosView::~DosView() { CloseSearchDirectory(); }

void DosView::Changed(std::string_view hostPath) {
  std::string directory(hostPath);
  ToParent(directory);
  listings_.erase(directory);
  // Names left parked would list the directory again without a newly created file.
  parked_.erase(directory);
  memoValid_ = false;
}

}  // namespace velor
