#pragma once
// The bytes of one served asset: a buffer that the decompressor writes straight into and that is
// handed on as it is, never cleared first and never copied. Large buffers (a background picture)
// are backed by huge pages where the system has them, so that a fresh buffer costs a few page
// faults rather than one for every 4 KiB.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace morvenline::framework {

class AssetBytes {
 public:
  AssetBytes() = default;
  AssetBytes(const AssetBytes&) = delete;
  AssetBytes& operator=(const AssetBytes&) = delete;
  AssetBytes(AssetBytes&& other) noexcept;
  AssetBytes& operator=(AssetBytes&& other) noexcept;
  ~AssetBytes();

  // Room for at least `capacity` bytes, the ones written so far kept; the new bytes are not
  // cleared. False when no memory is to be had (the buffer is unchanged then).
  bool reserve(std::size_t capacity);
  // The first `size` bytes of the room are the content (size <= capacity()).
  void set_size(std::size_t size) { size_ = size; }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_ == nullptr ? "" : data_, size_}; }
  operator std::string() const { return std::string(view()); }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  void* mapping_ = nullptr;  // the whole mapping when the room is one of huge pages
  std::size_t mapping_size_ = 0;
  void release();
};

inline bool operator==(const AssetBytes& a, const AssetBytes& b) {
  return a.view() == b.view();
}
inline bool operator==(const AssetBytes& a, std::string_view b) {
  return a.view() == b;
}
inline bool operator==(const AssetBytes& a, const std::string& b) {
  return a.view() == std::string_view(b);
}
inline bool operator==(const AssetBytes& a, const char* b) {
  return a.view() == std::string_view(b);
}
inline std::ostream& operator<<(std::ostream& out, const AssetBytes& bytes) {
  return out << bytes.size() << " bytes";
}

// Memory for the decompressor's own large tables and window, the same way: huge pages for large
// blocks. For `BrotliDecoderCreateInstance`; `opaque` is a `LargeBlocks` record that outlives the
// decoder.
struct LargeBlocks {
  static constexpr int most = 8;
  struct Block {
    void* start = nullptr;  // what was handed out
    void* mapping = nullptr;
    std::size_t size = 0;
  } blocks[most];
};
void* allocate_block(void* opaque, std::size_t size);
void free_block(void* opaque, void* address);

}  // namespace morvenline::framework
