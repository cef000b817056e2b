#include "asset_serving.hpp"

#include <brotli/decode.h>

#include <array>
#include <optional>

#include "content_type.hpp"
#include "url_path.hpp"

namespace morvenline::framework {
namespace {

// The file's bytes, decompressed straight into the buffer that goes out with the response (first
// room: the compressed size); nothing when the stream is not one whole, valid Brotli stream.
std::optional<AssetBytes> decompress(const AssetEntry& entry) {
  LargeBlocks blocks;
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(allocate_block, free_block, &blocks);
  if (!decoder) return std::nullopt;
  AssetBytes out;
  std::size_t available_in = entry.size;
  const std::uint8_t* next_in = entry.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_ERROR;
  if (out.reserve(std::max<std::size_t>(entry.size, 64))) {
    for (;;) {
      std::size_t available_out = out.capacity() - out.size();
      std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + out.size();
      result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.set_size(out.capacity() - available_out);
      if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
      if (!out.reserve(out.capacity() * 2)) {
        result = BROTLI_DECODER_RESULT_ERROR;
        break;
      }
    }
  }
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

// The request's path without its query or fragment, should the caller have left them on.
std::string_view path_part(std::string_view request_path) {
  const std::size_t end = request_path.find_first_of("?#");
  return end == std::string_view::npos ? request_path : request_path.substr(0, end);
}

// "/" + the components of `path` joined with "/"; "/" and "\" both separate components, and
// empty and "." components are dropped.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace

Outcome<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view raw = path_part(request_path);
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(raw));
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  const std::string key = asset_key(path);
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 "/index.html"};
  if (table.find) {
    for (const std::string& candidate : candidates) {
      const AssetEntry* entry = table.find(candidate);
      if (!entry) continue;
      std::optional<AssetBytes> bytes = decompress(*entry);
      if (!bytes) continue;  // a broken stream counts as missing
      ServedAsset served;
      served.content_type = content_type_of(path, bytes->view());
      served.bytes = std::move(*bytes);
      return success(std::move(served));
    }
  }
  return failure<ServedAsset, std::string>("asset not found: " + path);
}

}  // namespace morvenline::framework
