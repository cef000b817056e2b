// Serving local-origin paths from the embedded web interface's table, over any request path:
// every answer is the content of one of the table's files, never anything else, and a miss says
// so. Each table key serves its own file.
#include <brotli/decode.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "framework/core/asset_serving.hpp"
#include "framework/core/embedded_assets.hpp"
#include "fuzz_support.hpp"

namespace {

using morvenline::fuzz::check;
namespace fw = morvenline::framework;

std::string inflate(const fw::AssetEntry& entry) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  std::size_t available_in = entry.size;
  const std::uint8_t* next_in = entry.data;
  BrotliDecoderResult result;
  do {
    std::uint8_t buffer[65536];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(decoder);
  check(result == BROTLI_DECODER_RESULT_SUCCESS, "every table entry is a whole Brotli stream");
  return out;
}

struct Table {
  fw::AssetTable table = fw::embedded_asset_table();
  std::set<std::string> contents;
  Table() {
    check(table.count > 0 && table.find != nullptr, "the web interface's table has files");
    for (std::size_t i = 0; i < table.count; ++i) {
      const fw::AssetEntry& entry = table.entries[i];
      check(table.find(entry.path) == &entry, "the lookup finds every key");
      const std::string content = inflate(entry);
      auto served = fw::serve_asset(table, entry.path);
      check(served.ok() && served.value().bytes == content, "each key serves its own file");
      contents.insert(content);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Table table;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  auto served = fw::serve_asset(table.table, path);
  if (served.ok()) {
    check(table.contents.count(served.value().bytes) == 1, "an answer is a file of the table");
    check(!served.value().content_type.empty(), "an answer has a content type");
  } else {
    check(served.error().rfind("asset not found: ", 0) == 0, "a miss says the asset is not found");
  }
  return 0;
}
