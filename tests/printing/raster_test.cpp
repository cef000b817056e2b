#include "raster.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "printing/png_fixtures.hpp"

namespace morvenline {
namespace {

using testkit::Picture;

RgbaImage as_image(const Picture& p) {
  return RgbaImage{p.width, p.height, p.rgba};
}

// A scratch folder of this test process.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    path = std::filesystem::temp_directory_path() / ("raster_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    auto file = path / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
};

TEST(RasterFit, ShrinksOnlyWiderPicturesIntoTheSquare) {
  struct Case {
    ImageSize picture;
    std::uint32_t max_width;
    ImageSize printed;
  } cases[] = {
      {{1000, 3000}, 576, {192, 576}},
      {{577, 2000}, 576, {166, 576}},
      {{600, 400}, 576, {576, 384}},
      {{544, 2000}, 576, {544, 2000}},  // not wider: never scaled, however tall
      {{576, 576}, 576, {576, 576}},
      {{10, 10}, 576, {10, 10}},     // never enlarged
      {{5, 3}, 0, {1, 1}},           // width 0: a single pixel
      {{100000, 1}, 576, {576, 1}},  // rounds to 0.00576, kept at 1
      {{3, 2}, 2, {2, 1}},           // 1.333 -> 1
      {{4, 1}, 2, {2, 1}},           // 0.5 -> 1 (at least 1)
      {{8, 3}, 4, {4, 2}},           // 1.5 rounds away from zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_size(c.picture, c.max_width), c.printed)
        << c.picture.width << "x" << c.picture.height << " at " << c.max_width;
}

TEST(RasterPixels, FlattenGreyAndThreshold) {
  // Grey of exactly 128 prints a dot, 129 does not.
  EXPECT_TRUE(prints_dot(grey_level(128, 128, 128)));
  EXPECT_FALSE(prints_dot(grey_level(129, 129, 129)));
  // Rec. 709 weights on the stored values, integer division.
  EXPECT_EQ(grey_level(255, 0, 0), 54);   // 1063*255/5000 = 54.2
  EXPECT_EQ(grey_level(0, 255, 0), 182);  // 182.3
  EXPECT_EQ(grey_level(0, 0, 255), 18);   // 18.4
  EXPECT_EQ(grey_level(255, 255, 255), 255);
  // Transparency onto white.
  EXPECT_EQ(flatten_on_white(0, 0), 255);
  EXPECT_EQ(flatten_on_white(0, 128), 127);
  EXPECT_EQ(flatten_on_white(200, 255), 200);
  EXPECT_EQ(flatten_on_white(100, 100), (100 * 100 + 155 * 255) / 255);
}

TEST(RasterBuild, PacksRowsLeftmostPixelInTheHighBit) {
  // 10 x 2: row 0 has dots at x = 0, 7, 8, 9; row 1 is white but for x = 1.
  Picture p = Picture::filled(10, 2, 255, 255, 255);
  p.set(0, 0, 0, 0, 0);
  p.set(7, 0, 128, 128, 128);  // grey 128: a dot
  p.set(8, 0, 0, 0, 0, 255);
  p.set(9, 0, 20, 20, 20);
  p.set(3, 0, 129, 129, 129);  // grey 129: white
  p.set(5, 0, 0, 0, 0, 0);     // fully transparent black: white
  p.set(1, 1, 0, 0, 0, 200);   // mostly opaque black: a dot
  Raster r = build_raster(as_image(p), 576);
  EXPECT_EQ(r.width, 10u);
  EXPECT_EQ(r.height, 2u);
  EXPECT_EQ(r.width_bytes, 2u);
  EXPECT_EQ(r.rows, (std::vector<std::uint8_t>{0x81, 0xC0, 0x40, 0x00}));
}

TEST(RasterBuild, ScalesByNearestNeighbour) {
  // Columns alternate black and white in pairs: B B W W B B W W; halved, each target pixel takes
  // the source pixel under its centre (source columns 1, 3, 5, 7): B W B W.
  Picture p = Picture::filled(8, 2, 255, 255, 255);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x : {0u, 1u, 4u, 5u}) p.set(x, y, 0, 0, 0);
  Raster r = build_raster(as_image(p), 4);
  EXPECT_EQ(r.width, 4u);
  EXPECT_EQ(r.height, 1u);
  EXPECT_EQ(r.rows, (std::vector<std::uint8_t>{0xA0}));

  Raster big = build_raster(as_image(Picture::filled(1000, 3000, 0, 0, 0)), 576);
  EXPECT_EQ(big.width, 192u);
  EXPECT_EQ(big.height, 576u);
  EXPECT_EQ(big.width_bytes, 24u);
  EXPECT_EQ(big.rows, std::vector<std::uint8_t>(24 * 576, 0xFF));
}

TEST(RasterLimits, RefusesSizesThePrinterCommandCannotCarry) {
  EXPECT_FALSE(raster_size_error({576, 33023}).has_value());
  EXPECT_FALSE(raster_size_error({65535, 1}).has_value());
  auto input = raster_size_error({8, 33024});
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->kind, "Input");
  EXPECT_EQ(input->message, "Bit image height invalid data");
  EXPECT_EQ(raster_size_error({8, 65535})->kind, "Input");
  for (ImageSize size : {ImageSize{8, 65536}, ImageSize{65536, 1}}) {
    auto io = raster_size_error(size);
    ASSERT_TRUE(io.has_value());
    EXPECT_EQ(io->kind, "Io");
    EXPECT_EQ(io->message, "out of range integral type conversion attempted");
  }
}

