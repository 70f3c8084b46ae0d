/*
 * Builds GeoWorks VM files in memory from the inside out: element functions return byte strings,
 * the chunk functions put an array header in front, HeapBuilder lays chunks out behind a handle
 * table, and VmFileBuilder places the heaps in a file. The document functions run that whole path
 * and record the fonts a reader should find; the last three functions damage a finished document.
 * Block and chunk handles are byte offsets into tables, so the order of adding fixes their values.
 * Sizes and heap offsets are 16-bit words, so a heap has to stay below 64 KiB.
 */
#include "support/vm_fixture.h"

namespace velor::testing {

namespace {

constexpr std::size_t kFirstHandle = 0x20;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kDirectoryUid = 0xFF03;
constexpr std::uint16_t kDataUid = 0xFF04;

// A block handle is the offset of the block's entry in the VM header. Slot 0 is taken by the 12
// bytes Build writes ahead of the entries, hence index + 1: index 0 gives 0x2C, index 1 gives
// 0x38.
std::uint16_t HandleOf(std::size_t index) {
  return static_cast<std::uint16_t>(kFirstHandle + kEntrySize * (index + 1));
}

std::string Bytes3(std::uint32_t value) { return Dword(value).substr(0, 3); }

// A chunk array header and its elements: fixed-size ones one after the
// other, variable-size ones behind an offset table.
std::string ChunkArrayBytes(const std::string& headerTail, std::size_t elementSize,
                            const std::vector<std::string>& elements) {
  const std::size_t headerSize = 8 + headerTail.size();
  std::string bytes = Word(static_cast<std::uint16_t>(elements.size())) +
                      Word(static_cast<std::uint16_t>(elementSize)) + Word(0) +
                      Word(static_cast<std::uint16_t>(headerSize)) + headerTail;
  // Offsets count from the start of the chunk, and the first element follows the table itself:
  // elements of 6 and 25 bytes behind an 8-byte header get the offsets 12 and 18.
  if (elementSize == 0) {
    std::size_t at = headerSize + 2 * elements.size();
    for (const std::string& element : elements) {
      bytes += Word(static_cast<std::uint16_t>(at));
      at += element.size();
    }
  }
  for (const std::string& element : elements) bytes += element;
  return bytes;
}

}  // namespace

std::string Word(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Dword(std::uint32_t value) {
  return Word(static_cast<std::uint16_t>(value & 0xFFFF)) +
         Word(static_cast<std::uint16_t>(value >> 16));
}

HeapBuilder::HeapBuilder(int type, std::size_t headerSize) : type_(type), headerSize_(headerSize) {
  // An object heap's first chunk holds the object flags; it is filled in
  // when the bytes are made.
  if (type_ == 2) AddChunk("");
}

std::uint16_t HeapBuilder::AddChunk(const std::string& data, bool object) {
  chunks_.emplace_back(true, data);
  objects_.push_back(object);
  // The handle table starts right behind the header with two bytes a slot, so with a 16-byte
  // header the first chunk gets handle 16 and the second 18.
  return static_cast<std::uint16_t>(headerSize_ + 2 * (chunks_.size() - 1));
}

std::uint16_t HeapBuilder::AddFreeHandle() {
  chunks_.emplace_back(false, "");
  // Keeps objects_ in step with chunks_: a free handle needs its flag byte too.
  objects_.push_back(false);
  return static_cast<std::uint16_t>(headerSize_ + 2 * (chunks_.size() - 1));
}

void HeapBuilder::SetExtraHeader(const std::string& bytes) { extra_ = bytes; }

std::string HeapBuilder::Bytes() const {
  std::vector<std::pair<bool, std::string>> chunks = chunks_;
  if (type_ == 2) {
    // One byte per slot, the flags chunk included: five chunks with the last marked as an object
    // give 0, 0, 0, 0, 1.
    std::string flags;
    for (const bool object : objects_) flags += static_cast<char>(object ? 1 : 0);
    chunks[0].second = flags;
  }
  std::string body;
  std::string table;
  std::size_t at = headerSize_ + 2 * chunks.size();
  for (const auto& [used, data] : chunks) {
    if (!used) {
      table += Word(0);
      continue;
    }
    // The size word counts itself but not the pad byte, and the table entry points past it to the
    // data. A lone 5-byte chunk behind a 16-byte header has its size word (7) at 18 and its entry
    // set to 20, and `at` moves on to 26.
    body += Word(static_cast<std::uint16_t>(data.size() + 2)) + data;
    if (data.size() % 2 != 0) body += '\0';
    table += Word(static_cast<std::uint16_t>(at + 2));
    at += 2 + data.size() + data.size() % 2;
  }
  // Made last because `at` has by now become the length of the whole heap. The resize pads or cuts
  // the header to the size the handles were computed from.
  std::string header = Word(0) + Word(static_cast<std::uint16_t>(headerSize_)) + Word(0) +
                       Word(static_cast<std::uint16_t>(type_)) +
                       Word(static_cast<std::uint16_t>(at)) +
                       Word(static_cast<std::uint16_t>(chunks.size())) + Word(0) + Word(0) + extra_;
  header.resize(headerSize_, '\0');
  return header + table + body;
}

std::uint16_t VmFileBuilder::ReserveHandle() {
  entries_.emplace_back();
  return HandleOf(entries_.size() - 1);
}

void VmFileBuilder::SetBlock(std::uint16_t handle, const std::string& bytes, std::uint8_t flags,
                             std::uint16_t uid) {
  // Undoes HandleOf: 0x2C gives index 0. The handle must be one that this builder gave out.
  Entry& entry = entries_[(handle - kFirstHandle) / kEntrySize - 1];
  entry.bytes = bytes;
  entry.flags = flags;
  entry.uid = uid;
  entry.set = true;
}

std::uint16_t VmFileBuilder::AddBlock(const std::string& bytes, std::uint8_t flags,
                                      std::uint16_t uid) {
  const std::uint16_t handle = ReserveHandle();
  SetBlock(handle, bytes, flags, uid);
  return handle;
}

std::uint16_t VmFileBuilder::AddHugeArray(std::uint16_t elementSize, const std::string& extra,
                                          const std::vector<std::vector<std::string>>& blocks) {
  // The handles are reserved before any block is written, because the blocks link to each other
  // and to the directory. This also puts the first data block at directory + 12, which
  // BuildSampleDocument counts on.
  const std::uint16_t directory = ReserveHandle();
  std::vector<std::uint16_t> data;
  for (std::size_t i = 0; i < blocks.size(); ++i) data.push_back(ReserveHandle());
  std::vector<std::string> entries = {Dword(0xFFFFFFFF) + Word(0) + Word(0)};
  // An entry stores the index of the last element in its block. Starting at 0xFFFFFFFF makes the
  // first addition wrap: blocks of 2 and 1 elements give 1, then 2.
  std::uint32_t last = 0xFFFFFFFF;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    HeapBuilder heap(0, 24);
    // Behind the 16 bytes of heap header lie the next link at 16, the previous one at 18 and the
    // directory at 20; 0 ends the chain on either side.
    heap.SetExtraHeader(Word(i + 1 < blocks.size() ? data[i + 1] : 0) +
                        Word(i > 0 ? data[i - 1] : 0) + Word(directory));
    const std::string chunk = ChunkArrayBytes("", elementSize, blocks[i]);
    heap.AddChunk(chunk);
    last += static_cast<std::uint32_t>(blocks[i].size());
    entries.push_back(Dword(last) + Word(static_cast<std::uint16_t>(chunk.size())) + Word(data[i]));
    SetBlock(data[i], heap.Bytes(), 0, kDataUid);
  }
  const std::size_t headerSize = 26 + extra.size();
  HeapBuilder heap(0, headerSize + headerSize % 2);
  // The header has to name the directory's chunk before that chunk is added. The first handle of a
  // general heap equals the header size, so it is already known.
  const std::uint16_t directoryChunk = static_cast<std::uint16_t>(headerSize + headerSize % 2);
  heap.SetExtraHeader(Word(data.empty() ? 0 : data[0]) + Word(directoryChunk) + Word(0) +
                      Word(directory) + Word(elementSize) + extra);
  heap.AddChunk(ChunkArrayBytes("", 8, entries));
  SetBlock(directory, heap.Bytes(), 0, kDirectoryUid);
  return directory;
}

std::string VmFileBuilder::Build(const GeosHeader& header) const {
  std::string file = GeosHeaderBytes(header);
  file.resize(256, '\0');
  std::string blocks;
  std::string table = Word(0) + std::string(1, '\xFF') + std::string(1, '\0') + Word(0);
  const std::size_t headerSize = kFirstHandle + kEntrySize * (entries_.size() + 1);
  // Positions count from file offset 256, and the VM file header takes the first 16 bytes, so the
  // first block lies at offset 272. After the loop, position is where the VM header starts.
  std::size_t position = 16;
  std::string entries;
  for (const Entry& entry : entries_) {
    // The size lies at +6 of an entry and the position at +8; the functions that patch a built
    // file depend on both.
    entries += Word(0) + std::string(1, '\xFF') + static_cast<char>(entry.flags) + Word(entry.uid) +
               Word(static_cast<std::uint16_t>(entry.bytes.size())) +
               Dword(static_cast<std::uint32_t>(position));
    blocks += entry.bytes;
    position += entry.bytes.size();
  }
  table +=
      Word(static_cast<std::uint16_t>(headerSize)) + Dword(static_cast<std::uint32_t>(position));
  std::string vmHeader =
      Word(0x00FB) + std::string(6, '\0') + Word(static_cast<std::uint16_t>(headerSize));
  vmHeader.resize(kFirstHandle, '\0');
  vmHeader += table + entries;
  file += Word(0xADEB) + Word(static_cast<std::uint16_t>(headerSize)) +
          Dword(static_cast<std::uint32_t>(position)) + std::string(8, '\0');
  return file + blocks + vmHeader;
}

std::size_t VmFileBuilder::EntryOffset(const std::string& file, std::uint16_t handle) const {
  // The VM header's position is the dword at 260. Its low three bytes are read, so it must be
  // below 16 MiB.
  const std::size_t headerAt =
      256 + (static_cast<std::uint8_t>(file[260]) | static_cast<std::uint8_t>(file[261]) << 8 |
             static_cast<std::uint8_t>(file[262]) << 16);
  return headerAt + handle;
}

std::string CharAttr(const CharAttrFields& fields) {
  // The resize calls put the fields at their offsets: style at 3, font at 5, point size at 8,
  // width at 18, background color at 24.
  std::string bytes = Bytes3(fields.references) + Word(fields.style) + Word(fields.font) +
                      std::string(1, '\0') + Word(fields.pointSize);
  bytes.resize(18, '\0');
  bytes[17] = 0x0C;  // weight
  bytes += static_cast<char>(fields.width);
  bytes.resize(24, '\0');
  bytes += static_cast<char>(fields.backgroundColor);
  bytes.resize(38, '\0');
  return bytes;
}

std::string FreeElement(std::size_t size) {
  std::string bytes = Word(0xFFFF) + std::string(1, '\xFF');
  bytes.resize(size, '\0');
  return bytes;
}

std::string CharAttrArrayChunk(const std::vector<std::string>& elements) {
  // Free pointer, array type 0 (character attributes), unused byte.
  return ChunkArrayBytes(Word(0xFFFF) + std::string(2, '\0'), 38, elements);
}

std::string Run(std::uint32_t position, std::uint16_t token) {
  return Bytes3(position) + Word(token);
}

std::string EndRun() { return Run(0xFFFFFF, 0xFFFF); }

std::string RunArrayChunk(std::uint16_t elementBlock, std::uint16_t elementChunk,
                          const std::vector<std::string>& runs) {
  std::vector<std::string> all = runs;
  all.push_back(EndRun());
  return ChunkArrayBytes(Word(elementBlock) + Word(elementChunk), 5, all);
}

std::string SetFontOp(std::uint16_t font) {
  return std::string(1, static_cast<char>(132)) + std::string(3, '\0') + Word(font);
}

namespace {
std::string TextAttrRecord(std::uint16_t font) {
  std::string bytes(14, '\0');
  bytes += Word(font) + std::string(8, '\0');
  return bytes;
}
}  // namespace

std::string SetTextAttrOp(std::uint16_t font) {
  return std::string(1, static_cast<char>(131)) + TextAttrRecord(font);
}

std::string TextFieldOp(const std::vector<std::pair<std::string, std::uint16_t>>& runs) {
  std::size_t characters = 0;
  for (const auto& run : runs) characters += run.first.size();
  // The count spans the runs together. For "ab" and "cde" it is 5, and the element takes 15 + (2 +
  // 24 + 2) + (2 + 24 + 3) = 72 bytes.
  std::string bytes = std::string(1, static_cast<char>(62)) +
                      Word(static_cast<std::uint16_t>(characters)) + std::string(12, '\0');
  for (const auto& [text, font] : runs) {
    bytes += Word(static_cast<std::uint16_t>(text.size())) + TextAttrRecord(font) + text;
  }
  return bytes;
}

std::string CellAttrArrayChunk(const std::vector<std::uint16_t>& fonts,
                               const std::vector<std::uint32_t>& references) {
  std::vector<std::string> elements;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    std::string element = Bytes3(references[i]);
    element.resize(13, '\0');
    element += Word(fonts[i]) + Word(12 * 8);
    element.resize(40, '\0');
    elements.push_back(element);
  }
  return ChunkArrayBytes(Word(0xFFFF), 40, elements);
}

