#include "report/font_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/font_scan.h"
#include "fonts/font_catalog.h"
#include "support/font_collector.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::BuildSampleDocument;
using testing::CharAttr;
using testing::CharAttrArrayChunk;
using testing::HeapBuilder;
using testing::SampleDocument;
using testing::VmFileBuilder;
using testing::Word;

// An installation with TrueType stand-ins for URW Roman, Sans and Mono,
// Berkeley and a symbol font.
// Without `trueType`, only Berkeley, URW Sans and Nimbus Sans: then the
// platform's rule replaces none of the sample document's fonts.
struct Installation {
  explicit Installation(bool trueType = true) {
    inventory.Add({0x0202, 0x0000, "Berkeley", "FONTBUF", FontSource::kFontCache});
    inventory.Add({0x1200, 0x1000, "URW Sans", "SANS.FNT", FontSource::kFontFile});
    inventory.Add({0x5200, 0x5000, "Nimbus Sans", "SANS.TTF", FontSource::kTrueType});
    if (trueType) {
      inventory.Add({0x5000, 0x5000, "Nimbus Roman", "ROMAN.TTF", FontSource::kTrueType});
      inventory.Add({0x5A00, 0x5000, "Nimbus Mono", "MONO.TTF", FontSource::kTrueType});
      inventory.Add({0x5800, 0x5000, "Standard Symbols", "SYMBOL.TTF", FontSource::kTrueType});
    }
    ids = {0x1403};
    names = {FixedText<17>("*Park Avenue")};
    database.ids = ids.data();
    database.names = names.data();
    database.capacity = 1;
    database.count = 1;
  }
  FontInventory inventory;
  std::vector<std::uint16_t> ids;
  std::vector<FixedText<17>> names;
  FontDatabaseTable database;
};

DocumentPlaces Places(const std::string& bytes, int* status = nullptr) {
  StructureScratch scratch;
  DocumentPlaces places;
  const int read = ReadFontPlaces(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  scratch, places);
  if (status != nullptr) *status = read;
  return places;
}

