#include "report/json_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/char_sets.h"
#include "base/messages.h"
#include "docscan/structure_reader.h"

namespace velor {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

// The bytes a string holds as they are.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// The letter of each character's short escape, or 0.
constexpr std::array<char, 128> kShortEscape = [] {
  std::array<char, 128> letter{};
  letter['\b'] = 'b';
  letter['\t'] = 't';
  letter['\n'] = 'n';
  letter['\f'] = 'f';
  letter['\r'] = 'r';
  letter['"'] = '"';
  letter['\\'] = '\\';
  return letter;
}();

// Writes the JSON text of one line straight into a buffer: compact (no blanks
// between the parts), objects with their keys in byte order, strings with
// the usual short escapes (\" \\ \b \f \n \r \t), every other control
// character as \u00xx and, in ASCII-only mode, every character beyond
// ASCII as \uxxxx (a pair of surrogates above U+FFFF).
//
// The writer works on room it makes in a buffer beforehand, so that each
// piece is stored without a check of its own.
class LineWriter {
 public:
  // Writes from the start of `buffer`, which it grows as needed.
  LineWriter(std::string& buffer, bool asciiOnly) : buffer_(buffer), asciiOnly_(asciiOnly) {
    if (buffer_.size() < 512) buffer_.resize(512);
    at_ = buffer_.data();
    end_ = buffer_.data() + buffer_.size();
  }

  // The length of the text written; what follows it in the buffer is not
  // part of it.
  std::size_t End() const { return static_cast<std::size_t>(at_ - buffer_.data()); }

  // Fixed text: field names and the marks between them.
  template <std::size_t N>
  void Raw(const char (&text)[N]) {
    Room(N - 1);
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }

  void Null() { Raw("null"); }

  template <typename Integer>
  void Number(Integer value) {
    Room(24);
    at_ = std::to_chars(at_, end_, value).ptr;
  }

  // A font identifier as four upper-case hexadecimal digits.
  void Hex4(std::uint16_t id) {
    Room(6);
    at_[0] = '"';
    at_[1] = kHexUpper[id >> 12];
    at_[2] = kHexUpper[(id >> 8) & 0xF];
    at_[3] = kHexUpper[(id >> 4) & 0xF];
    at_[4] = kHexUpper[id & 0xF];
    at_[5] = '"';
    at_ += 6;
  }

  // One of the fixed words, with its quotes.
  void Word(std::string_view quoted) {
    Room(quoted.size());
    std::memcpy(at_, quoted.data(), quoted.size());
    at_ += quoted.size();
  }

  // Text in code page 437, as the UTF-8 characters its bytes stand for.
  void Cp437String(std::string_view bytes) { CharacterString(bytes, 0x7F, UnicodeOfCp437); }

  // Text in the GeoWorks character set, as the UTF-8 characters its bytes
  // stand for; its 0x7F is the control character DEL.
  void GeosString(std::string_view bytes) { CharacterString(bytes, 0x80, UnicodeOfGeos); }

  // Text in a character set of one byte a character: bytes below
  // `firstMapped` are ASCII, the others the characters `unicodeOf` gives
  // (all of them below U+10000).
  void CharacterString(std::string_view bytes, unsigned firstMapped,
                       char32_t (*unicodeOf)(unsigned char)) {
    // No byte becomes more than six.
    Room(6 * bytes.size() + 2);
    *at_++ = '"';
    const char* next = bytes.data();
    const char* const last = next + bytes.size();
    while (next != last) {
      next = CopyPlain(next, last);
      if (next == last) break;
      const auto byte = static_cast<unsigned char>(*next++);
      if (byte < firstMapped) {
        if (byte == 0x7F && asciiOnly_) {
          Escape16(byte);
        } else {
          AsciiCharacter(byte);
        }
      } else if (asciiOnly_) {
        Escape16(unicodeOf(byte));
      } else {
        Utf8(unicodeOf(byte));
      }
    }
    *at_++ = '"';
  }

