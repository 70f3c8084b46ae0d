#include "report/font_repair.h"

#include <algorithm>
#include <set>

#include "base/messages.h"
#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "geos/lmem_heap.h"

namespace velor {

namespace {

// Groups of the low 12 bits whose characters sit at other positions than
// those of a text face.
constexpr std::uint16_t kGroupMask = 0x0E00;
constexpr std::uint16_t kGroupOrnament = 0x0600;
constexpr std::uint16_t kGroupSymbol = 0x0800;

bool IsSymbolFace(std::uint16_t id) {
  const std::uint16_t group = id & kGroupMask;
  return group == kGroupOrnament || group == kGroupSymbol;
}

// The file and VM layout the block table check needs.
constexpr std::size_t kFileHeaderSize = 256;
constexpr std::uint16_t kVmFileSignature = 0xADEB;
constexpr std::uint16_t kVmHeaderSignature = 0x00FB;
constexpr std::size_t kFirstHandle = 0x20;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kLastHandleField = 8;
constexpr std::uint8_t kSigDuplicate = 0xFD;
constexpr std::uint8_t kSigBackup = 0xFB;
constexpr std::uint8_t kFlagHasBackup = 0x02;
constexpr std::uint8_t kFlagCompressed = 0x10;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// A font of the table: four hexadecimal digits at most (an optional "0x"),
// or a font's name. False when it names none.
bool ParseFont(std::string_view text, const FontInventory& inventory,
               const FontDatabaseTable& database, std::uint16_t& id) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  if (!digits.empty() && digits.size() <= 4 &&
      std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      })) {
    unsigned value = 0;
    for (const char c : digits) {
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    id = static_cast<std::uint16_t>(value);
    return id != 0;
  }
  for (const InstalledFont& font : inventory.fonts()) {
    if (SameName(font.name, text)) {
      id = font.id;
      return true;
    }
  }
  for (int i = 0; i < database.count; ++i) {
    std::string_view name = database.names[i].Trimmed();
    if (!name.empty() && name.front() == '*') name.remove_prefix(1);
    if (SameName(TrimBlanks(name), text)) {
      id = database.ids[i];
      return true;
    }
  }
  return false;
}

// The identifiers the byte-pattern scan finds in the version-2 document
// `bytes`: its complete blocks, zeros behind the last one.
void ScanPattern(const std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& found) {
  class Collect final : public FontIdConsumer {
   public:
    explicit Collect(std::vector<std::uint16_t>& ids) : ids_(ids) {}
    bool Take(std::uint16_t fontId) override {
      ids_.push_back(fontId);
      return true;
    }

   private:
    std::vector<std::uint16_t>& ids_;
  } collect(found);
  const std::size_t blocks = bytes.size() / kBlockSize;
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.begin() + blocks * kBlockSize);
  padded.resize(padded.size() + BlockWindow::kPadding, 0);
  ScanFontBlocks(padded.data(), blocks, kKindV2, collect);
}

// The VM file header behind the file header: signature, header size,
// header position, update counter and type, six reserved words.
constexpr std::size_t kVmFileHeaderSize = 24;

