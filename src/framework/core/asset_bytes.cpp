#include "asset_bytes.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvenline::framework {
namespace {

// From this size on, a block is mapped on its own and backed by huge pages.
constexpr std::size_t large_block = std::size_t{1} << 20;

struct Mapping {
  void* mapping = nullptr;  // nullptr: no mapping to be had
  std::size_t size = 0;
  char* start = nullptr;  // aligned to a huge page inside the mapping
};

#if defined(__linux__)
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Room for `size` bytes starting on a huge-page boundary, the pages asked to be huge ones. The
// system zeroes each page when it is first touched; nothing here writes to them.
Mapping map_large(std::size_t size) {
  const std::size_t room = (size + huge_page - 1) / huge_page * huge_page;
  const std::size_t total = room + huge_page;
  void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return {};
  const auto address = reinterpret_cast<std::uintptr_t>(mapping);
  auto* start = reinterpret_cast<char*>((address + huge_page - 1) / huge_page * huge_page);
  madvise(start, room, MADV_HUGEPAGE);  // a hint: without it the room still works
  return {mapping, total, start};
}

void unmap_large(void* mapping, std::size_t size) {
  munmap(mapping, size);
}
#else
Mapping map_large(std::size_t) {
  return {};
}
void unmap_large(void*, std::size_t) {}
#endif

}  // namespace

AssetBytes::AssetBytes(AssetBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)) {}

AssetBytes& AssetBytes::operator=(AssetBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
  }
  return *this;
}

AssetBytes::~AssetBytes() {
  release();
}

void AssetBytes::release() {
  if (mapping_ != nullptr) {
    unmap_large(mapping_, mapping_size_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  mapping_ = nullptr;
  size_ = capacity_ = mapping_size_ = 0;
}

bool AssetBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity >= large_block) {
    const Mapping room = map_large(capacity);
    if (room.mapping != nullptr) {
      if (size_ > 0) std::memcpy(room.start, data_, size_);
      const std::size_t kept = size_;
      release();
      data_ = room.start;
      size_ = kept;
      capacity_ =
          room.size - static_cast<std::size_t>(room.start - static_cast<char*>(room.mapping));
      mapping_ = room.mapping;
      mapping_size_ = room.size;
      return true;
    }
  }
  if (mapping_ != nullptr) {
    // A mapped room that must grow and no new mapping: an ordinary block, the bytes copied.
    auto* grown = static_cast<char*>(std::malloc(capacity));
    if (grown == nullptr) return false;
    std::memcpy(grown, data_, size_);
    const std::size_t kept = size_;
    release();
    data_ = grown;
    size_ = kept;
    capacity_ = capacity;
    return true;
  }
  auto* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr) return false;
  data_ = grown;
  capacity_ = capacity;
  return true;
}

void* allocate_block(void* opaque, std::size_t size) {
  auto& large = *static_cast<LargeBlocks*>(opaque);
  if (size >= large_block) {
    for (auto& block : large.blocks) {
      if (block.start != nullptr) continue;
      const Mapping room = map_large(size);
      if (room.mapping == nullptr) break;
      block = {room.start, room.mapping, room.size};
      return room.start;
    }
  }
  return std::malloc(size);
}

void free_block(void* opaque, void* address) {
  if (address == nullptr) return;
  auto& large = *static_cast<LargeBlocks*>(opaque);
  for (auto& block : large.blocks) {
    if (block.start == address) {
      unmap_large(block.mapping, block.size);
      block = {};
      return;
    }
  }
  std::free(address);
}

}  // namespace morvenline::framework
