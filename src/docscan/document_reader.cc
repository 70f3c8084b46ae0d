#include "docscan/document_reader.h"

#include <cstring>
#include <memory>
#include <new>

#include "docscan/file_source.h"
#include "docscan/font_scan.h"

namespace velor {

// The scan's zeros behind the last block fit behind a document the
// platform holds.
static_assert(BlockWindow::kPadding <= kHeldPadding);

// Takes the identifiers of the byte-pattern scan: each new one is
// classified and appended.
class DocumentReader::Collector final : public FontIdConsumer {
 public:
  Collector(DocumentReader& reader, DocumentResult& result, DocumentObserver* observer)
      : reader_(reader), result_(result), observer_(observer) {}
  bool Take(std::uint16_t fontId) override {
    std::uint64_t& word = reader_.seen_[fontId / 64];
    const std::uint64_t bit = std::uint64_t{1} << (fontId % 64);
    if ((word & bit) != 0) return true;
    word |= bit;
    reader_.marked_.push_back(fontId);
    result_.fonts.push_back({fontId, reader_.catalog_.Classify(fontId), kFoundByPattern});
    if (observer_ != nullptr && !observer_->Found(result_, result_.fonts.back())) {
      result_.stopped = true;
      return false;
    }
    return true;
  }

 private:
  DocumentReader& reader_;
  DocumentResult& result_;
  DocumentObserver* observer_;
};

DocumentReader::DocumentReader(Platform& platform, const FontClassifier& catalog)
    : platform_(platform), catalog_(catalog), window_(platform) {
  std::memset(seen_, 0, sizeof seen_);
  platform_.SetContentDigester(&DocumentReader::Digest);
}

DocumentReader::~DocumentReader() { platform_.SetContentDigester(nullptr); }

namespace {

// Keeps every identifier of a scan, duplicates and all.
class AllIds final : public FontIdConsumer {
 public:
  explicit AllIds(std::vector<std::uint16_t>& ids) : ids_(ids) {}
  bool Take(std::uint16_t fontId) override {
    ids_.push_back(fontId);
    return true;
  }

