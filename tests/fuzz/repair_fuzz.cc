// Fuzzes the writer of copies: the input is a document file. The structure
// reader's places must lie in the file, hold their identifiers and name
// each offset once; the copy the writer makes (through a table that turns
// every identifier into another, and through the platform's rule in a
// planned repair) may differ from the input only inside the two-byte
// fields of those places and must keep its size; and applying the inverse
// table to the same places must give back the input's bytes. Each place
// lies inside a block of the table in use: the check of a finished copy
// passes over the space no block holds, so no place may lie there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "docscan/structure_reader.h"
#include "fonts/font_catalog.h"
#include "fuzz/fuzz_files.h"
#include "report/font_repair.h"

namespace {

using namespace velor;

// An installation of a few fonts, so that the platform's rule replaces
// some identifiers by their faces.
struct Fonts {
  Fonts() {
    inventory.Add({0x0202, 0x0000, "Berkeley", "FONTBUF", FontSource::kFontCache});
    inventory.Add({0x5000, 0x5000, "Nimbus Roman", "ROMAN.TTF", FontSource::kTrueType});
    inventory.Add({0x5200, 0x5000, "Nimbus Sans", "SANS.TTF", FontSource::kTrueType});
    inventory.Add({0x1A00, 0x1000, "URW Mono", "MONO.FNT", FontSource::kFontFile});
  }
  FontInventory inventory;
  FontDatabaseTable database;
};

// The file header in front of the VM file: a block at VM position p lies
// at file offset 256 + p.
constexpr std::uint64_t kFileHeaderBytes = 256;

// Every byte where `copy` and `original` differ lies in the field of a place.
bool ChangedOnlyAtPlaces(const std::vector<std::uint8_t>& original,
                         const std::vector<std::uint8_t>& copy,
                         const std::vector<FontPlace>& places) {
  if (copy.size() != original.size()) return false;
  std::vector<bool> field(original.size(), false);
  for (const FontPlace& place : places) {
    field[place.offset] = true;
    field[place.offset + 1] = true;
  }
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (copy[i] != original[i] && !field[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fonts fonts;
  const FontCatalog catalog(fonts.inventory, fonts.database);
  const std::vector<std::uint8_t> original(data, data + size);

  StructureScratch scratch;
  DocumentPlaces places;
  const int status = ReadFontPlaces(original.data(), original.size(), scratch, places);
  FUZZ_CHECK(status == kStatusOk || status == kStructureNotVm || status == kStructureDamaged);
  std::vector<std::uint64_t> offsets;
  for (const FontPlace& place : places.places) {
    FUZZ_CHECK(place.offset <= size && size - place.offset >= 2);
    FUZZ_CHECK(LoadWord(original.data() + place.offset) == place.id);
    offsets.push_back(place.offset);
  }
  if (status == kStatusOk) {
    for (const FontPlace& place : places.places) {
      FUZZ_CHECK(std::any_of(scratch.file.blocks().begin(), scratch.file.blocks().end(),
                             [&](const VmBlock& block) {
                               const std::uint64_t at = kFileHeaderBytes + block.position;
                               return place.offset >= at && place.offset + 2 <= at + block.size;
                             }));
    }
  }
  std::sort(offsets.begin(), offsets.end());
  FUZZ_CHECK(std::adjacent_find(offsets.begin(), offsets.end()) == offsets.end());

  // A table that turns each identifier of a place into another and back.
  // 0 is no font: nothing is turned into it, so 0x4000 is told to stay (a
  // table entry of 0), where the platform's rule would otherwise decide.
  const auto mapped = [](std::uint16_t id) { return id != 0 && id != 0x4000; };
  FontReplacements forward(catalog);
  forward.Set(0x4000, 0);
  for (const FontPlace& place : places.places) {
    if (!mapped(place.id)) continue;
    forward.Set(place.id, place.id ^ 0x4000);
    forward.Set(place.id ^ 0x4000, place.id);
  }
  std::vector<std::uint8_t> copy = original;
  const std::vector<Replacement> made =
      ApplyReplacements(copy.data(), copy.size(), places.places, forward);
  FUZZ_CHECK(ChangedOnlyAtPlaces(original, copy, places.places));
  std::uint32_t changed = 0;
  for (const Replacement& r : made) {
    FUZZ_CHECK(r.to == (r.from ^ 0x4000));
    changed += r.Total();
  }
  std::uint32_t replaceable = 0;
  for (const FontPlace& place : places.places) replaceable += mapped(place.id);
  FUZZ_CHECK(changed == replaceable);
  // The same places, now naming the new identifiers, through the table
  // once more: the input's bytes again.
  std::vector<FontPlace> moved = places.places;
  for (FontPlace& place : moved) place.id = LoadWord(copy.data() + place.offset);
  ApplyReplacements(copy.data(), copy.size(), moved, forward);
  FUZZ_CHECK(copy == original);

  // A planned repair by the platform's rule, with the fonts of the byte
  // pattern scan: its copy, when it makes one, differs only at places.
  DocumentResult result;
  result.header.kind = kKindV2;
  const std::size_t blocks = size / kBlockSize;
  std::vector<std::uint8_t> padded(original.begin(), original.begin() + blocks * kBlockSize);
  padded.resize(padded.size() + BlockWindow::kPadding, 0);
  struct Collect final : FontIdConsumer {
    std::vector<DocumentFont>* fonts = nullptr;
    bool Take(std::uint16_t id) override {
      fonts->push_back({id, FontClass::kUnknown, kFoundByPattern});
      return true;
    }
  } collect;
  collect.fonts = &result.fonts;
  ScanFontBlocks(padded.data(), blocks, kKindV2, collect);
  const FontReplacements rule(catalog);
  RepairPlan plan;
  PlanRepair(original.data(), original.size(), result, rule, scratch, plan);
  FUZZ_CHECK(plan.places.places == places.places);
  if (plan.refusal != RepairRefusal::kNone || !plan.Changes()) {
    FUZZ_CHECK(plan.content.empty());
  } else {
    FUZZ_CHECK(status == kStatusOk);
    FUZZ_CHECK(ChangedOnlyAtPlaces(original, plan.content, places.places));
    FUZZ_CHECK(plan.content != original);
  }
  return 0;
}
