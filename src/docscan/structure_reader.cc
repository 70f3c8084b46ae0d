#include "docscan/structure_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "geos/graphics_string.h"
#include "geos/lmem_heap.h"
#include "geos/text_attrs.h"

namespace velor {

namespace {

constexpr std::size_t kRunSize = 5;
constexpr std::size_t kRunArrayHeaderSize = 12;  // chunk array header, element block, chunk
constexpr std::uint32_t kRunEndPosition = 0xFFFFFF;
constexpr std::uint16_t kNoElement = 0xFFFF;
// The chunk that holds an element array kept in a VM block of its own.
constexpr std::uint16_t kElementArrayChunk = 0x10;

// Huge arrays: the directory block's header, and each data block's.
constexpr std::size_t kDirectoryFirstData = 16;
constexpr std::size_t kDirectoryChunk = 18;
constexpr std::size_t kDirectorySelf = 22;
constexpr std::size_t kDirectoryElementSize = 24;
constexpr std::size_t kDirectoryElementBlock = 26;  // of a run array: its elements' block
constexpr std::size_t kDirectoryEntrySize = 8;      // last element number, size, block
constexpr std::size_t kDataNext = 16;
constexpr std::size_t kDataPrevious = 18;
constexpr std::size_t kDataDirectory = 20;
constexpr std::uint16_t kDataChunk = 0x18;

// Text objects: the offset of the Vis part, and fields inside it.
constexpr std::size_t kVisPartOffset = 4;
constexpr std::size_t kTextField = 17;
constexpr std::size_t kCharAttrRunsField = 19;
constexpr std::size_t kStorageFlagsField = 27;
constexpr std::uint8_t kStorageLarge = 0x80;
constexpr std::uint8_t kStorageMultipleCharAttrs = 0x40;
constexpr std::uint8_t kStorageDefaultCharAttr = 0x04;
constexpr std::uint8_t kObjectFlag = 0x01;
constexpr std::uint64_t kObjectBits = 0x0101010101010101;  // of eight flag bytes

constexpr std::size_t kFirstChunk = LMemHeap::kFirstChunk;

// A GeoWrite document: its token and creator in the file header, and the
// draft-mode font in its map block, behind the map block's fixed fields
// and before its first chunk.
constexpr std::size_t kTokenField = 56;
constexpr std::size_t kCreatorField = 62;
constexpr std::size_t kDraftFontField = 48;
// A drawing's transfer item (the clipboard, Scrapbook): a VM chain tree
// whose header names, behind the chain tree's 6 bytes and the size of the
// cut (two dwords), the attribute arrays its objects share, each a chain
// (the block's handle in the high word). The fourth is the character
// attribute element array of the objects' text.
constexpr std::uint16_t kChainTree = 0xFFFF;
constexpr std::size_t kTransferFirstChain = 14;
constexpr std::size_t kTransferHeaderChains = 8;
constexpr std::size_t kTransferCharAttrs = kTransferFirstChain + 3 * 4;

// The VM file header behind the file header: the VM header's position, and
// in the VM header the map block's handle.
constexpr std::size_t kFileHeaderSize = 256;
constexpr std::size_t kVmHeaderPosition = 4;
constexpr std::size_t kVmMapBlock = 20;

// The bytes of referred blocks a document may have read: this many per
// byte of the file, and some more for small files.
constexpr std::uint64_t kReferredPerFileByte = 4;
constexpr std::uint64_t kReferredAlways = 1 << 20;

class Reader {
 public:
  Reader(StructureScratch& scratch, std::uint64_t fileSize, std::vector<std::uint16_t>& fonts)
      : file_(scratch.file),
        seen_(scratch.seen),
        chunksSeen_(scratch.chunksSeen),
        chunksMarked_(scratch.chunksMarked),
        work_(scratch.work),
        fonts_(fonts),
        referredLimit_(kReferredPerFileByte * fileSize + kReferredAlways) {}

