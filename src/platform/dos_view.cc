#include "platform/dos_view.h"

namespace velor {

DosView::DosView(std::string hostWorkingDirectory)
    : cwd_(std::move(hostWorkingDirectory)) {}

int DosView::Resolve(std::string_view dosPath, std::string& hostPath) {
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'C' && path[0] != 'c') return kStatusNotFound;
    path.erase(0, 2);
    if (path.empty() || path[0] != '/') path.insert(0, "/");
  }
  if (path.empty() || path[0] != '/') path = cwd_ + "/" + path;
  hostPath = path;
  return kStatusOk;
}

int DosView::FindFirst(std::string_view, FindRecord&) { return kStatusNotFound; }

int DosView::FindNext(FindRecord&) { return kStatusNotFound; }

void DosView::GetCurrentDirectory(std::string& drive, std::string& directory) {
  drive = "C:";
  directory = DosPathOf(cwd_).substr(3);
}

std::string DosView::DosPathOf(const std::string& hostPath) {
  std::string dos = "C:";
  dos += hostPath.empty() ? "/" : hostPath;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

}  // namespace velor