std::string TextObject(std::uint16_t text, std::uint16_t attrs, std::uint8_t storageFlags) {
  // Class (4 bytes), the Vis part's offset, then the Vis part: bounds and
  // flags (17 bytes), the text, the attributes, paragraph attributes, file,
  // lines, storage flags and the rest.
  std::string bytes = Dword(0x00046000) + Word(6) + std::string(17, '\0') + Word(text) +
                      Word(attrs) + Word(0) + Word(0) + Word(0) + static_cast<char>(storageFlags);
  // With the Vis part at 6, the text handle lands at 23, the attribute handle at 25 and the
  // storage flags at 33.
  bytes.resize(60, '\0');
  return bytes;
}

SampleDocument BuildSampleDocument(const GeosHeader& header) {
  SampleDocument doc;
  VmFileBuilder& vm = doc.builder;
  HeapBuilder attrs;
  // Runs select these by index: the object heap's runs take 0 and 1, the huge array's take 2 and
  // 5. Index 3 is free.
  attrs.AddChunk(CharAttrArrayChunk({
      CharAttr({.font = 0x1000, .references = 4}),
      CharAttr({.font = 0x1200, .style = 3}),
      CharAttr({.font = 0x1A00, .width = 90}),
      FreeElement(38),
      CharAttr({.font = 0x0202, .references = 2}),  // no run refers to it
      CharAttr({.font = 0x1600, .backgroundColor = 0x02}),
  }));
  doc.attrBlock = vm.AddBlock(attrs.Bytes());

  HeapBuilder objects(2);
  objects.AddChunk(RunArrayChunk(doc.attrBlock, 0, {Run(0, 0), Run(5, 1)}));
  // A length of 3 keeps the terminating NUL in the chunk.
  const std::uint16_t text = objects.AddChunk(std::string("Hi", 3));
  const std::uint16_t record = objects.AddChunk(CharAttr({.font = 0x5200}));
  objects.AddChunk(TextObject(text, record), true);
  vm.AddBlock(objects.Bytes());

  doc.textDirectory =
      vm.AddHugeArray(5, Word(doc.attrBlock), {{Run(0, 2), Run(10, 5)}, {EndRun()}});
  doc.textData = static_cast<std::uint16_t>(doc.textDirectory + 12);

  vm.AddHugeArray(0, "",
                  {{SetFontOp(0x2001), SetTextAttrOp(0x2002)},
                   {TextFieldOp({{"ab", 0x2003}, {"cde", 0x2004}}),
                    // The opcode of set font with a size that is not its own.
                    SetFontOp(0x7777) + "x"}});

  HeapBuilder cells;
  cells.AddChunk(CellAttrArrayChunk({0x3000, 0x3001}, {2, 0}));
  doc.cellBlock = vm.AddBlock(cells.Bytes());

  doc.bytes = vm.Build(header);
  // Block order, not numeric order: 0x5200 from the object heap precedes 0x1A00 from the huge
  // array. 0x3001 is left out for its reference count of 0, 0x7777 for its wrong length.
  doc.fonts = {0x1000, 0x1200, 0x5200, 0x1A00, 0x1600, 0x2001, 0x2002, 0x2003, 0x2004, 0x3000};
  return doc;
}

