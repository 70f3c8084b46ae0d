/*
 * Collects the installed fonts in one vector and answers lookups from tables built on demand. Add,
 * SetDefaultFontName and Clear change only the raw data and reset indexed_; the next query that
 * needs order runs Index, which sorts the vector and refills the face table and the default
 * position. Those tables hold positions in the sorted vector, and the queries return pointers into
 * it, so a pointer must not be kept across a later Add or Clear.
 */
#include "fonts/inventory.h"

#include <algorithm>

#include "fonts/font_maker.h"

namespace velor {

namespace {

constexpr std::uint16_t kBerkeley = 0x0202;

// Folds only A-Z, so letters above 0x7F in code page 437 names must match byte for byte.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The makers tried, in order, for a face that is not installed under the
// document's own identifier: TrueType first, then the others by value.
constexpr std::uint16_t kStandInMakers[] = {0x5, 0x1, 0x2, 0x3, 0x4, 0x6, 0x7, 0x8,
                                            0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};

}  // namespace

bool FontInventory::Add(InstalledFont font) {
  // Testing the bitset first keeps each identifier in fonts_ once, which the binary search in
  // PositionOf relies on.
  if (present_.test(font.id)) return false;
  present_.set(font.id);
  fonts_.push_back(std::move(font));
  indexed_ = false;
  return true;
}

void FontInventory::SetDefaultFontName(std::string_view name) {
  defaultName_.assign(name);
  indexed_ = false;
}

void FontInventory::Clear() {
  fonts_.clear();
  present_.reset();
  refused_.clear();
  defaultName_.clear();
  indexed_ = false;
}

void FontInventory::Index() const {
  if (indexed_) return;
  // Must come before the PositionOf calls below, which search fonts_ by identifier.
  std::sort(fonts_.begin(), fonts_.end(),
            [](const InstalledFont& a, const InstalledFont& b) { return a.id < b.id; });
  byFace_.assign(4096, kNone);
  for (std::uint16_t face = 0; face < 4096; ++face) {
    for (std::uint16_t maker : kStandInMakers) {
      // For face 0x200 the first identifier tried is 0x5 << 12 | 0x200 = 0x5200, then 0x1200.
      const std::int32_t at = PositionOf(static_cast<std::uint16_t>(maker << 12 | face));
      if (at != kNone && fonts_[static_cast<std::size_t>(at)].maker != kMakerBitmap) {
        byFace_[face] = at;
        break;
      }
    }
  }
  default_ = kNone;
  if (!defaultName_.empty()) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i].maker == kMakerBitmap && SameNameIgnoringCase(fonts_[i].name, defaultName_)) {
        default_ = static_cast<std::int32_t>(i);
        break;
      }
    }
  }
  // Stays kNone when Berkeley is missing too; DefaultFont then returns standIn_.
  if (default_ == kNone) default_ = PositionOf(kBerkeley);
  indexed_ = true;
}

// Needs fonts_ sorted. The bitset has already shown that `id` exists, so the lower bound is the
// font itself.
std::int32_t FontInventory::PositionOf(std::uint16_t id) const {
  if (!present_.test(id)) return kNone;
  const auto at = std::lower_bound(
      fonts_.begin(), fonts_.end(), id,
      [](const InstalledFont& font, std::uint16_t wanted) { return font.id < wanted; });
  return static_cast<std::int32_t>(at - fonts_.begin());
}

const std::vector<InstalledFont>& FontInventory::fonts() const {
  Index();
  return fonts_;
}

const InstalledFont* FontInventory::Find(std::uint16_t id) const {
  // A miss is answered before Index, so it costs no sort.
  if (!present_.test(id)) return nullptr;
  Index();
  return &fonts_[static_cast<std::size_t>(PositionOf(id))];
}

const InstalledFont* FontInventory::DefaultFont() const {
  if (fonts_.empty()) return nullptr;
  Index();
  if (default_ != kNone) return &fonts_[static_cast<std::size_t>(default_)];
  return &standIn_;
}

bool FontInventory::DefaultFontInstalled() const {
  if (fonts_.empty()) return false;
  Index();
  return default_ != kNone;
}

const InstalledFont* FontInventory::DrawnAs(std::uint16_t id) const {
  if (fonts_.empty()) return nullptr;
  Index();
  if (const InstalledFont* font = Find(id)) return font;
  const std::int32_t face = byFace_[FaceOf(id)];
  if (face != kNone) return &fonts_[static_cast<std::size_t>(face)];
  return DefaultFont();
}

bool FontInventory::DrawnInOwnFace(std::uint16_t id) const {
  if (fonts_.empty()) return false;
  Index();
  return present_.test(id) || byFace_[FaceOf(id)] != kNone;
}

}  // namespace velor
