#include "fonts/inventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fonts/freetype_library.h"
#include "fonts/truetype_font.h"
#include "report/font_listing.h"
#include "support/font_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::CachedFontEntry;
using testing::FontCacheHeap;
using testing::FontFileBytes;
using testing::TempDir;
using testing::TestPlatform;

InstalledFont Font(std::uint16_t id, std::string name) {
  return {id, static_cast<std::uint16_t>(id & 0xF000), std::move(name), "FONTBUF",
          FontSource::kFontCache};
}

// The fonts are added out of order, so a sorted result shows that the inventory sorted them. Faces
// 0x200 and 0x300 each have several makers, while 0x202 and 0x203 exist only as bitmap fonts.
FontInventory Sample() {
  FontInventory inventory;
  for (const InstalledFont& font :
       {Font(0x5200, "Nimbus Sans"), Font(0x0202, "Berkeley"), Font(0x0203, "University"),
        Font(0x0200, "Sans Bitmap"), Font(0x1200, "URW Sans"), Font(0x3300, "Swiss"),
        Font(0x2300, "Helvetica"), Font(0xC400, "Public Script"), Font(0x1000, "URW Roman")}) {
    inventory.Add(font);
  }
  return inventory;
}

TEST(FontInventory, KeepsOneFontPerIdentifierSorted) {
  FontInventory inventory = Sample();
  // The identifier decides, not the name: the second 0x0202 is turned away and the first name
  // stays, as the check on Find below confirms.
  EXPECT_FALSE(inventory.Add(Font(0x0202, "Another Berkeley")));
  std::vector<std::uint16_t> ids;
  for (const InstalledFont& font : inventory.fonts()) ids.push_back(font.id);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x0200, 0x0202, 0x0203, 0x1000, 0x1200, 0x2300, 0x3300,
                                             0x5200, 0xC400}));
  ASSERT_NE(inventory.Find(0x0202), nullptr);
  EXPECT_EQ(inventory.Find(0x0202)->name, "Berkeley");
  EXPECT_EQ(inventory.Find(0x0204), nullptr);
  // 0xFFFF is the highest identifier the bitset can hold.
  EXPECT_EQ(inventory.Find(0xFFFF), nullptr);
}

TEST(FontInventory, DrawsTheSameFaceFromAnotherMakerElseTheDefaultFont) {
  const FontInventory inventory = Sample();
  struct Case {
    std::uint16_t document;
    std::uint16_t drawn;
    bool ownFace;
    const char* why;
  };
  // Each row follows the search order. 0x5300 has face 0x300: makers 0x5 and 0x1 do not have it,
  // and 0x2 is tried before 0x3, so 0x2300 wins over 0x3300. 0x1203 & 0x1FFF is still 0x1203,
  // whose face 0x203 belongs only to the bitmap font 0x0203, which the face table leaves out. For
  // 0x1202 the result 0x0202 is reached only as the default font, so ownFace is false although the
  // low 12 bits agree.
  const Case cases[] = {
      {0x1200, 0x1200, true, "installed: itself"},
      {0x0200, 0x0200, true, "an installed bitmap font: itself"},
      {0x3200, 0x5200, true, "TrueType before Nimbus"},
      {0x5300, 0x2300, true, "Adobe before Bitstream"},
      {0x1400, 0xC400, true, "public, the only maker of the face"},
      {0x1203 & 0x1FFF, 0x0202, false, "only a bitmap font has the face: the default font"},
      {0x1777, 0x0202, false, "nothing has the face: the default font"},
      {0x1202, 0x0202, false, "the default font has the same low bits, but stands in"},
  };
  for (const Case& c : cases) {
    const InstalledFont* font = inventory.DrawnAs(c.document);
    ASSERT_NE(font, nullptr) << c.why;
    EXPECT_EQ(font->id, c.drawn) << c.why;
    EXPECT_EQ(inventory.DrawnInOwnFace(c.document), c.ownFace) << c.why;
  }
}

