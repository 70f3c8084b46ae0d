#include "support/legacy_archives.h"

#include <algorithm>

namespace velor::testing {

namespace {

void Put8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }
void Put16(std::string& out, unsigned value) {
  Put8(out, value);
  Put8(out, value >> 8);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// CRC-16 with the polynomial 0xA001 (reflected 0x8005), as LHA keeps it.
std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

// The cabinet checksum: the bytes as little-endian 32-bit words XORed
// together; the one to three bytes left over make one more word, the first
// of them the highest.
std::uint32_t CabChecksum(const std::string& bytes, std::uint32_t seed) {
  std::uint32_t sum = seed;
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) {
    sum ^= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  }
  std::uint32_t last = 0;
  for (; at < bytes.size(); ++at) last = (last << 8) | static_cast<unsigned char>(bytes[at]);
  return sum ^ last;
}

}  // namespace

std::string LhaArchive(const std::vector<LegacyItem>& items) {
  std::string out;
  for (const LegacyItem& item : items) {
    // Level 0: size and checksum of what follows them, the method, the
    // sizes, the DOS time and date, the attribute, the level, the name and
    // the CRC of the data.
    std::string header = "-lh0-";
    Put32(header, static_cast<std::uint32_t>(item.bytes.size()));
    Put32(header, static_cast<std::uint32_t>(item.bytes.size()));
    Put16(header, item.dosTime);
    Put16(header, item.dosDate);
    Put8(header, 0x20);
    Put8(header, 0);
    Put8(header, static_cast<unsigned>(item.path.size()));
    header += item.path;
    Put16(header, Crc16(item.bytes));
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    Put8(out, static_cast<unsigned>(header.size()));
    Put8(out, sum);
    out += header + item.bytes;
  }
  Put8(out, 0);
  return out;
}

std::string CabArchive(const std::vector<LegacyItem>& items) {
  constexpr std::size_t kHeader = 36;
  constexpr std::size_t kFolder = 8;
  constexpr std::size_t kBlock = 32768;
  std::string files;
  std::string folder;
  std::uint32_t offset = 0;
  for (const LegacyItem& item : items) {
    Put32(files, static_cast<std::uint32_t>(item.bytes.size()));
    Put32(files, offset);
    Put16(files, 0);  // folder 0
    Put16(files, item.dosDate);
    Put16(files, item.dosTime);
    Put16(files, 0x20);
    files += item.path;
    files.push_back('\0');
    folder += item.bytes;
    offset += static_cast<std::uint32_t>(item.bytes.size());
  }
  std::string blocks;
  std::size_t count = 0;
  for (std::size_t at = 0; at < folder.size(); at += kBlock, ++count) {
    const std::string data = folder.substr(at, kBlock);
    // The checksum covers the data, then the two sizes that follow it.
    std::string sizes;
    Put16(sizes, static_cast<unsigned>(data.size()));
    Put16(sizes, static_cast<unsigned>(data.size()));
    Put32(blocks, CabChecksum(sizes, CabChecksum(data, 0)));
    blocks += sizes + data;
  }
  const std::size_t firstFile = kHeader + kFolder;
  const std::size_t firstBlock = firstFile + files.size();
  std::string out = "MSCF";
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(firstBlock + blocks.size()));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(firstFile));
  Put32(out, 0);
  Put8(out, 3);  // version 1.3
  Put8(out, 1);
  Put16(out, 1);  // one folder
  Put16(out, static_cast<unsigned>(items.size()));
  Put16(out, 0);  // no flags: no reserve, no previous or next cabinet
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, static_cast<std::uint32_t>(firstBlock));
  Put16(out, static_cast<unsigned>(count));
  Put16(out, 0);  // no compression
  return out + files + blocks;
}

}  // namespace velor::testing
