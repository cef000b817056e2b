// Serving one request from the embedded asset table: lookup plus decompression of the stored
// Brotli stream, which happens afresh on every request. Measured for the largest file of the
// executable's own table (the web interface, or the placeholder page when web/ is not set up),
// and for a stand-in of the large background images (1.7 MB of incompressible bytes) and of a
// compressible script bundle, next to a plain copy of the same bytes.
//
// BM_ServeLargestFresh is the figure that counts: the largest file served the way the application
// serves it, into memory that comes fresh from the system (freed memory is handed back before each
// request, as happens between a page's requests), timed beside its floor in the same iterations:
// the same stream decompressed into a buffer and decoder memory that are reused and already
// touched. `x_floor` is the ratio of the two medians.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asset_bundle.hpp"
#include "framework/core/asset_serving.hpp"
#include "framework/core/embedded_assets.hpp"

namespace {

using namespace morvenline;
using framework::AssetEntry;
using framework::AssetTable;

const AssetTable& web_table() {
  static const AssetTable table = framework::embedded_asset_table();
  return table;
}

// The largest file of the executable's table, by decompressed size.
struct Largest {
  std::string path;
  std::size_t compressed = 0, bytes = 0;
};
const Largest& largest() {
  static const Largest found = [] {
    Largest best;
    for (std::size_t i = 0; i < web_table().count; ++i) {
      const std::string path(web_table().entries[i].path);
      const auto served = framework::serve_asset(web_table(), path);
      if (served.ok() && served.value().bytes.size() >= best.bytes)
        best = {path, web_table().entries[i].size, served.value().bytes.size()};
    }
    return best;
  }();
  return found;
}

void BM_ServeLargestWebFile(benchmark::State& state) {
  const Largest& file = largest();
  for (auto _ : state) {
    auto served = framework::serve_asset(web_table(), file.path);
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(file.path + " (" + std::to_string(file.compressed) + " -> " +
                 std::to_string(file.bytes) + " bytes)");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_ServeLargestWebFile)->Unit(benchmark::kMicrosecond);

// Decoder memory from one arena that is touched once and reused: no page is fresh.
struct ReusedArena {
  std::vector<char> bytes = std::vector<char>(64u << 20, 1);
  std::size_t used = 0;
  static void* allocate(void* opaque, std::size_t size) {
    auto& arena = *static_cast<ReusedArena*>(opaque);
    size = (size + 63) / 64 * 64;
    if (arena.used + size > arena.bytes.size()) return nullptr;
    void* block = arena.bytes.data() + arena.used;
    arena.used += size;
    return block;
  }
  static void release(void*, void*) {}
};

bool decompress_into_reused(const AssetEntry& entry, std::string& out, ReusedArena& arena) {
  arena.used = 0;
  BrotliDecoderState* decoder =
      BrotliDecoderCreateInstance(&ReusedArena::allocate, &ReusedArena::release, &arena);
  std::size_t available_in = entry.size, available_out = out.size();
  const std::uint8_t* next_in = entry.data;
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const auto result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(decoder);
  return result == BROTLI_DECODER_RESULT_SUCCESS;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ServeLargestFresh(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const Largest& file = largest();
  const AssetEntry* entry = web_table().find(file.path);
  static ReusedArena arena;
  std::string reused(file.bytes + 64, '\0');
  std::vector<double> serve, floor;
  for (auto _ : state) {
    malloc_trim(0);
    const auto start = clock::now();
    auto served = framework::serve_asset(web_table(), file.path);
    benchmark::DoNotOptimize(served);
    const auto served_at = clock::now();
    served = failure<framework::ServedAsset, std::string>("released");
    const auto floor_start = clock::now();
    if (!decompress_into_reused(*entry, reused, arena)) state.SkipWithError("floor failed");
    const auto floor_end = clock::now();
    const double seconds = std::chrono::duration<double>(served_at - start).count();
    state.SetIterationTime(seconds);
    serve.push_back(seconds * 1e6);
    floor.push_back(std::chrono::duration<double>(floor_end - floor_start).count() * 1e6);
  }
  state.counters["floor_us"] = median(floor);
  state.counters["serve_us"] = median(serve);
  state.counters["x_floor"] = median(serve) / median(floor);
  state.SetLabel(file.path + " (" + std::to_string(file.bytes) + " bytes)");
}
BENCHMARK(BM_ServeLargestFresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_LookupOnly(benchmark::State& state) {
  const std::string path = largest().path;
  for (auto _ : state) benchmark::DoNotOptimize(web_table().find(path));
}
BENCHMARK(BM_LookupOnly);

// A one-entry-plus-start-page table made here, served through the same path rules.
struct StandIn {
  std::string index_stream, stream, original;
  AssetEntry entries[2];
  static inline const StandIn* current = nullptr;

  StandIn(std::string bytes, int quality)
      : index_stream(embed::brotli_compress("<!doctype html>", quality)),
        stream(embed::brotli_compress(bytes, quality)),
        original(std::move(bytes)) {
    entries[0] = {"/index.html", reinterpret_cast<const std::uint8_t*>(index_stream.data()),
                  index_stream.size()};
    entries[1] = {"/big.bin", reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()};
  }
  AssetTable table() const {
    current = this;
    AssetTable t;
    t.entries = entries;
    t.count = 2;
    t.find = [](std::string_view key) -> const AssetEntry* {
      for (const auto& e : current->entries)
        if (e.path == key) return &e;
      return nullptr;
    };
    return t;
  }
};

std::string incompressible(std::size_t size) {
  std::mt19937_64 random(7);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random());
  std::memcpy(bytes.data(), "\x89PNG\r\n\x1a\n", 8);
  return bytes;
}

std::string script_like(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "export function node_" + std::to_string(i) + "(a,b){return a*" +
            std::to_string(i % 97) + "+b;}\n";
  return text;
}

void serve_stand_in(benchmark::State& state, const StandIn& stand_in) {
  const AssetTable table = stand_in.table();
  for (auto _ : state) {
    auto served = framework::serve_asset(table, "/big.bin");
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(std::to_string(stand_in.stream.size()) + " -> " +
                 std::to_string(stand_in.original.size()) + " bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stand_in.original.size()));
}

void BM_ServeIncompressibleImage(benchmark::State& state) {
  static const StandIn image(incompressible(1'746'540), 9);
  serve_stand_in(state, image);
}
BENCHMARK(BM_ServeIncompressibleImage)->Unit(benchmark::kMicrosecond);

void BM_ServeScriptBundle(benchmark::State& state) {
  static const StandIn script(script_like(400'000), 9);
  serve_stand_in(state, script);
}
BENCHMARK(BM_ServeScriptBundle)->Unit(benchmark::kMicrosecond);

// Baseline: copying the image's bytes into a fresh buffer, as the decompression must at least do.
void BM_CopyImageBytes(benchmark::State& state) {
  static const std::string bytes = incompressible(1'746'540);
  for (auto _ : state) {
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CopyImageBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