  // Text that should be UTF-8 but need not be: each ill-formed sequence
  // becomes one U+FFFD. A sequence ends at the first byte that cannot
  // continue it; that byte then starts the next one (a lead byte that can
  // start none is a sequence of its own).
  void Utf8String(std::string_view bytes) {
    // No byte becomes more than six: a replacement takes at least one.
    Room(6 * bytes.size() + 2);
    *at_++ = '"';
    const char* next = bytes.data();
    const char* const last = next + bytes.size();
    while (next != last) {
      next = CopyPlain(next, last);
      if (next == last) break;
      const char* const start = next;
      const auto lead = static_cast<unsigned char>(*next++);
      if (lead < 0x80) {
        if (lead == 0x7F && asciiOnly_) {
          Escape16(lead);
        } else {
          AsciiCharacter(lead);
        }
        continue;
      }
      // The continuation bytes the lead byte asks for, the range the first
      // of them must lie in (which keeps out overlong forms, surrogates and
      // code points beyond U+10FFFF) and the lead's bits of the code point.
      int follow = 0;
      unsigned low = 0x80;
      unsigned high = 0xBF;
      std::uint32_t cp = 0;
      if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        cp = lead & 0x1Fu;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
      } else {
        Replacement();
        continue;
      }
      bool complete = true;
      for (int k = 0; k < follow; ++k, ++next) {
        if (next == last) {
          complete = false;
          break;
        }
        const auto byte = static_cast<unsigned char>(*next);
        if (byte < low || byte > high) {
          complete = false;
          break;
        }
        low = 0x80;
        high = 0xBF;
        cp = cp << 6 | (byte & 0x3Fu);
      }
      if (!complete) {
        Replacement();
      } else if (!asciiOnly_) {
        std::memcpy(at_, start, static_cast<std::size_t>(next - start));
        at_ += next - start;
      } else if (cp <= 0xFFFF) {
        Escape16(cp);
      } else {
        // A surrogate pair: 0xD800 plus the upper ten bits of cp - 0x10000,
        // 0xDC00 plus the lower ten.
        Escape16(0xD7C0u + (cp >> 10));
        Escape16(0xDC00u + (cp & 0x3FFu));
      }
    }
    *at_++ = '"';
  }