TEST(PngDecode, ReadsEveryStoredLayoutAsTheSameRgba) {
  ScratchFolder folder;
  // Colours whose grey channel (red) survives the grey layouts.
  Picture p = Picture::filled(3, 2, 255, 255, 255);
  p.set(0, 0, 0, 0, 0);
  p.set(1, 0, 128, 128, 128);
  p.set(2, 1, 200, 200, 200, 0);  // transparent in the layouts with alpha
  struct Case {
    const char* name;
    png_uint_32 format;
    bool alpha;
  } cases[] = {
      {"rgba", PNG_FORMAT_RGBA, true},
      {"rgb", PNG_FORMAT_RGB, false},
      {"grey", PNG_FORMAT_GRAY, false},
      {"grey_alpha", PNG_FORMAT_GA, true},
      {"palette_alpha", PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, true},
  };
  for (const auto& c : cases) {
    auto path = folder.write(std::string(c.name) + ".png", testkit::png_bytes(p, c.format));
    auto decoded = decode_png_file(path);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    EXPECT_EQ(decoded.value().width, 3u);
    EXPECT_EQ(decoded.value().height, 2u);
    Picture expected = p;
    if (!c.alpha) expected.set(2, 1, 200, 200, 200, 255);
    EXPECT_EQ(decoded.value().pixels, expected.rgba) << c.name;
  }
}

