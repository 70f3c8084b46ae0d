#include "containers/container_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <unordered_map>
#include <utility>

#include "base/messages.h"
#include "disk/byte_source.h"
#include "disk/container.h"
#include "disk/dynamic_vhd.h"
#include "disk/fat_volume.h"
#include "platform/dos_names.h"
#include "platform/local_time.h"
#ifdef VELOR_HAVE_ARCHIVE
#include "archive/archive_reader.h"
#include "containers/archive_library.h"
#endif

namespace velor {
namespace containers {

class HostFileSource;

// The host files of the mounts that hold a descriptor, the most recently
// read first. Beyond kHostFilesOpen the least recently read one is closed;
// it is opened again when it is next read, so that a walk over many
// containers needs no more descriptors than a few.
inline constexpr std::size_t kHostFilesOpen = 8;
struct HostFiles {
  std::list<HostFileSource*> open;  // most recently read first
  // Closes the least recently read files until one more may be opened.
  void MakeRoom();
};

// A host file read through the wrapped platform. Its descriptor may be
// closed between reads (HostFiles) and is opened again by DOS path.
class HostFileSource final : public ByteSource {
 public:
  HostFileSource(Platform& host, HostFiles& files, std::string dosPath, int handle,
                 std::uint64_t size)
      : host_(host), files_(files), dosPath_(std::move(dosPath)), handle_(handle), size_(size) {
    Enter();
  }
  ~HostFileSource() { Close(); }
  HostFileSource(const HostFileSource&) = delete;
  HostFileSource& operator=(const HostFileSource&) = delete;
  std::uint64_t Size() const override { return size_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return kStatusOk;
    if (handle_ < 0) {
      files_.MakeRoom();
      const int status = host_.OpenFile(dosPath_, OpenStatus::kOld, Access::kRead, handle_);
      if (status != kStatusOk) {
        handle_ = -1;
        return status;
      }
      position_ = 0;
      Enter();
    } else if (place_ != files_.open.begin()) {
      files_.open.splice(files_.open.begin(), files_.open, place_);
    }
    if (offset != position_) {
      const int status = host_.SeekFile(handle_, static_cast<std::int64_t>(offset));
      if (status != kStatusOk) return status;
      position_ = offset;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (got < size) {
      std::size_t part = 0;
      const int status = host_.ReadFile(handle_, bytes + got, size - got, part);
      if (status != kStatusOk) return status;
      if (part == 0) break;
      got += part;
      position_ += part;
    }
    return kStatusOk;
  }
  void Close() {
    if (handle_ < 0) return;
    host_.CloseFile(handle_);
    handle_ = -1;
    files_.open.erase(place_);
  }

 private:
  // Puts this file first among the open ones.
  void Enter() {
    files_.open.push_front(this);
    place_ = files_.open.begin();
  }

  Platform& host_;
  HostFiles& files_;
  std::string dosPath_;
  int handle_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::list<HostFileSource*>::iterator place_;
};

void HostFiles::MakeRoom() {
  while (open.size() >= kHostFilesOpen) open.back()->Close();
}

// Owns a byte source of any kind (ByteSource itself is not deleted
// through).
struct SourceBox {
  virtual ~SourceBox() = default;
  virtual ByteSource& Get() = 0;
};
template <class T>
struct Boxed final : SourceBox {
  template <class... Args>
  explicit Boxed(Args&&... args) : value(std::forward<Args>(args)...) {}
  ByteSource& Get() override { return value; }
  T value;
};

// The children of a directory by their DOS and long names, ASCII letters
// compared without case: open addressing over the children themselves,
// each put under both its names, at most half the slots in use. Of two
// children of one name the one put first is found.
class NameIndex {
 public:
  bool Empty() const { return used_ == 0; }
  Node* Find(std::string_view name) const;
  // Adds `node`, which comes after `before`: every node added so far, in
  // the order they came.
  void Add(Node* node, const std::vector<std::unique_ptr<Node>>& before);
  // Every node of `nodes`, in their order.
  void Build(const std::vector<std::unique_ptr<Node>>& nodes);

 private:
  void Put(Node* node);