TEST(FontInventory, DefaultFontIsTheNamedBitmapFontElseBerkeley) {
  struct Case {
    std::string fontId;
    bool withBerkeley;
    std::uint16_t id;
    std::string name;
    bool installed;
  };
  const Case cases[] = {
      {"", true, 0x0202, "Berkeley", true},
      {"university", true, 0x0203, "University", true},
      {"UNIVERSITY", true, 0x0203, "University", true},
      {"URW Roman", true, 0x0202, "Berkeley", true},  // not a bitmap font
      {"Chicago", true, 0x0202, "Berkeley", true},    // not installed
      {"", false, 0x0202, "Berkeley", false},         // the stand-in
      {"university", false, 0x0203, "University", true},
  };
  for (const Case& c : cases) {
    FontInventory inventory;
    if (c.withBerkeley) inventory.Add(Font(0x0202, "Berkeley"));
    inventory.Add(Font(0x0203, "University"));
    inventory.Add(Font(0x1000, "URW Roman"));
    inventory.SetDefaultFontName(c.fontId);
    const InstalledFont* font = inventory.DefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->id, c.id) << c.fontId;
    EXPECT_EQ(font->name, c.name) << c.fontId;
    EXPECT_EQ(inventory.DefaultFontInstalled(), c.installed) << c.fontId;
    EXPECT_EQ(font->source.empty(), !c.installed) << c.fontId;
    EXPECT_EQ(inventory.DrawnAs(0x1777), font) << c.fontId;
  }
}

TEST(FontInventory, EmptyDrawsNothing) {
  FontInventory inventory;
  EXPECT_TRUE(inventory.empty());
  EXPECT_EQ(inventory.DrawnAs(0x0202), nullptr);
  EXPECT_FALSE(inventory.DrawnInOwnFace(0x0202));
  EXPECT_EQ(inventory.DefaultFont(), nullptr);
  EXPECT_FALSE(inventory.DefaultFontInstalled());
}