// The free chunks of the local-memory heap `heap`, as {offset, end} in it:
// the chain from the header's free list, each chunk behind the handle table
// and inside the block, holding its size word and the link to the next,
// their sizes adding up to the header's total of free space, none
// overlapping another or a chunk in use. Empty when the heap does not hold
// together so (its free space is then not known to be free).
std::vector<std::pair<std::size_t, std::size_t>> FreeChunks(const LMemHeap& heap) {
  std::vector<std::pair<std::size_t, std::size_t>> free;
  const ByteView& block = heap.block();
  constexpr std::size_t kFreeListField = 12;
  constexpr std::size_t kTotalFreeField = 14;
  const std::size_t total = LoadWord(block.data + kTotalFreeField);
  const std::size_t chunksFrom =
      static_cast<std::size_t>(heap.Slots() - block.data) + 2 * heap.handleCount() + 2;
  std::size_t sum = 0;
  for (std::size_t at = LoadWord(block.data + kFreeListField); at != 0;
       at = LoadWord(block.data + at)) {
    if (at < chunksFrom || at > block.size) return {};
    const std::size_t size = LoadWord(block.data + at - 2);
    if (size < 4 || size - 2 > block.size - at) return {};
    sum += size;
    if (sum > total) return {};
    free.emplace_back(at, at - 2 + size);
  }
  if (sum != total || free.empty()) return {};
  // Each chunk as {offset, end, free}; chunks in use may share their bytes
  // (handles naming one chunk), a free chunk shares none with any other,
  // nor with the size word in front of another.
  struct Span {
    std::size_t from;
    std::size_t to;
    bool free;
    bool operator<(const Span& other) const {
      return from != other.from ? from < other.from : to < other.to;
    }
  };
  std::vector<Span> spans;
  for (const auto& [from, to] : free) spans.push_back({from, to, true});
  for (std::size_t i = 0; i < heap.handleCount(); ++i) {
    const std::uint16_t slot = LoadWord(heap.Slots() + 2 * i);
    if (slot == 0 || slot == 0xFFFF) continue;
    ByteView chunk;
    if (!heap.ChunkAt(i, chunk)) return {};
    const auto at = static_cast<std::size_t>(chunk.data - block.data);
    spans.push_back({at, at + chunk.size, false});
  }
  std::sort(spans.begin(), spans.end());
  // The ends of the spans met so far, of all and of the free ones.
  std::size_t end = 0;
  std::size_t freeEnd = 0;
  for (const Span& span : spans) {
    if (span.from < (span.free ? end : freeEnd) + 2) return {};
    end = std::max(end, span.to);
    if (span.free) freeEnd = std::max(freeEnd, span.to);
  }
  return free;
}

// `copy` with the bytes no live structure owns set to 0: those that
// neither the file header, the VM file header, the VM header with its
// block table nor a block in use hold (space the VM file left free), and
// the free chunks of the blocks that are local-memory heaps. The copy
// keeps those bytes as they are; a record that lies there is no attribute
// of anything, and only what the pattern scan still finds elsewhere is a
// font outside the verified structures. Called after the structure reader
// read the document to its end, so that the table in `file` is the
// document's.
std::vector<std::uint8_t> LiveBytes(const std::vector<std::uint8_t>& copy, const VmFile& file) {
  std::vector<std::uint8_t> live(copy.size(), 0);
  const auto keep = [&](std::uint64_t from, std::uint64_t size) {
    if (from >= copy.size()) return;
    const std::uint64_t to = std::min<std::uint64_t>(copy.size(), from + size);
    std::copy(copy.begin() + static_cast<std::ptrdiff_t>(from),
              copy.begin() + static_cast<std::ptrdiff_t>(to),
              live.begin() + static_cast<std::ptrdiff_t>(from));
  };
  keep(0, kFileHeaderSize + kVmFileHeaderSize);
  // The reader's Load checked that the VM header lies in the file.
  const std::uint8_t* vm = copy.data() + kFileHeaderSize;
  keep(kFileHeaderSize + LoadDword(vm + 4), LoadWord(vm + 2));
  for (const VmBlock& block : file.blocks()) {
    const std::uint64_t at = kFileHeaderSize + std::uint64_t{block.position};
    keep(at, block.size);
    if (at >= copy.size() || block.size > copy.size() - at) continue;
    LMemHeap heap;
    if (!heap.Parse({copy.data() + at, block.size})) continue;
    for (const auto& [from, to] : FreeChunks(heap)) {
      std::fill(live.begin() + static_cast<std::ptrdiff_t>(at + from),
                live.begin() + static_cast<std::ptrdiff_t>(at + to), 0);
    }
  }
  return live;
}

}  // namespace

std::uint16_t FontReplacements::To(std::uint16_t from) const {
  if (from == 0) return 0;
  if (const auto found = table_.find(from); found != table_.end()) {
    return found->second == from ? 0 : found->second;
  }
  if (catalog_.Classify(from) == FontClass::kInstalled) return 0;
  DrawnFont drawn;
  if (!catalog_.DrawnAs(from, drawn) || !drawn.sameFace || drawn.id == from) return 0;
  return drawn.id;
}