  std::vector<Node*> slots_;
  std::size_t used_ = 0;
};

// What a FAT entry needs beyond what every node has: its directory entry,
// and for a directory where its listing starts.
struct FatPart {
  FatEntry entry;
  FatDirectory directory;
};

// One entry of a container. The fields are ordered so that a node of an
// archive, of which a large archive has many, takes little room.
struct Node {
  std::string dosName;
  std::string longName;  // UTF-8; empty when the DOS name is the only one
  std::uint64_t size = 0;
  std::uint64_t id = 0;
  Mount* mount = nullptr;
  Node* parent = nullptr;
  // A directory or file of a FAT volume.
  FatVolume* volume = nullptr;
  std::unique_ptr<FatPart> fat;
  // An entry of an archive.
  std::size_t archiveIndex = 0;
  std::vector<std::unique_ptr<Node>> children;
  // The children by name: of an archive directory as they are made, of a
  // large FAT directory at its first look-up.
  NameIndex index;
  // A file that is a container itself.
  std::unique_ptr<Mount> inner;
  int status = 0;  // what keeps the node from being read (0: nothing)
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint8_t attributes = 0;
  bool directory = false;
  bool volumeRoot = false;
  bool archiveEntry = false;
  bool listed = false;
  bool probed = false;
  bool named = false;  // named by the user: listed as the directory it is
};

struct Mount {
  std::string key;  // outermost: the DOS path of the host file
  std::unique_ptr<SourceBox> source;
  std::vector<std::unique_ptr<SliceSource>> slices;
  std::unique_ptr<DynamicVhdSource> vhd;
  std::vector<std::unique_ptr<FatVolume>> volumes;
#ifdef VELOR_HAVE_ARCHIVE
  // libarchive, loaded when a mount first needs it; the platform's.
  ArchiveLibrary* library = nullptr;
  std::unique_ptr<ArchiveReader> archive;
#endif
  Node root;
  std::uint64_t device = 0;
};

struct OpenEntry {
  std::unique_ptr<SourceBox> own;
  std::uint64_t position = 0;
};

namespace {

constexpr std::uint64_t kDeviceBase = 0xC0A7000000000000ull;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::size_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

bool Named(const Node& node, std::string_view name) {
  return SameName(node.dosName, name) || (!node.longName.empty() && SameName(node.longName, name));
}

}  // namespace

Node* NameIndex::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
    Node* const node = slots_[at];
    if (node == nullptr) return nullptr;
    if (Named(*node, name)) return node;
  }
}

void NameIndex::Put(Node* node) {
  const std::size_t mask = slots_.size() - 1;
  for (const std::string* key : {&node->dosName, &node->longName}) {
    if (key->empty()) continue;
    std::size_t at = NameHash(*key) & mask;
    while (slots_[at] != nullptr) at = (at + 1) & mask;
    slots_[at] = node;
    ++used_;
  }
}

void NameIndex::Add(Node* node, const std::vector<std::unique_ptr<Node>>& before) {
  if ((used_ + 2) * 2 > slots_.size()) {
    // Twice the room, every node put again in the order it came, so that
    // of two nodes of one name the first is still found.
    slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), nullptr);
    used_ = 0;
    for (const auto& earlier : before) Put(earlier.get());
  }
  Put(node);
}

void NameIndex::Build(const std::vector<std::unique_ptr<Node>>& nodes) {
  std::size_t size = 16;
  while (size < nodes.size() * 4) size *= 2;
  slots_.assign(size, nullptr);
  used_ = 0;
  for (const auto& node : nodes) Put(node.get());
}

namespace {

std::string Utf8OfOem(std::string_view name) {
  return dosnames::Utf8FromUtf16(dosnames::Utf16FromCp437(name));
}

void FillFromFat(Node& node, const FatEntry& entry) {
  node.dosName = entry.dosName;
  node.longName = entry.longName == Utf8OfOem(entry.dosName) ? std::string() : entry.longName;
  node.attributes = entry.attributes;
  node.date = entry.date;
  node.time = entry.time;
  node.size = entry.size;
  node.directory = entry.IsDirectory();
  node.fat = std::make_unique<FatPart>();
  node.fat->entry = entry;
}

void MakeVolumeRoot(Node& node, FatVolume* volume) {
  node.directory = true;
  node.volume = volume;
  node.fat = std::make_unique<FatPart>();
  node.volumeRoot = true;
  node.attributes = 0x10;
}

#ifdef VELOR_HAVE_ARCHIVE
// The child of `directory` named `name` (a component of an archive path),
// made when missing with a DOS name of its own in that directory.
Node* ArchiveChild(Node& directory, std::string_view name, bool isDirectory, std::uint64_t& ids) {
  // The index holds every child under its DOS name and its long name.
  Node* const known = directory.index.Find(name);
  if (known != nullptr && known->directory == isDirectory &&
      (known->longName.empty() ? SameName(known->dosName, name)
                               : SameName(known->longName, name))) {
    return known;
  }
  auto child = std::make_unique<Node>();
  std::string dos = dosnames::ShortDosName(name);
  const auto taken = [&](const std::string& candidate) {
    return directory.index.Find(candidate) != nullptr;
  };
  for (std::uint32_t attempt = 0; dos.empty() || taken(dos); ++attempt) {
    dos = dosnames::DosAlias(name, attempt);
    if (attempt > 1000) break;
  }
  child->dosName = dos;
  // The name as stored, where it is not the DOS name ("letter.000").
  if (name != dos) child->longName.assign(name);
  child->directory = isDirectory;
  child->attributes = isDirectory ? 0x10 : 0x20;
  child->mount = directory.mount;
  child->parent = &directory;
  child->listed = true;
  child->id = ++ids;
  directory.index.Add(child.get(), directory.children);
  directory.children.push_back(std::move(child));
  return directory.children.back().get();
}

int ReadArchiveTree(Mount& mount, std::uint64_t& ids) {
  ArchiveEntry entry;
  for (;;) {
    const int status = mount.archive->Next(entry);
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) return status;
    if (!entry.isDirectory && !entry.isRegular) continue;
    // A path that leads outside the archive is shown below it, without its
    // drive, its leading "/" and its ".." components.
    std::vector<std::string_view> parts;
    std::string_view path = entry.path;
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find_first_of("/\\", start);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view part = path.substr(start, end - start);
      if (!part.empty() && part != "." && part != "..") parts.push_back(part);
      start = end + 1;
    }
    if (parts.empty()) continue;
    Node* node = &mount.root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      node = ArchiveChild(*node, parts[i], !last || entry.isDirectory, ids);
    }
    if (entry.isDirectory) {
      node->date = entry.dosDate;
      node->time = entry.dosTime;
      continue;
    }
    node->archiveEntry = true;
    node->archiveIndex = entry.index;
    node->size = entry.size;
    node->date = entry.dosDate;
    node->time = entry.dosTime;
    if (entry.encrypted) node->status = kArchiveEncrypted;
  }
  return kStatusOk;
}
#endif