// Gives an empty string when the file cannot be opened, so a caller that needs the bytes has to
// check for that, as WriteInstallation does.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VELOR_TEST_DATA_DIR) + "/fonts/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An installation with a cache, font files in both places, TrueType files
// and a GEOS.INI, each kind with a file the system cannot use.
void WriteInstallation(const TempDir& dir) {
  // 20992 is 0x5200, the identifier the test expects for Nimbus Sans. The default font is set to
  // University so that it can be told from the Berkeley fallback.
  dir.WriteFile("GEOS/GEOS.INI",
                "[FontMapping]\r\nNimbusSans = 20992\r\n[system]\r\nfontid = University\r\n");
  dir.WriteFile("GEOS/PRIVDATA/FONTBUF",
                FontCacheHeap({{0x0202, 0x0000, "Berkeley", "Berkeley.fnt"},
                               {0x1000, 0x1000, "Nimbus Roman No9 L", "Roman.fnt"},
                               {0x0203, 0x0000, "University", "Univ.fnt"}}));
  // Has the same identifier as the cache entry. The cache is loaded first, so the font keeps
  // FONTBUF as its source and this file adds nothing, not even a refusal.
  dir.WriteFile("GEOS/USERDATA/FONT/ROMAN.FNT",
                FontFileBytes(0x1000, 0x1000, "Nimbus Roman No9 L"));
  dir.WriteFile("GEOS/USERDATA/FONT/BISON.FNT", FontFileBytes(0x0207, 0x0000, "Bison"));
  // The lower-case host name is expected back as the DOS name LED.FNT.
  dir.WriteFile("GEOS/USERDATA/FONT/led.fnt", FontFileBytes(0x0208, 0x0000, "LED"));
  dir.WriteFile("GEOS/USERDATA/FONT/SHORT.FNT", "BSWF\x00\x01");
  // Long enough to hold text but no font header. Every .FNT file whose header does not parse
  // counts as damaged; there is no "not a font" reason for this extension.
  dir.WriteFile("GEOS/USERDATA/FONT/NOTFONT.FNT", std::string(200, 'x'));
  // Its header is good, but the search pattern is *.FNT, so the file must turn up neither among
  // the fonts nor among the refusals.
  dir.WriteFile("GEOS/USERDATA/FONT/OTHER.DAT", FontFileBytes(0x0299, 0x0000, "Not a .FNT"));
  dir.WriteFile("GEOS/FONT/ESQUIRE.FNT", FontFileBytes(0x0209, 0x0000, "Esquire"));
  // The first five give four fonts, since the two Nimbus Sans files share an identifier. The other
  // five are each refused for a different reason.
  for (const char* name :
       {"NimbusSans-Regular.ttf", "NimbusSans-Bold.ttf", "Gothic.ttf", "Cafe.ttf", "MacFirst.ttf",
        "OldOs2.ttf", "MacMapOnly.ttf", "ManyPoints.ttf", "NoStyle.ttf", "GermanOnly.ttf"}) {
    const std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    dir.WriteFile(std::string("GEOS/USERDATA/FONT/TTF/") + name, bytes);
  }
  const std::string gothic = Fixture("Gothic.ttf");
  // The first half keeps the start of a real font, so the file is taken for TrueType and only
  // fails when its contents are read.
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/CUT.TTF", gothic.substr(0, gothic.size() / 2));
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/README.TXT", "Fonts for GeoWorks\r\n");
  // The licence texts installed beside the TrueType fonts.
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/nimb_gpl.txt", "GNU GENERAL PUBLIC LICENSE\n");
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/OFL-SIL.txt", "SIL OPEN FONT LICENSE\n");
  // Holds no font, but the .TTF name makes it a damaged font file rather than some other file.
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/EMPTY.TTF", "");
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/HUGE.LOG", "");
  // Over the size limit, yet expected as kNotTrueType: the loader looks at the first 12 bytes and
  // the name before it considers the size, so a large log is not reported to the user.
  std::filesystem::resize_file(dir.Host("GEOS/USERDATA/FONT/TTF/HUGE.LOG"), 40u << 20);
  // A font file with a good header that is far too large to be one.
  dir.WriteFile("GEOS/FONT/HUGE.FNT", FontFileBytes(0x0210, 0x0000, "Huge"));
  // One byte over the 32 MiB limit, the smallest size that is refused.
  std::filesystem::resize_file(dir.Host("GEOS/FONT/HUGE.FNT"), (32u << 20) + 1);
  // The loader skips directory entries, so SUBDIR must not appear as a refused file.
  dir.MakeDir("GEOS/USERDATA/FONT/TTF/SUBDIR");
  // A huge file, sparse on the host.
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/HUGE.TTF", gothic);
  // The start is still that of Gothic.ttf, so unlike HUGE.LOG this file is refused for its size.
  std::filesystem::resize_file(dir.Host("GEOS/USERDATA/FONT/TTF/HUGE.TTF"), 40u << 20);
}

struct Loaded {
  int status;
  FontInventory inventory;
  std::string device;
};

// Runs the loader and then the note writer on one console, as the notes are made from the refusals
// the loader leaves in the inventory. The blanks in "GEOS  " check that the end of the path is
// trimmed.
Loaded Load(const TempDir& dir, Language language = Language::kEnglish,
            const char* freeTypeLibrary = kFreeTypeLibrary) {
  TestPlatform platform(dir.path());
  Loaded loaded;
  {
    // The inner block ends the console's life before the device text is copied below.
    Console console(platform);
    loaded.status =
        LoadFontInventory(platform, console, "GEOS  ", loaded.inventory, freeTypeLibrary);
    WriteFontFileNotes(console, language, loaded.inventory);
    console.Finish();
  }
  loaded.device = platform.device;
  return loaded;
}