bool ParseFontMap(std::string_view text, const FontInventory& inventory,
                  const FontDatabaseTable& database, Language language, FontReplacements& out,
                  std::string& error) {
  std::set<std::uint16_t> mapped;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = TrimBlanks(line);
    if (line.empty()) continue;
    const auto fail = [&](std::string_view why, std::string_view what) {
      error = std::string(FontMapLineLead(language)) + std::to_string(number) + std::string(why) +
              std::string(what);
      return false;
    };
    bool forced = false;
    if (line.back() == '!') {
      forced = true;
      line = TrimBlanks(line.substr(0, line.size() - 1));
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(FontMapNoEquals(language), "");
    const std::string_view oldText = TrimBlanks(line.substr(0, equals));
    const std::string_view newText = TrimBlanks(line.substr(equals + 1));
    if (oldText.empty() || newText.empty()) return fail(FontMapNoEquals(language), "");
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    if (!ParseFont(oldText, inventory, database, from)) {
      return fail(FontMapUnknownFont(language), oldText);
    }
    if (!ParseFont(newText, inventory, database, to)) {
      return fail(FontMapUnknownFont(language), newText);
    }
    if (inventory.Find(to) == nullptr) return fail(FontMapNotInstalled(language), newText);
    if (IsSymbolFace(from) != IsSymbolFace(to) && !forced) {
      return fail(FontMapFaceKinds(language), "");
    }
    if (!mapped.insert(from).second) return fail(FontMapTwice(language), oldText);
    out.Set(from, to);
  }
  return true;
}

RepairRefusal CheckBlockTable(const std::uint8_t* data, std::size_t size) {
  if (size < kFileHeaderSize + 8 || LoadWord(data + kFileHeaderSize) != kVmFileSignature) {
    return RepairRefusal::kNone;
  }
  const std::uint64_t at = kFileHeaderSize + std::uint64_t{LoadDword(data + kFileHeaderSize + 4)};
  const std::size_t headerSize = LoadWord(data + kFileHeaderSize + 2);
  if (at > size || headerSize > size - at || headerSize < kFirstHandle) return RepairRefusal::kNone;
  const std::uint8_t* header = data + at;
  if (LoadWord(header) != kVmHeaderSignature) return RepairRefusal::kNone;
  const std::size_t lastHandle =
      std::min<std::size_t>(LoadWord(header + kLastHandleField), headerSize);
  RepairRefusal found = RepairRefusal::kNone;
  for (std::size_t entry = kFirstHandle; entry + kEntrySize <= lastHandle; entry += kEntrySize) {
    const std::uint8_t signature = header[entry + 2];
    // Free entries have an even signature and another layout.
    if ((signature & 1) == 0) continue;
    const std::uint8_t flags = header[entry + 3];
    if ((flags & kFlagCompressed) != 0) return RepairRefusal::kCompressed;
    if (signature == kSigDuplicate || signature == kSigBackup || (flags & kFlagHasBackup) != 0) {
      found = RepairRefusal::kBackup;
    }
  }
  return found;
}

std::vector<Replacement> ApplyReplacements(std::uint8_t* data, std::size_t size,
                                           const std::vector<FontPlace>& places,
                                           const FontReplacements& replacements) {
  std::vector<Replacement> made;
  for (const FontPlace& place : places) {
    if (place.offset > size || size - place.offset < 2) continue;
    std::uint8_t* field = data + place.offset;
    if (LoadWord(field) != place.id) continue;
    const std::uint16_t to = replacements.To(place.id);
    if (to == 0) continue;
    field[0] = static_cast<std::uint8_t>(to & 0xFF);
    field[1] = static_cast<std::uint8_t>(to >> 8);
    auto it = std::find_if(made.begin(), made.end(),
                           [&](const Replacement& r) { return r.from == place.id; });
    if (it == made.end()) {
      made.push_back({place.id, to, {}});
      it = made.end() - 1;
    }
    ++it->places[static_cast<std::size_t>(place.kind)];
  }
  return made;
}

