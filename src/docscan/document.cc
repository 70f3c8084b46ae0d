#include "docscan/document.h"

#include <array>
#include <cstdint>

#include "base/char_sets.h"
#include "docscan/block_reader.h"
#include "geos/geos_name.h"

namespace velor {

namespace {

constexpr std::size_t kHeaderSize = kDocumentHeaderSize;
// The long name field of both layouts.
constexpr std::size_t kLongNameSize = 36;
constexpr std::uint8_t kLayoutV1 = 0xCF;
constexpr std::uint8_t kLayoutV2 = 0xC1;

// Where the fields of the two header layouts lie.
struct Layout {
  std::size_t headerNumber;
  std::size_t token;
  std::size_t longName;
  char versionDigit;
};
// Offsets in the order of the members: header number, token, long name. The furthest field read
// ends at byte 68 (32 + 36), well inside the 128 bytes.
constexpr Layout kV1Layout{8, 26, 32, '1'};
constexpr Layout kV2Layout{44, 62, 4, '2'};
constexpr std::size_t kFileTypeOffset = 40;
constexpr std::size_t kProtocolOffset = 52;
constexpr std::uint16_t kDocumentFileType = 2;
constexpr std::uint16_t kNotUpdatedProtocol = 1;

// The low byte comes first: bytes 02 00 give 2. The caller must keep offset + 1 inside the header.
std::uint16_t Word(const std::uint8_t* header, std::size_t offset) {
  return static_cast<std::uint16_t>(header[offset] | (header[offset + 1] << 8));
}

// Puts `text` into `line` from column `column` on.
void Put(FixedText<80>& line, std::size_t column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) line.SetAt(column + i, text[i]);
}

// The header number in one column below 10, two below 100, else three;
// asterisks fill the columns when the number does not fit them.
void PutHeaderNumber(FixedText<80>& line, std::size_t column, std::int16_t number) {
  // A negative number counts as below 10 and gets one asterisk; 1000 and above get three.
  const int width = number < 10 ? 1 : number < 100 ? 2 : 3;
  if (number < 0 || number > 999) {
    for (int i = 0; i < width; ++i) line.SetAt(column + static_cast<std::size_t>(i), '*');
    return;
  }
  int value = number;
  // Digits are set from the right: 47 at column 47 puts 7 in column 48, then 4 in column 47.
  for (int i = width - 1; i >= 0; --i) {
    line.SetAt(column + static_cast<std::size_t>(i), static_cast<char>('0' + value % 10));
    value /= 10;
  }
}

// Reads the first 128 bytes of the file; 0, kHeaderOpenFailed,
// kHeaderReadFailed for a shorter file or kHeaderReadError.
int ReadHeader(Platform& platform, std::string_view name, std::uint8_t* header) {
  int handle = -1;
  if (platform.OpenFile(name, OpenStatus::kOld, Access::kRead, handle) != kStatusOk) {
    return kHeaderOpenFailed;
  }
  std::size_t got = 0;
  const int status = platform.ReadFile(handle, header, kHeaderSize, got);
  // Closed before the status is looked at, so that a failed or short read leaves no open handle.
  platform.CloseFile(handle);
  if (status != kStatusOk) return kHeaderReadError;
  return got == kHeaderSize ? kStatusOk : kHeaderReadFailed;
}

bool FilterIsOn(const FixedText<4>& tokenFilter) {
  if (tokenFilter.Full() == "    ") return false;
  for (char c : tokenFilter.Full()) {
    if (c == '\0') return false;
  }
  return true;
}

// Only the file's token is raised to upper case. The filter must already be upper case: "WP00"
// accepts a token "wp00", but a lower-case letter in the filter matches nothing.
bool TokenPasses(const FixedText<4>& tokenFilter, const std::uint8_t* token) {
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint8_t c = token[i];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c != static_cast<std::uint8_t>(tokenFilter.Full()[i])) return false;
  }
  return true;
}