  // Also collects the places of the identifiers of a document whose bytes
  // start at `base` (held whole in memory) into `places`.
  void CollectPlaces(const std::uint8_t* base, DocumentPlaces& places) {
    base_ = base;
    places_ = &places;
  }

  // Places the draft-mode font of the map block `mapHandle` of a GeoWrite
  // document when that block is a local-memory heap that holds the field.
  int PlaceDraftFont(std::uint16_t mapHandle) {
    ByteView bytes;
    const int status = file_.Block(mapHandle, VmFile::kReferred, bytes);
    if (status == kStructureNoBlock) return kStatusOk;
    if (status != kStatusOk) return status;
    LMemHeap heap;
    if (!heap.Parse(bytes) ||
        static_cast<std::size_t>(heap.Slots() - bytes.data) < kDraftFontField + 2) {
      return kStatusOk;
    }
    Place(bytes.data + kDraftFontField, PlaceKind::kDraft);
    return kStatusOk;
  }

  int Read() {
    const std::vector<VmBlock>& blocks = file_.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const VmBlock& block = blocks[i];
      // Data blocks of huge arrays are read through their directories.
      if (block.uid == kHugeArrayDataUid) continue;
      ByteView bytes;
      const int status = file_.BlockAt(i, VmFile::kWalked, bytes, true);
      if (status != kStatusOk) return status;
      LMemHeap heap;
      if (!heap.Parse(bytes)) {
        const int read = ReadTransferItem(bytes);
        if (read != kStatusOk) return read;
        continue;
      }
      const int read =
          IsDirectory(heap, block.handle) ? ReadHugeArray(heap, block.handle) : ReadHeap(heap);
      if (read != kStatusOk) return read;
    }
    return kStatusOk;
  }

 private:
  // Places the elements in use of the character attribute array a
  // drawing's transfer item names, when `block` holds the header of one:
  // a chain tree whose chains start behind the size of the cut, at least
  // as many as the header names, each of those a whole block handle. The
  // array is read as an element block of a text; when that block holds
  // none, nothing is placed. Only places are collected: which elements the
  // objects' runs select is not read.
  int ReadTransferItem(ByteView block) {
    if (places_ == nullptr || block.size < kTransferFirstChain + 4 * kTransferHeaderChains) {
      return kStatusOk;
    }
    const std::size_t chains = LoadWord(block.data + 4);
    if (LoadWord(block.data) != kChainTree || LoadWord(block.data + 2) != kTransferFirstChain ||
        chains < kTransferHeaderChains || chains > (block.size - kTransferFirstChain) / 4) {
      return kStatusOk;
    }
    for (std::size_t i = 0; i < kTransferHeaderChains; ++i) {
      if (LoadWord(block.data + kTransferFirstChain + 4 * i) != 0) return kStatusOk;
    }
    const std::uint16_t elementBlock = LoadWord(block.data + kTransferCharAttrs + 2);
    if (elementBlock == 0) return kStatusOk;
    CharAttrArray attrs;
    int status = kStatusOk;
    if (FindCharAttrs(LMemHeap{}, elementBlock, 0, attrs, status)) PlaceArray(attrs);
    return status;
  }

  // Notes the identifier field at `field` as a place of `kind`, once.
  void Place(const std::uint8_t* field, PlaceKind kind) {
    if (places_ == nullptr) return;
    const auto offset = static_cast<std::uint64_t>(field - base_);
    if (!placed_.insert(offset).second) return;
    places_->places.push_back({offset, kind, LoadWord(field)});
  }

  // Places the font field of every element in use of `attrs`, once per
  // array: elements no run selects still name their font to the platform
  // (its font menu, a later edit).
  void PlaceArray(const CharAttrArray& attrs) {
    if (places_ == nullptr || attrs.count() == 0) return;
    if (!arraysPlaced_.insert(attrs.Element(0).data).second) return;
    for (std::size_t e = 0; e < attrs.count(); ++e) {
      const ByteView element = attrs.Element(e);
      if (!IsFreeElement(element)) Place(element.data + kCharAttrFont, PlaceKind::kText);
    }
  }

