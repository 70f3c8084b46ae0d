// Builders for GeoWorks files made by the tests themselves: documents with
// a version-1 or version-2 header and character-attribute records at
// chosen offsets, and font buffer files with font records. Each builder
// gives the file's bytes; TempDir::WriteFile puts them on disk.
//
//   GeosDocument doc({.version = 2, .longName = "Letter"}, 1024);
//   doc.PutRecord(300, 0x0A01);
//   dir.WriteFile("LETTER.000", doc.bytes());
#ifndef VELOR_TESTS_SUPPORT_GEOS_FIXTURE_H_
#define VELOR_TESTS_SUPPORT_GEOS_FIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velor::testing {

// The header fields of a document; the rest of the 128 bytes are zero.
struct GeosHeader {
  int version = 2;                  // 1: GWE v1 layout, 2: GWE v2 layout
  std::string longName = "Letter";  // up to 32 bytes in the GeoWorks set; shorter ends in a zero
  std::string token = "WP00";       // 4 bytes; empty gives four zero bytes (no creator)
  std::int16_t headerNumber = 1;
  std::uint16_t fileType = 2;  // version 2 only; 2 is a document
  std::uint16_t protocol = 0;  // version 2 only; 1 marks a v1 document not fully updated
};

// The 128 header bytes.
std::string GeosHeaderBytes(const GeosHeader& header);

class GeosDocument {
 public:
  // A document of `size` bytes (at least the header's 128): the header,
  // then zeros.
  explicit GeosDocument(const GeosHeader& header = {}, std::size_t size = 1024);

  // Writes a character-attribute record of the header's version at
  // `offset` with font `fontId`. Only the bytes the record pattern
  // examines are written, so records may be laid over each other where
  // their patterns agree. The document grows when the record passes its
  // end.
  GeosDocument& PutRecord(std::size_t offset, std::uint16_t fontId);
  // Sets one byte (the document grows as needed).
  GeosDocument& Set(std::size_t offset, std::uint8_t byte);

  const std::string& bytes() const { return bytes_; }

 private:
  int version_;
  std::string bytes_;
};

// A document of `size` bytes that uses `fonts`: one record each, the first
// at `firstOffset`, the next `spacing` bytes further on.
std::string DocumentWithFonts(const GeosHeader& header, std::initializer_list<std::uint16_t> fonts,
                              std::size_t size, std::size_t firstOffset, std::size_t spacing);

// One record of the font buffer file.
struct FontBufferRecord {
  std::uint16_t fontId;
  std::string name;  // up to 16 bytes; shorter ends in a zero
};

// A font buffer file: the records one after the other from `firstOffset`
// on (32 bytes each), zeros around them, padded to whole 256-byte blocks.
std::string FontBufferBytes(const std::vector<FontBufferRecord>& records,
                            std::size_t firstOffset = 0);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_GEOS_FIXTURE_H_
