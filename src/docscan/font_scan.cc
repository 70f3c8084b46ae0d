#include "docscan/font_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "docscan/document.h"

namespace velor {

namespace {

constexpr std::size_t kStepV1 = 14;
constexpr std::size_t kStepV2 = 32;

std::uint16_t IdAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The GWE v1 character-attribute record at `p`; the rarest bytes first.
bool MatchV1(const std::uint8_t* p) {
  const std::uint8_t kind = p[13];
  if (kind != 0x0A && kind != 0x0C && kind != 0x18) return false;
  return p[12] == 0 && p[14] == 0 && p[0] <= 0x01 && p[4] == 0 && p[5] == 0 && p[7] == 0 &&
         p[8] == 0 && p[9] == 0;
}

// The GWE v2 character-attribute record at `p`; the rarest bytes first.
bool MatchV2(const std::uint8_t* p) {
  if (p[21] != 0x19 || p[24] != 0x0F || p[28] != 0x59 || p[17] != 0x64 || p[18] != 0x64) {
    return false;
  }
  if (p[0] == 0x00 || p[0] == 0x04) return false;
  return p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0 && p[7] == 0 && p[9] == 0 && p[19] == 0 &&
         p[20] == 0 && p[22] == 0 && p[23] == 0 && p[25] == 0 && p[26] == 0 && p[29] == 0 &&
         p[30] == 0 && p[31] == 0;
}

// Where the scan goes on after a record at `p`: one step on, but never past
// the start of the next block.
std::size_t AfterRecord(std::size_t p, std::size_t step) {
  const std::size_t blockEnd = (p / kBlockSize + 1) * kBlockSize;
  return std::min(p + step, blockEnd);
}

// Candidates tested at a time by the quick test of ScanV1.
constexpr std::size_t kStride = 32;

// Sixteen bytes handled at once: g++ and clang++ turn the comparisons into
// vector instructions.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

Bytes16 Load16(const std::uint8_t* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// The lanes of the kStride candidates from `p` on where a GWE v1 record may
// start (byte 13 one of the three kinds, bytes 12 and 14 zero), as four
// words with 0xFF in every such byte lane, candidate `p` lowest.
void CandidatesV1(const std::uint8_t* p, std::uint64_t (&lanes)[4]) {
  for (std::size_t half = 0; half < 2; ++half) {
    const std::uint8_t* q = p + 16 * half;
    const Bytes16 kinds = Load16(q + 13);
    const Bytes16 lane = (Bytes16)((kinds == 0x0A) | (kinds == 0x0C) | (kinds == 0x18)) &
                         (Bytes16)(Load16(q + 12) == 0) & (Bytes16)(Load16(q + 14) == 0);
    std::memcpy(&lanes[2 * half], &lane, sizeof lane);
  }
}

// The offset from `p` of the first candidate of the kStride from `p` on
// where a GWE v1 record may start; kStride when there is none.
std::size_t FirstCandidateV1(const std::uint8_t* p) {
  std::uint64_t lanes[4];
  CandidatesV1(p, lanes);
  for (std::size_t i = 0; i < 4; ++i) {
    if (lanes[i] == 0) continue;
    std::size_t lane = 0;
    if constexpr (std::endian::native == std::endian::little) {
      lane = static_cast<std::size_t>(std::countr_zero(lanes[i])) / 8;
    } else {
      lane = static_cast<std::size_t>(std::countl_zero(lanes[i])) / 8;
    }
    return 8 * i + lane;
  }
  return kStride;
}

bool ScanV1(const std::uint8_t* blocks, std::size_t end, FontIdConsumer& consumer) {
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t p = pos;
    if (p + kStride <= end) {
      const std::size_t first = FirstCandidateV1(blocks + p);
      if (first == kStride) {
        pos += kStride;
        continue;
      }
      p += first;
    }
    if (MatchV1(blocks + p)) {
      const std::uint16_t id = IdAt(blocks + p + 10);
      if (id != 0) {
        if (!consumer.Take(id)) return false;
        pos = AfterRecord(p, kStepV1);
        continue;
      }
    }
    pos = p + 1;
  }
  return true;
}

bool ScanV2(const std::uint8_t* blocks, std::size_t end, FontIdConsumer& consumer) {
  // Byte 21 of a record is 0x19, rare in documents: only the candidates
  // where it stands are tested.
  constexpr std::size_t kKey = 21;
  std::size_t pos = 0;
  while (pos < end) {
    const void* hit = std::memchr(blocks + pos + kKey, 0x19, end - pos);
    if (hit == nullptr) break;
    const std::size_t p =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - blocks) - kKey;
    if (MatchV2(blocks + p)) {
      const std::uint16_t id = IdAt(blocks + p + 5);
      if (id != 0) {
        if (!consumer.Take(id)) return false;
        pos = AfterRecord(p, kStepV2);
        continue;
      }
    }
    pos = p + 1;
  }
  return true;
}

}  // namespace

bool ScanFontBlocks(const std::uint8_t* blocks, std::size_t count, int kind,
                    FontIdConsumer& consumer) {
  const std::size_t end = count * kBlockSize;
  if (kind == kKindV1) return ScanV1(blocks, end, consumer);
  if (kind == kKindV2) return ScanV2(blocks, end, consumer);
  return true;
}

int ScanFontIds(Platform& platform, std::string_view directory, const FixedText<12>& displayName,
                int kind, FontIdConsumer& consumer, BlockWindow& window) {
  FullName name;
  name.Append(TrimRight(directory));
  name.Append(displayName.Trimmed());
  if (!name.fits()) return kStatusNotFound;
  BlockReader reader(platform, name.view());
  const int status = WalkBlocks(reader, window, [&](const std::uint8_t* blocks, std::size_t count) {
    return ScanFontBlocks(blocks, count, kind, consumer);
  });
  return status == kEndOfBlocks ? kStatusOk : status;
}

}  // namespace velor