void PlanRepair(const std::uint8_t* data, std::size_t size, const DocumentResult& result,
                const FontReplacements& replacements, StructureScratch& scratch, RepairPlan& plan) {
  plan.refusal = RepairRefusal::kNone;
  plan.places.places.clear();
  plan.places.defaultAttrObjects = 0;
  plan.replaced.clear();
  plan.unplaced.clear();
  plan.left.clear();
  plan.content.clear();
  // A document none of whose fonts is to be replaced needs no change,
  // whatever its structure: its copy (with --replace-fonts-all) is its own
  // bytes.
  bool wanted = std::any_of(result.fonts.begin(), result.fonts.end(),
                            [&](const DocumentFont& f) { return replacements.To(f.id) != 0; });
  const auto refuse = [&](RepairRefusal why) {
    if (wanted) plan.refusal = why;
  };
  if (result.header.kind == kKindV1) return refuse(RepairRefusal::kVersion1);
  const int status = ReadFontPlaces(data, size, scratch, plan.places);
  if (status == kStructureNotVm) return refuse(RepairRefusal::kNotVm);
  wanted = wanted || std::any_of(plan.places.places.begin(), plan.places.places.end(),
                                 [&](const FontPlace& p) { return replacements.To(p.id) != 0; });
  if (const RepairRefusal table = CheckBlockTable(data, size); table != RepairRefusal::kNone) {
    return refuse(table);
  }
  if (status != kStatusOk) return refuse(RepairRefusal::kDamaged);
  // Fonts the pattern scan found that no verified place holds.
  for (const DocumentFont& font : result.fonts) {
    if ((font.foundBy & kFoundByPattern) == 0) continue;
    if (std::none_of(plan.places.places.begin(), plan.places.places.end(),
                     [&](const FontPlace& place) { return place.id == font.id; })) {
      plan.unplaced.push_back(font.id);
    }
  }
  plan.content.assign(data, data + size);
  plan.replaced =
      ApplyReplacements(plan.content.data(), plan.content.size(), plan.places.places, replacements);
  if (plan.replaced.empty()) {
    plan.content.clear();
    return;
  }
  // A record of a font to be replaced that lies outside every verified
  // structure stays in the copy: the byte-pattern scan over the copy's live
  // bytes still finds it there, and such a copy would not be what it
  // claims. Records in space no block holds and in the free chunks of heaps
  // are no attributes of anything.
  std::vector<std::uint16_t> found;
  ScanPattern(LiveBytes(plan.content, scratch.file), found);
  for (const std::uint16_t id : found) {
    if (replacements.To(id) != 0 &&
        std::find(plan.left.begin(), plan.left.end(), id) == plan.left.end()) {
      plan.left.push_back(id);
    }
  }
  if (!plan.left.empty()) {
    plan.refusal = RepairRefusal::kOutside;
    plan.replaced.clear();
    plan.content.clear();
  }
}

namespace {

void AppendHex4(std::string& text, std::uint16_t id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(id >> shift) & 0xF];
}

}  // namespace

std::string FormatReplacement(std::uint16_t from, std::uint16_t to, std::uint32_t places,
                              Language language) {
  std::string text;
  AppendHex4(text, from);
  text += " -> ";
  AppendHex4(text, to);
  text += " (";
  text += std::to_string(places);
  text += places == 1 ? PlaceWord(language) : PlacesWord(language);
  text += ')';
  return text;
}

std::string RefusalText(const DocumentRepair& repair, Language language) {
  switch (repair.refusal) {
    case RepairRefusal::kVersion1:
      return std::string(RefusedVersion1(language));
    case RepairRefusal::kNotVm:
      return std::string(RefusedNotVm(language));
    case RepairRefusal::kCompressed:
      return std::string(RefusedCompressed(language));
    case RepairRefusal::kBackup:
      return std::string(RefusedBackup(language));
    case RepairRefusal::kDamaged:
      return std::string(RefusedDamaged(language));
    case RepairRefusal::kOutside:
    case RepairRefusal::kNone:
      break;
  }
  std::string text(RefusedOutside(language));
  for (std::size_t i = 0; i < repair.left.size(); ++i) {
    if (i > 0) text += ", ";
    AppendHex4(text, repair.left[i]);
  }
  text += ')';
  return text;
}

}  // namespace velor
