#pragma once
// Bill pictures to printer rasters: PNG decoding, fitting, flattening onto white, grey, the dot
// threshold and the row layout of GS v 0 (leftmost pixel in the most significant bit).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../base/outcome.hpp"
#include "printer_error.hpp"

namespace morvenline {

// 8-bit RGBA, rows from top to bottom, 4 bytes per pixel, straight (not premultiplied) alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Dots to print, row by row; each row is width_bytes bytes.
struct Raster {
  std::uint32_t width = 0;  // in dots
  std::uint32_t height = 0;
  std::uint32_t width_bytes = 0;
  std::vector<std::uint8_t> rows;
};

// Reads a PNG file of any colour type and bit depth into 8-bit RGBA; the error is the decoder's
// description. The whole picture is held in memory: one whose decoding would take more than
// 512 MiB (pixels, row table and the decoder's rows together) is refused.
Outcome<RgbaImage, std::string> decode_png_file(const std::string& path);

// A picture wider than max_width shrinks, keeping its aspect ratio, to the largest size inside a
// max_width x max_width square (sides rounded half away from zero, at least 1); any other picture
// keeps its size.
ImageSize fit_size(ImageSize picture, std::uint32_t max_width);

// Nearest-neighbour resampling to `size` (each target pixel takes the source pixel under its
// centre).
RgbaImage scale_nearest(const RgbaImage& picture, ImageSize size);

// A colour channel of a pixel with opacity `alpha`, composed onto white.
inline std::uint8_t flatten_on_white(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha + (255 - alpha) * 255) / 255);
}

// Rec. 709 luma of 8-bit values, integer arithmetic.
inline std::uint8_t grey_level(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((1063u * r + 3576u * g + 361u * b) / 5000u);
}

inline bool prints_dot(std::uint8_t grey) {
  return grey <= 128;
}

// Whether a raster of this size can be sent: 65536 dots or more either way is an "Io" error, a
// height from 33024 dots on an "Input" error.
std::optional<PrinterError> raster_size_error(ImageSize size);

// Fit, flatten, grey, threshold and pack in one pass over the target pixels.
Raster build_raster(const RgbaImage& picture, std::uint32_t max_width);

// The saved picture file as a raster no wider than max_width; every failure is a printer-layer
// error. The size limits are checked on the file's header, before any pixel is decoded. Rows are
// decoded one at a time and packed as they arrive, so memory holds the raster and one picture row;
// only an interlaced picture, whose rows come in several passes, is decoded whole, under the
// memory cap of decode_png_file. Pictures of more than 2^28 pixels are refused as too large.
Outcome<Raster, PrinterError> load_raster(const std::string& path, std::uint32_t max_width);

}  // namespace morvenline
