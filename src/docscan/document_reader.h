// DocumentReader turns one selected file into a DocumentResult: it opens
// the file once, decides from its header whether it is a GeoWorks document
// (and whether the token filter lets it pass), and for an accepted document
// collects the fonts it uses, each once, classified as the run names them.
// Reading the header and the fonts through one open means that a file
// removed between the two can no longer end the run. The reader holds the
// scan window and the per-document state, so that nothing is allocated per
// document once the run is warmed up.
#ifndef VELOR_DOCSCAN_DOCUMENT_READER_H_
#define VELOR_DOCSCAN_DOCUMENT_READER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "base/language.h"
#include "docscan/block_reader.h"
#include "docscan/document.h"
#include "docscan/document_result.h"
#include "docscan/file_source.h"
#include "docscan/structure_reader.h"
#include "platform/platform.h"

namespace velor {

// The file disappeared before it could be opened: it is not selected.
inline constexpr int kHeaderGone = 5;

struct ReaderSettings {
  Language language = DefaultLanguage();
  FixedText<4> tokenFilter;
  bool hostPath = false;  // fill the result's host path
  // Read the structure of version-2 documents too, for the fonts the byte
  // pattern misses; off, the byte-pattern scan alone.
  bool structure = true;
};

// Follows a document while it is read, so that an output can write as the
// fonts are found and end the reading early (a stop at a pause).
class DocumentObserver {
 public:
  // The header is accepted; the fonts follow. False stops the reading.
  virtual bool Begin(const DocumentResult& result) = 0;
  // `font` was just appended to the result. False stops the reading.
  virtual bool Found(const DocumentResult& result, const DocumentFont& font) = 0;

 protected:
  ~DocumentObserver() = default;
};

class DocumentReader {
 public:
  // Has the platform run the byte-pattern scan and the reading of the
  // structure where it reads documents ahead (Digest), for as long as the
  // reader lives.
  DocumentReader(Platform& platform, const FontClassifier& catalog);
  ~DocumentReader();
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  // The byte-pattern scan of a document held whole, as the reader would
  // run it, done on the thread that read the document: `out.tag` is the
  // record kind scanned for (0 for a file that is no document), `out.words`
  // every identifier the scan gives, in its order. For a version-2
  // document the structure is read too, in the room's scratch:
  // `out.deepState` is kStructureRead with the reader's status and fonts in
  // `deepStatus` and `deepWords`, or kStructureNotVm for a document whose
  // protocol says "not completely updated" and that holds no VM file. The
  // bytes are as they were when it returns.
  static void Digest(std::uint8_t* data, std::size_t size, std::unique_ptr<DigestRoom>& room,
                     ContentDigest& out);
  // Digest without the structure, for runs that read none.
  static void DigestScan(std::uint8_t* data, std::size_t size, std::unique_ptr<DigestRoom>& room,
                         ContentDigest& out);
  static constexpr int kStructureRead = 1;
  static constexpr int kStructureNotVm = 2;

  // Reads `directory` + `displayName`. Returns 0 for an accepted document,
  // with `result` filled (its readStatus tells whether the font scan ended
  // by a read failure), or a status of ReadDocumentHeader or kHeaderGone;
  // the file is then not reported.
  // `observer`, when given, follows the reading; `result.stopped` tells
  // whether it ended the reading early.
  int Read(const ReaderSettings& settings, std::string_view directory,
           const FixedText<12>& displayName, DocumentResult& result,
           DocumentObserver* observer = nullptr);

 private:
  class Collector;

  // Holds the document open as `handle` whole in memory (whole_, data_,
  // held_, heldStatus_, digest_) where the platform holds it already, of
  // whatever size, or when it fits the window, read in one piece. Any
  // other is read as it goes.
  void HoldDocument(int handle);
  // Reads the first kDocumentHeaderSize bytes of the document into
  // `header`: 0, kHeaderReadError (with the platform's status in
  // `readStatus`), or kHeaderReadFailed for a shorter file.
  int ReadHeader(int handle, std::uint8_t* header, int& readStatus);

  // The fonts of the accepted document open as `handle`, by its kind and
  // the settings.
  void ReadDocumentFonts(const ReaderSettings& settings, int handle, DocumentResult& result,
                         DocumentObserver* observer);
  // Collects the fonts of the document open as `handle`, read from its
  // start, into `result` (readStatus included): the byte-pattern scan of
  // `kind`, then, when `structure` is set, the fonts only the structure
  // reader finds.
  void ReadFonts(int handle, int kind, bool structure, DocumentResult& result,
                 DocumentObserver* observer);
  // ReadFonts for a document held whole in the window.
  void ReadFontsInMemory(int kind, bool structure, DocumentResult& result,
                         DocumentObserver* observer);
  // Appends the fonts the structure reader finds in the open document and
  // marks those the scan found too. False when the observer stopped.
  bool ReadStructure(DocumentSource& source, DocumentResult& result, DocumentObserver* observer);
  // Appends the fonts of a structure read with `status` and marks those
  // the scan found too. False when the observer stopped.
  bool TakeStructure(int status, const std::vector<std::uint16_t>& fonts, DocumentResult& result,
                     DocumentObserver* observer);
  // The structure the platform read where it read the document held, or
  // nullptr when it did not.
  const ContentDigest* DigestedStructure(int kind) const;

  Platform& platform_;
  const FontClassifier& catalog_;
  BlockWindow window_;
  // The document held whole in memory (in the window, or where the
  // platform holds it): its bytes, their number, and the status of the
  // read that ended early (0 when it was read to its end).
  bool whole_ = false;
  std::uint8_t* data_ = nullptr;
  std::size_t held_ = 0;
  int heldStatus_ = 0;
  // The platform's scan of the document held, when it made one.
  const ContentDigest* digest_ = nullptr;
  // The structure is read where documents are read ahead.
  bool digestsStructure_ = true;
  StructureScratch scratch_;
  // The windows through which the structure of a document read as it goes
  // is read.
  FileWindows windows_;
  std::vector<std::uint16_t> structureFonts_;
  // Which identifiers the document being read has shown so far, and the
  // identifiers marked there.
  std::uint64_t seen_[65536 / 64];
  std::vector<std::uint16_t> marked_;
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_DOCUMENT_READER_H_