TEST(LoadFontInventory, TakesCacheFontFilesAndTrueTypeFiles) {
  TempDir dir;
  WriteInstallation(dir);
  const Loaded loaded = Load(dir);
  EXPECT_EQ(loaded.status, kStatusOk);

  struct Expected {
    std::uint16_t id, maker;
    std::string name, source;
  };
  // The fonts are compared in identifier order, so the hash has to stay below 0x200 for MacFirst
  // to stand before Nimbus Sans at 0x5200.
  const std::uint16_t macFirst = 0x5000 | TrueTypeNameHash("MacFirst");  // serif group 0
  const std::vector<Expected> expected = {
      {0x0202, 0x0000, "Berkeley", "FONTBUF"},
      {0x0203, 0x0000, "University", "FONTBUF"},
      {0x0207, 0x0000, "Bison", "BISON.FNT"},
      {0x0208, 0x0000, "LED", "LED.FNT"},
      {0x0209, 0x0000, "Esquire", "ESQUIRE.FNT"},
      {0x1000, 0x1000, "Nimbus Roman No9 L", "FONTBUF"},  // cache and file: one font
      {macFirst, 0x5000, "MacFirst", "MACFIRST.TTF"},
      {0x5200, 0x5000, "Nimbus Sans", "NIM"},  // two files, one font
      {0x528B, 0x5000, "Gothic", "GOTHIC.TTF"},
      {0x5B5C, 0x5000, "Caf\xE9", "CAFE.TTF"},
  };
  const std::vector<InstalledFont>& fonts = loaded.inventory.fonts();
  std::string listed;
  for (const InstalledFont& font : fonts) listed += font.name + " (" + font.source + ")\n";
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
  // position.
  ASSERT_EQ(fonts.size(), expected.size()) << listed;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fonts[i].id, expected[i].id) << i;
    EXPECT_EQ(fonts[i].maker, expected[i].maker) << i;
    EXPECT_EQ(fonts[i].name, expected[i].name) << i;
    // rfind with position 0 tests for a prefix. Either Nimbus Sans file may be found first, and
    // both short names begin with NIM, so the full alias is not fixed here.
    EXPECT_EQ(fonts[i].source.rfind(expected[i].source, 0), 0u) << fonts[i].source;
  }

  // Every file not taken, with its reason: the system's refusals (their
  // long names have aliases), then those of 8.3 names by name.
  std::vector<RefusalReason> refusals;
  std::map<std::string, RefusalReason> byName;
  // Names with a "~" are generated aliases, so for them only the reason is checked. OLDOS2.TTF and
  // NOSTYLE.TTF fit 8.3 but are refused by the system as well, and so join that group.
  for (const RefusedFont& refused : loaded.inventory.refused()) {
    if (refused.source.find('~') != std::string::npos || refused.source == "OLDOS2.TTF" ||
        refused.source == "NOSTYLE.TTF") {
      refusals.push_back(refused.reason);
    } else {
      // emplace reports false for a name already present, which catches a file refused twice.
      EXPECT_TRUE(byName.emplace(refused.source, refused.reason).second) << refused.source;
    }
  }
  // Sorting puts the reasons in the order the enum declares them, and the expected list is written
  // in that order.
  std::sort(refusals.begin(), refusals.end());
  EXPECT_EQ(refusals, (std::vector<RefusalReason>{
                          RefusalReason::kOs2Table, RefusalReason::kTooManyPoints,
                          RefusalReason::kNoCharacterMap, RefusalReason::kNoFamilyName,
                          RefusalReason::kNoStyleName}));
  // Comparing whole maps also proves absence: OTHER.DAT, SUBDIR and the second ROMAN.FNT must not
  // be listed.
  EXPECT_EQ(byName, (std::map<std::string, RefusalReason>{
                        {"SHORT.FNT", RefusalReason::kDamaged},
                        {"NOTFONT.FNT", RefusalReason::kDamaged},
                        {"HUGE.FNT", RefusalReason::kTooLarge},
                        {"CUT.TTF", RefusalReason::kDamaged},
                        {"EMPTY.TTF", RefusalReason::kDamaged},
                        {"HUGE.TTF", RefusalReason::kTooLarge},
                        {"README.TXT", RefusalReason::kNotTrueType},
                        {"NIMB_GPL.TXT", RefusalReason::kNotTrueType},
                        {"OFL-SIL.TXT", RefusalReason::kNotTrueType},
                        {"HUGE.LOG", RefusalReason::kNotTrueType},
                    }));

  // The default font GEOS.INI names, and what the system draws.
  ASSERT_NE(loaded.inventory.DefaultFont(), nullptr);
  EXPECT_EQ(loaded.inventory.DefaultFont()->id, 0x0203);
  // Face 0x200 is found as TrueType 0x5200. In the next line no font has face 0xA00, so
  // University, the default font, is drawn.
  EXPECT_EQ(loaded.inventory.DrawnAs(0x1200)->id, 0x5200);
  EXPECT_EQ(loaded.inventory.DrawnAs(0x3A00)->id, 0x0203);

  // Every damaged font file is named once, by its host path; files that are
  // no fonts and the system's refusals are not.
  for (const char* file :
       {"USERDATA/FONT/SHORT.FNT", "USERDATA/FONT/NOTFONT.FNT", "FONT/HUGE.FNT",
        "USERDATA/FONT/TTF/CUT.TTF", "USERDATA/FONT/TTF/EMPTY.TTF", "USERDATA/FONT/TTF/HUGE.TTF"}) {
    // The note gives the host path, not the DOS name kept in `source`, so that the user can find
    // the file.
    const std::string note =
        "Font file cannot be read: " + dir.Host(std::string("GEOS/") + file) + "\r\n";
    EXPECT_NE(loaded.device.find(note), std::string::npos) << file << "\n" << loaded.device;
  }
  // Six line ends for the six files above: no further note may appear, neither for the licence
  // texts nor for the system's refusals.
  EXPECT_EQ(std::count(loaded.device.begin(), loaded.device.end(), '\n'), 6) << loaded.device;
}