std::uint16_t WordAt(const std::string& bytes, std::uint64_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::string Apply(const std::string& bytes, const std::vector<FontPlace>& places,
                  const FontReplacements& replacements, std::vector<Replacement>* made = nullptr) {
  std::string copy = bytes;
  std::vector<Replacement> done = ApplyReplacements(reinterpret_cast<std::uint8_t*>(copy.data()),
                                                    copy.size(), places, replacements);
  if (made != nullptr) *made = done;
  return copy;
}

// The result the reading gives for `bytes`: their kind and the fonts of the
// byte-pattern scan.
DocumentResult ResultOf(const std::string& bytes, int kind = kKindV2) {
  DocumentResult result;
  result.header.kind = kind;
  result.fontsRead = true;
  const std::size_t blocks = bytes.size() / kBlockSize;
  std::vector<std::uint8_t> padded(bytes.begin(),
                                   bytes.begin() + static_cast<long>(blocks * kBlockSize));
  padded.resize(padded.size() + BlockWindow::kPadding, 0);
  testing::FontCollector scanned;
  ScanFontBlocks(padded.data(), blocks, kKindV2, scanned);
  for (const std::uint16_t id : scanned.ids) {
    if (std::none_of(result.fonts.begin(), result.fonts.end(),
                     [&](const DocumentFont& f) { return f.id == id; })) {
      result.fonts.push_back({id, FontClass::kUnknown, kFoundByPattern});
    }
  }
  return result;
}

TEST(FontPlaces, EveryPlaceHoldsItsIdentifierAndCoversWhatTheReaderFinds) {
  const SampleDocument doc = BuildSampleDocument();
  int status = -1;
  const DocumentPlaces places = Places(doc.bytes, &status);
  ASSERT_EQ(status, 0);
  std::vector<std::uint64_t> offsets;
  for (const FontPlace& place : places.places) {
    ASSERT_LE(place.offset + 2, doc.bytes.size());
    EXPECT_EQ(WordAt(doc.bytes, place.offset), place.id);
    offsets.push_back(place.offset);
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(std::adjacent_find(offsets.begin(), offsets.end()), offsets.end()) << "a place twice";
  // Every font the reader finds has a place; unused elements of a verified
  // array (0x0202) and unused cells (0x3001) have places too, the free
  // element and the graphics element of a wrong size (0x7777) none.
  const auto has = [&](std::uint16_t id, PlaceKind kind) {
    return std::any_of(places.places.begin(), places.places.end(),
                       [&](const FontPlace& p) { return p.id == id && p.kind == kind; });
  };
  for (const std::uint16_t id : {0x1000, 0x1200, 0x1A00, 0x1600, 0x0202, 0x5200}) {
    EXPECT_TRUE(has(static_cast<std::uint16_t>(id), PlaceKind::kText)) << std::hex << id;
  }
  for (const std::uint16_t id : {0x2001, 0x2002, 0x2003, 0x2004}) {
    EXPECT_TRUE(has(static_cast<std::uint16_t>(id), PlaceKind::kGraphics)) << std::hex << id;
  }
  EXPECT_TRUE(has(0x3000, PlaceKind::kCells));
  EXPECT_TRUE(has(0x3001, PlaceKind::kCells));
  EXPECT_FALSE(std::any_of(places.places.begin(), places.places.end(),
                           [](const FontPlace& p) { return p.id == 0x7777; }));
  EXPECT_EQ(places.places.size(), 12u);
}

TEST(FontPlaces, TextObjectsWithADefaultAttributeWordAreCounted) {
  VmFileBuilder vm;
  HeapBuilder objects(2);
  const std::uint16_t text = objects.AddChunk(std::string("Hi", 3));
  objects.AddChunk(testing::TextObject(text, 0x0003, 0x04), true);
  objects.AddChunk(testing::TextObject(text, 0x0005, 0x04), true);
  vm.AddBlock(objects.Bytes());
  const DocumentPlaces places = Places(vm.Build());
  EXPECT_EQ(places.defaultAttrObjects, 2u);
  EXPECT_TRUE(places.places.empty());
}

// A GeoWrite document whose map block holds the draft font `draft`.
std::string GeoWriteWithDraft(std::uint16_t draft, std::uint16_t textFont) {
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(CharAttrArrayChunk({CharAttr({.font = textFont})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder runs;
  runs.AddChunk(testing::RunArrayChunk(attrBlock, 0, {testing::Run(0, 0)}));
  vm.AddBlock(runs.Bytes());
  // The map block: a heap whose fixed fields run to +64, the draft font at +48.
  HeapBuilder map(0, 64);
  std::string extra(48, '\0');
  extra.replace(32, 2, Word(draft));
  map.SetExtraHeader(extra);
  map.AddChunk("x");
  const std::uint16_t mapBlock = vm.AddBlock(map.Bytes());
  std::string bytes = vm.Build();
  bytes.replace(56, 4, "WDAT");
  const std::size_t header = vm.EntryOffset(bytes, 0);
  bytes.replace(header + 20, 2, Word(mapBlock));
  return bytes;
}

TEST(FontPlaces, TheDraftFontOfAGeoWriteMapBlockIsAPlace) {
  const std::string bytes = GeoWriteWithDraft(0x1000, 0x1200);
  const DocumentPlaces places = Places(bytes);
  ASSERT_EQ(places.places.size(), 2u);
  EXPECT_EQ(places.places[1].kind, PlaceKind::kDraft);
  EXPECT_EQ(places.places[1].id, 0x1000);
  // Not a GeoWrite document: the map block's bytes are no font.
  std::string other = bytes;
  other.replace(56, 4, "XDAT");
  EXPECT_EQ(Places(other).places.size(), 1u);
}

// The header block of a drawing's transfer item: chain tree, the size of
// the cut, then `chains` chains, the fourth of which names `charAttrs`.
std::string TransferHeader(std::uint16_t charAttrs, std::uint16_t firstChain = 14,
                           std::uint16_t chains = 9, std::uint16_t lowWord = 0) {
  std::string bytes = Word(0xFFFF) + Word(firstChain) + Word(chains) + testing::Dword(0x227) +
                      testing::Dword(0x2F2);
  for (std::uint16_t i = 0; i < chains; ++i) {
    bytes += Word(i == 3 ? lowWord : 0) + Word(i == 3 ? charAttrs : 0);
  }
  return bytes;
}

// A transfer item as Scrapbook keeps it: its header block and the
// character attribute element array of its objects' text.
struct TransferItem {
  std::string bytes;
  std::uint16_t attrBlock = 0;
};
TransferItem BuildTransferItem(const std::string& header, bool attrsFirst = true) {
  VmFileBuilder vm;
  TransferItem item;
  HeapBuilder attrs;
  attrs.AddChunk(CharAttrArrayChunk(
      {CharAttr({.font = 0x1000}), testing::FreeElement(38), CharAttr({.font = 0x1200})}));
  if (attrsFirst) item.attrBlock = vm.AddBlock(attrs.Bytes());
  const std::uint16_t headerBlock = vm.ReserveHandle();
  if (!attrsFirst) item.attrBlock = vm.AddBlock(attrs.Bytes());
  vm.SetBlock(headerBlock, header.empty() ? TransferHeader(item.attrBlock) : header, 0x00);
  item.bytes = vm.Build();
  return item;
}

TEST(FontPlaces, TheTextAttributesOfATransferItemArePlaces) {
  // The header before and behind the array in the file.
  for (const bool attrsFirst : {true, false}) {
    SCOPED_TRACE(attrsFirst);
    const TransferItem item = BuildTransferItem("", attrsFirst);
    int status = -1;
    const DocumentPlaces places = Places(item.bytes, &status);
    EXPECT_EQ(status, kStatusOk);
    ASSERT_EQ(places.places.size(), 2u);
    EXPECT_EQ(places.places[0].id, 0x1000);
    EXPECT_EQ(places.places[1].id, 0x1200);
    for (const FontPlace& place : places.places) {
      EXPECT_EQ(place.kind, PlaceKind::kText);
      EXPECT_EQ(WordAt(item.bytes, place.offset), place.id);
    }
    // The free element between them is no place: 38 bytes lie between.
    EXPECT_EQ(places.places[1].offset - places.places[0].offset, 2u * 38);

    const Installation installation;
    const FontCatalog catalog(installation.inventory, installation.database);
    FontReplacements replacements(catalog);
    replacements.Set(0x1000, 0x5000);
    replacements.Set(0x1200, 0x5200);
    std::vector<Replacement> made;
    const std::string copy = Apply(item.bytes, places.places, replacements, &made);
    std::string expected = item.bytes;
    expected.replace(places.places[0].offset, 2, Word(0x5000));
    expected.replace(places.places[1].offset, 2, Word(0x5200));
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(made.size(), 2u);
    // Read back: the same places with the new identifiers; replacing again
    // changes nothing.
    const DocumentPlaces again = Places(copy);
    ASSERT_EQ(again.places.size(), 2u);
    EXPECT_EQ(again.places[0].offset, places.places[0].offset);
    EXPECT_EQ(again.places[0].id, 0x5000);
    EXPECT_EQ(again.places[1].id, 0x5200);
    EXPECT_EQ(Apply(copy, again.places, replacements), copy);
  }
}

TEST(FontPlaces, ABlockThatIsNoTransferHeaderPlacesNothing) {
  // The array's handle is the first one a VmFileBuilder gives.
  const std::uint16_t attrs = BuildTransferItem("").attrBlock;
  std::string noTree = TransferHeader(attrs);
  noTree[0] = 0;
  struct Case {
    const char* what;
    std::string header;
  };
  const Case cases[] = {
      {"no chain tree", noTree},
      {"chains elsewhere", TransferHeader(attrs, 16)},
      {"too few chains", TransferHeader(attrs, 14, 7) + testing::Dword(0) + testing::Dword(0)},
      {"more chains than the block holds", TransferHeader(attrs).substr(0, 14 + 4 * 8)},
      {"a chain that is no whole block", TransferHeader(attrs, 14, 9, 0x10)},
      {"no element array there", TransferHeader(static_cast<std::uint16_t>(attrs + 12))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TransferItem item = BuildTransferItem(c.header);
    ASSERT_EQ(item.attrBlock, attrs);
    int status = -1;
    EXPECT_TRUE(Places(item.bytes, &status).places.empty());
    EXPECT_EQ(status, kStatusOk);
  }
}

TEST(FontRepair, ACopyDiffersFromItsOriginalExactlyAtTheReplacedFields) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements replacements(catalog);
  const SampleDocument doc = BuildSampleDocument();
  const DocumentPlaces places = Places(doc.bytes);
  std::vector<Replacement> made;
  const std::string copy = Apply(doc.bytes, places.places, replacements, &made);
  ASSERT_EQ(copy.size(), doc.bytes.size());
  std::vector<bool> field(doc.bytes.size(), false);
  std::size_t replaced = 0;
  for (const FontPlace& place : places.places) {
    if (replacements.To(place.id) == 0) continue;
    ++replaced;
    field[place.offset] = field[place.offset + 1] = true;
    EXPECT_EQ(WordAt(copy, place.offset), replacements.To(place.id));
  }
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (!field[i]) {
      ASSERT_EQ(copy[i], doc.bytes[i]) << "byte " << i;
    }
  }
  // The same-face rule: 1000, 1A00 and the cells' 3000 by their TrueType
  // faces; 1200 is installed, 1600 and the graphics fonts would fall back
  // to the default font.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  std::uint32_t total = 0;
  for (const Replacement& r : made) {
    pairs.emplace_back(r.from, r.to);
    total += r.Total();
  }
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {0x1000, 0x5000}, {0x1A00, 0x5A00}, {0x3000, 0x5000}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(total, replaced);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[2].places[static_cast<std::size_t>(PlaceKind::kCells)], 1u);
}

TEST(FontRepair, TheCopyReadsBackWithTheSamePlacesAndTheNewIdentifiers) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  FontReplacements replacements(catalog);
  replacements.Set(0x2003, 0x5200);
  replacements.Set(0x3000, 0x5000);
  const SampleDocument doc = BuildSampleDocument();
  const DocumentPlaces before = Places(doc.bytes);
  const std::string copy = Apply(doc.bytes, before.places, replacements);
  int status = -1;
  const DocumentPlaces after = Places(copy, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(after.places.size(), before.places.size());
  for (std::size_t i = 0; i < before.places.size(); ++i) {
    EXPECT_EQ(after.places[i].offset, before.places[i].offset);
    EXPECT_EQ(after.places[i].kind, before.places[i].kind);
    const std::uint16_t to = replacements.To(before.places[i].id);
    EXPECT_EQ(after.places[i].id, to != 0 ? to : before.places[i].id);
  }
}

TEST(FontRepair, ReplacingAgainChangesNothingAndAMapFollowedByItsInverseRestores) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements rule(catalog);
  const SampleDocument doc = BuildSampleDocument();
  const std::string once = Apply(doc.bytes, Places(doc.bytes).places, rule);
  EXPECT_FALSE(once == doc.bytes);
  std::vector<Replacement> again;
  EXPECT_TRUE(Apply(once, Places(once).places, rule, &again) == once);
  EXPECT_TRUE(again.empty());
}

TEST(FontRepair, AMapFollowedByItsInverseGivesBackTheOriginal) {
  // An installation where the platform's rule replaces nothing here, so
  // that the tables alone act.
  const Installation installation(false);
  const FontCatalog catalog(installation.inventory, installation.database);
  const SampleDocument doc = BuildSampleDocument();

  // 1200 <-> 5200 both installed: one way, then back.
  FontReplacements forward(catalog);
  forward.Set(0x1200, 0x5200);
  FontReplacements inverse(catalog);
  inverse.Set(0x5200, 0x1200);
  const DocumentPlaces places = Places(doc.bytes);
  const std::string there = Apply(doc.bytes, places.places, forward);
  EXPECT_FALSE(there == doc.bytes);
  // The places of the copy: the original places, now naming 5200.
  const std::string back = Apply(there, Places(there).places, inverse);
  // 5200 was in the document before (a single attribute chunk): the
  // inverse turns that one into 1200 too, so only the other places agree.
  const FontPlace* chunk = nullptr;
  for (const FontPlace& p : places.places) {
    if (p.id == 0x5200) chunk = &p;
  }
  ASSERT_NE(chunk, nullptr);
  std::string expected = doc.bytes;
  expected.replace(chunk->offset, 2, Word(0x1200));
  EXPECT_TRUE(back == expected);

  // A one-to-one map over fonts the document does not hold already gives
  // back the original bytes exactly.
  FontReplacements out(catalog);
  out.Set(0x1A00, 0x5A00);
  FontReplacements in(catalog);
  in.Set(0x5A00, 0x1A00);
  const std::string mapped = Apply(doc.bytes, places.places, out);
  EXPECT_FALSE(mapped == doc.bytes);
  EXPECT_TRUE(Apply(mapped, Places(mapped).places, in) == doc.bytes);
}

TEST(FontRepair, OnlyFieldsThatStillHoldTheirIdentifierAreWritten) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  FontReplacements replacements(catalog);
  replacements.Set(0x1000, 0x5000);
  std::string bytes(8, '\0');
  bytes.replace(2, 2, Word(0x1000));
  // A place whose bytes no longer agree, and places past the end.
  const std::vector<FontPlace> places = {{2, PlaceKind::kText, 0x1000},
                                         {4, PlaceKind::kText, 0x1000},
                                         {7, PlaceKind::kText, 0x1000},
                                         {~std::uint64_t{0}, PlaceKind::kText, 0x1000}};
  std::vector<Replacement> made;
  const std::string copy = Apply(bytes, places, replacements, &made);
  std::string expected = bytes;
  expected.replace(2, 2, Word(0x5000));
  EXPECT_EQ(copy, expected);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].places[0], 1u);
}

