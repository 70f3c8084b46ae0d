#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::DosIndex;
using dosview::HostIndex;

// The DOS names of one directory given out so far, and the host names of
// its entries, by which a path component finds its entry before any DOS
// name: a DOS name that is another entry's host name exactly (also with the
// dot a name without extension is opened by) would lead there, and one
// entry would be listed twice and the other not at all. The tables view
// the entries' own names, and become the listing's own tables once every
// entry has its DOS name: no DOS name is given out twice (as DOS compares
// names), so the table of names given out is the table by DOS name.
class DosView::Listing::NameClaims {
 public:
  std::string_view Host(std::size_t i) const {
    return dosview::NameAt(text_, named_[i].hostAt, named_[i].hostLength);
  }
  auto HostOf() const {
    return [this](std::uint32_t i) { return Host(i); };
  }
  auto DosOf() const {
    return [this](std::uint32_t i) { return named_[i].Dos(text_, dosText_); };
  }
  NameClaims(std::vector<Entry>& named, std::string_view text, std::string& dosText,
             HostIndex& hosts, DosIndex& taken)
      : named_(named), text_(text), dosText_(dosText), hosts_(hosts), taken_(taken) {
    taken_.Reset(named.size());
    hosts_.Reset(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
      hosts_.Add(HostOf(), static_cast<std::uint32_t>(i));
    }
  }
  // Whether entry `i` may take the DOS name `dos`.
  bool Available(std::size_t i, std::string_view dos) {
    if (taken_.Find(DosOf(), dos) != DosIndex::kNone) return false;
    const std::uint32_t owner = hosts_.Find(HostOf(), dos);
    if (owner != HostIndex::kNone && owner != i) return false;
    if (dos.find('.') == std::string_view::npos) {
      dotted_.assign(dos);
      dotted_ += '.';
      const std::uint32_t dottedOwner = hosts_.Find(HostOf(), dotted_);
      if (dottedOwner != HostIndex::kNone && dottedOwner != i) return false;
    }
    return true;
  }
  // Gives entry `i` the DOS name `dos`, which was available.
  void Give(std::size_t i, std::string_view dos) {
    named_[i].SetDos(Host(i), dos, dosText_);
    taken_.Add(DosOf(), static_cast<std::uint32_t>(i));
  }

 private:
  std::vector<Entry>& named_;
  std::string_view text_;
  std::string& dosText_;
  HostIndex& hosts_;
  DosIndex& taken_;
  std::string dotted_;
};

void DosView::Listing::GiveDosNames(std::vector<Entry>& named, std::string_view text,
                                    std::string& dosText, const Listing* previous,
                                    HostIndex& byHost, DosIndex& byDos) {
  NameClaims claims(named, text, dosText, byHost, byDos);
  std::vector<bool> needsAlias(named.size(), true);
  // Entries of an earlier read keep their names, taken before any other:
  // with the same contents they are the names this read would give, and
  // when the directory changed a path handed out still leads to the same
  // entry.
  if (previous != nullptr) {
    for (std::size_t i = 0; i < named.size(); ++i) {
      const Entry* earlier = previous->ByHost(claims.Host(i));
      if (earlier == nullptr || !claims.Available(i, previous->Dos(*earlier))) continue;
      claims.Give(i, previous->Dos(*earlier));
      named[i].aliased = earlier->aliased;
      needsAlias[i] = false;
    }
  }
  // 8.3 names first (in code page 437 where a UTF-8 name can be spelled in
  // it): the first host name in sorted order that folds to a DOS name owns
  // it.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    const std::string dos = dosnames::ShortDosName(claims.Host(i));
    if (dos.empty() || !claims.Available(i, dos)) continue;
    claims.Give(i, dos);
    needsAlias[i] = false;
  }
  // Every other name gets an alias made from its own host name alone, so
  // that adding or removing other entries never moves it. Only when two
  // names give the same alias (or an alias is a real name) does the later
  // one in sorted order try again with the next attempt number.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    for (std::uint32_t attempt = 0;; ++attempt) {
      const std::string alias = dosnames::DosAlias(claims.Host(i), attempt);
      if (!claims.Available(i, alias)) continue;
      claims.Give(i, alias);
      named[i].aliased = true;
      break;
    }
  }
}

std::vector<std::uint32_t> DosView::Listing::ListingOrder(const std::vector<Entry>& named,
                                                          std::string_view text,
                                                          std::string_view dosText) {
  // Entries with DOS names of their own are ordered by them, aliased ones
  // by their host names as the user reads them (upper-cased, as DOS names
  // are), so that "Letter 01" to "Letter 12" come in their order and long
  // names fall among the 8.3 names where the user looks for them. Two
  // entries ordered by the same name go in host-name order.
  // The names of the aliased entries are made once, one after another.
  const auto host = [&](std::uint32_t i) {
    return dosview::NameAt(text, named[i].hostAt, named[i].hostLength);
  };
  std::string orderText;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> orderAt;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i].aliased) continue;
    if (orderAt.empty()) orderAt.resize(named.size(), {0, 0});
    const std::string name = dosnames::OrderName(host(static_cast<std::uint32_t>(i)));
    orderAt[i] = {static_cast<std::uint32_t>(orderText.size()),
                  static_cast<std::uint32_t>(name.size())};
    orderText += name;
  }
  const auto by = [&](std::uint32_t i) {
    if (!named[i].aliased) return named[i].Dos(text, dosText);
    return std::string_view(orderText).substr(orderAt[i].first, orderAt[i].second);
  };
  std::vector<std::uint32_t> order(named.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int compared = dosnames::CompareBlankPadded(by(a), by(b));
    return compared != 0 ? compared < 0 : host(a) < host(b);
  });
  return order;
}

}  // namespace velor