void BuildDocumentLine(Language language, const std::uint8_t* header, const Layout& layout,
                       FixedText<80>& line) {
  line.Clear();
  line.SetAt(1, '"');
  const std::uint8_t* name = header + layout.longName;
  for (std::size_t i = 0; i < 32 && name[i] != 0; ++i) {
    line.SetAt(2 + i, static_cast<char>(name[i]));
  }
  line.SetAt(34, '"');

  const std::uint8_t* token = header + layout.token;
  const bool hasCreator = token[0] != 0 || token[1] != 0 || token[2] != 0 || token[3] != 0;
  if (hasCreator) {
    Put(line, 37, Pick(language, " by:", "von:"));
    for (std::size_t i = 0; i < 4; ++i) line.SetAt(42 + i, static_cast<char>(token[i]));
    line.SetAt(46, '-');
    PutHeaderNumber(line, 47, static_cast<std::int16_t>(Word(header, layout.headerNumber)));
  }
  Put(line, 53, Pick(language, "  a", "ein"));
  Put(line, 57, "GWEv");
  line.SetAt(61, layout.versionDigit);
  Put(line, 63, Pick(language, "Document", "Dokument"));
}

}  // namespace

namespace {

// The signature of a GeoWorks file of either layout.
bool IsGeosHeader(const std::uint8_t* header) {
  return header[0] == 0xC7 && header[1] == 0x45 && header[3] == 0x53 &&
         (header[2] == kLayoutV1 || header[2] == kLayoutV2);
}

}  // namespace

// The protocol word is not consulted: a document that ParseDocumentHeader calls kKindV1NotUpdated
// is kKindV2 here.
int ScanKindOfHeader(const std::uint8_t* header) {
  if (!IsGeosHeader(header)) return 0;
  if (header[2] == kLayoutV1) return kKindV1;
  return Word(header, kFileTypeOffset) == kDocumentFileType ? kKindV2 : 0;
}

bool IsNotUpdatedHeader(const std::uint8_t* header) {
  return header[2] == kLayoutV2 && Word(header, kProtocolOffset) == kNotUpdatedProtocol;
}

int ParseDocumentHeader(Language language, const FixedText<4>& tokenFilter,
                        const std::uint8_t* header, DocumentHeader& facts) {
  if (!IsGeosHeader(header)) return kHeaderNotGeos;
  const Layout& layout = header[2] == kLayoutV1 ? kV1Layout : kV2Layout;

  // A document of another creator is still examined: a version-2 file that
  // is no document reports that instead.
  int status = kStatusOk;
  if (FilterIsOn(tokenFilter) && !TokenPasses(tokenFilter, header + layout.token)) {
    status = kHeaderOtherCreator;
  }
  if (header[2] == kLayoutV2) {
    if (Word(header, kFileTypeOffset) != kDocumentFileType) return kHeaderNotDocument;
    facts.kind = Word(header, kProtocolOffset) == kNotUpdatedProtocol ? kKindV1NotUpdated : kKindV2;
  } else {
    facts.kind = kKindV1;
  }
  BuildDocumentLine(language, header, layout, facts.documentLine);

  const std::uint8_t* name = header + layout.longName;
  std::size_t length = 0;
  while (length < kLongNameSize && name[length] != 0) ++length;
  facts.longName.assign(reinterpret_cast<const char*>(name), length);
  const std::uint8_t* token = header + layout.token;
  facts.hasCreator = token[0] != 0 || token[1] != 0 || token[2] != 0 || token[3] != 0;
  for (std::size_t i = 0; i < 4; ++i) facts.creator[i] = static_cast<char>(token[i]);
  return status;
}

int ReadDocumentHeader(Platform& platform, Language language, const FixedText<4>& tokenFilter,
                       std::string_view directory, const FixedText<12>& displayName,
                       FixedText<80>& documentLine, int& kind) {
  FullName name;
  name.Append(TrimRight(directory));
  name.Append(displayName.Trimmed());
  // A path that is too long is reported like a failed open, without trying to open a shortened
  // name.
  if (!name.fits()) return kHeaderOpenFailed;

  std::uint8_t header[kHeaderSize];
  const int read = ReadHeader(platform, name.view(), header);
  if (read != kStatusOk) return read;

  DocumentHeader facts;
  const int status = ParseDocumentHeader(language, tokenFilter, header, facts);
  // The outputs are also set for another creator's document; with any other status they keep the
  // caller's values.
  if (status == kStatusOk || status == kHeaderOtherCreator) {
    kind = facts.kind;
    documentLine = facts.documentLine;
  }
  return status;
}

}  // namespace velor
