/*
 * Gathers platform reads into runs of whole blocks. A named file is opened on the first request;
 * reading repeats until the request is filled, the file ends or a read fails. A failure is
 * remembered, so complete blocks are delivered first and later requests return its status.
 * FullName and BlockWindow supply the name storage and the scan memory.
 */
#include "docscan/block_reader.h"

namespace velor {

bool FullName::Append(std::string_view part) {
  // Once a part was refused, shorter ones are refused too until Clear, so a name with a gap is not
  // built.
  if (!fits_ || part.size() > kCapacity - size_) {
    fits_ = false;
    return false;
  }
  if (!part.empty()) std::memcpy(bytes_ + size_, part.data(), part.size());
  size_ += part.size();
  return true;
}

BlockReader::~BlockReader() {
  if (ownsHandle_ && handle_ >= 0) platform_.CloseFile(handle_);
}

int BlockReader::ReadBlock(std::uint8_t* block) {
  std::size_t blocks = 0;
  return ReadBlocks(block, 1, blocks);
}

int BlockReader::ReadBlocks(std::uint8_t* destination, std::size_t maxBlocks, std::size_t& blocks) {
  blocks = 0;
  if (pendingFailure_ != kStatusOk) return pendingFailure_;
  if (ended_ || maxBlocks == 0) return kEndOfBlocks;
  if (!opened_) {
    opened_ = true;
    const int status = platform_.OpenFile(name_, OpenStatus::kOld, Access::kRead, handle_);
    if (status != kStatusOk) {
      handle_ = -1;
      openStatus_ = status;
      pendingFailure_ = status;
      return status;
    }
  }
  const std::size_t wanted = maxBlocks * kBlockSize;
  std::size_t total = 0;
  bool atEnd = false;
  while (total < wanted) {
    std::size_t got = 0;
    const int status = platform_.ReadFile(handle_, destination + total, wanted - total, got);
    total += got;
    if (status != kStatusOk) {
      pendingFailure_ = status;
      break;
    }
    if (got == 0) {
      atEnd = true;
      break;
    }
  }
  // 600 bytes give 2 blocks; the other 88 are not counted.
  blocks = total / kBlockSize;
  if (atEnd) {
    // A final piece shorter than a block is not a block.
    ended_ = true;
    if (ownsHandle_) {
      platform_.CloseFile(handle_);
      handle_ = -1;
    }
  }
  if (blocks > 0) return kStatusOk;
  return pendingFailure_ != kStatusOk ? pendingFailure_ : kEndOfBlocks;
}

BlockWindow::BlockWindow(Platform& platform) {
  int status = kStatusOk;
  void* memory = platform.AllocateTable(kLargeBlocks * kBlockSize + kPadding, status);
  if (memory != nullptr) {
    platform_ = &platform;
    large_ = static_cast<std::uint8_t*>(memory);
  }
}

BlockWindow::~BlockWindow() {
  // platform_ is set together with large_, so the two-block window has nothing to free.
  if (large_ != nullptr) platform_->FreeTable(large_);
}

}  // namespace velor
