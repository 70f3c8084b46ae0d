/*
 * Builds GeoWorks documents and font buffers in memory as plain byte strings. GeosHeaderBytes lays
 * out the 128 header bytes, GeosDocument keeps them at the front of a string that grows on demand,
 * and DocumentWithFonts places evenly spaced records in such a document. The header's version also
 * picks the record pattern, so header and records agree within one document. FontBufferBytes
 * builds its file separately and shares just the word and text writers.
 */
#include "support/geos_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace velor::testing {

namespace {

// Stores the low byte first, so 0x0A01 becomes 01 0A. The string is not grown: it must already
// reach offset + 2.
void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Text longer than `width` is cut, and text that fills it gets no ending zero. Shorter text ends
// in a zero because the buffers start out zeroed.
void PutText(std::string& bytes, std::size_t offset, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[offset + i] = text[i];
}

// One examined byte of a record pattern.
struct PatternByte {
  std::size_t offset;
  std::uint8_t value;
};

// The bytes of a GWE v1 record (step 14) besides its identifier at 10, 11.
constexpr PatternByte kV1Pattern[] = {{0, 0x00}, {4, 0x00},  {5, 0x00},  {7, 0x00}, {8, 0x00},
                                      {9, 0x00}, {12, 0x00}, {13, 0x0C}, {14, 0x00}};
// The bytes of a GWE v2 record (step 32) besides its identifier at 5, 6.
constexpr PatternByte kV2Pattern[] = {
    {0, 0x59},  {1, 0x00},  {2, 0x00},  {3, 0x00},  {4, 0x00},  {7, 0x00},  {9, 0x00},
    {17, 0x64}, {18, 0x64}, {19, 0x00}, {20, 0x00}, {21, 0x19}, {22, 0x00}, {23, 0x00},
    {24, 0x0F}, {25, 0x00}, {26, 0x00}, {28, 0x59}, {29, 0x00}, {30, 0x00}, {31, 0x00}};

}  // namespace

std::string GeosHeaderBytes(const GeosHeader& header) {
  std::string bytes(128, '\0');
  bytes[0] = static_cast<char>(0xC7);
  bytes[1] = 0x45;
  bytes[3] = 0x53;
  // Any version other than 1 gets the version 2 layout; PutRecord splits the same way.
  if (header.version == 1) {
    bytes[2] = static_cast<char>(0xCF);
    PutWord(bytes, 8, static_cast<std::uint16_t>(header.headerNumber));
    PutText(bytes, 26, header.token, 4);
    PutText(bytes, 32, header.longName, 32);
  } else {
    bytes[2] = static_cast<char>(0xC1);
    PutText(bytes, 4, header.longName, 32);
    PutWord(bytes, 40, header.fileType);
    PutWord(bytes, 44, static_cast<std::uint16_t>(header.headerNumber));
    PutWord(bytes, 52, header.protocol);
    PutText(bytes, 62, header.token, 4);
  }
  return bytes;
}

GeosDocument::GeosDocument(const GeosHeader& header, std::size_t size)
    : version_(header.version), bytes_(GeosHeaderBytes(header)) {
  bytes_.resize(std::max<std::size_t>(size, 128), '\0');
}

GeosDocument& GeosDocument::Set(std::size_t offset, std::uint8_t byte) {
  if (offset >= bytes_.size()) bytes_.resize(offset + 1, '\0');
  bytes_[offset] = static_cast<char>(byte);
  return *this;
}

GeosDocument& GeosDocument::PutRecord(std::size_t offset, std::uint16_t fontId) {
  if (version_ == 1) {
    // Offset 14 lies one past the 14-byte step, on the first byte of a record that follows
    // directly. Both patterns want zero there, so adjacent records do not disturb each other.
    for (const PatternByte& b : kV1Pattern) Set(offset + b.offset, b.value);
    Set(offset + 10, static_cast<std::uint8_t>(fontId & 0xFF));
    Set(offset + 11, static_cast<std::uint8_t>(fontId >> 8));
  } else {
    for (const PatternByte& b : kV2Pattern) Set(offset + b.offset, b.value);
    Set(offset + 5, static_cast<std::uint8_t>(fontId & 0xFF));
    Set(offset + 6, static_cast<std::uint8_t>(fontId >> 8));
  }
  return *this;
}

std::string DocumentWithFonts(const GeosHeader& header, std::initializer_list<std::uint16_t> fonts,
                              std::size_t size, std::size_t firstOffset, std::size_t spacing) {
  GeosDocument doc(header, size);
  std::size_t offset = firstOffset;
  for (const std::uint16_t font : fonts) {
    doc.PutRecord(offset, font);
    offset += spacing;
  }
  return doc.bytes();
}

std::string FontBufferBytes(const std::vector<FontBufferRecord>& records, std::size_t firstOffset) {
  const std::size_t end = firstOffset + 32 * records.size();
  // Rounds up with at least one zero byte after the last record: one record at 0 ends at 32 and
  // gives 256 bytes, while eight end at 256 and give 512.
  std::string bytes((end + 1 + 255) / 256 * 256, '\0');
  std::size_t q = firstOffset;
  for (const FontBufferRecord& record : records) {
    PutWord(bytes, q + 2, record.fontId);
    bytes[q + 5] = 0x10;
    bytes[q + 6] = 0x7F;  // not examined
    PutText(bytes, q + 7, record.name, 16);
    q += 32;
  }
  return bytes;
}

}  // namespace velor::testing