 private:
  std::vector<std::uint16_t>& ids_;
};

// Scans the complete blocks of `data` with zeros behind the last one, and
// puts back the bytes the zeros covered.
bool ScanHeld(std::uint8_t* data, std::size_t size, int kind, FontIdConsumer& consumer) {
  const std::size_t blocks = size / kBlockSize;
  // The bytes behind the last block are put back also when the consumer
  // cannot have the memory it needs and the scan ends by an exception:
  // the bytes may be held where others read them.
  struct Tail {
    std::uint8_t* at;
    std::uint8_t bytes[BlockWindow::kPadding];
    ~Tail() { std::memcpy(at, bytes, sizeof bytes); }
  } tail{data + blocks * kBlockSize, {}};
  std::memcpy(tail.bytes, tail.at, sizeof tail.bytes);
  std::memset(tail.at, 0, sizeof tail.bytes);
  return ScanFontBlocks(data, blocks, kind, consumer);
}

// The structure scratch of one thread that digests.
struct StructureRoom final : DigestRoom {
  StructureScratch scratch;
};

}  // namespace

void DocumentReader::DigestScan(std::uint8_t* data, std::size_t size,
                                std::unique_ptr<DigestRoom>& room, ContentDigest& out) {
  (void)room;
  out.words.clear();
  out.deepState = 0;
  out.tag = size >= kDocumentHeaderSize ? ScanKindOfHeader(data) : 0;
  if (out.tag == 0) return;
  AllIds ids(out.words);
  ScanHeld(data, size, out.tag, ids);
}

void DocumentReader::Digest(std::uint8_t* data, std::size_t size, std::unique_ptr<DigestRoom>& room,
                            ContentDigest& out) {
  DigestScan(data, size, room, out);
  if (out.tag != kKindV2) return;
  // The structure, as ReadDocumentFonts would read it: a document whose
  // protocol says "not completely updated" only when it holds a VM file.
  // Without the memory for it the exception leaves deepState 0, and the
  // structure is read again where the document is taken.
  if (room == nullptr) room = std::make_unique<StructureRoom>();
  StructureScratch& scratch = static_cast<StructureRoom&>(*room).scratch;
  MemorySource source(data, size);
  if (IsNotUpdatedHeader(data) && scratch.file.Load(source) != kStatusOk) {
    out.deepState = kStructureNotVm;
    return;
  }
  out.deepWords.clear();
  out.deepStatus = ReadStructureFonts(source, scratch, out.deepWords);
  out.deepState = kStructureRead;
}

void DocumentReader::HoldDocument(int handle) {
  // A document that fits the window is read whole in one piece, and its
  // header, scan and structure all come from memory; a larger one is read
  // as it goes.
  // The platform may hold the whole document already (read ahead, also
  // when it is larger than the window): then its bytes are used where
  // they are.
  std::uint64_t size = 0;
  held_ = 0;
  heldStatus_ = kStatusOk;
  whole_ = false;
  data_ = window_.data();
  const std::size_t capacity = window_.capacityBlocks() * kBlockSize;
  std::size_t heldSize = 0;
  int heldStatus = kStatusOk;
  std::uint8_t* const held = window_.capacityBlocks() == BlockWindow::kLargeBlocks
                                 ? platform_.HeldContent(handle, heldSize, heldStatus)
                                 : nullptr;
  digest_ = nullptr;
  if (held != nullptr) {
    whole_ = true;
    data_ = held;
    held_ = heldSize;
    heldStatus_ = heldStatus;
    digest_ = platform_.HeldDigest(handle);
  } else if (window_.capacityBlocks() == BlockWindow::kLargeBlocks &&
             platform_.FileSize(handle, size) == kStatusOk && size <= capacity) {
    whole_ = true;
    std::uint8_t* const data = data_;
    while (held_ < size) {
      std::size_t piece = 0;
      heldStatus_ =
          platform_.ReadFile(handle, data + held_, static_cast<std::size_t>(size) - held_, piece);
      if (heldStatus_ != kStatusOk || piece == 0) break;
      held_ += piece;
    }
  }
}

int DocumentReader::ReadHeader(int handle, std::uint8_t* header, int& readStatus) {
  int status = kStatusOk;
  readStatus = kStatusOk;
  if (whole_) {
    if (held_ >= kDocumentHeaderSize) {
      std::memcpy(header, data_, kDocumentHeaderSize);
    } else {
      status = heldStatus_ != kStatusOk ? kHeaderReadError : kHeaderReadFailed;
      readStatus = heldStatus_;
    }
  } else {
    std::size_t got = 0;
    while (got < kDocumentHeaderSize) {
      std::size_t piece = 0;
      readStatus = platform_.ReadFile(handle, header + got, kDocumentHeaderSize - got, piece);
      if (readStatus != kStatusOk) {
        status = kHeaderReadError;
        break;
      }
      if (piece == 0) {
        status = kHeaderReadFailed;
        break;
      }
      got += piece;
    }
  }
  return status;
}

int DocumentReader::Read(const ReaderSettings& settings, std::string_view directory,
                         const FixedText<12>& displayName, DocumentResult& result,
                         DocumentObserver* observer) {
  result.Clear();
  if (digestsStructure_ && !settings.structure) {
    // A run without the structure has the platform scan only; the few
    // documents digested before are read as the settings say all the same.
    digestsStructure_ = false;
    platform_.SetContentDigester(&DocumentReader::DigestScan);
  }
  FullName name;
  name.Append(TrimRight(directory));
  name.Append(displayName.Trimmed());
  if (!name.fits()) return kHeaderOpenFailed;

  int handle = -1;
  const int opened = platform_.OpenFile(name.view(), OpenStatus::kOld, Access::kRead, handle);
  if (opened == kStatusNotFound) return kHeaderGone;
  if (opened != kStatusOk) {
    result.readStatus = opened;
    return kHeaderOpenFailed;
  }

  HoldDocument(handle);
  std::uint8_t header[kDocumentHeaderSize];
  int readStatus = kStatusOk;
  int status = ReadHeader(handle, header, readStatus);
  // Why the header could not be read, for the note that names the file.
  if (status == kHeaderReadError) result.readStatus = readStatus;
  if (status == kStatusOk) {
    status = ParseDocumentHeader(settings.language, settings.tokenFilter, header, result.header);
  }
  if (status == kStatusOk) {
    result.displayName = displayName;
    result.dosPath.assign(TrimRight(directory));
    result.dosPath.append(displayName.Trimmed());
    if (settings.hostPath && platform_.HostPath(result.dosPath, result.hostPath) != kStatusOk) {
      result.hostPath = result.dosPath;
    }
    if (observer != nullptr && !observer->Begin(result)) {
      result.stopped = true;
    } else {
      ReadDocumentFonts(settings, handle, result, observer);
    }
  }
  platform_.CloseFile(handle);
  return status;
}

namespace {

// Runs `read`, a reading of the document's structure. When it cannot have
// the memory it needs, the structure of this document is left out (its
// scan's fonts stay), `scratch` gives back what it held, and false is
// returned; the run goes on with the next document.
template <typename Read>
bool StructureWithin(StructureScratch& scratch, std::vector<std::uint16_t>& fonts,
                     DocumentResult& result, Read&& read) {
  try {
    read();
    return true;
  } catch (const std::bad_alloc&) {
    scratch = StructureScratch();
    std::vector<std::uint16_t>().swap(fonts);
    result.structureLeftOut = true;
    return false;
  }
}

}  // namespace

void DocumentReader::ReadDocumentFonts(const ReaderSettings& settings, int handle,
                                       DocumentResult& result, DocumentObserver* observer) {
  const int kind = result.header.kind;
  if (kind == kKindV1) {
    ReadFonts(handle, kKindV1, false, result, observer);
    return;
  }
  if (!settings.structure) {
    // Without its structure a document not completely updated is only
    // noted, as it always was.
    if (kind == kKindV2) ReadFonts(handle, kKindV2, false, result, observer);
    return;
  }
  if (kind == kKindV1NotUpdated) {
    // The protocol word says "not completely updated", but a file that
    // holds a VM file is an ordinary version-2 document: it gets its fonts.
    int loaded = kStatusOk;
    if (const ContentDigest* digest = DigestedStructure(kKindV2)) {
      if (digest->deepState == kStructureNotVm) return;
    } else if (whole_) {
      MemorySource probe(data_, held_);
      if (!StructureWithin(scratch_, structureFonts_, result,
                           [&] { loaded = scratch_.file.Load(probe); }))
        return;
    } else {
      std::uint64_t size = 0;
      if (platform_.FileSize(handle, size) != kStatusOk) return;
      FileSource probe(platform_, handle, size, &windows_);
      if (!StructureWithin(scratch_, structureFonts_, result,
                           [&] { loaded = scratch_.file.Load(probe); }))
        return;
    }
    if (loaded != kStatusOk) return;
  }
  ReadFonts(handle, kKindV2, true, result, observer);
}

void DocumentReader::ReadFonts(int handle, int kind, bool structure, DocumentResult& result,
                               DocumentObserver* observer) {
  // Only the words the document before marked are cleared, not the whole
  // table.
  for (const std::uint16_t id : marked_) seen_[id / 64] = 0;
  marked_.clear();
  result.fontsRead = true;
  if (whole_) {
    ReadFontsInMemory(kind, structure, result, observer);
    return;
  }
  const int seek = platform_.SeekFile(handle, 0);
  if (seek != kStatusOk) {
    result.readStatus = seek;
    return;
  }
  Collector collector(*this, result, observer);
  BlockReader reader(platform_, handle);
  const int status =
      WalkBlocks(reader, window_, [&](const std::uint8_t* blocks, std::size_t count) {
        return ScanFontBlocks(blocks, count, kind, collector);
      });
  result.readStatus = status == kEndOfBlocks ? kStatusOk : status;
  if (!structure || result.stopped || result.readStatus != kStatusOk) return;
  std::uint64_t size = 0;
  const int sized = platform_.FileSize(handle, size);
  if (sized != kStatusOk) {
    result.readStatus = sized;
    return;
  }
  FileSource source(platform_, handle, size, &windows_);
  ReadStructure(source, result, observer);
}

void DocumentReader::ReadFontsInMemory(int kind, bool structure, DocumentResult& result,
                                       DocumentObserver* observer) {
  // Only complete blocks are scanned, with zeros behind the last one; the
  // bytes the zeros cover are put back for the structure reader.
  std::uint8_t* const data = data_;
  const std::size_t blocks = held_ / kBlockSize;
  Collector collector(*this, result, observer);
  if (heldStatus_ != kStatusOk) {
    // A read failure: as when the document is read as it goes, the blocks
    // before the last one read are scanned (each with the next in view),
    // then the failure ends the document.
    if (blocks > 0) ScanFontBlocks(data, blocks - 1, kind, collector);
    if (!result.stopped) result.readStatus = heldStatus_;
    return;
  }
  if (digest_ != nullptr && digest_->tag == kind) {
    // Scanned already, where the document was read.
    for (const std::uint16_t id : digest_->words) {
      if (!collector.Take(id)) break;
    }
  } else {
    ScanHeld(data, held_, kind, collector);
  }
  if (!structure || result.stopped) return;
  if (const ContentDigest* digest = DigestedStructure(kind);
      digest != nullptr && digest->deepState == kStructureRead) {
    TakeStructure(digest->deepStatus, digest->deepWords, result, observer);
    return;
  }
  MemorySource source(data, held_);
  ReadStructure(source, result, observer);
}

const ContentDigest* DocumentReader::DigestedStructure(int kind) const {
  if (!whole_ || heldStatus_ != kStatusOk || digest_ == nullptr || digest_->tag != kind ||
      digest_->deepState == 0) {
    return nullptr;
  }
  return digest_;
}

bool DocumentReader::ReadStructure(DocumentSource& source, DocumentResult& result,
                                   DocumentObserver* observer) {
  structureFonts_.clear();
  int status = kStatusOk;
  if (!StructureWithin(scratch_, structureFonts_, result,
                       [&] { status = ReadStructureFonts(source, scratch_, structureFonts_); })) {
    return true;
  }
  return TakeStructure(status, structureFonts_, result, observer);
}

bool DocumentReader::TakeStructure(int status, const std::vector<std::uint16_t>& fonts,
                                   DocumentResult& result, DocumentObserver* observer) {
  // Damage ends the reading of the structure only; a failure of the file
  // itself is a read failure of the document.
  if (status >= kStatusOtherBase) result.readStatus = status;
  for (const std::uint16_t id : fonts) {
    std::uint64_t& word = seen_[id / 64];
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    if ((word & bit) != 0) {
      for (DocumentFont& font : result.fonts) {
        if (font.id == id) font.foundBy |= kFoundByStructure;
      }
      continue;
    }
    word |= bit;
    marked_.push_back(id);
    result.fonts.push_back({id, catalog_.Classify(id), kFoundByStructure});
    if (observer != nullptr && !observer->Found(result, result.fonts.back())) {
      result.stopped = true;
      return false;
    }
  }
  return true;
}

}  // namespace velor