SparseDocument BuildSparseDocument(std::uint64_t size, std::size_t blocks) {
  SparseDocument doc;
  VmFileBuilder vm;
  HeapBuilder cells;
  cells.AddChunk(CellAttrArrayChunk({0x3000}, {1}));
  vm.AddBlock(cells.Bytes());
  doc.fonts = {0x3000};
  std::vector<std::uint16_t> zeros;
  // One-byte placeholders; their entries are redirected below, once the length of the stored bytes
  // is known.
  for (std::size_t i = 0; i < blocks; ++i) zeros.push_back(vm.AddBlock(std::string(1, '\0')));
  doc.bytes = vm.Build();
  // The zero blocks lie one after the other behind the stored bytes, each
  // at the start of its share of the file.
  const std::uint64_t first = (doc.bytes.size() + 0xFFFF) & ~std::uint64_t{0xFFFF};
  // Needs at least one block and a size not below `first`. With `first` at 0x10000, a size of
  // 0x100000 and 5 blocks, the stride is 0x30000.
  const std::uint64_t stride = (size - first) / blocks;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint64_t at = first + i * stride;
    // Replaces size and position, six bytes for six, so the later entries stay where EntryOffset
    // finds them.
    doc.bytes.replace(vm.EntryOffset(doc.bytes, zeros[i]) + 6, 6,
                      Word(0xFFFF) + Dword(static_cast<std::uint32_t>(at - 256)));
  }
  doc.size = size;
  return doc;
}