bool LooksLikeArchive(ByteSource& source);

// Reads what `source` holds into `mount`: 0, kContainerNotRecognised when it
// holds no container, or the status of a container that cannot be read
// (then mount.root holds that status and nothing else).
int OpenMount(Mount& mount, std::uint64_t& ids) {
  mount.root.mount = &mount;
  mount.root.directory = true;
  mount.root.attributes = 0x10;
  mount.root.listed = false;
  mount.root.id = ++ids;
  ByteSource& source = mount.source->Get();
  ContainerInfo info;
  int status = IdentifyContainer(source, info);
  // A file whose bytes cannot be read to tell what it holds is not taken
  // for a container: it stays the file it is, and its reading fails where
  // it is read, named as a file that cannot be read.
  if (status != kStatusOk) return kContainerNotRecognised;
  ContainerKind kind = info.kind;
  ByteSource* data = &source;
  if (status == kStatusOk && kind == ContainerKind::kFixedVhd) {
    mount.slices.push_back(std::make_unique<SliceSource>(source, 0, info.dataSize));
    data = mount.slices.back().get();
    kind = info.inner;
    if (kind == ContainerKind::kNone) status = kContainerUnsupported;
  }
  if (status == kStatusOk && kind == ContainerKind::kDynamicVhd) {
    mount.vhd = std::make_unique<DynamicVhdSource>(source);
    status = mount.vhd->Open();
    data = mount.vhd.get();
    kind = info.inner;
    if (status == kStatusOk && kind == ContainerKind::kNone) status = kContainerUnsupported;
  }
  if (status == kStatusOk && kind == ContainerKind::kNone) status = kContainerNotRecognised;
  if (status == kContainerNotRecognised) {
#ifdef VELOR_HAVE_ARCHIVE
    if (source.Depth() >= kMaxContainerDepth) return kContainerNotRecognised;
    const ArchiveApi* api = mount.library != nullptr ? mount.library->Api() : nullptr;
    if (api == nullptr) {
      // Without libarchive an archive is named as one that cannot be read.
      if (!LooksLikeArchive(source)) return kContainerNotRecognised;
      mount.root.listed = true;
      mount.root.status = kArchiveUnavailable;
      return kStatusOk;
    }
    mount.archive = std::make_unique<ArchiveReader>(*api);
    mount.archive->SetLocalOffset(&LocalUtcOffset);
    if (mount.archive->Open(source) != kStatusOk) return kContainerNotRecognised;
    mount.root.listed = true;
    mount.root.status = ReadArchiveTree(mount, ids);
    return kStatusOk;
#else
    return kContainerNotRecognised;
#endif
  }
  if (status != kStatusOk) {
    mount.root.status = status;
    mount.root.listed = true;
    return kStatusOk;
  }
  if (data->Depth() >= kMaxContainerDepth) {
    mount.root.status = kContainerTooDeep;
    mount.root.listed = true;
    return kStatusOk;
  }
  if (kind == ContainerKind::kFatVolume) {
    mount.volumes.push_back(std::make_unique<FatVolume>());
    status = mount.volumes.back()->Open(*data);
    MakeVolumeRoot(mount.root, mount.volumes.back().get());
    mount.root.status = status;
    if (status != kStatusOk) mount.root.listed = true;
    return kStatusOk;
  }
  // A partitioned disk: one FAT partition is the disk; several show as P1,
  // P2, ...
  std::vector<Partition> partitions;
  status = ReadPartitions(*data, partitions);
  int fatCount = 0;
  for (const Partition& partition : partitions) fatCount += partition.IsFatType() ? 1 : 0;
  if (status == kStatusOk && partitions.size() == 1 && fatCount == 1 &&
      partitions[0].status == kStatusOk) {
    mount.slices.push_back(
        std::make_unique<SliceSource>(*data, partitions[0].offset, partitions[0].size));
    mount.volumes.push_back(std::make_unique<FatVolume>());
    const int opened = mount.volumes.back()->Open(*mount.slices.back());
    MakeVolumeRoot(mount.root, mount.volumes.back().get());
    mount.root.status = opened;
    if (opened != kStatusOk) mount.root.listed = true;
    return kStatusOk;
  }
  mount.root.listed = true;
  mount.root.status = status == kStatusOk && partitions.empty() ? kContainerDamaged : kStatusOk;
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const Partition& partition = partitions[i];
    auto node = std::make_unique<Node>();
    node->dosName = "P" + std::to_string(i + 1);
    node->mount = &mount;
    node->parent = &mount.root;
    node->id = ++ids;
    node->directory = true;
    node->attributes = 0x10;
    if (partition.status != kStatusOk) {
      node->status = partition.status;
      node->listed = true;
    } else if (!partition.IsFatType()) {
      node->status = kContainerUnsupported;
      node->listed = true;
    } else {
      mount.slices.push_back(
          std::make_unique<SliceSource>(*data, partition.offset, partition.size));
      mount.volumes.push_back(std::make_unique<FatVolume>());
      const int opened = mount.volumes.back()->Open(*mount.slices.back());
      MakeVolumeRoot(*node, mount.volumes.back().get());
      node->status = opened;
      if (opened != kStatusOk) node->listed = true;
    }
    mount.root.children.push_back(std::move(node));
  }
  // A damaged table still shows the partitions read before the damage.
  if (status != kStatusOk && mount.root.children.empty()) mount.root.status = status;
  return kStatusOk;
}