 private:
  // Makes room for `size` more bytes.
  void Room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - at_) < size) Grow(size);
  }

  void Grow(std::size_t size) {
    const std::size_t used = End();
    buffer_.resize(std::max(2 * buffer_.size(), used + size));
    at_ = buffer_.data() + used;
    end_ = buffer_.data() + buffer_.size();
  }

  // Copies the bytes from `next` on that are written as they are (ASCII
  // from the blank to the tilde, but for the quote and the backslash), eight
  // at a time where it can; returns the first that is not.
  const char* CopyPlain(const char* next, const char* last) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // The high bit of each zero byte, and perhaps of bytes after the first
    // one (a borrow runs up from it); none when there is no zero byte.
    const auto zeros = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
    while (last - next >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next, 8);
      // Marks bytes from 0x80 up, below 0x20, 0x7F, quotes and backslashes:
      // the first marked byte is the first such byte.
      const std::uint64_t special = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
                                    zeros(word ^ (0x7F * kOnes)) | zeros(word ^ ('"' * kOnes)) |
                                    zeros(word ^ ('\\' * kOnes));
      // Room was made for six bytes a byte.
      std::memcpy(at_, next, 8);
      if (special == 0) {
        at_ += 8;
        next += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        const int plain = std::countr_zero(special) / 8;
        at_ += plain;
        return next + plain;
      }
      break;
    }
    while (next != last && kPlain[static_cast<unsigned char>(*next)]) *at_++ = *next++;
    return next;
  }

  // A character below 0x80 that is not plain.
  void AsciiCharacter(unsigned char c) {
    const char shortEscape = kShortEscape[c];
    if (shortEscape != 0) {
      at_[0] = '\\';
      at_[1] = shortEscape;
      at_ += 2;
    } else if (c < 0x20) {
      Escape16(c);
    } else {
      *at_++ = static_cast<char>(c);
    }
  }

  void Escape16(std::uint32_t unit) {
    at_[0] = '\\';
    at_[1] = 'u';
    at_[2] = kHexLower[(unit >> 12) & 0xF];
    at_[3] = kHexLower[(unit >> 8) & 0xF];
    at_[4] = kHexLower[(unit >> 4) & 0xF];
    at_[5] = kHexLower[unit & 0xF];
    at_ += 6;
  }

  // A code point below U+10000 as UTF-8.
  void Utf8(std::uint32_t cp) {
    if (cp < 0x80) {
      *at_++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      at_[0] = static_cast<char>(0xC0 | (cp >> 6));
      at_[1] = static_cast<char>(0x80 | (cp & 0x3F));
      at_ += 2;
    } else {
      at_[0] = static_cast<char>(0xE0 | (cp >> 12));
      at_[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      at_[2] = static_cast<char>(0x80 | (cp & 0x3F));
      at_ += 3;
    }
  }

  void Replacement() {
    if (asciiOnly_) {
      std::memcpy(at_, "\\ufffd", 6);
      at_ += 6;
    } else {
      std::memcpy(at_, "\xEF\xBF\xBD", 3);
      at_ += 3;
    }
  }

  std::string& buffer_;
  const bool asciiOnly_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

std::string_view StatusName(FontClass fontClass) {
  switch (fontClass) {
    case FontClass::kInstalled:
      return "\"installed\"";
    case FontClass::kDatabase:
      return "\"database\"";
    case FontClass::kUnknown:
      break;
  }
  return "\"unknown\"";
}

std::string_view FoundByName(std::uint8_t foundBy) {
  if (foundBy == (kFoundByPattern | kFoundByStructure)) return "\"both\"";
  return foundBy == kFoundByStructure ? "\"structure\"" : "\"pattern\"";
}

// The font's whole name, or null without one.
void WriteName(LineWriter& writer, const FontCatalog& catalog, std::uint16_t id,
               FontClass fontClass) {
  const std::string_view name = catalog.Name(id, fontClass);
  if (name.empty()) {
    writer.Null();
  } else {
    writer.Cp437String(name);
  }
}

// What the system draws instead and whether that is the font's own face
// ("drawn_as" and "drawn_as_kind"), both null when nothing can be said.
void WriteDrawnAs(LineWriter& writer, const FontCatalog& catalog, std::uint16_t id) {
  DrawnFont drawn;
  if (!catalog.DrawnAs(id, drawn)) {
    writer.Raw("\"drawn_as\":null,\"drawn_as_kind\":null");
    return;
  }
  writer.Raw("\"drawn_as\":{\"id\":");
  writer.Hex4(drawn.id);
  writer.Raw(",\"name\":");
  writer.Cp437String(drawn.name);
  writer.Raw("},\"drawn_as_kind\":");
  writer.Word(drawn.sameFace ? "\"same_face\"" : "\"other_face\"");
}

// The word a script reads for what became of a document's copy.
std::string_view CopyStatusName(const DocumentRepair& repair) {
  switch (repair.outcome) {
    case CopyOutcome::kNotAsked:
    case CopyOutcome::kUnchanged:
      return "\"unchanged\"";
    case CopyOutcome::kCopied:
      return "\"copied\"";
    case CopyOutcome::kDryRun:
      return "\"dry_run\"";
    case CopyOutcome::kExists:
      return "\"exists\"";
    case CopyOutcome::kFailed:
      return "\"failed\"";
    case CopyOutcome::kRefused:
      break;
  }
  switch (repair.refusal) {
    case RepairRefusal::kVersion1:
      return "\"refused_version_1\"";
    case RepairRefusal::kNotVm:
      return "\"refused_no_vm_file\"";
    case RepairRefusal::kCompressed:
      return "\"refused_compressed\"";
    case RepairRefusal::kBackup:
      return "\"refused_backup_blocks\"";
    case RepairRefusal::kDamaged:
      return "\"refused_damaged\"";
    case RepairRefusal::kOutside:
    case RepairRefusal::kNone:
      break;
  }
  return "\"refused_outside_structure\"";
}

// {"cells": n, "draft": n, "graphics": n, "text": n}
template <typename Writer>
void WritePlaces(Writer& writer, const std::array<std::uint32_t, 4>& places) {
  writer.Raw("{\"cells\":");
  writer.Number(places[static_cast<std::size_t>(PlaceKind::kCells)]);
  writer.Raw(",\"draft\":");
  writer.Number(places[static_cast<std::size_t>(PlaceKind::kDraft)]);
  writer.Raw(",\"graphics\":");
  writer.Number(places[static_cast<std::size_t>(PlaceKind::kGraphics)]);
  writer.Raw(",\"text\":");
  writer.Number(places[static_cast<std::size_t>(PlaceKind::kText)]);
  writer.Raw("}");
}

}  // namespace

