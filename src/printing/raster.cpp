#include "raster.hpp"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "file_path.hpp"

namespace morvenline {

namespace {

// Decoding may take at most this much memory; larger pictures are refused, not attempted.
constexpr std::uint64_t max_decoded_bytes = 512ull * 1024 * 1024;
// Nor more pixels than this, however little memory they take a row at a time: a few hundred bytes
// of compressed file can declare rows without end, and each costs decoding time.
constexpr std::uint64_t max_decoded_pixels = 1ull << 28;

// libpng's own row buffers while it reads: the current and the previous row, at up to 8 bytes a
// pixel (16-bit RGBA before scaling) plus their filter byte and alignment.
std::uint64_t decoder_row_bytes(std::uint32_t width) {
  return 2 * (std::uint64_t{width} * 8 + 64);
}

// Raster rows built as the picture's rows arrive, top to bottom: each source row is packed into
// every raster row that samples it (none, one or several).
struct RasterPacking {
  ImageSize source;
  bool scaled = false;
  std::vector<std::uint32_t> xs, ys;  // nearest source column / row of each target, when scaled
  Raster raster;
  std::uint32_t next_row = 0;  // the first raster row not packed yet
};

RasterPacking start_packing(ImageSize source, std::uint32_t max_width);
void pack_source_row(RasterPacking& packing, std::uint32_t y, const std::uint8_t* rgba);

enum class PngGoal { whole_image, raster };

// Everything the libpng callbacks and the jump target touch lives here, outside the frame that
// calls setjmp, so a long jump leaves no C++ object half-built.
struct PngRead {
  std::FILE* file = nullptr;
  PngGoal goal = PngGoal::whole_image;
  std::uint32_t max_width = 0;          // raster goal
  std::string message;                  // the decoder's description when reading failed
  std::optional<PrinterError> refusal;  // raster goal: the printer command cannot carry it
  RgbaImage image;                      // the whole picture (whole-image goal, interlaced files)
  std::vector<png_bytep> row_pointers;
  std::vector<std::uint8_t> row;  // the row being decoded (raster goal, no interlacing)
  RasterPacking packing;          // raster goal
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  read->message = message ? message : "PNG decoding failed";
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

std::string too_large(png_uint_32 width, png_uint_32 height) {
  return "image of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels is too large to decode";
}

bool read_png(PngRead& read) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, on_png_error, on_png_warning);
  if (png == nullptr) {
    read.message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    read.message = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, read.file);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (read.goal == PngGoal::raster) {
    read.refusal = raster_size_error(fit_size({width, height}, read.max_width));
    if (read.refusal) {
      png_destroy_read_struct(&png, &info, nullptr);
      return false;
    }
  }
  // Interlaced rows come in seven passes over the whole picture, so such a picture is held whole.
  const bool whole =
      read.goal == PngGoal::whole_image || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  const std::uint64_t memory =
      decoder_row_bytes(width) +
      (whole ? std::uint64_t{width} * height * 4 + std::uint64_t{height} * sizeof(png_bytep)
             : std::uint64_t{width} * 4);
  if (memory > max_decoded_bytes || std::uint64_t{width} * height > max_decoded_pixels) {
    read.message = too_large(width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  // Stored values as they are (no gamma handling): palette and low bit depths expanded, 16 bits
  // scaled to 8, grey spread to RGB, opaque alpha added where the file has none.
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (read.goal == PngGoal::raster) read.packing = start_packing({width, height}, read.max_width);
  if (whole) {
    read.image.width = width;
    read.image.height = height;
    read.image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    read.row_pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
      read.row_pointers[y] = read.image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, read.row_pointers.data());
    if (read.goal == PngGoal::raster)
      for (png_uint_32 y = 0; y < height; ++y)
        pack_source_row(read.packing, y, read.row_pointers[y]);
  } else {
    read.row.resize(static_cast<std::size_t>(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, read.row.data(), nullptr);
      pack_source_row(read.packing, y, read.row.data());
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Opens the file, checks its signature and reads it; false with read.message (or read.refusal)
// when that failed.
bool read_png_file(const std::string& path, PngRead& read) {
  read.file = open_c_file(path, "rb");
  if (read.file == nullptr) {  // errno: the C library's numbers, read in the generic category
    read.message = std::generic_category().message(errno);
    return false;
  }
  unsigned char signature[8] = {};
  const bool is_png = std::fread(signature, 1, sizeof signature, read.file) == sizeof signature &&
                      png_sig_cmp(signature, 0, sizeof signature) == 0;
  if (!is_png) {
    std::fclose(read.file);
    read.message = "the file is not a PNG picture (bad signature)";
    return false;
  }
  std::rewind(read.file);
  const bool ok = read_png(read);
  std::fclose(read.file);
  return ok;
}

}  // namespace

Outcome<RgbaImage, std::string> decode_png_file(const std::string& path) {
  PngRead read;
  read.goal = PngGoal::whole_image;
  if (!read_png_file(path, read)) return failure<RgbaImage, std::string>(std::move(read.message));
  return success<RgbaImage, std::string>(std::move(read.image));
}

ImageSize fit_size(ImageSize picture, std::uint32_t max_width) {
  if (picture.width <= max_width) return picture;
  double factor = std::min(static_cast<double>(max_width) / picture.width,
                           static_cast<double>(max_width) / picture.height);
  auto side = [factor](std::uint32_t old_side) {
    double scaled = std::round(old_side * factor);
    return scaled < 1 ? std::uint32_t{1} : static_cast<std::uint32_t>(scaled);
  };
  return {side(picture.width), side(picture.height)};
}

namespace {

// Source index under the centre of target index i, for a side going from `from` to `to` pixels.
std::vector<std::uint32_t> nearest_indices(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> indices(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    std::uint64_t source = ((2ull * i + 1) * from) / (2ull * to);
    indices[i] = static_cast<std::uint32_t>(source < from ? source : from - 1);
  }
  return indices;
}

}  // namespace

RgbaImage scale_nearest(const RgbaImage& picture, ImageSize size) {
  RgbaImage out;
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 4);
  if (picture.width == 0 || picture.height == 0) return out;
  auto xs = nearest_indices(picture.width, size.width);
  auto ys = nearest_indices(picture.height, size.height);
  std::uint8_t* target = out.pixels.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const std::uint8_t* row =
        picture.pixels.data() + static_cast<std::size_t>(ys[y]) * picture.width * 4;
    for (std::uint32_t x = 0; x < size.width; ++x, target += 4)
      std::memcpy(target, row + static_cast<std::size_t>(xs[x]) * 4, 4);
  }
  return out;
}

std::optional<PrinterError> raster_size_error(ImageSize size) {
  if (size.width >= 65536 || size.height >= 65536)
    return PrinterError{"Io", "out of range integral type conversion attempted"};
  if (size.height >= 33024) return PrinterError{"Input", "Bit image height invalid data"};
  return std::nullopt;
}

namespace {

// Whether the source pixel prints a dot: flattened onto white, its grey is 128 or less. The grey is
// the weighted sum divided by 5000, so "grey <= 128" is "sum < 129 * 5000", without the division.
inline bool pixel_prints(const std::uint8_t* p) {
  std::uint32_t r = p[0], g = p[1], b = p[2];
  const std::uint32_t a = p[3];
  if (a != 255) {
    r = flatten_on_white(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(a));
    g = flatten_on_white(static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(a));
    b = flatten_on_white(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a));
  }
  return 1063u * r + 3576u * g + 361u * b < 129u * 5000u;
}

}  // namespace

namespace {

RasterPacking start_packing(ImageSize source, std::uint32_t max_width) {
  const ImageSize size = fit_size(source, max_width);
  RasterPacking packing;
  packing.source = source;
  packing.raster.width = size.width;
  packing.raster.height = size.height;
  packing.raster.width_bytes = (size.width + 7) / 8;
  packing.raster.rows.assign(static_cast<std::size_t>(packing.raster.width_bytes) * size.height, 0);
  packing.scaled = size.width != source.width || size.height != source.height;
  if (packing.scaled && source.width != 0 && source.height != 0) {
    packing.xs = nearest_indices(source.width, size.width);
    packing.ys = nearest_indices(source.height, size.height);
  }
  return packing;
}

void pack_source_row(RasterPacking& packing, std::uint32_t y, const std::uint8_t* rgba) {
  Raster& raster = packing.raster;
  if (packing.source.width == 0) return;
  // The source rows that raster rows sample never go back up, so the rows this one feeds follow
  // one another.
  for (; packing.next_row < raster.height &&
         (packing.scaled ? packing.ys[packing.next_row] : packing.next_row) == y;
       ++packing.next_row) {
    std::uint8_t* row =
        raster.rows.data() + static_cast<std::size_t>(packing.next_row) * raster.width_bytes;
    for (std::uint32_t x0 = 0; x0 < raster.width; x0 += 8) {
      const std::uint32_t end = std::min(raster.width, x0 + 8);
      std::uint32_t bits = 0;
      for (std::uint32_t x = x0; x < end; ++x) {
        const std::uint8_t* p =
            rgba + static_cast<std::size_t>(packing.scaled ? packing.xs[x] : x) * 4;
        bits = bits << 1 | (pixel_prints(p) ? 1u : 0u);
      }
      row[x0 >> 3] = static_cast<std::uint8_t>(bits << (8 - (end - x0)));
    }
  }
}

}  // namespace

Raster build_raster(const RgbaImage& picture, std::uint32_t max_width) {
  RasterPacking packing = start_packing({picture.width, picture.height}, max_width);
  if (picture.width == 0 || picture.height == 0) return std::move(packing.raster);
  for (std::uint32_t y = 0; y < picture.height && packing.next_row < packing.raster.height; ++y)
    pack_source_row(packing, y,
                    picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4);
  return std::move(packing.raster);
}

Outcome<Raster, PrinterError> load_raster(const std::string& path, std::uint32_t max_width) {
  PngRead read;
  read.goal = PngGoal::raster;
  read.max_width = max_width;
  if (!read_png_file(path, read)) {
    if (read.refusal) return failure<Raster, PrinterError>(std::move(*read.refusal));
    return failure<Raster, PrinterError>(PrinterError{"Io", std::move(read.message)});
  }
  return success<Raster, PrinterError>(std::move(read.packing.raster));
}

}  // namespace morvenline