// Lists a directory node of a FAT volume once.
int ListNode(Node& node, std::uint64_t& ids) {
  if (node.listed) return node.status;
  node.listed = true;
  if (node.volume == nullptr) return node.status;
  FatVolume& volume = *node.volume;
  int status = kStatusOk;
  if (node.volumeRoot) {
    status = volume.OpenRoot(node.fat->directory);
  } else if (node.parent != nullptr) {
    status =
        volume.OpenDirectory(node.parent->fat->directory, node.fat->entry, node.fat->directory);
  }
  if (status != kStatusOk) {
    node.status = status;
    return status;
  }
  FatDirectoryReader reader(volume, node.fat->directory);
  FatEntry entry;
  for (;;) {
    status = reader.Next(entry);
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) {
      node.status = status;
      return status;
    }
    if (entry.IsVolumeLabel() || entry.dosName == "." || entry.dosName == "..") continue;
    auto child = std::make_unique<Node>();
    FillFromFat(*child, entry);
    child->mount = node.mount;
    child->parent = &node;
    child->volume = &volume;
    child->id = ++ids;
    child->listed = !child->directory;
    node.children.push_back(std::move(child));
  }
  return kStatusOk;
}

Node* ChildNamed(Node& directory, std::string_view name) {
  if (directory.children.size() > 16) {
    if (directory.index.Empty()) directory.index.Build(directory.children);
    return directory.index.Find(name);
  }
  for (auto& child : directory.children) {
    if (SameName(child->dosName, name) ||
        (!child->longName.empty() && SameName(child->longName, name))) {
      return child.get();
    }
  }
  return nullptr;
}

// Opens a file node's content as a byte source.
int OpenNodeSource(Mount& mount, Node& node, std::unique_ptr<SourceBox>& source) {
  if (node.status != kStatusOk) return node.status;
  if (node.directory) return kFatIsDirectory;
  if (node.volume != nullptr) {
    auto file = std::make_unique<Boxed<FatFile>>();
    const int status = file->value.Open(*node.volume, node.fat->entry);
    if (status != kStatusOk) return status;
    source = std::move(file);
    return kStatusOk;
  }
#ifdef VELOR_HAVE_ARCHIVE
  if (node.archiveEntry && mount.archive != nullptr) {
    auto entry = std::make_unique<Boxed<ArchiveEntrySource>>();
    const int status = entry->value.Open(*mount.archive, node.archiveIndex);
    if (status != kStatusOk) return status;
    source = std::move(entry);
    return kStatusOk;
  }
#else
  (void)mount;
#endif
  return kStatusNotFound;
}