std::size_t JsonOutput::WriteDocumentText(std::string& buffer, const DocumentResult& result) const {
  LineWriter writer(buffer, asciiOnly_);
  const DocumentHeader& header = result.header;
  const DocumentRepair& repair = result.repair;
  const bool repairAsked = repair.outcome != CopyOutcome::kNotAsked;
  // Opens the object: the disk images and archives the document lies in,
  // outermost first, where it lies in any, then the first field `key`.
  const auto open = [&](bool copy) {
    if (result.containers.empty()) {
      writer.Raw("{\"");
    } else {
      writer.Raw("{\"container\":[");
      for (std::size_t i = 0; i < result.containers.size(); ++i) {
        if (i > 0) writer.Raw(",");
        writer.Utf8String(result.containers[i]);
      }
      writer.Raw("],\"");
    }
    if (copy) {
      writer.Raw("copy\":");
    } else {
      writer.Raw("creator\":");
    }
  };
  if (repairAsked) {
    open(true);
    if (repair.outcome == CopyOutcome::kCopied || repair.outcome == CopyOutcome::kDryRun) {
      writer.Utf8String(repair.copyPath);
    } else {
      writer.Null();
    }
    writer.Raw(",\"copy_status\":");
    writer.Word(CopyStatusName(repair));
    writer.Raw(",\"creator\":");
  } else {
    open(false);
  }
  if (header.hasCreator) {
    writer.GeosString(std::string_view(header.creator, 4));
  } else {
    writer.Null();
  }
  if (repairAsked) {
    writer.Raw(",\"default_attr_objects\":");
    writer.Number(repair.defaultAttrObjects);
  }
  writer.Raw(",\"dos_path\":");
  writer.Cp437String(result.dosPath);
  writer.Raw(",\"fonts\":[");
  bool first = true;
  for (const DocumentFont& font : result.fonts) {
    if (!first) writer.Raw(",");
    first = false;
    if (font.fontClass != FontClass::kInstalled) {
      writer.Raw("{");
      WriteDrawnAs(writer, catalog_, font.id);
      writer.Raw(",\"found_by\":");
    } else {
      writer.Raw("{\"found_by\":");
    }
    writer.Word(FoundByName(font.foundBy));
    writer.Raw(",\"id\":");
    writer.Hex4(font.id);
    writer.Raw(",\"name\":");
    WriteName(writer, catalog_, font.id, font.fontClass);
    writer.Raw(",\"status\":");
    writer.Word(StatusName(font.fontClass));
    writer.Raw("}");
  }
  writer.Raw("],\"kind\":");
  writer.Number(header.kind);
  writer.Raw(",\"long_name\":");
  writer.GeosString(header.longName);
  writer.Raw(",\"path\":");
  // A host path that is no valid UTF-8 gets replacement characters instead
  // of ending the output.
  writer.Utf8String(result.hostPath);
  if (repairAsked) {
    writer.Raw(",\"replaced\":[");
    bool firstReplacement = true;
    for (const Replacement& replacement : repair.replaced) {
      if (!firstReplacement) writer.Raw(",");
      firstReplacement = false;
      writer.Raw("{\"from\":");
      writer.Hex4(replacement.from);
      writer.Raw(",\"places\":");
      WritePlaces(writer, replacement.places);
      writer.Raw(",\"to\":");
      writer.Hex4(replacement.to);
      writer.Raw("}");
    }
    writer.Raw("],\"unplaced\":");
    writer.Number(repair.unplaced);
  }
  writer.Raw("}");
  return writer.End();
}

