// The image bill's picture pipeline on a 544 x 2000 receipt PNG: libpng's decode of the file
// alone, next to the whole road from file to printer raster (decode, fit, flatten, grey,
// threshold, pack), and the steps after decoding on their own. BM_RasterVsDecode times the whole
// road beside libpng's decode in the same iterations; x_floor is the ratio of their medians.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "printing/png_fixtures.hpp"
#include "raster.hpp"

namespace {

using namespace morvenline;

// A receipt-like picture: white paper, lines of dark "glyph" blocks with anti-aliased grey edges,
// a few transparent pixels at the margins (html2canvas output is RGBA).
testkit::Picture receipt_picture() {
  testkit::Picture p = testkit::Picture::filled(544, 2000, 255, 255, 255);
  std::mt19937 random(42);
  for (std::uint32_t line = 0; line < 2000 / 40; ++line) {
    std::uint32_t top = line * 40 + 8;
    for (std::uint32_t x = 16; x + 14 < 528; x += 16) {
      if (random() % 5 == 0) continue;  // spaces between words
      std::uint32_t height = 14 + random() % 10;
      for (std::uint32_t y = top; y < top + height; ++y)
        for (std::uint32_t dx = 0; dx < 12; ++dx) {
          std::uint8_t v = (dx == 0 || dx == 11) ? 150 : static_cast<std::uint8_t>(random() % 60);
          p.set(x + dx, y, v, v, v);
        }
    }
  }
  for (std::uint32_t y = 0; y < 2000; ++y) p.set(0, y, 0, 0, 0, 0);
  return p;
}

const std::string& receipt_file() {
  static const std::string path = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("image_pipeline_bench_" + std::to_string(::getpid()) + ".png");
    auto bytes = testkit::png_bytes(receipt_picture());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::atexit([] { std::filesystem::remove(receipt_file()); });
    return file.string();
  }();
  return path;
}

// libpng alone, through its simplified API: file to 8-bit RGBA.
void BM_LibpngDecodeOnly(benchmark::State& state) {
  const std::string& path = receipt_file();
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) state.SkipWithError(image.message);
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
      state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngDecodeOnly)->Unit(benchmark::kMillisecond);

// Our decoder (libpng's low-level reader) alone.
void BM_DecodePngFile(benchmark::State& state) {
  const std::string& path = receipt_file();
  for (auto _ : state) {
    auto image = decode_png_file(path);
    benchmark::DoNotOptimize(image.value().pixels.data());
  }
}
BENCHMARK(BM_DecodePngFile)->Unit(benchmark::kMillisecond);

// File to printer raster: what the image bill does.
void BM_LoadRaster(benchmark::State& state) {
  const std::string& path = receipt_file();
  for (auto _ : state) {
    auto raster = load_raster(path, 576);
    benchmark::DoNotOptimize(raster.value().rows.data());
  }
}
BENCHMARK(BM_LoadRaster)->Unit(benchmark::kMillisecond);

// The steps after decoding: fit, flatten, grey, threshold, pack.
void BM_StepsAfterDecoding(benchmark::State& state) {
  auto image = decode_png_file(receipt_file());
  for (auto _ : state) {
    Raster raster = build_raster(image.value(), static_cast<std::uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(raster.rows.data());
  }
}
BENCHMARK(BM_StepsAfterDecoding)->Arg(576)->Arg(384)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RasterVsDecode(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::string& path = receipt_file();
  std::vector<std::uint8_t> pixels;
  std::vector<double> floor, whole;
  for (auto _ : state) {
    const auto start = clock::now();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) state.SkipWithError(image.message);
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
      state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels.data());
    const auto decoded = clock::now();
    auto raster = load_raster(path, 576);
    benchmark::DoNotOptimize(raster.value().rows.data());
    const auto rastered = clock::now();
    floor.push_back(std::chrono::duration<double, std::milli>(decoded - start).count());
    whole.push_back(std::chrono::duration<double, std::milli>(rastered - decoded).count());
    state.SetIterationTime(std::chrono::duration<double>(rastered - decoded).count());
  }
  state.counters["decode_ms"] = median(floor);
  state.counters["raster_ms"] = median(whole);
  state.counters["x_floor"] = median(whole) / median(floor);
}
BENCHMARK(BM_RasterVsDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