// True when the first bytes of `source` are those of an archive format
// the archive reader takes (ZIP, 7z, a compressed or plain tar, CAB, LHA).
bool LooksLikeArchive(ByteSource& source) {
  std::uint8_t head[264] = {};
  std::size_t got = 0;
  if (source.ReadAt(0, head, sizeof head, got) != kStatusOk || got < 6) return false;
  const auto starts = [&](const char* magic, std::size_t size) {
    return got >= size && std::memcmp(head, magic, size) == 0;
  };
  return starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4) || starts("7z\xBC\xAF\x27\x1C", 6) ||
         starts("\x1F\x8B", 2) || starts("BZh", 3) ||
         starts(
             "\xFD"
             "7zXZ",
             5) ||
         starts("MSCF", 4) || (got >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-') ||
         (got >= 262 && std::memcmp(head + 257, "ustar", 5) == 0);
}

// The container a file node holds, mounted on first use; nullptr when it
// holds none.
Mount* InnerMount(Node& node, std::uint64_t& ids, std::uint64_t& devices) {
  if (node.probed) return node.inner.get();
  node.probed = true;
  if (node.directory || node.status != kStatusOk || node.mount == nullptr) return nullptr;
  auto inner = std::make_unique<Mount>();
#ifdef VELOR_HAVE_ARCHIVE
  inner->library = node.mount->library;
#endif
  if (OpenNodeSource(*node.mount, node, inner->source) != kStatusOk) return nullptr;
  if (inner->source->Get().Depth() >= kMaxContainerDepth) {
    // One container more than the readers go into: shown, never read.
    ContainerInfo info;
    const bool disk = IdentifyContainer(inner->source->Get(), info) == kStatusOk &&
                      info.kind != ContainerKind::kNone;
    if (!disk && !LooksLikeArchive(inner->source->Get())) return nullptr;
    inner->root.mount = inner.get();
    inner->root.directory = true;
    inner->root.attributes = 0x10;
    inner->root.listed = true;
    inner->root.status = kContainerTooDeep;
    inner->root.id = ++ids;
  } else if (OpenMount(*inner, ids) != kStatusOk) {
    return nullptr;
  }
  inner->device = kDeviceBase + ++devices;
  node.inner = std::move(inner);
  return node.inner.get();
}

void RecordOf(const Node& node, bool asDirectory, FindRecord& record) {
  record.attributes =
      asDirectory ? static_cast<std::uint8_t>((node.attributes | 0x10) & ~0x20) : node.attributes;
  record.date = node.date;
  record.time = node.time;
  record.size = asDirectory                 ? 0
                : node.size > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                            : static_cast<std::uint32_t>(node.size);
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, node.dosName.data(), std::min<std::size_t>(node.dosName.size(), 12));
  record.orderName = {};
}

std::string NameOfNode(const Node& node) {
  if (!node.longName.empty()) return node.longName;
  return node.volume != nullptr ? Utf8OfOem(node.dosName) : node.dosName;
}

}  // namespace
}  // namespace containers

using containers::Mount;
using containers::Node;
using containers::OpenEntry;

ContainerPlatform::ContainerPlatform(Platform& host)
    : host_(host),
#ifdef VELOR_HAVE_ARCHIVE
      archiveLibrary_(std::make_unique<ArchiveLibrary>()),
#endif
      hostFiles_(std::make_unique<containers::HostFiles>()) {
}

#ifdef VELOR_HAVE_ARCHIVE
ContainerPlatform::ContainerPlatform(Platform& host, const char* archiveLibrary)
    : ContainerPlatform(host) {
  archiveLibrary_ = std::make_unique<ArchiveLibrary>(archiveLibrary);
}
#endif

ContainerPlatform::~ContainerPlatform() {
  open_.clear();
  mounts_.clear();
}

