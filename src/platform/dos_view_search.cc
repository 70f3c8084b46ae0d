#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::kAttrArchive;
using dosview::kAttrDirectory;
using dosview::kAttrHidden;
using dosview::ToParent;

void DosView::CloseSearchDirectory() {
  if (searchFd_ >= 0) ::close(searchFd_);
  searchFd_ = -1;
}

int DosView::SearchDirectoryOf(const std::string& hostPath, std::size_t& nameOffset) const {
  if (searchFd_ < 0 || search_ == nullptr) return -1;
  const std::string& directory = search_->hostDirectory;
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash + 1 == hostPath.size()) return -1;
  // The root directory is "/", every other one has no final "/".
  const std::size_t length = slash == 0 ? 1 : slash;
  if (length != directory.size() || hostPath.compare(0, length, directory) != 0) return -1;
  nameOffset = slash + 1;
  return searchFd_;
}

bool DosView::DeliveredFile(std::string_view dosPath, std::string_view& hostDirectory,
                            std::string_view& hostName) const {
  if (search_ == nullptr || !searchWild_ || searchDelivered_ >= searchEnd_) return false;
  // The directory must still resolve as it did when the search began.
  if (!memoValid_ || memoDos_ != searchDos_ || memoHost_ != search_->hostDirectory) return false;
  if (dosPath.size() <= searchDos_.size() ||
      dosPath.compare(0, searchDos_.size(), searchDos_) != 0) {
    return false;
  }
  const Listing& listing = *search_;
  const Entry& entry = listing.entries[searchDelivered_];
  const std::string_view name = dosPath.substr(searchDos_.size());
  const std::string_view dos = listing.Dos(entry);
  // A name without an extension may be given with its dot.
  const bool named =
      name == dos || (name.size() == dos.size() + 1 && name.back() == '.' &&
                      name.substr(0, dos.size()) == dos && dos.find('.') == std::string_view::npos);
  if (!named) return false;
  // An entry whose host name is the name given is what it names.
  if (const Entry* byHost = listing.ByHost(name); byHost != nullptr && byHost != &entry) {
    return false;
  }
  if (!entry.ListedRegular()) return false;
  hostDirectory = listing.hostDirectory;
  hostName = listing.Host(entry);
  return true;
}

int DosView::FindFirst(std::string_view pattern, FindRecord& record, bool details) {
  search_.reset();
  searchDetails_ = details;
  CloseSearchDirectory();
  std::string hostDirectory;
  std::string_view last;
  if (const int status = DirectoryOf(pattern, hostDirectory, last); status != kStatusOk) {
    return status;
  }
  if (last.empty()) return kStatusNotFound;
  // A wildcard search looks at many entries of its directory: the
  // directory stays open for it, taken over from the read of the listing
  // where there is one now.
  searchWild_ = dosnames::HasWildcard(last);
  // A directory kept whole for its names only is read again when it is
  // searched again, as every directory searched anew is.
  if (searchWild_ && hostDirectory == keptForNames_) {
    if (const auto it = listings_.find(hostDirectory); it != listings_.end() && it->second->whole) {
      Keep(it->second->Directories(learntRoom_));
    }
    keptForNames_.clear();
  }
  int fd = -1;
  std::shared_ptr<Listing> listing = SharedListingOf(hostDirectory, searchWild_ ? &fd : nullptr);
  if (listing == nullptr) return readStatus_ != kStatusOk ? readStatus_ : kStatusNotFound;

  if (searchWild_) {
    if (!listing->whole) listing = Refill(listing, &fd);
    if (listing == nullptr) return readStatus_ != kStatusOk ? readStatus_ : kStatusNotFound;
    // A search for names only looks at no entry, and the files it gives
    // are opened by their paths: its directory is opened only when its
    // read hands a descriptor over.
    if (fd < 0 && details) fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    searchFd_ = fd;
    dosnames::PatternForm(last, searchTemplate_);
    // "*.*" and its like take every name.
    searchAll_ = std::all_of(std::begin(searchTemplate_), std::end(searchTemplate_),
                             [](char c) { return c == '?'; });
    searchNext_ = 0;
    searchEnd_ = listing->entries.size();
  } else {
    const Entry* entry = nullptr;
    if (last == "." || last == "..") {
      if (listing->firstName == 2) entry = &listing->entries[last == "." ? 0 : 1];
    } else {
      entry = Lookup(listing, last);
    }
    // A cut listing that could not be read again for want of a descriptor
    // tells nothing about the name.
    if (entry == nullptr) {
      return listing == nullptr && readStatus_ == kStatusTooManyFiles ? kStatusTooManyFiles
                                                                      : kStatusNotFound;
    }
    searchNext_ = listing->IndexOf(entry);
    searchEnd_ = searchNext_ + 1;
  }
  TrimListings(listing.get());
  if (searchWild_) previousSearch_ = listing->hostDirectory;
  search_ = std::move(listing);
  searchDos_.assign(pattern.substr(0, pattern.size() - last.size()));
  searchDelivered_ = searchEnd_;
  return FindNext(record);
}

