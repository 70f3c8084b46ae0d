// The structure reader on real GeoWorks documents that this project did not
// make, read where they lie: it finds at least the fonts of the pattern
// scan, and fonts the scan cannot see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "docscan/font_scan.h"
#include "docscan/structure_reader.h"
#include "support/font_collector.h"

namespace velor {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps the bytes, and so all offsets, as they are in the file. A file that cannot
  // be opened gives an empty string, which the corpus test drops by its size check.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pattern scan of version 2 over the whole file.
std::vector<std::uint16_t> ScanFonts(const std::string& bytes) {
  // The division drops an incomplete block at the end of the file. The copy holds the whole blocks
  // followed by kPadding zero bytes.
  const std::size_t blocks = bytes.size() / kBlockSize;
  std::vector<std::uint8_t> copy(blocks * kBlockSize + BlockWindow::kPadding, 0);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(blocks * kBlockSize),
            copy.begin());
  testing::FontCollector collector;
  ScanFontBlocks(copy.data(), blocks, kKindV2, collector);
  std::vector<std::uint16_t> unique;
  for (const std::uint16_t id : collector.ids) {
    // Keeps the first occurrence of each identifier, so the result stays in the order of the scan.
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  return unique;
}

std::string Hex(const std::vector<std::uint16_t>& ids) {
  std::string text;
  // Each identifier takes a space, four digits and the closing NUL, 6 of the 8 bytes: 0x1200
  // becomes " 1200".
  char buffer[8];
  for (const std::uint16_t id : ids) {
    std::snprintf(buffer, sizeof buffer, " %04X", id);
    text += buffer;
  }
  return text;
}

TEST(StructureCorpus, EveryVmDocumentYieldsAtLeastTheScannedFonts) {
  const std::filesystem::path corpus = VELOR_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus of real GeoWorks files at " << corpus;
  }
  // One scratch serves every document, so the loop also relies on ReadStructureFonts clearing the
  // bits of one document's fonts before the next is read.
  StructureScratch scratch;
  int documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = ReadWhole(entry.path());
    // The header is parsed straight from these bytes, so a shorter file is passed over first.
    if (bytes.size() < kDocumentHeaderSize) continue;
    DocumentHeader header;
    const int accepted =
        ParseDocumentHeader(Language::kEnglish, FixedText<4>("    "),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), header);
    if (accepted != 0 || (header.kind != kKindV2 && header.kind != kKindV1NotUpdated)) continue;
    MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Must start empty for each document: ReadStructureFonts keeps what the vector already holds,
    // and a font left from another file would hide a miss.
    std::vector<std::uint16_t> fonts;
    const int status = ReadStructureFonts(source, scratch, fonts);
    const std::string name = entry.path().filename().string();
    // A failure here does not end the test, so the remaining documents are still checked and
    // printed.
    EXPECT_EQ(status, 0) << name;
    ++documents;
    const std::vector<std::uint16_t> scanned = ScanFonts(bytes);
    // Checked in one direction only: fonts that the structure reader finds beyond the scan are no
    // failure, and show up in the printed line.
    for (const std::uint16_t id : scanned) {
      EXPECT_NE(std::find(fonts.begin(), fonts.end(), id), fonts.end())
          << name << " misses " << Hex({id});
    }
    std::printf("  %-14s kind %2d  scan%s  |  structure%s\n", name.c_str(), header.kind,
                Hex(scanned).c_str(), Hex(fonts).c_str());
  }
  // A corpus directory without a single accepted document fails here instead of passing with
  // nothing compared.
  EXPECT_GE(documents, 1);
}

TEST(StructureCorpus, SalvageYieldsFontsTheScanMisses) {
  const std::filesystem::path path = std::filesystem::path(VELOR_CORPUS_DIR) / "salvage_.000";
  if (!std::filesystem::is_regular_file(path)) {
    GTEST_SKIP() << "no corpus file " << path;
  }
  const std::string bytes = ReadWhole(path);
  MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  StructureScratch scratch;
  std::vector<std::uint16_t> fonts;
  // Ends the test on failure, since the font list of a broken-off reading may be incomplete.
  ASSERT_EQ(ReadStructureFonts(source, scratch, fonts), 0);
  const std::vector<std::uint16_t> scanned = ScanFonts(bytes);
  // Both halves matter: the structure reader has to find 0x1200 and 0x1211, and the scan has to
  // miss them. A change that lets the scan see either one fails this test too.
  for (const std::uint16_t id : {std::uint16_t{0x1200}, std::uint16_t{0x1211}}) {
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), id), fonts.end()) << Hex({id});
    EXPECT_EQ(std::find(scanned.begin(), scanned.end(), id), scanned.end()) << Hex({id});
  }
}

}  // namespace
}  // namespace velor