// Sets the signature and flags of the block table entry of `handle`.
std::string WithEntry(std::string bytes, const VmFileBuilder& vm, std::uint16_t handle,
                      std::uint8_t signature, std::uint8_t flags) {
  const std::size_t entry = vm.EntryOffset(bytes, handle);
  bytes[entry + 2] = static_cast<char>(signature);
  bytes[entry + 3] = static_cast<char>(flags);
  return bytes;
}

TEST(FontRepair, RefusesWhatCannotBeChangedSoundly) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements replacements(catalog);
  SampleDocument doc = BuildSampleDocument();
  // A record of 1000 that the pattern scan finds in a block that is no heap.
  VmFileBuilder outside = doc.builder;
  testing::GeosDocument record({}, 512);
  record.PutRecord(256 + 64, 0x1000);
  outside.AddBlock(record.bytes().substr(256), 0x00);
  const std::string outsideBytes = outside.Build();
  struct Case {
    const char* what;
    std::string bytes;
    int kind;
    RepairRefusal refusal;
  };
  const Case cases[] = {
      {"sound", doc.bytes, kKindV2, RepairRefusal::kNone},
      {"version 1", doc.bytes, kKindV1, RepairRefusal::kVersion1},
      {"compressed", WithEntry(doc.bytes, doc.builder, doc.cellBlock, 0xFF, 0x11), kKindV2,
       RepairRefusal::kCompressed},
      {"backup", WithEntry(doc.bytes, doc.builder, doc.cellBlock, 0xFB, 0x01), kKindV2,
       RepairRefusal::kBackup},
      {"duplicate", WithEntry(doc.bytes, doc.builder, doc.cellBlock, 0xFD, 0x01), kKindV2,
       RepairRefusal::kBackup},
      {"has backup", WithEntry(doc.bytes, doc.builder, doc.cellBlock, 0xFF, 0x03), kKindV2,
       RepairRefusal::kBackup},
      {"damaged", testing::HugeArrayLoop(doc), kKindV2, RepairRefusal::kDamaged},
      {"truncated table", testing::BlockPastEnd(doc), kKindV2, RepairRefusal::kDamaged},
      {"outside", outsideBytes, kKindV2, RepairRefusal::kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentResult result = ResultOf(c.bytes, c.kind);
    // The document uses 1000, which the rule replaces.
    if (std::none_of(result.fonts.begin(), result.fonts.end(),
                     [](const DocumentFont& f) { return f.id == 0x1000; })) {
      result.fonts.push_back({0x1000, FontClass::kDatabase, kFoundByStructure});
    }
    StructureScratch scratch;
    RepairPlan plan;
    PlanRepair(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), result,
               replacements, scratch, plan);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_EQ(plan.Changes(), c.refusal == RepairRefusal::kNone);
    EXPECT_EQ(plan.content.empty(), c.refusal != RepairRefusal::kNone);
    if (c.refusal == RepairRefusal::kOutside) {
      EXPECT_EQ(plan.left, std::vector<std::uint16_t>{0x1000});
    }
  }
}