AliasedDocument BuildAliasedDocument(std::size_t blocks, std::size_t runs, std::size_t handles) {
  AliasedDocument doc;
  VmFileBuilder vm;
  for (std::size_t k = 0; k < blocks; ++k) {
    const auto font = static_cast<std::uint16_t>(0x1000 + 2 * k);
    const auto next = static_cast<std::uint16_t>(font + 1);
    HeapBuilder heap;
    const std::uint16_t attrs =
        heap.AddChunk(CharAttrArrayChunk({CharAttr({.font = font}), CharAttr({.font = next})}));
    std::vector<std::string> selected;
    for (std::size_t r = 0; r < runs; ++r) {
      selected.push_back(Run(static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(r % 2)));
    }
    heap.AddChunk(RunArrayChunk(0, attrs, selected));
    // Slots 0 and 1 hold the two chunks; the free handles bring the table up to `handles` slots
    // for the loop below to fill.
    for (std::size_t h = 2; h < handles; ++h) heap.AddFreeHandle();
    std::string bytes = heap.Bytes();
    // Every slot but the attributes' names the run array.
    const std::size_t table =
        static_cast<std::uint8_t>(bytes[2]) | static_cast<std::uint8_t>(bytes[3]) << 8;
    // Slot 1 belongs to the run array, the second chunk added.
    const std::string runArray = bytes.substr(table + 2, 2);
    for (std::size_t h = 2; h < handles; ++h) bytes.replace(table + 2 * h, 2, runArray);
    vm.AddBlock(bytes);
    doc.fonts.push_back(font);
    doc.fonts.push_back(next);
  }
  doc.bytes = vm.Build();
  return doc;
}