std::string ContainerPlatform::StatusText(int status) {
  if (status == kArchiveUnavailable) return "Archive not readable: libarchive is not installed";
  std::string text(ContainerReason(status, Language::kEnglish));
  if (text.empty()) return host_.StatusText(status);
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

containers::Mount* ContainerPlatform::HostMount(const std::string& dosPath, int& status) {
  status = kStatusNotFound;
  const auto found = mounts_.find(dosPath);
  if (found != mounts_.end()) {
    status = kStatusOk;
    return found->second.get();
  }
  const auto probed = probed_.find(dosPath);
  if (probed != probed_.end() && !probed->second) return nullptr;
  int handle = -1;
  hostFiles_->MakeRoom();
  if (host_.OpenFile(dosPath, OpenStatus::kOld, Access::kRead, handle) != kStatusOk) {
    probed_[dosPath] = false;
    return nullptr;
  }
  std::uint64_t size = 0;
  if (host_.FileSize(handle, size) != kStatusOk) {
    host_.CloseFile(handle);
    probed_[dosPath] = false;
    return nullptr;
  }
  auto mount = std::make_unique<Mount>();
  mount->key = dosPath;
#ifdef VELOR_HAVE_ARCHIVE
  mount->library = archiveLibrary_.get();
#endif
  mount->source = std::make_unique<containers::Boxed<containers::HostFileSource>>(
      host_, *hostFiles_, dosPath, handle, size);
  if (containers::OpenMount(*mount, nextIdentity_) != kStatusOk) {
    probed_[dosPath] = false;
    return nullptr;
  }
  mount->device = containers::kDeviceBase + mounts_.size() + 1 + (1ull << 40);
  probed_[dosPath] = true;
  status = kStatusOk;
  Mount* result = mount.get();
  mounts_.emplace(dosPath, std::move(mount));
  return result;
}

bool ContainerPlatform::IsContainerFile(const std::string& dosPath) {
  int status = 0;
  return HostMount(dosPath, status) != nullptr;
}

namespace {

// `path` as a full DOS path with "\" separators, and its components.
std::string FullPath(Platform& host, std::string_view path, std::vector<std::string>& parts) {
  std::string full;
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (text.size() >= 2 && text[1] == ':') {
    full = text.substr(0, 2);
    text.erase(0, 2);
  } else {
    std::string drive;
    std::string directory;
    host.GetCurrentDirectory(drive, directory);
    full = drive;
    if (text.empty() || text[0] != '\\') text = "\\" + directory + "\\" + text;
  }
  parts.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    // "NAME." names NAME, as DOS reads it.
    while (part.size() > 1 && part != ".." && part.back() == '.') part.pop_back();
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  full = containers::Upper(full);
  return full;
}

}  // namespace

int ContainerPlatform::Resolve(std::string_view path, Place& place) {
  std::vector<std::string> parts;
  const std::string drive = FullPath(host_, path, parts);
  // A path that goes through a mounted container.
  Mount* mount = nullptr;
  std::size_t next = 0;
  {
    std::string prefix = drive;
    for (std::size_t i = 0; i < parts.size() && mount == nullptr; ++i) {
      prefix += "\\" + containers::Upper(parts[i]);
      const auto alias = aliases_.find(prefix);
      if (alias != aliases_.end()) {
        mount = alias->second;
        next = i + 1;
      }
    }
  }
  if (mount == nullptr) {
    std::string prefix = drive;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      prefix += "\\" + parts[i];
      DirIdentity identity;
      if (host_.DirectoryIdentity(prefix, identity) == kStatusOk) continue;
      std::string canonical;
      if (host_.DosForm(prefix, canonical) != kStatusOk) return kStatusNotFound;
      while (canonical.size() > 3 && canonical.back() == '\\') canonical.pop_back();
      int status = 0;
      mount = HostMount(canonical, status);
      if (mount == nullptr) return kStatusNotFound;
      aliases_[containers::Upper(prefix)] = mount;
      next = i + 1;
      break;
    }
    if (mount == nullptr) return kStatusNotFound;
  }
  place.chain.assign(1, mount);
  place.nodes.clear();
  Node* node = &mount->root;
  for (std::size_t i = next; i < parts.size(); ++i) {
    if (!node->directory) {
      Mount* inner = containers::InnerMount(*node, nextIdentity_, nextDevice_);
      if (inner == nullptr) return kFatNotDirectory;
      place.chain.push_back(inner);
      node = &inner->root;
    }
    const int status = containers::ListNode(*node, nextIdentity_);
    if (status != kStatusOk) return status;
    Node* child = containers::ChildNamed(*node, parts[i]);
    if (child == nullptr) return kStatusNotFound;
    place.nodes.push_back(child);
    node = child;
  }
  place.node = node;
  return kStatusOk;
}

bool ContainerPlatform::EnterDirectory(Place& place) {
  if (place.node->directory) return true;
  Mount* inner = containers::InnerMount(*place.node, nextIdentity_, nextDevice_);
  if (inner == nullptr) return false;
  place.chain.push_back(inner);
  place.node = &inner->root;
  return true;
}

bool ContainerPlatform::UnderMount(std::string_view path) {
  if (aliases_.empty()) return false;
  std::vector<std::string> parts;
  std::string prefix = FullPath(host_, path, parts);
  // The container itself is a host file; what lies in it is not.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    prefix += "\\" + containers::Upper(parts[i]);
    if (aliases_.count(prefix) != 0) return true;
  }
  return false;
}

int ContainerPlatform::OpenFile(std::string_view path, OpenStatus status, Access access,
                                int& handle) {
  const bool under = UnderMount(path);
  if (!under) {
    const int hostStatus = host_.OpenFile(path, status, access, handle);
    if (hostStatus == kStatusOk || status != OpenStatus::kOld) return hostStatus;
  }
  Place place;
  const int resolved = Resolve(path, place);
  if (resolved == kStatusNotFound && !under) return host_.OpenFile(path, status, access, handle);
  if (resolved != kStatusOk) return resolved;
  if (status != OpenStatus::kOld || access != Access::kRead) return kStatusAccessDenied;
  auto entry = std::make_unique<OpenEntry>();
  const int opened = containers::OpenNodeSource(*place.chain.back(), *place.node, entry->own);
  if (opened != kStatusOk) return opened;
  handle = nextHandle_++;
  open_.emplace(handle, std::move(entry));
  return kStatusOk;
}

int ContainerPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return host_.ReadFile(handle, buffer, size, got);
  OpenEntry& entry = *found->second;
  const int status = entry.own->Get().ReadAt(entry.position, buffer, size, got);
  if (status != kStatusOk) {
    got = 0;
    return status;
  }
  entry.position += got;
  return kStatusOk;
}

int ContainerPlatform::WriteFile(int handle, const void* data, std::size_t size) {
  if (open_.count(handle) != 0) return kStatusAccessDenied;
  return host_.WriteFile(handle, data, size);
}

int ContainerPlatform::SeekFile(int handle, std::int64_t offset) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return host_.SeekFile(handle, offset);
  if (offset < 0) return kStatusAccessDenied;
  found->second->position = static_cast<std::uint64_t>(offset);
  return kStatusOk;
}

int ContainerPlatform::FileSize(int handle, std::uint64_t& size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return host_.FileSize(handle, size);
  size = found->second->own->Get().Size();
  return kStatusOk;
}

int ContainerPlatform::TruncateFile(int handle) {
  if (open_.count(handle) != 0) return kStatusAccessDenied;
  return host_.TruncateFile(handle);
}

int ContainerPlatform::CloseFile(int handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return host_.CloseFile(handle);
  open_.erase(found);
  return kStatusOk;
}

void ContainerPlatform::ExpectRead(std::string_view path) {
  if (!UnderMount(path)) host_.ExpectRead(path);
}

std::uint8_t* ContainerPlatform::HeldContent(int handle, std::size_t& size, int& status) {
  if (open_.count(handle) != 0) {
    size = 0;
    status = kStatusOk;
    return nullptr;
  }
  return host_.HeldContent(handle, size, status);
}

const ContentDigest* ContainerPlatform::HeldDigest(int handle) {
  if (open_.count(handle) != 0) return nullptr;
  return host_.HeldDigest(handle);
}

void ContainerPlatform::MarkContainers(FindRecord& record) {
  if (!searchKnown_ || (record.attributes & 0x10) != 0) return;
  const std::string key = searchDirectory_ + record.name;
  if (!enterAll_ && named_.count(key) == 0) return;
  if (!IsContainerFile(key)) return;
  record.attributes = static_cast<std::uint8_t>((record.attributes | 0x10) & ~0x20);
  record.size = 0;
}

int ContainerPlatform::ListPlace(Place& place, std::string_view pattern, FindRecord& record) {
  if (!EnterDirectory(place)) return kFatNotDirectory;
  Node& directory = *place.node;
  const int status = containers::ListNode(directory, nextIdentity_);
  if (status != kStatusOk) return status;
  listed_.clear();
  listedNext_ = 0;
  for (auto& child : directory.children) {
    if (!dosnames::PatternMatches(pattern, child->dosName)) continue;
    bool asDirectory = child->directory;
    if (!asDirectory && (enterAll_ || child->named)) {
      asDirectory = containers::InnerMount(*child, nextIdentity_, nextDevice_) != nullptr;
    }
    FindRecord found;
    containers::RecordOf(*child, asDirectory, found);
    listed_.push_back(found);
  }
  // Entries come in the order they are stored (an archive's order, a FAT
  // directory's), so that a walk reads an archive front to back.
  inContainer_ = true;
  return NextListed(record);
}

int ContainerPlatform::NextListed(FindRecord& record) {
  if (listedNext_ >= listed_.size()) {
    inContainer_ = false;
    listed_.clear();
    return kStatusNotFound;
  }
  record = listed_[listedNext_++];
  return kStatusOk;
}

namespace {

std::string_view DirectoryPart(std::string_view pattern) {
  const std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos)
    return pattern.size() >= 2 && pattern[1] == ':' ? pattern.substr(0, 2) : std::string_view();
  return pattern.substr(0, cut + 1);
}

}  // namespace

int ContainerPlatform::StartSearch(std::string_view pattern, FindRecord& record, bool names) {
  inContainer_ = false;
  listed_.clear();
  const std::string_view directory = DirectoryPart(pattern);
  std::string_view last = pattern.substr(directory.size());
  const bool under = UnderMount(pattern);
  if (!under) {
    const int status =
        names ? host_.FindFirstNames(pattern, record) : host_.FindFirst(pattern, record);
    if (status == kStatusOk) {
      searchKnown_ = false;
      if (enterAll_ || !named_.empty()) {
        std::string canonical;
        std::string text(directory.empty() ? std::string_view(".") : directory);
        if (host_.DosForm(text, canonical) == kStatusOk) {
          if (canonical.empty() || canonical.back() != '\\') canonical += '\\';
          searchDirectory_ = canonical;
          searchKnown_ = true;
        }
      }
      MarkContainers(record);
      return status;
    }
    DirIdentity identity;
    std::string text(directory.empty() ? std::string_view(".") : directory);
    if (host_.DirectoryIdentity(text, identity) == kStatusOk) return status;
  }
  Place place;
  const int resolved = Resolve(directory.empty() ? std::string_view(".") : directory, place);
  if (resolved != kStatusOk) return resolved;
  if (last.empty()) last = "*.*";
  return ListPlace(place, last, record);
}

