#pragma once
// The printer's character generator: one bitmap per character in the cell of font A (12 x 24)
// or font B (9 x 17), rasterised with FreeType from a monospaced TrueType font. A character the
// font lacks (or every character, when no font file could be opened) is drawn as a box.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvenline::vprinter {

struct CellSize {
  int width;
  int height;
};
CellSize font_cell(int font);  // 0: 12 x 24, 1: 9 x 17

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;  // width * height, 1 = dot
};

struct FreeTypeFaces;  // FreeType library and faces; defined in glyph_font.cpp
struct FreeTypeFacesDeleter {
  void operator()(FreeTypeFaces* f) const;
};

struct GlyphFont {
  std::unique_ptr<FreeTypeFaces, FreeTypeFacesDeleter> faces;  // null: boxes only
  std::string path;                                            // the font file in use
  std::map<std::pair<int, char32_t>, GlyphBitmap> cache;
};

// The fonts tried when none is given: DejaVu Sans Mono, then Liberation Mono / Noto Mono.
const std::vector<std::string>& default_font_paths();

// Opens `path`, or the first default that opens when `path` is empty. On failure the GlyphFont
// draws boxes and `error` says why.
GlyphFont open_glyph_font(const std::string& path, std::string* error);

const GlyphBitmap& glyph_for(GlyphFont& font, int font_number, char32_t code_point);

}  // namespace morvenline::vprinter
