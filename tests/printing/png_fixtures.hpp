/*
 * Builds small test images and turns them into PNG bytes and Base64 text for the image tests. A
 * Picture holds row-major RGBA pixels; png_bytes repacks them into the layout of the chosen libpng
 * simplified format (palette indices, RGB, grey, grey plus alpha, or 16-bit linear) and has libpng
 * write the file into memory in two passes, first for its size and then for its bytes;
 * base64_encode turns those bytes into text. Every function is inline so the header can be
 * included by several tests.
 */
#pragma once
// Pictures for the image tests: PNG files written with libpng, and Base64 text of their bytes.
#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvenline::testkit {

// rgba is row-major, top row first, and filled keeps its size at width * height * 4; set expects x
// < width and y < height.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes per pixel

  static Picture filled(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b, std::uint8_t a = 255) {
    Picture p{width, height, {}};
    // The cast makes the product be computed in size_t, so large sizes are not first cut down to
    // 32 bits.
    p.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
      p.rgba.insert(p.rgba.end(), {r, g, b, a});
    return p;
  }
  void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
           std::uint8_t a = 255) {
    // For width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
};

// The PNG bytes of `picture` stored in the given libpng simplified format (PNG_FORMAT_RGBA,
// PNG_FORMAT_RGB, PNG_FORMAT_GRAY, PNG_FORMAT_GA; PNG_FORMAT_FLAG_COLORMAP for a palette;
// PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR for 16 bits a channel).
inline std::vector<std::uint8_t> png_bytes(const Picture& picture,
                                           png_uint_32 format = PNG_FORMAT_RGBA) {
  // Convert the RGBA source into the layout the format wants (grey from the red channel).
  png_image image{};
  // The simplified API reads the struct's version field before anything else.
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  // RGBA is the layout of the unconverted buffer; each branch below replaces it when it repacks
  // the pixels.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> colormap;
  std::vector<std::uint8_t> source = picture.rgba;
  // base is the channel layout without the palette and depth flags, e.g. RGBA | LINEAR gives RGBA.
  png_uint_32 base = format & ~(PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_LINEAR);
  if (format & PNG_FORMAT_FLAG_COLORMAP) {
    // Palette: one entry per distinct colour (at most 256).
    std::vector<std::uint8_t> indices;
    for (std::size_t i = 0; i < source.size(); i += 4) {
      std::size_t entry = 0;
      // A linear search of the palette so far; each entry is compared as all four RGBA bytes.
      while (entry * 4 < colormap.size() &&
             !std::equal(source.begin() + i, source.begin() + i + 4, colormap.begin() + entry * 4))
        ++entry;
      // The search reached the end, so this colour is new and becomes entry number `entry`.
      if (entry * 4 == colormap.size())
        colormap.insert(colormap.end(), source.begin() + i, source.begin() + i + 4);
      // Checked after the append: the 257th distinct colour gets entry 256, which one index byte
      // cannot hold.
      if (entry > 255) throw std::runtime_error("too many colours for a palette");
      indices.push_back(static_cast<std::uint8_t>(entry));
    }
    // The palette entries are RGBA, and the buffer becomes one index byte per pixel.
    image.format = PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    source = indices;
  } else if (base != PNG_FORMAT_RGBA && !(format & PNG_FORMAT_FLAG_LINEAR)) {
    std::vector<std::uint8_t> packed;
    for (std::size_t i = 0; i < source.size(); i += 4) {
      // RGB keeps the first three bytes, GRAY only red, GA red and alpha.
      if (base == PNG_FORMAT_RGB)
        packed.insert(packed.end(), {source[i], source[i + 1], source[i + 2]});
      if (base == PNG_FORMAT_GRAY) packed.push_back(source[i]);
      if (base == PNG_FORMAT_GA) packed.insert(packed.end(), {source[i], source[i + 3]});
    }
    image.format = base;
    source = packed;
  }
  // 16 bits a channel (linear, so stored as given): each 8-bit value v becomes v * 257.
  std::vector<std::uint16_t> deep;
  const void* buffer = source.data();
  if (format & PNG_FORMAT_FLAG_LINEAR) {
    image.format = format;
    // This reads the original RGBA pixels, not the repacked buffer; 255 becomes 65535 and 128
    // becomes 32896, so full scale stays full scale.
    for (std::uint8_t v : picture.rgba) deep.push_back(static_cast<std::uint16_t>(v * 257));
    buffer = deep.data();
  }
  png_alloc_size_t size = 0;
  // A null memory pointer asks libpng for the size it needs; a row stride of 0 lets libpng work
  // out the rows, and convert_to_8_bit 0 keeps 16-bit data at 16 bits.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, 0,
                                 colormap.empty() ? nullptr : colormap.data()))
    throw std::runtime_error(std::string("png size: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0,
                                 colormap.empty() ? nullptr : colormap.data()))
    throw std::runtime_error(std::string("png write: ") + image.message);
  // The second call stores the size it actually wrote, and the vector is trimmed to it.
  out.resize(size);
  return out;
}

// Each 3 bytes become 4 characters of 6 bits each, highest bits first; a leftover 1 byte gives 2
// characters and "==", a leftover 2 bytes give 3 and "=". For example 4 bytes give 8 characters
// and an empty input gives "".
inline std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Writing i + 2 < size instead of i < size - 2 avoids wrapping around when size is below 2.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += alphabet[(v >> (6 * k)) & 63];
  }
  if (bytes.size() - i == 1) {
    std::uint32_t v = bytes[i] << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

}  // namespace morvenline::testkit