std::string TruncatedBlockTable(const SampleDocument& doc) {
  // The VM header ends the file, so this removes the last 12-byte entry and 8 bytes of the one
  // before, while the recorded header size stays.
  return doc.bytes.substr(0, doc.bytes.size() - 20);
}

std::string BlockPastEnd(const SampleDocument& doc) {
  // The cell block is the last block in the file.
  std::string bytes = doc.bytes;
  const std::size_t entry = doc.builder.EntryOffset(bytes, doc.cellBlock);
  // Positions count from byte 256, so the block now starts 256 bytes past the end.
  bytes.replace(entry + 8, 4, Dword(static_cast<std::uint32_t>(bytes.size())));
  return bytes;
}

std::string HugeArrayLoop(const SampleDocument& doc) {
  // The second data block of the text's runs links back to the first.
  std::string bytes = doc.bytes;
  const std::uint16_t second = static_cast<std::uint16_t>(doc.textData + 12);
  const std::size_t entry = doc.builder.EntryOffset(bytes, second);
  std::size_t position = 0;
  for (int i = 3; i >= 0; --i)
    position = position << 8 | static_cast<std::uint8_t>(bytes[entry + 8 + i]);
  // Skips the file header and the 16-byte heap header to reach the next link, which was 0.
  bytes.replace(256 + position + 16, 2, Word(doc.textData));
  return bytes;
}

}  // namespace velor::testing
