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

}  // namespace velor

#endif  // VELOR_DOCSCAN_STRUCTURE_READER_H_