bool DosView::LearnParent(std::size_t i) {
  // The listing of the parent holds what its "." is, told when it was read.
  std::string parent = search_->hostDirectory;
  ToParent(parent);
  const auto it = listings_.find(parent);
  if (it == listings_.end() || it->second->firstName != 2) return false;
  const Listing& above = *it->second;
  const Entry& own = above.entries[0];
  if (!own.known || own.gone) return false;
  Entry& entry = search_->entries[i];
  entry.known = true;
  entry.attributes = own.attributes;
  search_->InfoAt(i) = above.KnownInfo(0);
  return true;
}

int DosView::FindNext(FindRecord& record) {
  if (search_ == nullptr) return kStatusNotFound;
  char form[11];
  while (searchNext_ < searchEnd_) {
    const std::size_t i = searchNext_++;
    Entry& entry = search_->entries[i];
    if (searchWild_ && !searchAll_) {
      dosnames::NameForm(search_->Dos(entry), form);
      if (!dosnames::FormsMatch(searchTemplate_, form)) continue;
    }
    const std::string_view host = search_->Host(entry);
    if (!entry.known && !searchDetails_ && !entry.maybeDirectory) {
      // A regular file by the directory read, and only its name is asked
      // for: no look at it now (what it tells is learnt when a search
      // needs it).
      record.attributes = host[0] == '.' ? kAttrArchive | kAttrHidden : kAttrArchive;
      record.time = 0;
      record.date = 0;
      record.size = 0;
    } else if (!entry.known && !searchDetails_ && entry.listedDirectory) {
      // A directory by the directory read (no link): only that it is one
      // is asked for; its identity, where needed, comes from its own read.
      record.attributes = host[0] == '.' ? kAttrDirectory | kAttrHidden : kAttrDirectory;
      record.time = 0;
      record.date = 0;
      record.size = 0;
    } else {
      if (!entry.known && !(host == ".." && LearnParent(i))) {
        search_->Learn(i, scratch_, searchFd_, packedTime_);
      }
      if (entry.gone) continue;
      const Listing::Info& info = search_->KnownInfo(i);
      record.attributes = entry.attributes;
      record.time = info.time;
      record.date = info.date;
      record.size = info.size;
    }
    std::memset(record.name, 0, sizeof record.name);
    const std::string_view dos = search_->Dos(entry);
    std::memcpy(record.name, dos.data(), dos.size());
    if (entry.aliased) {
      orderName_ = dosnames::OrderName(host);
      record.orderName = orderName_;
    } else {
      record.orderName = {};
    }
    searchDelivered_ = searchNext_ - 1;
    return kStatusOk;
  }
  search_.reset();
  CloseSearchDirectory();
  return kStatusNotFound;
}

}  // namespace velor