// A record of `font` as the byte-pattern scan finds it, 38 bytes long.
std::string PatternRecord(std::uint16_t font) {
  testing::GeosDocument record({}, 512);
  record.PutRecord(256, font);
  return record.bytes().substr(256, 38);
}

// A document whose attribute array holds one element (1000) that a run
// selects, a cell attribute of 1000 and, unless `block` is empty, a block
// of those bytes that is no heap.
std::string DocumentWithBlock(const std::string& block) {
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(CharAttrArrayChunk({CharAttr({.font = 0x1000})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  HeapBuilder objects(2);
  objects.AddChunk(testing::RunArrayChunk(attrBlock, 0, {testing::Run(0, 0)}));
  vm.AddBlock(objects.Bytes());
  HeapBuilder cells;
  cells.AddChunk(testing::CellAttrArrayChunk({0x1000}, {1}));
  vm.AddBlock(cells.Bytes());
  if (!block.empty()) vm.AddBlock(block, 0x00);
  return vm.Build();
}

// A record in file space no block holds stays as it is and does not keep
// the copy from being made; the same record inside a block does.
TEST(FontRepair, RecordsInSpaceNoBlockHoldsStayAndDoNotRefuse) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  FontReplacements replacements(catalog);
  replacements.Set(0x1000, 0x5000);
  replacements.Set(0x1200, 0x5200);
  const std::string piece = std::string(64, '\0') + PatternRecord(0x1200) + std::string(154, '\0');
  // Behind everything the VM file holds, from a block boundary on.
  std::string unowned = DocumentWithBlock("");
  unowned.resize((unowned.size() + 255) / 256 * 256, '\0');
  const std::size_t tail = unowned.size();
  unowned += piece;
  const std::string inBlock = DocumentWithBlock(piece);
  struct Case {
    const char* what;
    std::string bytes;
    RepairRefusal refusal;
    std::size_t recordAt;
  };
  const Case cases[] = {
      {"space no block holds", unowned, RepairRefusal::kNone, tail + 64},
      {"a block no structure holds", inBlock, RepairRefusal::kOutside,
       inBlock.find(PatternRecord(0x1200))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.recordAt, std::string::npos);
    const DocumentResult result = ResultOf(c.bytes);
    // The pattern scan finds the record in the original.
    ASSERT_TRUE(std::any_of(result.fonts.begin(), result.fonts.end(),
                            [](const DocumentFont& f) { return f.id == 0x1200; }));
    StructureScratch scratch;
    RepairPlan plan;
    PlanRepair(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), result,
               replacements, scratch, plan);
    EXPECT_EQ(plan.refusal, c.refusal);
    if (c.refusal != RepairRefusal::kNone) {
      EXPECT_EQ(plan.left, std::vector<std::uint16_t>{0x1200});
      EXPECT_TRUE(plan.content.empty());
      continue;
    }
    ASSERT_EQ(plan.content.size(), c.bytes.size());
    const std::string copy(plan.content.begin(), plan.content.end());
    // The record is untouched; every place of 1000 now holds 5000, and the
    // copy differs from its original nowhere else.
    EXPECT_EQ(copy.substr(c.recordAt, 38), c.bytes.substr(c.recordAt, 38));
    std::string expected = c.bytes;
    std::size_t changed = 0;
    for (const FontPlace& place : plan.places.places) {
      if (place.id != 0x1000) continue;
      expected.replace(place.offset, 2, Word(0x5000));
      ++changed;
    }
    EXPECT_EQ(changed, 2u);  // the element and the cell
    EXPECT_EQ(copy, expected);
    // Planned again, the copy needs no change and is not refused.
    RepairPlan again;
    PlanRepair(plan.content.data(), plan.content.size(), ResultOf(copy), replacements, scratch,
               again);
    EXPECT_EQ(again.refusal, RepairRefusal::kNone);
    EXPECT_FALSE(again.Changes());
  }
}

// A heap whose second chunk holds a record of 1200 behind zeros (a link
// word of 0); `how` says what becomes of that chunk: "used" keeps it, "free" frees
// it (free list and total in the header), "total" frees it with a total
// that disagrees, "named" frees it but leaves its handle naming it. The
// first chunk has 20 + `pad` bytes.
std::string HeapWithRecordChunk(const std::string& how, std::size_t pad) {
  HeapBuilder heap;
  heap.AddChunk(std::string(20 + pad, 'a'));
  const std::string record = PatternRecord(0x1200);
  heap.AddChunk(std::string(64, '\0') + record + std::string(64, '\0'));
  std::string bytes = heap.Bytes();
  if (how == "used") return bytes;
  const std::size_t at = bytes.find(record) - 64;
  const std::size_t table = WordAt(bytes, 2);
  const std::uint16_t size = WordAt(bytes, at - 2);
  if (how != "named") bytes.replace(table + 2, 2, Word(0));
  bytes.replace(12, 2, Word(static_cast<std::uint16_t>(at)));
  bytes.replace(14, 2, Word(how == "total" ? size + 4 : size));
  return bytes;
}

// A record in a free chunk of a heap whose free list holds together stays
// as it is and does not keep the copy from being made; where the heap's
// free space is not known to be free, it does.
TEST(FontRepair, RecordsInFreeChunksStayAndDoNotRefuse) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  FontReplacements replacements(catalog);
  replacements.Set(0x1000, 0x5000);
  replacements.Set(0x1200, 0x5200);
  // The pattern scan finds records where they start at certain offsets:
  // the first chunk's size puts the record at one.
  const auto found = [](const std::string& bytes) {
    const DocumentResult result = ResultOf(bytes);
    return std::any_of(result.fonts.begin(), result.fonts.end(),
                       [](const DocumentFont& f) { return f.id == 0x1200; });
  };
  std::size_t pad = 0;
  while (pad < 64 && !found(DocumentWithBlock(HeapWithRecordChunk("used", pad)))) ++pad;
  ASSERT_LT(pad, 64u);
  const struct {
    const char* how;
    RepairRefusal refusal;
  } cases[] = {
      {"free", RepairRefusal::kNone},
      {"used", RepairRefusal::kOutside},
      {"total", RepairRefusal::kOutside},
      {"named", RepairRefusal::kOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string bytes = DocumentWithBlock(HeapWithRecordChunk(c.how, pad));
    const std::size_t recordAt = bytes.find(PatternRecord(0x1200));
    ASSERT_NE(recordAt, std::string::npos);
    ASSERT_TRUE(found(bytes));
    StructureScratch scratch;
    RepairPlan plan;
    PlanRepair(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ResultOf(bytes),
               replacements, scratch, plan);
    EXPECT_EQ(plan.refusal, c.refusal);
    if (c.refusal != RepairRefusal::kNone) {
      EXPECT_EQ(plan.left, std::vector<std::uint16_t>{0x1200});
      continue;
    }
    ASSERT_EQ(plan.content.size(), bytes.size());
    const std::string copy(plan.content.begin(), plan.content.end());
    EXPECT_EQ(copy.substr(recordAt, 38), bytes.substr(recordAt, 38));
    std::string expected = bytes;
    for (const FontPlace& place : plan.places.places) {
      if (place.id == 0x1000) expected.replace(place.offset, 2, Word(0x5000));
    }
    EXPECT_EQ(copy, expected);
    EXPECT_NE(copy, bytes);
  }
}

TEST(FontRepair, ADocumentWithNothingToReplaceIsNeverRefused) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements replacements(catalog);
  const SampleDocument doc = BuildSampleDocument();
  const std::string damaged = testing::HugeArrayLoop(doc);
  DocumentResult result;
  result.header.kind = kKindV2;
  result.fonts.push_back({0x1600, FontClass::kDatabase, kFoundByStructure});
  StructureScratch scratch;
  RepairPlan plan;
  // Damaged after the blocks that hold 1000: those places were read, so the
  // document still wants a change and is refused.
  PlanRepair(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size(), result,
             replacements, scratch, plan);
  EXPECT_EQ(plan.refusal, RepairRefusal::kDamaged);
  // A version-1 document whose fonts all stay.
  PlanRepair(
      reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size(),
      [&] {
        DocumentResult v1 = result;
        v1.header.kind = kKindV1;
        return v1;
      }(),
      replacements, scratch, plan);
  EXPECT_EQ(plan.refusal, RepairRefusal::kNone);
  EXPECT_FALSE(plan.Changes());
}

