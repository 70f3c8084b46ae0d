// The copies of every real VM document of the corpus, through the
// platform's rule and through a table: each copy differs from its original
// exactly at the fields of the places replaced, reads back with the same
// places, and the inverse table gives back the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "docscan/font_scan.h"
#include "fonts/font_catalog.h"
#include "report/font_repair.h"

namespace velor {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The documents of the corpus with a VM file behind a version-2 header.
std::vector<std::pair<std::string, std::string>> CorpusDocuments() {
  std::vector<std::pair<std::string, std::string>> documents;
  const std::filesystem::path corpus = VELOR_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) return documents;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::string bytes = ReadWhole(entry.path());
    if (bytes.size() < kDocumentHeaderSize) continue;
    DocumentHeader header;
    if (ParseDocumentHeader(Language::kEnglish, FixedText<4>("    "), Bytes(bytes), header) != 0 ||
        (header.kind != kKindV2 && header.kind != kKindV1NotUpdated)) {
      continue;
    }
    documents.emplace_back(entry.path().filename().string(), std::move(bytes));
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

DocumentPlaces PlacesOf(const std::string& bytes, int& status) {
  StructureScratch scratch;
  DocumentPlaces places;
  status = ReadFontPlaces(Bytes(bytes), bytes.size(), scratch, places);
  return places;
}

// The real installation's TrueType stand-ins of the URW faces.
struct Installation {
  Installation() {
    inventory.Add({0x0202, 0x0000, "Berkeley", "FONTBUF", FontSource::kFontCache});
    for (const std::uint16_t id : {0x5000, 0x5001, 0x5200, 0x5204, 0x5604, 0x5A00}) {
      inventory.Add({id, 0x5000, "TrueType", "TT.TTF", FontSource::kTrueType});
    }
  }
  FontInventory inventory;
  FontDatabaseTable database;
};

// Checks `copy` against `original`: the same size, changed exactly at the
// places `replacements` replaces, and read back with the same places.
void CheckCopy(const std::string& name, const std::string& original, const std::string& copy,
               const DocumentPlaces& places, const FontReplacements& replacements) {
  ASSERT_EQ(copy.size(), original.size()) << name;
  std::vector<bool> field(original.size(), false);
  for (const FontPlace& place : places.places) {
    if (replacements.To(place.id) == 0) continue;
    field[place.offset] = field[place.offset + 1] = true;
  }
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (!field[i]) {
      ASSERT_EQ(copy[i], original[i]) << name << " byte " << i;
    }
  }
  int status = -1;
  const DocumentPlaces after = PlacesOf(copy, status);
  EXPECT_EQ(status, 0) << name;
  ASSERT_EQ(after.places.size(), places.places.size()) << name;
  for (std::size_t i = 0; i < places.places.size(); ++i) {
    const FontPlace& was = places.places[i];
    const std::uint16_t to = replacements.To(was.id);
    EXPECT_EQ(after.places[i].offset, was.offset) << name;
    EXPECT_EQ(after.places[i].kind, was.kind) << name;
    EXPECT_EQ(after.places[i].id, to != 0 ? to : was.id) << name;
  }
}

TEST(RepairCorpus, EveryRealDocumentThroughTheRuleAndThroughATable) {
  const auto documents = CorpusDocuments();
  if (documents.empty()) GTEST_SKIP() << "no corpus of real GeoWorks files at " VELOR_CORPUS_DIR;
  const Installation installation;
  const FontCatalog catalog(installation.inventory, installation.database);
  const FontReplacements rule(catalog);
  std::size_t replacedSomewhere = 0;
  for (const auto& [name, bytes] : documents) {
    int status = -1;
    const DocumentPlaces places = PlacesOf(bytes, status);
    EXPECT_EQ(status, 0) << name;
    std::string copy = bytes;
    const std::vector<Replacement> made = ApplyReplacements(
        reinterpret_cast<std::uint8_t*>(copy.data()), copy.size(), places.places, rule);
    CheckCopy(name, bytes, copy, places, rule);
    if (!made.empty()) ++replacedSomewhere;

    // A one-to-one table over every identifier the document holds, and
    // its inverse.
    FontReplacements table(catalog);
    FontReplacements inverse(catalog);
    for (const FontPlace& place : places.places) {
      if (place.id == 0) continue;
      table.Set(place.id, place.id ^ 0x8000);
      inverse.Set(place.id ^ 0x8000, place.id);
    }
    std::string mapped = bytes;
    ApplyReplacements(reinterpret_cast<std::uint8_t*>(mapped.data()), mapped.size(), places.places,
                      table);
    CheckCopy(name, bytes, mapped, places, table);
    int again = -1;
    const DocumentPlaces mappedPlaces = PlacesOf(mapped, again);
    ApplyReplacements(reinterpret_cast<std::uint8_t*>(mapped.data()), mapped.size(),
                      mappedPlaces.places, inverse);
    EXPECT_TRUE(mapped == bytes) << name;
    std::printf("  %-14s %3zu places, %zu replaced by the rule, %u default attribute objects\n",
                name.c_str(), places.places.size(), made.size(), places.defaultAttrObjects);
  }
  EXPECT_GE(replacedSomewhere, 1u);
}

}  // namespace
}  // namespace velor