  void Add(std::uint16_t fontId) {
    if (fontId == 0) return;
    std::uint64_t& word = seen_[fontId / 64];
    const std::uint64_t bit = std::uint64_t{1} << (fontId % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    fonts_.push_back(fontId);
  }

  // The character-attribute array in chunk `chunk` of `heap`, or, when
  // `elementBlock` is not 0, in the element chunk of that block. False
  // when there is none (the runs then belong to other attributes).
  bool FindCharAttrs(const LMemHeap& heap, std::uint16_t elementBlock, std::uint16_t chunk,
                     CharAttrArray& attrs, int& status) {
    status = kStatusOk;
    if (elementBlock == 0) {
      ByteView array;
      return heap.Chunk(chunk, array) && attrs.Parse(array);
    }
    // Each text names a few element blocks (character, paragraph and other
    // attributes), the same ones text after text: what a block holds is kept
    // once looked up. A block's bytes do not change once read, so only a
    // failure to read it (which ends the reading) is not kept.
    ElementBlock& known = elementBlocks_[(elementBlock / 4) % kElementBlocksKept];
    if (known.handle != elementBlock) {
      ByteView bytes;
      status = file_.Block(elementBlock, VmFile::kReferred, bytes);
      if (status != kStatusOk && status != kStructureNoBlock) return false;
      if (status == kStatusOk) {
        status = Charge(bytes.size);
        if (status != kStatusOk) return false;
      }
      LMemHeap elementHeap;
      ByteView array;
      known.found = status == kStatusOk && elementHeap.Parse(bytes) &&
                    elementHeap.Chunk(kElementArrayChunk, array);
      if (known.found && !file_.inMemory()) {
        // The buffer the block was read into is reused for the next one:
        // the array is kept in a copy of its own.
        known.copy.assign(array.data, array.data + array.size);
        array.data = known.copy.data();
      }
      known.found = known.found && known.attrs.Parse(array);
      known.handle = elementBlock;
      status = kStatusOk;
    }
    attrs = known.attrs;
    return known.found;
  }

  // Adds the fonts of the elements `runs` select; damage when a run selects
  // an element that does not exist.
  int ApplyRuns(const ChunkArray& runs, const CharAttrArray& attrs) {
    work_.elements += runs.count();
    PlaceArray(attrs);
    for (std::size_t i = 0; i < runs.count(); ++i) {
      const ByteView run = runs.Element(i);
      const std::uint16_t token = LoadWord(run.data + 3);
      if (token == kNoElement) continue;
      if ((LoadDword(run.data) & 0xFFFFFF) == kRunEndPosition) continue;
      if (token >= attrs.count()) return kStructureDamaged;
      const ByteView element = attrs.Element(token);
      if (IsFreeElement(element)) return kStructureDamaged;
      Add(LoadWord(element.data + kCharAttrFont));
    }
    return kStatusOk;
  }

  static bool IsRunArray(ByteView chunk, ChunkArray& runs) {
    if (!runs.Parse(chunk, kRunArrayHeaderSize) || runs.elementSize() != kRunSize ||
        runs.count() == 0) {
      return false;
    }
    // The last run marks the end of the text.
    const ByteView last = runs.Element(runs.count() - 1);
    return (LoadDword(last.data) & 0xFFFFFF) == kRunEndPosition &&
           LoadWord(last.data + 3) == kNoElement;
  }

  int ReadHeap(const LMemHeap& heap) {
    const int status = ReadArrayChunks(heap);
    if (status != kStatusOk) return status;
    if (heap.type() == kHeapObject) ReadTextObjects(heap);
    return kStatusOk;
  }

  // Only chunk arrays of runs or of cell attributes matter here; their
  // element size word, the second of the chunk, tells them from every other
  // chunk at once, so it is looked at before the chunk is checked as a
  // whole.
  int ReadArrayChunks(const LMemHeap& heap) {
    const ByteView& block = heap.block();
    // Such a chunk lies behind the heap header and its own size word, and
    // holds at least those 4 bytes. Free handles (0) and empty chunks
    // (0xFFFF) lie outside these offsets.
    if (block.size < kFirstChunk + 4) return kStatusOk;
    const std::size_t span = block.size - 4 - kFirstChunk;
    const std::uint8_t* data = block.data;
    // Whether the chunk the table places at `at` has an element size of
    // runs or cells.
    const auto candidate = [data, span](std::size_t at) {
      if (at - kFirstChunk > span) return false;
      const std::size_t elementSize = LoadWord(data + at + 2);
      return elementSize == kRunSize || elementSize == kCellAttrSize;
    };
    int status = kStatusOk;
    // Handles may name the same chunk: each offset is read once, so that the
    // work stays in proportion to the heap's size whatever its table holds.
    std::uint64_t* const seen = chunksSeen_.data();
    std::vector<std::uint16_t>& marked = chunksMarked_;
    marked.clear();
    std::size_t arrayBytes = 0;
    const auto visit = [&](std::size_t index, std::size_t at) {
      if (!candidate(at)) return true;
      std::uint64_t& word = seen[at / 64];
      const std::uint64_t bit = std::uint64_t{1} << (at % 64);
      if ((word & bit) != 0) return true;
      word |= bit;
      marked.push_back(static_cast<std::uint16_t>(at));
      status = ReadArrayChunk(heap, index, arrayBytes);
      return status == kStatusOk;
    };
    VisitSlots(heap, visit);
    for (const std::uint16_t at : marked) seen[at / 64] = 0;
    return status;
  }

  // Calls `visit(index, offset)` for the slots of `heap` (groups of four
  // free handles passed over) until it returns false; false then.
  template <typename Visit>
  static bool VisitSlots(const LMemHeap& heap, Visit& visit) {
    const std::uint8_t* slots = heap.Slots();
    const std::size_t handles = heap.handleCount();
    std::size_t i = 0;
    // Four slots at once: spare handles, kept free at the end of a heap's
    // table, are passed over together.
    for (; handles - i >= 4; i += 4) {
      const std::uint64_t four = LoadQword(slots + 2 * i);
      if (four == 0) continue;
      if (!visit(i, four & 0xFFFF) || !visit(i + 1, (four >> 16) & 0xFFFF) ||
          !visit(i + 2, (four >> 32) & 0xFFFF) || !visit(i + 3, four >> 48)) {
        return false;
      }
    }
    for (; i < handles; ++i) {
      if (!visit(i, LoadWord(slots + 2 * i))) return false;
    }
    return true;
  }

  // Adds the fonts of the chunk of slot `index` when it is a run array or a
  // cell attribute array. `arrayBytes` adds up the sizes of the arrays a
  // heap holds: chunks do not overlap, so more than the heap's size is
  // damage.
  int ReadArrayChunk(const LMemHeap& heap, std::size_t index, std::size_t& arrayBytes) {
    ByteView chunk;
    if (!heap.ChunkAt(index, chunk) || chunk.size < 4) return kStatusOk;
    ChunkArray runs;
    CellAttrArray cells;
    const bool isRuns = IsRunArray(chunk, runs);
    if (!isRuns && !cells.Parse(chunk)) return kStatusOk;
    ++work_.arrayChunks;
    arrayBytes += chunk.size;
    if (arrayBytes > heap.block().size) return kStructureDamaged;
    if (isRuns) {
      CharAttrArray attrs;
      int status = kStatusOk;
      if (FindCharAttrs(heap, LoadWord(chunk.data + 8), LoadWord(chunk.data + 10), attrs, status)) {
        status = ApplyRuns(runs, attrs);
      }
      return status;
    }
    // Cells hold a reference to their attributes; an element that some cell
    // uses has a reference count above 0.
    work_.elements += cells.count();
    for (std::size_t e = 0; e < cells.count(); ++e) {
      const ByteView element = cells.Element(e);
      if (IsFreeElement(element)) continue;
      Place(element.data + kCellAttrFont, PlaceKind::kCells);
      if (ReferenceCount(element) > 0) Add(LoadWord(element.data + kCellAttrFont));
    }
    return kStatusOk;
  }

  // Text objects with one set of character attributes for all their text:
  // the Vis part holds the text chunk, then the chunk of that single
  // attribute record. Objects with runs or large storage are read through
  // their runs. An object that selects default attributes with a word
  // instead is left out: without its class, such an object cannot be told
  // from other objects whose bytes happen to agree (the real documents hold
  // many of those).
  void ReadTextObjects(const LMemHeap& heap) {
    ByteView flags;
    const std::size_t handles = heap.handleCount();
    if (!heap.Chunk(heap.HandleAt(0), flags) || flags.size < handles) return;
    const std::uint8_t* slots = heap.Slots();
    // The object bits of eight chunks at once, each in the low bit of its
    // byte, taken from the lowest. The first chunk holds the flags.
    for (std::size_t group = 0; group < handles; group += 8) {
      std::uint64_t objects = 0;
      if (handles - group >= 8) {
        objects = LoadQword(flags.data + group) & kObjectBits;
        // Free handles often keep the flag of the object they held: eight
        // of them hold nothing to read.
        if (objects != 0 &&
            (LoadQword(slots + 2 * group) | LoadQword(slots + 2 * group + 8)) == 0) {
          continue;
        }
      } else {
        for (std::size_t k = 0; group + k < handles; ++k) {
          objects |= static_cast<std::uint64_t>(flags.data[group + k] & kObjectFlag) << (8 * k);
        }
      }
      if (group == 0) objects &= ~std::uint64_t{kObjectFlag};
      for (; objects != 0; objects &= objects - 1) {
        ReadTextObject(heap, group + static_cast<std::size_t>(std::countr_zero(objects)) / 8);
      }
    }
  }

  // Slot `index` of `heap`, flagged as an object: its font when it is a
  // text object with a single attribute chunk.
  void ReadTextObject(const LMemHeap& heap, std::size_t index) {
    ByteView object;
    if (!heap.ChunkAt(index, object) || object.size < kVisPartOffset + 2) return;
    const std::size_t vis = LoadWord(object.data + kVisPartOffset);
    if (vis < kVisPartOffset + 2 || vis > object.size ||
        object.size - vis < kStorageFlagsField + 1) {
      return;
    }
    const std::uint8_t storage = object.data[vis + kStorageFlagsField];
    if ((storage & (kStorageLarge | kStorageMultipleCharAttrs)) != 0) return;
    // The text chunk of a small text object ends in a NUL.
    ByteView text;
    if (!heap.Chunk(LoadWord(object.data + vis + kTextField), text) || text.size == 0 ||
        text.data[text.size - 1] != 0) {
      return;
    }
    if ((storage & kStorageDefaultCharAttr) != 0) {
      if (places_ != nullptr) ++places_->defaultAttrObjects;
      return;
    }
    ByteView record;
    if (heap.Chunk(LoadWord(object.data + vis + kCharAttrRunsField), record) &&
        record.size == kCharAttrSize) {
      Place(record.data + kCharAttrFont, PlaceKind::kText);
      Add(LoadWord(record.data + kCharAttrFont));
    }
  }

  // A huge array's directory names itself and holds its directory chunk.
  static bool IsDirectory(const LMemHeap& heap, std::uint16_t handle) {
    const ByteView& block = heap.block();
    if (block.size < kDirectoryElementSize + 2) return false;
    if (LoadWord(block.data + kDirectorySelf) != handle) return false;
    ByteView chunk;
    ChunkArray entries;
    return heap.Chunk(LoadWord(block.data + kDirectoryChunk), chunk) && entries.Parse(chunk, 8) &&
           entries.elementSize() == kDirectoryEntrySize && entries.count() > 0;
  }

  // A data block links back to the one before it; the first one to
  // nothing or to the directory.
  static bool LinksBack(std::uint16_t link, std::uint16_t previous, std::uint16_t directory) {
    return link == previous || (previous == 0 && link == directory);
  }

  // Walks the data blocks of the huge array whose directory is `heap` when
  // it holds runs of character attributes or a graphics string.
  int ReadHugeArray(const LMemHeap& heap, std::uint16_t handle) {
    const ByteView& block = heap.block();
    const std::size_t elementSize = LoadWord(block.data + kDirectoryElementSize);
    CharAttrArray attrs;
    if (elementSize == kRunSize) {
      if (block.size < kDirectoryElementBlock + 2) return kStatusOk;
      const std::uint16_t elementBlock = LoadWord(block.data + kDirectoryElementBlock);
      int status = kStatusOk;
      if (elementBlock == 0 || !FindCharAttrs(heap, elementBlock, 0, attrs, status)) return status;
    } else if (elementSize != 0) {
      return kStatusOk;
    }
    ByteView chunk;
    ChunkArray entries;
    heap.Chunk(LoadWord(block.data + kDirectoryChunk), chunk);
    entries.Parse(chunk, 8);
    // The first entry is a placeholder whose last element number is -1.
    std::uint32_t last = 0xFFFFFFFF;
    std::uint16_t previous = 0;
    std::uint16_t expected = LoadWord(block.data + kDirectoryFirstData);
    for (std::size_t i = 1; i < entries.count(); ++i) {
      const ByteView entry = entries.Element(i);
      const std::uint32_t entryLast = LoadDword(entry.data);
      const std::uint16_t dataHandle = LoadWord(entry.data + 6);
      // Each data block links to the next one; a link that disagrees with
      // the directory, a block named twice included, is damage.
      if (dataHandle != expected) return kStructureDamaged;
      ByteView data;
      int status = file_.Block(dataHandle, VmFile::kReferred, data);
      if (status == kStructureNoBlock) status = kStructureDamaged;
      if (status == kStatusOk) status = Charge(data.size);
      if (status != kStatusOk) return status;
      LMemHeap dataHeap;
      ByteView elementsChunk;
      ChunkArray elements;
      if (!dataHeap.Parse(data) || data.size < kDataDirectory + 2 ||
          LoadWord(data.data + kDataDirectory) != handle ||
          !LinksBack(LoadWord(data.data + kDataPrevious), previous, handle) ||
          !dataHeap.Chunk(kDataChunk, elementsChunk) || !elements.Parse(elementsChunk, 8) ||
          elements.elementSize() != elementSize ||
          elements.count() != static_cast<std::uint32_t>(entryLast - last)) {
        return kStructureDamaged;
      }
      if (elementSize == kRunSize) {
        status = ApplyRuns(elements, attrs);
        if (status != kStatusOk) return status;
      } else {
        work_.elements += elements.count();
        for (std::size_t e = 0; e < elements.count(); ++e) {
          ForEachGStringFontField(elements.Element(e), [this](const std::uint8_t* field) {
            Place(field, PlaceKind::kGraphics);
            Add(LoadWord(field));
          });
        }
      }
      last = entryLast;
      previous = dataHandle;
      expected = LoadWord(data.data + kDataNext);
    }
    return expected == 0 ? kStatusOk : kStructureDamaged;
  }

  // Counts `bytes` of a block read because something refers to it: an
  // element block, the data of a huge array. A sound document refers to
  // few element blocks and names each data block once, so such bytes stay
  // within a small multiple of the file's size; blocks referred to over
  // and over (a huge array's data named by many directories, element
  // blocks each run array names in turn) are damage, so that the time
  // follows the file's size whatever its content.
  int Charge(std::size_t bytes) {
    work_.referredBytes += bytes;
    return work_.referredBytes > referredLimit_ ? kStructureDamaged : kStatusOk;
  }

  VmFile& file_;
  std::vector<std::uint64_t>& seen_;
  std::vector<std::uint64_t>& chunksSeen_;
  std::vector<std::uint16_t>& chunksMarked_;
  StructureWork& work_;
  std::vector<std::uint16_t>& fonts_;
  std::uint64_t referredLimit_;
  const std::uint8_t* base_ = nullptr;
  DocumentPlaces* places_ = nullptr;
  std::set<std::uint64_t> placed_;              // offsets of the places collected
  std::set<const std::uint8_t*> arraysPlaced_;  // the attribute arrays placed whole
  // What FindCharAttrs found in element blocks it was asked for, each in
  // the place its handle selects (handle 0: nothing yet). Handles step by
  // 12, so that blocks next to each other in the table take every place in
  // turn.
  struct ElementBlock {
    std::uint16_t handle = 0;
    bool found = false;
    CharAttrArray attrs;
    std::vector<std::uint8_t> copy;  // the array, when the document is read from a file
  };
  static constexpr std::size_t kElementBlocksKept = 16;
  ElementBlock elementBlocks_[kElementBlocksKept];
};

}  // namespace

int ReadFontPlaces(const std::uint8_t* data, std::size_t size, StructureScratch& scratch,
                   DocumentPlaces& out) {
  out.places.clear();
  out.defaultAttrObjects = 0;
  std::vector<std::uint16_t> fonts;
  if (scratch.seen.size() != 65536 / 64) scratch.seen.assign(65536 / 64, 0);
  if (scratch.chunksSeen.size() != 65536 / 64) scratch.chunksSeen.assign(65536 / 64, 0);
  scratch.work = {};
  MemorySource source(data, size);
  int status = scratch.file.Load(source);
  if (status == kStatusOk) {
    Reader reader(scratch, size, fonts);
    reader.CollectPlaces(data, out);
    status = reader.Read();
    // Load has checked that the VM header lies in the file.
    const bool geoWrite = std::memcmp(data + kTokenField, "WDAT", 4) == 0 &&
                          std::memcmp(data + kCreatorField, "WP00", 4) == 0;
    if (status == kStatusOk && geoWrite) {
      const std::size_t header =
          kFileHeaderSize + LoadDword(data + kFileHeaderSize + kVmHeaderPosition);
      status = reader.PlaceDraftFont(LoadWord(data + header + kVmMapBlock));
    }
  }
  for (const std::uint16_t fontId : fonts) scratch.seen[fontId / 64] = 0;
  return status;
}

int ReadStructureFonts(DocumentSource& source, StructureScratch& scratch,
                       std::vector<std::uint16_t>& fonts) {
  // The bit set is all zeros between documents: only the bits of the
  // fonts a document held are set, and they are cleared again at its end.
  if (scratch.seen.size() != 65536 / 64) scratch.seen.assign(65536 / 64, 0);
  if (scratch.chunksSeen.size() != 65536 / 64) scratch.chunksSeen.assign(65536 / 64, 0);
  scratch.work = {};
  for (const std::uint16_t fontId : fonts) {
    scratch.seen[fontId / 64] |= std::uint64_t{1} << (fontId % 64);
  }
  int status = scratch.file.Load(source);
  if (status == kStatusOk) status = Reader(scratch, source.Size(), fonts).Read();
  for (const std::uint16_t fontId : fonts) scratch.seen[fontId / 64] = 0;
  return status;
}

}  // namespace velor