int ContainerPlatform::FindFirst(std::string_view pattern, FindRecord& record) {
  return StartSearch(pattern, record, false);
}

int ContainerPlatform::FindFirstNames(std::string_view pattern, FindRecord& record) {
  return StartSearch(pattern, record, true);
}

int ContainerPlatform::FindNext(FindRecord& record) {
  if (inContainer_) return NextListed(record);
  const int status = host_.FindNext(record);
  if (status == kStatusOk) MarkContainers(record);
  return status;
}

int ContainerPlatform::DirectoryIdentity(std::string_view path, DirIdentity& identity) {
  const bool under = UnderMount(path);
  if (!under) {
    const int status = host_.DirectoryIdentity(path, identity);
    if (status == kStatusOk) return status;
  }
  Place place;
  if (Resolve(path, place) != kStatusOk || !EnterDirectory(place)) return kStatusNotFound;
  const Node& node = *place.node;
  identity.device = place.chain.back()->device;
  // A FAT directory is known by its first cluster, so that two entries
  // that lead to one directory lead to one identity.
  identity.inode = node.volume != nullptr && !node.volumeRoot && node.fat->entry.firstCluster != 0
                       ? (std::uint64_t{1} << 40) + node.fat->entry.firstCluster +
                             (static_cast<std::uint64_t>(
                                  reinterpret_cast<std::uintptr_t>(node.volume) & 0xFFFFFF)
                              << 41)
                       : node.id;
  return kStatusOk;
}

int ContainerPlatform::FindHostEntry(std::string_view path, HostEntry& entry) {
  const int status = host_.FindHostEntry(path, entry);
  if (status != kStatusOk) {
    // A container inside a container, named: its listing shows it as a
    // directory. It stays no host entry.
    Place place;
    if (Resolve(path, place) == kStatusOk && !place.node->directory &&
        containers::InnerMount(*place.node, nextIdentity_, nextDevice_) != nullptr) {
      place.node->named = true;
    }
    return status;
  }
  if (entry.directory) return status;
  const std::string key = entry.dosDirectory + entry.dosName;
  if (IsContainerFile(key)) {
    named_.insert(key);
    entry.directory = true;
  }
  return status;
}

int ContainerPlatform::DosForm(std::string_view path, std::string& dosPath) {
  const bool under = UnderMount(path);
  if (!under && host_.DosForm(path, dosPath) == kStatusOk) return kStatusOk;
  Place place;
  if (Resolve(path, place) != kStatusOk) return kStatusNotFound;
  dosPath = place.chain.front()->key;
  for (const Node* node : place.nodes) dosPath += "\\" + node->dosName;
  return kStatusOk;
}

int ContainerPlatform::HostPath(std::string_view path, std::string& hostPath) {
  const bool under = UnderMount(path);
  if (!under && host_.HostPath(path, hostPath) == kStatusOk) return kStatusOk;
  Place place;
  if (Resolve(path, place) != kStatusOk) return kStatusNotFound;
  if (host_.HostPath(place.chain.front()->key, hostPath) != kStatusOk) return kStatusNotFound;
  const char separator = hostPath.find('/') != std::string::npos ? '/' : '\\';
  for (const Node* node : place.nodes) {
    hostPath += separator;
    hostPath += containers::NameOfNode(*node);
  }
  return kStatusOk;
}

int ContainerPlatform::ContainerChain(std::string_view path, std::vector<std::string>& chain) {
  chain.clear();
  if (!UnderMount(path)) return kStatusOk;
  Place place;
  if (Resolve(path, place) != kStatusOk) return kStatusNotFound;
  std::string hostPath;
  if (host_.HostPath(place.chain.front()->key, hostPath) != kStatusOk) return kStatusNotFound;
  const char separator = hostPath.find('/') != std::string::npos ? '/' : '\\';
  chain.push_back(hostPath);
  std::size_t mount = 1;
  for (const Node* node : place.nodes) {
    hostPath += separator;
    hostPath += containers::NameOfNode(*node);
    if (mount < place.chain.size() && node->inner.get() == place.chain[mount]) {
      chain.push_back(hostPath);
      ++mount;
    }
  }
  return kStatusOk;
}

}  // namespace velor