TEST(PngDecode, SixteenBitChannelsAreScaledToEight) {
  ScratchFolder folder;
  Picture p = Picture::filled(2, 1, 255, 255, 255);
  p.set(0, 0, 0, 0, 0);
  auto path =
      folder.write("deep.png", testkit::png_bytes(p, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR));
  auto decoded = decode_png_file(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(PngDecode, FailuresCarryTheDecoderDescriptionAsIo) {
  ScratchFolder folder;
  auto valid = testkit::png_bytes(Picture::filled(40, 40, 10, 20, 30));
  std::vector<std::uint8_t> truncated(valid.begin(),
                                      valid.begin() + static_cast<long>(valid.size() / 2));
  std::string files[] = {
      folder.write("text.png", {'h', 'e', 'l', 'l', 'o'}),
      folder.write("empty.png", {}),
      folder.write("truncated.png", truncated),
      (folder.path / "missing.png").string(),
  };
  for (const auto& file : files) {
    auto raster = load_raster(file, 576);
    ASSERT_FALSE(raster.ok()) << file;
    EXPECT_EQ(raster.error().kind, "Io") << file;
    EXPECT_FALSE(raster.error().message.empty()) << file;
  }
  EXPECT_EQ(load_raster(files[3], 576).error().message, "No such file or directory");
}

TEST(PngDecode, TallPicturesHitTheHeightLimitsAfterFitting) {
  ScratchFolder folder;
  auto path = folder.write("tall.png",
                           testkit::png_bytes(Picture::filled(8, 33024, 0, 0, 0), PNG_FORMAT_GRAY));
  auto tall = load_raster(path, 576);
  ASSERT_FALSE(tall.ok());
  EXPECT_EQ(tall.error().kind, "Input");
  EXPECT_EQ(tall.error().message, "Bit image height invalid data");
  // The same picture squeezed into 8 x 8 fits.
  auto squeezed = load_raster(path, 0);
  ASSERT_TRUE(squeezed.ok());
  EXPECT_EQ(squeezed.value().height, 1u);
}

// A PNG whose header declares width x height pixels but whose image data holds only a few zero
// rows: what a hostile page can send in under a hundred bytes.
std::vector<std::uint8_t> header_only_png(std::uint32_t width, std::uint32_t height,
                                          std::uint8_t colour, std::uint8_t interlace) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(n >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<std::uint8_t> header;
  be32(header, width);
  be32(header, height);
  header.insert(header.end(), {8, colour, 0, 0, interlace});
  chunk("IHDR", header);
  std::vector<std::uint8_t> rows(64, 0);
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 9);
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

// Writes a width x height 8-bit grey PNG row by row, never holding the picture: `row_of` fills
// row y.
void write_grey_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                    bool interlaced,
                    const std::function<void(std::uint32_t, std::vector<std::uint8_t>&)>& row_of) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(width);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (std::uint32_t y = 0; y < height; ++y) {
      row_of(y, row);
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

#ifdef _WIN32
// Windows has no address-space cap for a child: there the result is checked, the bound on memory
// only on POSIX.
template <typename Body>
void expect_within_memory(std::size_t, Body body) {
  EXPECT_EQ(body(), 0);
}
#else
// Runs `body` in a child process whose address space is capped at `megabytes`; the child's exit
// code is body's result (0 for success). A decoder that allocates more than the cap fails there.
template <typename Body>
[[noreturn]] void run_capped(std::size_t megabytes, Body& body) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = megabytes << 20;
  ::setrlimit(RLIMIT_AS, &limit);
  std::_Exit(body());
}

template <typename Body>
void expect_within_memory(std::size_t megabytes, Body body) {
  EXPECT_EXIT(run_capped(megabytes, body), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(PngStreaming, HugeDeclaredSizesAreRefusedFromTheHeaderWithLittleMemory) {
  ScratchFolder folder;
  // 1 x 134,217,728 pixels in a few dozen bytes: the printer command cannot carry that height.
  auto bytes = header_only_png(1, 134217728, PNG_COLOR_TYPE_GRAY, 0);
  EXPECT_LT(bytes.size(), 100u);
  const std::string tall = folder.write("tall.png", bytes);
  expect_within_memory(128, [&] {
    auto raster = load_raster(tall, 576);
    return !raster.ok() && raster.error().kind == "Io" &&
                   raster.error().message == "out of range integral type conversion attempted"
               ? 0
               : 1;
  });
  // Wide pictures fit on paper, but one row of 2^30 pixels is beyond what decoding may take; so
  // is an interlaced picture, held whole, of 12000 x 12000, and a picture of more than 2^28 pixels,
  // however little memory its rows take.
  const std::string wide =
      folder.write("wide.png", header_only_png(1u << 30, 1, PNG_COLOR_TYPE_RGB_ALPHA, 0));
  const std::string interlaced =
      folder.write("interlaced.png", header_only_png(12000, 12000, PNG_COLOR_TYPE_GRAY, 1));
  const std::string many =
      folder.write("many.png", header_only_png(16385, 16384, PNG_COLOR_TYPE_GRAY, 0));
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {wide, "image of 1073741824x1 pixels is too large to decode"},
      {interlaced, "image of 12000x12000 pixels is too large to decode"},
      {many, "image of 16385x16384 pixels is too large to decode"},
  };
  for (const auto& c : cases) {
    auto raster = load_raster(c.path, 576);
    ASSERT_FALSE(raster.ok()) << c.path;
    EXPECT_EQ(raster.error().kind, "Io");
    EXPECT_EQ(raster.error().message, c.message);
  }
  // The whole-picture decoder counts its row table too: 1 x 134,217,728 is over the cap.
  auto whole = decode_png_file(tall);
  ASSERT_FALSE(whole.ok());
  EXPECT_EQ(whole.error(), "image of 1x134217728 pixels is too large to decode");
}

TEST(PngStreaming, LargePicturesPrintScaledWithinBoundedMemory) {
  ScratchFolder folder;
  // 20000 x 7000, left half black: 560 MB as RGBA, decoded a row at a time.
  const std::string path = (folder.path / "large.png").string();
  write_grey_png(path, 20000, 7000, false, [](std::uint32_t, std::vector<std::uint8_t>& row) {
    std::fill(row.begin(), row.begin() + 10000, 0);
    std::fill(row.begin() + 10000, row.end(), 255);
  });
  expect_within_memory(192, [&] {
    auto raster = load_raster(path, 576);
    if (!raster.ok() || raster.value().width != 576 || raster.value().height != 202) return 1;
    std::vector<std::uint8_t> row(72, 0);
    std::fill(row.begin(), row.begin() + 36, 0xFF);
    for (std::uint32_t y = 0; y < 202; ++y)
      if (!std::equal(row.begin(), row.end(), raster.value().rows.begin() + y * 72)) return 2;
    return 0;
  });
  // 576 x 240000 fits the width, so it keeps its height, which the printer command cannot carry.
  const std::string tall = (folder.path / "tall.png").string();
  write_grey_png(tall, 576, 240000, false, [](std::uint32_t, std::vector<std::uint8_t>& row) {
    std::fill(row.begin(), row.end(), 0);
  });
  auto refused = load_raster(tall, 576);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, "Io");
  EXPECT_EQ(refused.error().message, "out of range integral type conversion attempted");
}

TEST(PngStreaming, InterlacedAndStreamedPicturesGiveTheSameRaster) {
  ScratchFolder folder;
  auto pattern = [](std::uint32_t y, std::vector<std::uint8_t>& row) {
    for (std::size_t x = 0; x < row.size(); ++x)
      row[x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 251);
  };
  for (std::uint32_t max_width : {576u, 200u, 0u}) {
    const std::string plain = (folder.path / "plain.png").string();
    const std::string interlaced = (folder.path / "interlaced.png").string();
    write_grey_png(plain, 700, 333, false, pattern);
    write_grey_png(interlaced, 700, 333, true, pattern);
    auto a = load_raster(plain, max_width);
    auto b = load_raster(interlaced, max_width);
    ASSERT_TRUE(a.ok() && b.ok()) << max_width;
    auto whole = decode_png_file(plain);
    ASSERT_TRUE(whole.ok());
    Raster c = build_raster(whole.value(), max_width);
    EXPECT_EQ(a.value().width, c.width) << max_width;
    EXPECT_EQ(a.value().height, c.height) << max_width;
    EXPECT_EQ(a.value().rows, c.rows) << max_width;
    EXPECT_EQ(b.value().rows, c.rows) << max_width;
  }
}

}  // namespace
}  // namespace morvenline
