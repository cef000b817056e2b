// PNG file -> printer raster, over any file: the streamed road (load_raster, a row at a time)
// gives the raster the whole-picture road (decode_png_file + build_raster) gives, or the same
// decoder error, or a size refusal; a raster has the size its rows say.
// Input byte 0: the widest raster (8 dots a step); byte 1 & 0x80: the rest is the file as is;
// otherwise bytes 2-7 make a valid header (width up to 2048, height up to 65536, colour type and
// depth, interlacing), a palette and transparency follow where the colour type takes them, and the
// remaining bytes are the scanlines, in one IDAT: a PNG whose checksums are right,
// so that decoding gets past the chunk layer.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "raster.hpp"

namespace {

using morvenline::fuzz::check;

void put32(std::vector<std::uint8_t>& out, std::uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
           std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// `data` as a zlib stream of stored (uncompressed) blocks: as valid as a compressed one to the
// decoder, and far cheaper to make for every input than running a compressor.
std::vector<std::uint8_t> stored_zlib(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t block = std::min<std::size_t>(size - at, 65535);
    const bool last = at + block == size;
    out.insert(out.end(),
               {std::uint8_t(last ? 1 : 0), std::uint8_t(block), std::uint8_t(block >> 8),
                std::uint8_t(~block), std::uint8_t(~block >> 8)});
    out.insert(out.end(), data + at, data + at + block);
    at += block;
  } while (at < size);
  put32(out, static_cast<std::uint32_t>(adler32(1, data, static_cast<uInt>(size))));
  return out;
}

std::vector<std::uint8_t> valid_png(const std::uint8_t* data, std::size_t size) {
  struct Format {
    std::uint8_t colour, depth;
  };
  static constexpr Format formats[] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                       {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                       {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
  const std::uint32_t width = 1 + ((data[2] | std::uint32_t{data[3]} << 8) & 0x7FF);
  const std::uint32_t height = 1 + (data[4] | std::uint32_t{data[5]} << 8);
  const Format format = formats[data[6] % std::size(formats)];
  const bool transparency = data[6] & 0x80;
  data += 8, size -= 8;

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {format.depth, format.colour, 0, 0, std::uint8_t(data[-1] & 1)});
  chunk(out, "IHDR", header.data(), header.size());
  if (format.colour == 3) {
    const std::size_t entries = std::size_t{1} << format.depth;
    std::vector<std::uint8_t> palette(entries * 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = i < size ? data[i] : static_cast<std::uint8_t>(i * 37);
    chunk(out, "PLTE", palette.data(), palette.size());
    if (transparency) {
      std::vector<std::uint8_t> alpha(palette.begin(), palette.begin() + entries);
      chunk(out, "tRNS", alpha.data(), alpha.size());
    }
  } else if (transparency && (format.colour == 0 || format.colour == 2)) {
    const std::uint8_t key[6] = {0, size > 0 ? data[0] : std::uint8_t(0), 0, 0x80, 0, 0x40};
    chunk(out, "tRNS", key, format.colour == 0 ? 2 : 6);
  }
  const std::vector<std::uint8_t> packed = stored_zlib(data, size);
  chunk(out, "IDAT", packed.data(), packed.size());
  chunk(out, "IEND", nullptr, 0);
  return out;
}

// The big-endian number at `at` of the file: the header's width at 16, its height at 20.
std::uint64_t header_number(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint64_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

bool is_size_refusal(const morvenline::PrinterError& e) {
  return e.message == "out of range integral type conversion attempted" ||
         e.message == "Bit image height invalid data";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  static morvenline::fuzz::MemoryFile file;
  const std::uint32_t max_width = 8u * data[0];
  const std::vector<std::uint8_t> bytes =
      (data[1] & 0x80) ? std::vector<std::uint8_t>(data + 2, data + size) : valid_png(data, size);
  // Pictures of millions of pixels are allowed (and tested on their own), but every such input
  // would cost megabytes of allocation and clearing: the run keeps to 4 Mi pixels (256 Ki when
  // interlaced), unless the
  // printer's size limits refuse the picture before it is decoded.
  if (bytes.size() >= 24) {
    const std::uint64_t width = header_number(bytes, 16), height = header_number(bytes, 20);
    const bool refused =
        width <= UINT32_MAX && height <= UINT32_MAX &&
        morvenline::raster_size_error(morvenline::fit_size(
            {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, max_width));
    const bool interlaced = bytes.size() >= 29 && bytes[28] != 0;  // held whole
    if (!refused && (width > 65536 || width * height > (interlaced ? 1u << 18 : 1u << 22)))
      return 0;
  }
  const std::string& path = file.write(bytes.data(), bytes.size());

  auto raster = morvenline::load_raster(path, max_width);
  if (raster.ok()) {
    const morvenline::Raster& r = raster.value();
    check(r.width_bytes == (r.width + 7) / 8 &&
              r.rows.size() == std::size_t{r.width_bytes} * r.height,
          "a raster holds its rows");
    check(!morvenline::raster_size_error({r.width, r.height}), "a raster fits the printer command");
  }

  // The whole picture only when it is small: the header's size, read directly.
  if (bytes.size() < 24) return 0;
  const std::uint64_t width = header_number(bytes, 16), height = header_number(bytes, 20);
  if (width * height > (1u << 16) || height > 1024) return 0;
  auto whole = morvenline::decode_png_file(path);
  if (whole.ok()) {
    if (raster.ok()) {
      const morvenline::Raster built = morvenline::build_raster(whole.value(), max_width);
      check(built.width == raster.value().width && built.height == raster.value().height &&
                built.rows == raster.value().rows,
            "the streamed raster is the whole picture's raster");
    } else {
      check(is_size_refusal(raster.error()), "a picture that decodes whole streams too");
    }
  } else if (raster.ok()) {
    morvenline::fuzz::broken("a picture that does not decode whole does not stream either");
  } else if (!is_size_refusal(raster.error())) {
    check(raster.error().kind == "Io" && raster.error().message == whole.error(),
          "both roads give the decoder's error");
  }
  return 0;
}