TEST(FontMap, ReadsLinesOfIdentifiersAndNames) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  FontReplacements replacements(catalog);
  std::string error;
  ASSERT_TRUE(ParseFontMap(
      "# my table\n"
      "1000 = 5200   # Roman as Sans\r\n"
      "\n"
      "  park avenue = Nimbus Roman\n"
      "0x5200 = urw sans\n"
      "1A00 = 5800 !\n",
      installation.inventory, installation.database, Language::kEnglish, replacements, error))
      << error;
  EXPECT_EQ(replacements.To(0x1000), 0x5200);
  EXPECT_EQ(replacements.To(0x1403), 0x5000);
  EXPECT_EQ(replacements.To(0x5200), 0x1200);
  EXPECT_EQ(replacements.To(0x1A00), 0x5800);
  // Not in the table: the rule.
  EXPECT_EQ(replacements.To(0x1001), 0);
  EXPECT_EQ(replacements.To(0x0202), 0);
}

TEST(FontMap, RefusesWrongLinesNamingTheLine) {
  const Installation installation;
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1000 5000\n", "Font map, line 1: OLD = NEW expected"},
      {"# a\n1000 =\n", "Font map, line 2: OLD = NEW expected"},
      {"Nowhere = 5000\n", "Font map, line 1: unknown font: Nowhere"},
      {"1000 = Nowhere\n", "Font map, line 1: unknown font: Nowhere"},
      {"1000 = 5001\n", "Font map, line 1: replacement not installed: 5001"},
      {"1000 = Park Avenue\n", "Font map, line 1: replacement not installed: Park Avenue"},
      {"1600 = 5000\n",
       "Font map, line 1: symbol and text faces differ (end the line with ! to map anyway)"},
      {"1000 = 5800\n",
       "Font map, line 1: symbol and text faces differ (end the line with ! to map anyway)"},
      {"1800 = 5000\n",
       "Font map, line 1: symbol and text faces differ (end the line with ! to map anyway)"},
      {"1000 = 5000\n1000 = 5200\n", "Font map, line 2: font mapped twice: 1000"},
      {"0 = 5000\n", "Font map, line 1: unknown font: 0"},
      {"12345 = 5000\n", "Font map, line 1: unknown font: 12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FontCatalog catalog(installation.inventory, installation.database);
    FontReplacements replacements(catalog);
    std::string error;
    EXPECT_FALSE(ParseFontMap(c.text, installation.inventory, installation.database,
                              Language::kEnglish, replacements, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(FontMap, TheRuleReplacesOnlyWhereTheFaceIsKept) {
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements rule(catalog);
  EXPECT_EQ(rule.To(0x1000), 0x5000);  // same face, TrueType
  EXPECT_EQ(rule.To(0x3A00), 0x5A00);  // another maker's Mono
  EXPECT_EQ(rule.To(0x1200), 0);       // installed
  EXPECT_EQ(rule.To(0x1600), 0);       // the default font would stand in
  EXPECT_EQ(rule.To(0), 0);
}

TEST(FontRepair, FormatsReplacementsAndRefusals) {
  EXPECT_EQ(FormatReplacement(0x1000, 0x5000, 12, Language::kEnglish), "1000 -> 5000 (12 places)");
  EXPECT_EQ(FormatReplacement(0x1A00, 0x5A00, 1, Language::kGerman), "1A00 -> 5A00 (1 Stelle)");
  DocumentRepair repair;
  repair.refusal = RepairRefusal::kOutside;
  repair.left = {0x1000, 0x1604};
  EXPECT_EQ(RefusalText(repair, Language::kEnglish),
            " (a font to replace lies outside the verified structures: 1000, 1604)");
}

}  // namespace
}  // namespace velor
