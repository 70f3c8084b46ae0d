// ReadStructureFonts finds the fonts a version-2 GeoWorks VM document really
// applies by reading its structure instead of matching a byte pattern: the
// block table, the local-memory heaps, the character-attribute element
// arrays and the runs that select their elements (run-array chunks and
// huge arrays), text objects with a single attribute chunk or a
// default-attribute word, graphics strings and cell attributes. Elements no
// run refers to are not fonts the document uses. Blocks are visited in
// order of their position in the file and read only when they can hold one
// of these structures; anything that does not hold together ends the
// reading of the document, with the fonts found before it kept.
#ifndef VELOR_DOCSCAN_STRUCTURE_READER_H_
#define VELOR_DOCSCAN_STRUCTURE_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geos/document_source.h"
#include "geos/vm_file.h"

namespace velor {

// What the reader did for the last document, for tests that check that
// its work follows the document's size.
struct StructureWork {
  std::uint64_t arrayChunks = 0;    // run and cell attribute arrays read
  std::uint64_t elements = 0;       // runs, cells and graphics string elements looked at
  std::uint64_t referredBytes = 0;  // bytes of element and huge array data blocks looked up
};

// Memory the reader reuses from one document to the next, so that a run
// stops allocating once it has met its largest document.
struct StructureScratch {
  VmFile file;
  std::vector<std::uint64_t> seen;          // one bit per font identifier
  std::vector<std::uint64_t> chunksSeen;    // one bit per chunk offset of the heap being read
  std::vector<std::uint16_t> chunksMarked;  // the offsets set there, to clear them
  StructureWork work;
};

// Appends to `fonts`, each identifier once and never 0, the fonts that something in the
// version-2 VM document really applies, in a stable order (by block position, then offset).
// Returns 0 when the document was read to its end, or a nonzero code when it stopped at
// damage (the fonts found before stay in `fonts`); a read failure of the source returns
// that status.
int ReadStructureFonts(DocumentSource& source, StructureScratch& scratch,
                       std::vector<std::uint16_t>& fonts);

// What holds a font identifier the structure reader placed.
enum class PlaceKind : std::uint8_t {
  kText,      // a character attribute element or a single attribute chunk
  kCells,     // a cell attribute element
  kGraphics,  // a graphics string operation that sets or draws with a font
  kDraft,     // the draft-mode font of a GeoWrite document's map block
};

// The two bytes at `offset` of the file (low byte first) hold the font
// identifier `id`.
struct FontPlace {
  std::uint64_t offset = 0;
  PlaceKind kind = PlaceKind::kText;
  std::uint16_t id = 0;
  bool operator==(const FontPlace&) const = default;
};

// Every place of a font identifier in the verified structures of a
// document: the font field of each element in use of the character
// attribute arrays some run selects from, of each single attribute chunk,
// of each cell attribute element in use, of each graphics string operation
// that names a font, and the GeoWrite draft font. Each offset once, in the
// order the reader met them; identifiers of 0 are places too (a field that
// names no font keeps 0).
struct DocumentPlaces {
  std::vector<FontPlace> places;
  // Text objects that select one of the system's default attributes by a
  // word: they name no identifier of their own.
  std::uint32_t defaultAttrObjects = 0;
};

// Reads the places of the version-2 VM document held whole in `data`.
// Returns as ReadStructureFonts; after damage (a nonzero return) the places
// found before are kept but do not describe the whole document.
int ReadFontPlaces(const std::uint8_t* data, std::size_t size, StructureScratch& scratch,
                   DocumentPlaces& out);

}  // namespace velor

#endif  // VELOR_DOCSCAN_STRUCTURE_READER_H_