TEST(LoadFontInventory, FontFilesWithoutCacheCountAsFound) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    int status;
    std::size_t fonts;
  };
  // The status depends on files found, not on fonts gained. An empty cache file exists, so the
  // result is kStatusOk with no fonts, while a README.TXT directly in USERDATA lies in none of the
  // searched directories and leaves kStatusNotFound.
  const Case cases[] = {
      {"a font file", "GEOS/USERDATA/FONT/BERKELEY.FNT", FontFileBytes(0x0202, 0, "Berkeley"),
       kStatusOk, 1},
      {"a TrueType file", "GEOS/USERDATA/FONT/TTF/GOTHIC.TTF", Fixture("Gothic.ttf"), kStatusOk, 1},
      {"an empty cache", "GEOS/PRIVDATA/FONTBUF", "", kStatusOk, 0},
      {"only other files", "GEOS/USERDATA/README.TXT", "x", kStatusNotFound, 0},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that no file of an earlier one counts as found.
    TempDir dir;
    dir.WriteFile(c.file, c.bytes);
    const Loaded loaded = Load(dir);
    EXPECT_EQ(loaded.status, c.status) << c.what;
    EXPECT_EQ(loaded.inventory.fonts().size(), c.fonts) << c.what;
  }
}

TEST(LoadFontInventory, NoticesInGerman) {
  TempDir dir;
  dir.WriteFile("GEOS/FONT/BAD.FNT", "BS");
  const Loaded loaded = Load(dir, Language::kGerman);
  // A damaged .FNT file still counts as a font file found, so the load succeeds with an empty
  // inventory.
  EXPECT_EQ(loaded.status, kStatusOk);
  // Compares the whole output: one note and nothing else.
  EXPECT_EQ(loaded.device, "Fontdatei ist nicht lesbar: " + dir.Host("GEOS/FONT/BAD.FNT") + "\r\n");
}