std::size_t JsonOutput::WriteSummaryText(std::string& buffer, const Summary& summary) const {
  LineWriter writer(buffer, asciiOnly_);
  if (summary.repairAsked()) {
    writer.Raw("{\"summary\":{\"copies\":");
    writer.Number(summary.copies());
    writer.Raw(",\"documents\":");
  } else {
    writer.Raw("{\"summary\":{\"documents\":");
  }
  writer.Number(summary.documents());
  writer.Raw(",\"documents_losing_face\":");
  writer.Number(summary.documentsLosingFace());
  writer.Raw(",\"documents_missing_fonts\":");
  writer.Number(summary.documentsMissingFonts());
  writer.Raw(",\"fonts\":[");
  bool first = true;
  for (const Summary::Row& row : summary.Rows()) {
    if (!first) writer.Raw(",");
    first = false;
    writer.Raw("{\"documents\":");
    writer.Number(row.documents);
    writer.Raw(",");
    WriteDrawnAs(writer, catalog_, row.id);
    writer.Raw(",\"id\":");
    writer.Hex4(row.id);
    writer.Raw(",\"name\":");
    WriteName(writer, catalog_, row.id, row.fontClass);
    writer.Raw(",\"status\":");
    writer.Word(StatusName(row.fontClass));
    writer.Raw("}");
  }
  writer.Raw("]");
  // What the run left out: the count (also of directories without a path
  // of their own) and each path with its reason.
  writer.Raw(",\"left_out\":{\"count\":");
  writer.Number(summary.leftOutCount());
  writer.Raw(",\"paths\":[");
  first = true;
  for (const Summary::LeftOut& item : summary.leftOut()) {
    if (!first) writer.Raw(",");
    first = false;
    writer.Raw("{\"path\":");
    writer.Utf8String(item.path);
    writer.Raw(",\"reason\":");
    writer.Utf8String(LeftOutReasonName(item.reason));
    // A disk image, archive or entry says why it cannot be read.
    const std::string_view detail = ContainerReason(item.status, Language::kEnglish);
    if (!detail.empty()) {
      writer.Raw(",\"detail\":");
      writer.Utf8String(detail);
    }
    writer.Raw("}");
  }
  writer.Raw("]}");
  if (summary.repairAsked()) {
    writer.Raw(",\"refused\":");
    writer.Number(summary.refusedCopies());
    writer.Raw(",\"replacements\":[");
    first = true;
    for (const Summary::ReplacementRow& row : summary.Replacements()) {
      if (!first) writer.Raw(",");
      first = false;
      writer.Raw("{\"documents\":");
      writer.Number(row.documents);
      writer.Raw(",\"from\":");
      writer.Hex4(row.from);
      writer.Raw(",\"places\":");
      WritePlaces(writer, row.places);
      writer.Raw(",\"to\":");
      writer.Hex4(row.to);
      writer.Raw("}");
    }
    writer.Raw("]");
  }
  writer.Raw("}}");
  return writer.End();
}

std::string JsonOutput::DocumentLine(const DocumentResult& result) const {
  std::string line;
  line.resize(WriteDocumentText(line, result));
  return line;
}

std::string JsonOutput::SummaryLine(const Summary& summary) const {
  std::string line;
  line.resize(WriteSummaryText(line, summary));
  return line;
}

void JsonOutput::WriteDocument(const DocumentResult& result) {
  const std::size_t length = WriteDocumentText(line_, result);
  console_.WriteRawLine(Channel::kConsole, std::string_view(line_.data(), length));
}

void JsonOutput::WriteSummary(const Summary& summary) {
  const std::size_t length = WriteSummaryText(line_, summary);
  console_.WriteRawLine(Channel::kConsole, std::string_view(line_.data(), length));
}

}  // namespace velor
