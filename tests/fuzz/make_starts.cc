// Writes the starting inputs of the fuzz targets: for each target a directory
// of small inputs that reach its main paths (documents of both kinds with
// font records, font buffer files, settings files with and without a valid
// directory, command lines with every switch, pattern and name pairs, host
// names for the DOS view, typed keys, pager inputs and whole runs, font
// caches as heaps and as records, font file headers, GEOS.INI texts and
// descriptions of installations and documents for the JSON output).
//
//   velor_fuzz_starts <directory>   writes <directory>/<target>/<input>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/archive_writer.h"
#include "support/disk_images.h"
#include "support/font_fixture.h"
#include "support/geos_fixture.h"
#include "support/small_fat.h"
#include "support/vm_fixture.h"

namespace {

using velor::testing::DocumentWithFonts;
using velor::testing::FontBufferBytes;
using velor::testing::GeosDocument;
using velor::testing::GeosHeader;

struct Start {
  std::string name;
  std::string bytes;
};

// Joins arguments with the NUL bytes that separate them in a command-line input.
std::string Arguments(std::initializer_list<std::string_view> arguments) {
  std::string joined;
  for (std::string_view argument : arguments) {
    if (!joined.empty()) joined += '\0';
    joined += argument;
  }
  return joined;
}

// A pattern and a name, each blank-padded to 12 bytes.
std::string Pair(std::string pattern, std::string name) {
  pattern.resize(12, ' ');
  name.resize(12, ' ');
  return pattern + name;
}

std::vector<Start> DocumentStarts() {
  GeosDocument straddling({}, 768);
  straddling.PutRecord(240, 0x2001).PutRecord(512 - 20, 0x2002);
  GeosDocument v1Straddling({.version = 1}, 768);
  v1Straddling.PutRecord(250, 0x0A01).PutRecord(300, 0x0A02);
  std::string partial = DocumentWithFonts({}, {0x1001}, 300, 200, 32);
  // Past the blocks the large scan window reads in one piece.
  GeosDocument large({}, 257 * 256 + 100);
  large.PutRecord(255 * 256 - 8, 0x2001).PutRecord(255 * 256 + 240, 0x2002);
  large.PutRecord(256 * 256 - 8, 0x2003);
  return {
      {"v2", DocumentWithFonts({}, {0x2001, 0x3002, 0x2001}, 1024, 200, 40)},
      {"v1", DocumentWithFonts({.version = 1}, {0x0A01, 0x0C02}, 1024, 150, 30)},
      {"v1-not-updated", DocumentWithFonts({.protocol = 1}, {0x2001}, 512, 200, 40)},
      {"v2-no-document", DocumentWithFonts({.fileType = 1}, {0x2001}, 512, 200, 40)},
      {"v2-straddling", straddling.bytes()},
      {"v1-straddling", v1Straddling.bytes()},
      {"partial-block", partial},
      {"large", large.bytes()},
      {"header-only", velor::testing::GeosHeaderBytes({})},
      {"no-geos", std::string(300, 'x')},
  };
}

std::vector<Start> FontBufferStarts() {
  std::vector<velor::testing::FontBufferRecord> many;
  for (int i = 1; i <= 505; ++i) many.push_back({static_cast<std::uint16_t>(i), "Font"});
  std::string partial = FontBufferBytes({{0x1001, "Roman"}});
  partial += std::string(100, '\0');
  return {
      {"three", FontBufferBytes({{0x1001, "URW Roman"}, {0x2002, "URW Sans"}, {0, ""}})},
      {"full-name", FontBufferBytes({{0x3003, "ABCDEFGHIJKLMNOP"}, {0x3004, "Mono"}})},
      {"block-end", FontBufferBytes({{0x4001, "Edge"}, {0x4002, "Next"}}, 224)},
      {"partial-block", partial},
      {"more-than-the-table", FontBufferBytes(many)},
  };
}

std::vector<Start> FontDatabaseStarts() {
  // More entries than twice the table's first capacity.
  std::string many;
  for (int i = 0; i < 2100; ++i) many += "00A1\n";
  return {
      {"many", many},
      {"lines", "; comment\r\n00A1 Roman\r\n00a1/Roman\r\nFfEe Name\r\n 0A1 x\r\n0A1B\r\n"},
      {"comments", "00A1;Roman\n00A1 ;oman\n00A1 R;man\n0000 Nothing\n"},
      {"long",
       "00A1 ABCDEFGHIJKLMNOPQRST\r\n00A2 Ro\rman\r\n\x1A"
       "00A3 After\r\n"},
  };
}

std::vector<Start> SettingsStarts() {
  return {
      {"found", "; mine\r\ngeospath = GEO\r\n"},  {"prompt", "geospath = nowhere\r\nGEO\r\n"},
      {"blank-line", "\r\nGEOSPATH = GEO\r\n"},   {"blanks", "GeosPath   =   GEO   \n"},
      {"key-only", "GEOSPATH\r\nGEOSPATH =\r\n"}, {"ctrl-z", "\x1A\r\n"},
  };
}

std::vector<Start> CommandLineStarts() {
  return {
      {"switches", Arguments({"/S", "/P", "/Z", "/K"})},
      {"spec", Arguments({"c:\\geoworks\\*.000", "/SP"})},
      {"dates", Arguments({"/N:1.2.94", "/V:14:30", "/A:31.12.99T23:59:58"})},
      {"keywords", Arguments({"/N:HEUTE", "/V:GEST", "/A:TODAY"})},
      {"token", Arguments({"/F:WP00", "/L", "/K"})},
      {"host-path", Arguments({"/home/alice/geos/", "/S"})},
      {"end-of-switches", Arguments({"--", "/tmp/x.000"})},
      {"help", Arguments({"/S", "/?", "/X"})},
      {"rejected", Arguments({"/N:1.1.00"})},
  };
}

std::vector<Start> WildcardStarts() {
  return {
      {"star-star", Pair("*.*", "ABC.GEO")},
      {"ext", Pair("*.GEO", "ABCDEFGH.GEO")},
      {"lower", Pair("*.geo", "ABC.GEO")},
      {"inner", Pair("A*C.GEO", "AC.GEO")},
      {"question", Pair("A?C.*", "ABC.X")},
      {"eight", Pair("????????.*", "ABCDEFGH.X")},
      {"three", Pair("*.???", "A.GE")},
      {"tail", Pair("*.*O", "A.GEO")},
      {"segments", Pair("*A*B*C*", "XAYBZC")},
      {"mixed", Pair("A?B*.*", "AXYZB.Q")},
      {"dots", Pair("..", "..")},
  };
}

std::vector<Start> DosViewStarts() {
  return {
      {"mixed", "a.txt\nB/\nB/c.geo\nLong file name.geo\nlong file name.GEO\nabc\nABC\n"},
      {"aliases", "Letter one.000\nLetter two.000\nLETTER~1.000\nx.y.z\n.hidden\nsub dir/\n"},
      {"case", "readme\nREADME\nReadMe\nd/\nD/e\n"},
      {"code-page", "\xC3\xA4rger.geo\nna\xC3\xAFve\n\xFF\xFE\n"},
      // Code page 437 bytes (no UTF-8) beside UTF-8 names, in a subdirectory too.
      {"code-page-raw", "\xC3\xA4rger.txt\n\x8Erger.txt\nsub/\nsub/\xC3\xA4\n"},
  };
}

std::vector<Start> KeyInputStarts() {
  return {
      {"cursor", "\x1B[A\x1B[B\x1B[C\x1B[D\x1B[H\x1B[F"},
      {"tilde", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~\x1B[15~\x1B[1;5A"},
      {"ss3-linux", "\x1BOP\x1BOQ\x1B[[A\x1B[[E"},
      {std::string("bytes"), std::string("a\x00\xC3\xA4\xE2\x82\xAC\x1Bx\x1B", 11)},
  };
}

std::vector<Start> PagerStarts() {
  return {
      {"pages", std::string("\x3C\x00\x01x\x00H", 6)},
      {"escape", "\x64\x00\x03a\x1B"},
      {std::string("extended-ctrl-c"), std::string("\x40\x00\x01\x00\x03", 5)},
      {"no-paging", std::string("\xFF\x01\x00", 3)},
  };
}

std::vector<Start> RunStarts() {
  const std::string v2 = DocumentWithFonts({}, {0x1000, 0x1001, 0x2002}, 1024, 200, 40);
  const std::string v1 = DocumentWithFonts({.version = 1}, {0x0A01}, 768, 150, 30);
  const std::string sep = "\xFF\xFF";
  return {
      {"tree", "/S /K" + sep + v2 + sep + v1 + sep + "not a document"},
      {"english-token", "/L /F:WP00 *.000" + sep + v2},
      {"paging", "/S /P" + sep + v2 + sep + v2 + sep + v1 + sep + v2 + sep + "x\x1B"},
      {"help", "/?"},
  };
}

// The input of posix_run_fuzz: as run_fuzz's, with "!" for a run that
// prompts (the last piece answers) and "<" for one with standard input
// closed.
std::vector<Start> PosixRunStarts() {
  const std::string v2 = DocumentWithFonts({}, {0x1000, 0x1001, 0x2002}, 1024, 200, 40);
  const std::string large = DocumentWithFonts({}, {0x1000, 0x2002}, 66000, 200, 4000);
  const std::string v1 = DocumentWithFonts({.version = 1}, {0x0A01}, 768, 150, 30);
  const std::string sep = "\xFF\xFF";
  return {
      {"tree", "/S" + sep + v2 + sep + large + sep + v1 + sep + v2 + sep + "not a document"},
      {"json", "/S --json" + sep + v2 + sep + v1 + sep + large},
      {"summary", "/S /L --summary" + sep + large + sep + v2},
      {"input-closed", "</S" + sep + v2 + sep + v1},
      {"prompt", "!/S" + sep + v2 + sep + "nowhere\n../geo\n"},
      {"prompt-ends", "!" + sep + v2 + sep + "nowhere\n"},
  };
}

// A drawing's transfer item as Scrapbook keeps it: the header block, a
// chain tree naming the character attribute elements of its objects' text
// as its fourth chain, and that array.
std::string TransferItemStart() {
  using namespace velor::testing;
  VmFileBuilder vm;
  HeapBuilder attrs;
  attrs.AddChunk(CharAttrArrayChunk(
      {CharAttr({.font = 0x1000}), FreeElement(38), CharAttr({.font = 0x1A00})}));
  const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
  std::string header = Word(0xFFFF) + Word(14) + Word(9) + Dword(0x227) + Dword(0x2F2);
  for (int i = 0; i < 9; ++i) header += Word(0) + Word(i == 3 ? attrBlock : 0);
  vm.AddBlock(header, 0x00);
  return vm.Build();
}

std::vector<Start> StructureStarts() {
  const velor::testing::SampleDocument doc = velor::testing::BuildSampleDocument();
  return {
      {"transfer-item", TransferItemStart()},
      {"sample", doc.bytes},
      {"truncated-block-table", velor::testing::TruncatedBlockTable(doc)},
      {"block-past-end", velor::testing::BlockPastEnd(doc)},
      {"huge-array-loop", velor::testing::HugeArrayLoop(doc)},
      // Heaps of 64 KiB whose handles all name one run array.
      {"aliased-run-arrays", velor::testing::BuildAliasedDocument(4, 6000, 16000).bytes},
  };
}

// Little-endian words and counted byte strings, as the structured inputs
// of the font cache and JSON targets take them.
std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string Counted(std::string_view text) {
  return static_cast<char>(text.size()) + std::string(text);
}

std::vector<Start> FontCacheStarts() {
  const std::vector<velor::testing::CachedFontEntry> fonts = {
      {0x0202, 0x0000, "Berkeley", "Berkeley.fnt"},
      {0x1000, 0x1000, "Nimbus Roman No9 L", "Roman.fnt"},
      {0x2200, 0x2000, "Helvetica", "Helvet.fnt"},
      {0x0A01, 0x0000, "Gr\x9Fnfeld", "Gruen.fnt"},
      {0x0202, 0x0000, "Twice", "Twice.fnt"},
  };
  // The bytes as they are (first byte even) or a description of fonts the
  // target lays out as a heap and changes (first byte odd): the number of
  // fonts, of changes and of trailing bytes, the changes (offset, mask),
  // then per font its identifier, maker, name and file name.
  std::string built = "\x01";
  built += '\x03';
  built += '\x02';
  built += '\x04';
  built += Word(0x0008) + '\x01' + Word(0x00A0) + '\x20';
  built += Word(0x0202) + Word(0x0000) + Counted("Berkeley") + Counted("Berkeley.fnt");
  built += Word(0x1200) + Word(0x1000) + Counted("ABCDEFGHIJKLMNOPQRST") + Counted("Sans.fnt");
  built += Word(0x0202) + Word(0x0000) + Counted("Twice") + Counted("");
  built += "tail";
  std::string large = velor::testing::FontCacheHeap(fonts);
  large.resize(0x10000 + 300, '\0');
  return {
      {"heap", '\0' + velor::testing::FontCacheHeap(fonts)},
      {"empty-heap", '\0' + velor::testing::FontCacheHeap({})},
      {"records", '\0' + FontBufferBytes({{0x1001, "URW Roman"}, {0x2002, "URW Sans"}})},
      {"larger-than-a-heap", '\0' + large},
      {"built", built},
  };
}

std::vector<Start> FontFileStarts() {
  using velor::testing::FontFileBytes;
  return {
      {"berkeley", FontFileBytes(0x0202, 0x0000, "Berkeley")},
      {"roman", FontFileBytes(0x1000, 0x1000, "Nimbus Roman No9 L")},
      {"full-name", FontFileBytes(0x1201, 0x1000, "ABCDEFGHIJKLMNOPQRST", 33)},
      {"short", FontFileBytes(0x0203, 0x0000, "University", 32)},
      {"no-signature", "BSWG" + FontFileBytes(0x0202, 0, "Berkeley").substr(4)},
  };
}

std::vector<Start> GeosIniStarts() {
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += "Family" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return {
      {"shipped",
       "[paths]\r\nsystem = x\r\n[FontMapping]\r\nNimbusSans = 20992\r\nCooper*Black = "
       "22020\r\nMarkerFelt = 51008\r\nNimbusSans = 1\r\n[system]\r\nfontid = berkeley\r\n"},
      {"spelling",
       "[ font mapping ]\n  Nimbus\tSans =  20992x\nNoNumber = x\n; c = 1\n[System\nFONTID=Univ\n"},
      {"long-line", "[FontMapping]\n" + std::string(300000, 'k') + " = 1\nAfter = 2\n"},
      {"cut-line", "[FontMapping]\n" + std::string(1015, ' ') + "Key = 12345\nNext = 3"},
      {"many-keys", "[FontMapping]\n" + many},
      {"no-line-ends", std::string(200000, '[')},
  };
}

std::vector<Start> JsonStarts() {
  // Installed fonts (count, identifier, name), a default font name, the
  // database (count, identifier, name), then the documents: kind, long
  // name, creator flag and token, host path, DOS path and the fonts
  // (identifier, a pick among the known fonts, the finder).
  std::string fonts = "\x03";
  fonts += Word(0x0202) + Counted("Berkeley") + Word(0x1000) + Counted("URW Roman");
  fonts += Word(0x5200) + Counted("Nimbus Sans");
  fonts += '\x01' + Counted("berkeley");
  fonts += '\x02' + Word(0x2001) + Counted("Helvetica") + Word(0x3002) + Counted("Dutch   ");
  std::string documents = "\x02";  // three documents
  documents += '\x03' + Counted("Brief an M\x81ller \x01\x7F\xFF") + '\x01' + "WP00";
  documents += Counted("/home/a/Brief.000") + Counted("C:\\DOC\\BRIEF.000");
  documents += '\x04' + Word(0x1200) + '\x02' + '\x00' + Word(0x0000) + '\x00' + '\x01';
  documents += Word(0x0000) + '\x01' + '\x02' + Word(0x7777) + '\x02' + '\x00';
  documents += '\x02' + Counted(std::string("Name\0Rest", 9)) + '\x00' + std::string(4, '\0');
  documents += Counted(
                   "/tmp/\xFF\xFE"
                   "bad.000") +
               Counted("C:\\BAD.000");
  documents += '\x02' + Word(0x7777) + '\x02' + '\x00' + Word(0x3002) + '\x02' + '\x01';
  documents += '\x00' + Counted("") + '\x00' + std::string(4, '\0') + Counted("") + Counted("");
  documents += '\x00';
  return {
      {"documents", fonts + documents},
      {"nothing-installed", std::string(3, '\0') + documents},
  };
}

// Disk images: a FAT12 volume alone, behind an MBR, with a VHD footer.
std::vector<Start> FatStarts() {
  using velor::testing::SmallFatDisk;
  using velor::testing::SmallFatVolume;
  using velor::testing::VhdFooter;
  const std::string volume = SmallFatVolume();
  const std::string disk = SmallFatDisk();
  return {{"volume", volume},
          {"disk", disk},
          {"vhd", disk + VhdFooter(disk.size(), 2)},
          {"floppy-vhd", volume + VhdFooter(volume.size(), 2)},
          {"dynamic-vhd", velor::testing::DynamicVhd(disk, 4096)}};
}

// Archives of each kind libarchive writes, with a directory, a long name,
// a name leading outside and a FAT volume inside.
std::vector<Start> ArchiveStarts() {
  using velor::testing::ArchiveFormat;
  using velor::testing::WriteArchive;
  const std::vector<velor::testing::ArchiveItem> items = {
      {"GEOWORKS/", "", true},
      {"GEOWORKS/Long name.000", std::string(300, 'g')},
      {"../UP.000", "up"},
      {"FLOPPY.IMG", velor::testing::SmallFatVolume().substr(0, 4096)}};
  std::vector<Start> starts;
  const ArchiveFormat formats[] = {{"zip", "", "", ""},       {"7zip", "", "", ""},
                                   {"paxr", "gzip", "", ""},  {"paxr", "xz", "", ""},
                                   {"paxr", "bzip2", "", ""}, {"iso9660", "", "", ""}};
  for (const ArchiveFormat& format : formats) {
    std::string bytes = WriteArchive(format, items);
    if (!bytes.empty()) starts.push_back({format.format + "-" + format.filter, bytes});
  }
  return starts;
}

bool WriteAll(const std::filesystem::path& root, std::string_view target,
              const std::vector<Start>& starts) {
  const std::filesystem::path dir = root / target;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return false;
  for (const Start& start : starts) {
    std::ofstream out(dir / start.name, std::ios::binary | std::ios::trunc);
    out.write(start.bytes.data(), static_cast<std::streamsize>(start.bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velor_fuzz_starts <directory>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const bool written =
      WriteAll(root, "document_fuzz", DocumentStarts()) &&
      WriteAll(root, "font_buffer_fuzz", FontBufferStarts()) &&
      WriteAll(root, "font_database_fuzz", FontDatabaseStarts()) &&
      WriteAll(root, "settings_fuzz", SettingsStarts()) &&
      WriteAll(root, "command_line_fuzz", CommandLineStarts()) &&
      WriteAll(root, "wildcard_fuzz", WildcardStarts()) &&
      WriteAll(root, "dos_view_fuzz", DosViewStarts()) &&
      WriteAll(root, "key_input_fuzz", KeyInputStarts()) &&
      WriteAll(root, "pager_fuzz", PagerStarts()) && WriteAll(root, "run_fuzz", RunStarts()) &&
      WriteAll(root, "posix_run_fuzz", PosixRunStarts()) &&
      WriteAll(root, "structure_fuzz", StructureStarts()) &&
      WriteAll(root, "repair_fuzz", StructureStarts()) && WriteAll(root, "fat_fuzz", FatStarts()) &&
      WriteAll(root, "archive_fuzz", ArchiveStarts());
  // scripts/fuzz.sh adds the TrueType files of tests/data/fonts/.
  const bool fonts = WriteAll(root, "font_cache_fuzz", FontCacheStarts()) &&
                     WriteAll(root, "font_file_fuzz", FontFileStarts()) &&
                     WriteAll(root, "geos_ini_fuzz", GeosIniStarts()) &&
                     WriteAll(root, "json_fuzz", JsonStarts()) &&
                     WriteAll(root, "truetype_fuzz", {});
  if (!written || !fonts) {
    std::fprintf(stderr, "velor_fuzz_starts: cannot write the starting inputs below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