// Where FreeType cannot be loaded, every TrueType file is refused for it
// and named, with the reason once after them; the files FreeType is not
// needed for are read as ever.
TEST(LoadFontInventory, WithoutFreeTypeEachTrueTypeFileIsNamed) {
  TempDir dir;
  dir.WriteFile("GEOS/FONT/ESQUIRE.FNT", FontFileBytes(0x0209, 0x0000, "Esquire"));
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/GOTHIC.TTF", Fixture("Gothic.ttf"));
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/CAFE.TTF", Fixture("Cafe.ttf"));
  // Recognised as no font before FreeType is asked for, so its reason stays kNotTrueType and it
  // gets no note.
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/README.TXT", "Fonts for GeoWorks\r\n");
  const struct {
    Language language;
    std::string lead, reason;
  } cases[] = {
      {Language::kEnglish, "Font file cannot be read: ",
       "TrueType files cannot be read: FreeType is not installed.\r\n"},
      {Language::kGerman, "Fontdatei ist nicht lesbar: ",
       "TrueType-Dateien sind nicht lesbar: FreeType ist nicht installiert.\r\n"},
  };
  for (const auto& c : cases) {
    // A library name that is not expected to exist, so loading FreeType fails.
    const Loaded loaded = Load(dir, c.language, "libvelor-nothing.so.0");
    EXPECT_EQ(loaded.status, kStatusOk);
    ASSERT_EQ(loaded.inventory.fonts().size(), 1u);
    EXPECT_EQ(loaded.inventory.fonts()[0].name, "Esquire");
    std::map<std::string, RefusalReason> refused;
    for (const RefusedFont& font : loaded.inventory.refused()) refused[font.source] = font.reason;
    EXPECT_EQ(refused, (std::map<std::string, RefusalReason>{
                           {"CAFE.TTF", RefusalReason::kNoFreeType},
                           {"GOTHIC.TTF", RefusalReason::kNoFreeType},
                           {"README.TXT", RefusalReason::kNotTrueType},
                       }));
    EXPECT_NE(loaded.device.find(c.lead + dir.Host("GEOS/USERDATA/FONT/TTF/GOTHIC.TTF") + "\r\n"),
              std::string::npos)
        << loaded.device;
    EXPECT_NE(loaded.device.find(c.lead + dir.Host("GEOS/USERDATA/FONT/TTF/CAFE.TTF") + "\r\n"),
              std::string::npos)
        << loaded.device;
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // reason.
    ASSERT_GE(loaded.device.size(), c.reason.size());
    EXPECT_EQ(loaded.device.substr(loaded.device.size() - c.reason.size()), c.reason);
    // Two notes and one closing reason: the explanation is not repeated for each file.
    EXPECT_EQ(std::count(loaded.device.begin(), loaded.device.end(), '\n'), 3) << loaded.device;
  }
}

#if defined(VELOR_FREETYPE_LIBRARY) && defined(__linux__)
// FreeType is mapped while the TrueType files are read, and no longer once
// the fonts are loaded: the documents are read without it.
TEST(LoadFontInventory, UnloadsFreeTypeOnceTheFontsAreLoaded) {
  // Linux lists the files mapped into the process in /proc/self/maps, so finding the library's
  // name there means it is loaded.
  const auto mapped = [] {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), {});
    return text.find(VELOR_FREETYPE_LIBRARY) != std::string::npos;
  };
  // If FreeType were mapped already, the check after the load would say nothing about the loader.
  ASSERT_FALSE(mapped()) << "something else in the tests maps FreeType";
  TempDir dir;
  dir.WriteFile("GEOS/USERDATA/FONT/TTF/GOTHIC.TTF", Fixture("Gothic.ttf"));
  const Loaded loaded = Load(dir);
  // The font can only be here if FreeType was loaded, as the file would otherwise be refused.
  // Without this check the test could pass by never loading the library.
  ASSERT_EQ(loaded.inventory.fonts().size(), 1u);
  EXPECT_EQ(loaded.inventory.fonts()[0].name, "Gothic");
  EXPECT_FALSE(mapped());
  // The same library held open is mapped: the check can tell.
  FreeTypeLibrary held;
  // Asking for the API makes sure the library is loaded; `held` is still alive at the check that
  // follows and keeps it mapped.
  ASSERT_NE(held.Api(), nullptr);
  EXPECT_TRUE(mapped());
}
#endif

}  // namespace
}  // namespace velor
