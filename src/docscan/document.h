// ReadDocumentHeader decides from a file's first 128 bytes whether it is a
// GeoWorks document (GWE v1 or GWE v2), applies the token filter and builds
// the 80-character description line: the long name, the creator token with
// the header number, and the document's version; its texts stay in the
// GeoWorks character set, which each output converts to its own.
// geos/geos_name.h turns GeoWorks characters into code page 437.
#ifndef VELOR_DOCSCAN_DOCUMENT_H_
#define VELOR_DOCSCAN_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "base/language.h"
#include "platform/platform.h"

namespace velor {

// Document kinds.
inline constexpr int kKindV1 = 1;
inline constexpr int kKindV2 = 2;
inline constexpr int kKindV1NotUpdated = -1;

// Statuses of ReadDocumentHeader besides 0 (accepted).
inline constexpr int kHeaderNotGeos = 1;         // no GeoWorks signature
inline constexpr int kHeaderNotDocument = -1;    // a version-2 file that is no document
inline constexpr int kHeaderOtherCreator = -10;  // the creator token is not the filter's
inline constexpr int kHeaderOpenFailed = 2;
inline constexpr int kHeaderReadFailed = 3;  // the file is shorter than 128 bytes
inline constexpr int kHeaderReadError = 4;   // reading the first 128 bytes failed

// The size of the header that decides whether a file is a document.
inline constexpr std::size_t kDocumentHeaderSize = 128;

// The facts of an accepted document's header.
struct DocumentHeader {
  int kind = 0;
  // The description line; its long name and creator token are in the
  // GeoWorks character set (the rest is ASCII).
  FixedText<80> documentLine;
  // The long name up to its first NUL byte, in the GeoWorks character set.
  std::string longName;
  // The creator token (GeoWorks character set); hasCreator is false when
  // its four bytes are zero.
  bool hasCreator = false;
  char creator[4] = {};
};

// The record kind the byte-pattern scan of a file with these first
// kDocumentHeaderSize bytes would look for: kKindV1, kKindV2 for a
// version-2 document (completely updated or not), 0 for a file that is no
// document.
int ScanKindOfHeader(const std::uint8_t* header);
// Whether the version-2 header says "not completely updated" in its
// protocol word.
bool IsNotUpdatedHeader(const std::uint8_t* header);

// Decides from the first kDocumentHeaderSize bytes of a file whether it is a
// document: 0 (accepted, `facts` filled), kHeaderNotGeos, kHeaderNotDocument
// or kHeaderOtherCreator.
int ParseDocumentHeader(Language language, const FixedText<4>& tokenFilter,
                        const std::uint8_t* header, DocumentHeader& facts);

// Reads the header of `directory` + `displayName` (trailing blanks of both
// left out). Returns 0 for an accepted document, with `documentLine` and
// `kind` set, or one of the statuses above; the caller skips the file on
// any of them. `tokenFilter` is off when it is four blanks or holds a NUL.
int ReadDocumentHeader(Platform& platform, Language language, const FixedText<4>& tokenFilter,
                       std::string_view directory, const FixedText<12>& displayName,
                       FixedText<80>& documentLine, int& kind);

}  // namespace velor

#endif  // VELOR_DOCSCAN_DOCUMENT_H_
