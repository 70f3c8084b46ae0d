#include <algorithm>
#include <numeric>

#include "platform/dos_view_detail.h"

namespace velor {

using HostIndex = dosview::NameIndex<dosview::ExactHash, dosview::ExactEqual>;

// The DOS names of one directory given out so far, and the host names of
// its entries, by which a path component finds its entry before any DOS
// name: a DOS name that is another entry's host name exactly (also with the
// dot a name without extension is opened by) would lead there, and one
// entry would be listed twice and the other not at all. The tables view
// the entries' own names.
class DosView::Listing::NameClaims {
 public:
  explicit NameClaims(const std::vector<Entry>& named) {
    taken_.Reset(named.size());
    hosts_.Reset(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
      hosts_.Add(named[i].host, static_cast<std::uint32_t>(i));
    }
  }
  // Whether entry `i` may take the DOS name `dos`.
  bool Available(std::size_t i, std::string_view dos) {
    if (taken_.Find(dos) != HostIndex::kNone) return false;
    const std::uint32_t owner = hosts_.Find(dos);
    if (owner != HostIndex::kNone && owner != i) return false;
    if (dos.find('.') == std::string_view::npos) {
      dotted_.assign(dos);
      dotted_ += '.';
      const std::uint32_t dottedOwner = hosts_.Find(dotted_);
      if (dottedOwner != HostIndex::kNone && dottedOwner != i) return false;
    }
    return true;
  }
  // Gives `entry` the DOS name `dos`, which was available.
  void Give(Entry& entry, std::string_view dos) {
    entry.SetDos(dos);
    taken_.Add(entry.Dos(), 0);
  }

 private:
  HostIndex taken_;
  HostIndex hosts_;
  std::string dotted_;
};

void DosView::Listing::GiveDosNames(std::vector<Entry>& named, const Listing* previous) {
  NameClaims claims(named);
  std::vector<bool> needsAlias(named.size(), true);
  // Entries of an earlier read keep their names, taken before any other:
  // with the same contents they are the names this read would give, and
  // when the directory changed a path handed out still leads to the same
  // entry.
  if (previous != nullptr) {
    for (std::size_t i = 0; i < named.size(); ++i) {
      const Entry* earlier = previous->ByHost(named[i].host);
      if (earlier == nullptr || !claims.Available(i, earlier->Dos())) continue;
      claims.Give(named[i], earlier->Dos());
      named[i].order = earlier->order;
      needsAlias[i] = false;
    }
  }
  // 8.3 names first (in code page 437 where a UTF-8 name can be spelled in
  // it): the first host name in sorted order that folds to a DOS name owns
  // it.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    const std::string dos = dosnames::ShortDosName(named[i].host);
    if (dos.empty() || !claims.Available(i, dos)) continue;
    claims.Give(named[i], dos);
    needsAlias[i] = false;
  }
  // Every other name gets an alias made from its own host name alone, so
  // that adding or removing other entries never moves it. Only when two
  // names give the same alias (or an alias is a real name) does the later
  // one in sorted order try again with the next attempt number.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    for (std::uint32_t attempt = 0;; ++attempt) {
      const std::string alias = dosnames::DosAlias(named[i].host, attempt);
      if (!claims.Available(i, alias)) continue;
      claims.Give(named[i], alias);
      named[i].order = dosnames::OrderName(named[i].host);
      break;
    }
  }
}

std::vector<std::uint32_t> DosView::Listing::ListingOrder(const std::vector<Entry>& named) {
  // Entries with DOS names of their own are ordered by them, aliased ones
  // by their host names as the user reads them (upper-cased, as DOS names
  // are), so that "Letter 01" to "Letter 12" come in their order and long
  // names fall among the 8.3 names where the user looks for them. Two
  // entries ordered by the same name go in host-name order.
  std::vector<std::uint32_t> order(named.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Entry& x = named[a];
    const Entry& y = named[b];
    const int by = dosnames::CompareBlankPadded(x.order.empty() ? x.Dos() : x.order,
                                                y.order.empty() ? y.Dos() : y.order);
    return by != 0 ? by < 0 : x.host < y.host;
  });
  return order;
}

}  // namespace velor
