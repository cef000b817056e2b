/*
 * Produces cell-sized dot bitmaps for the printer's two fonts. open_glyph_font opens one TrueType
 * file with FreeType twice, once per font, sizes each face to its cell and remembers where the
 * baseline falls. glyph_for then serves bitmaps from a cache keyed by font and code point,
 * rasterising a glyph on first request. A space is blank; a missing face, a missing character or a
 * failed render gives a box outline. The FreeType objects are owned through the custom deleter,
 * which releases the faces before the library.
 */
#include "glyph_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace morvenline::vprinter {

struct FreeTypeFaces {
  FT_Library library = nullptr;
  FT_Face face[2] = {nullptr, nullptr};  // sized for font A and font B
  int baseline[2] = {0, 0};              // rows above the baseline in the cell
};

// Handles partly built objects: open_faces can fail after creating the library and only some
// faces, so each pointer is checked before release.
void FreeTypeFacesDeleter::operator()(FreeTypeFaces* f) const {
  if (f == nullptr) return;
  for (FT_Face face : f->face) {
    if (face != nullptr) FT_Done_Face(face);
  }
  if (f->library != nullptr) FT_Done_FreeType(f->library);
  delete f;
}

CellSize font_cell(int font) {
  return font == 1 ? CellSize{9, 17} : CellSize{12, 24};
}

const std::vector<std::string>& default_font_paths() {
  static const std::vector<std::string> paths = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
      "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf",
  };
  return paths;
}

namespace {

// Pixel size whose advance fills the cell width and whose ascent + descent fit its height.
bool size_face(FT_Face face, CellSize cell, int* baseline) {
  // Tries sizes from the cell height down to 6 pixels and keeps the largest that fits; the
  // half-pixel slack lets an advance of 12.4 fit a 12-dot cell. Spare height is split above and
  // below. Example: ascent 17 and descent 4 in a 24-row cell give baseline 17 + 3 / 2 = 18.
  for (int px = cell.height; px >= 6; --px) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return false;
    const FT_Size_Metrics& m = face->size->metrics;
    const double advance = m.max_advance / 64.0;
    const int ascent = static_cast<int>(std::lround(m.ascender / 64.0));
    const int descent = static_cast<int>(std::lround(-m.descender / 64.0));
    if (advance <= cell.width + 0.5 && ascent + descent <= cell.height) {
      *baseline = ascent + (cell.height - ascent - descent) / 2;
      return true;
    }
  }
  return false;
}

std::unique_ptr<FreeTypeFaces, FreeTypeFacesDeleter> open_faces(const std::string& path,
                                                                std::string* error) {
  // The deleter runs on every early return, freeing whatever was already created.
  std::unique_ptr<FreeTypeFaces, FreeTypeFacesDeleter> f(new FreeTypeFaces);
  if (FT_Init_FreeType(&f->library) != 0) {
    *error = "FreeType could not start";
    return nullptr;
  }
  for (int font = 0; font < 2; ++font) {
    // Each font gets its own face from the same file, so the two faces can hold different pixel
    // sizes.
    if (FT_New_Face(f->library, path.c_str(), 0, &f->face[font]) != 0) {
      *error = "cannot open font file " + path;
      return nullptr;
    }
    if (!size_face(f->face[font], font_cell(font), &f->baseline[font])) {
      *error = "font " + path + " has no size that fits the character cell";
      return nullptr;
    }
  }
  return f;
}

GlyphBitmap box_glyph(CellSize cell) {
  GlyphBitmap g{cell.width, cell.height, std::vector<std::uint8_t>(cell.width * cell.height, 0)};
  // A rectangle one dot in from the sides and an eighth of the height in from top and bottom. For
  // 12 x 24 that is columns 1..10 and rows 3..21.
  const int x0 = 1, x1 = cell.width - 2, y0 = cell.height / 8, y1 = cell.height - cell.height / 8;
  for (int x = x0; x <= x1; ++x) g.ink[y0 * g.width + x] = g.ink[y1 * g.width + x] = 1;
  for (int y = y0; y <= y1; ++y) g.ink[y * g.width + x0] = g.ink[y * g.width + x1] = 1;
  return g;
}

GlyphBitmap rasterise(FreeTypeFaces& f, int font, char32_t cp) {
  const CellSize cell = font_cell(font);
  FT_Face face = f.face[font];
  const FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0) return box_glyph(cell);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
    return box_glyph(cell);
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  GlyphBitmap g{cell.width, cell.height, std::vector<std::uint8_t>(cell.width * cell.height, 0)};
  // Centre the advance in the cell; the thermal head prints a dot where coverage passes half.
  const int pen_x = (cell.width - static_cast<int>(std::lround(slot->advance.x / 64.0))) / 2;
  for (unsigned row = 0; row < bm.rows; ++row) {
    for (unsigned col = 0; col < bm.width; ++col) {
      const int x = pen_x + slot->bitmap_left + static_cast<int>(col);
      const int y = f.baseline[font] - slot->bitmap_top + static_cast<int>(row);
      if (x < 0 || y < 0 || x >= cell.width || y >= cell.height) continue;
      // A grey level of 112 or more out of 255 becomes a dot.
      if (bm.buffer[row * bm.pitch + col] >= 112) g.ink[y * g.width + x] = 1;
    }
  }
  return g;
}

}  // namespace

// A given path is the only file tried; an empty path walks the defaults and keeps the first that
// opens. error is written only on failure, so callers that test it for emptiness must pass an
// empty string.
GlyphFont open_glyph_font(const std::string& path, std::string* error) {
  GlyphFont font;
  std::string why;
  if (!path.empty()) {
    font.faces = open_faces(path, &why);
    if (font.faces) font.path = path;
  } else {
    for (const std::string& candidate : default_font_paths()) {
      font.faces = open_faces(candidate, &why);
      if (font.faces) {
        font.path = candidate;
        break;
      }
    }
    if (!font.faces) why = "no font file found among the defaults (DejaVu Sans Mono first)";
  }
  if (!font.faces && error != nullptr) *error = why;
  return font;
}

const GlyphBitmap& glyph_for(GlyphFont& font, int font_number, char32_t code_point) {
  // Any number other than 1 means font A, so the cache holds only two font values.
  font_number = font_number == 1 ? 1 : 0;
  const auto key = std::make_pair(font_number, code_point);
  auto it = font.cache.find(key);
  if (it != font.cache.end()) return it->second;
  const CellSize cell = font_cell(font_number);
  GlyphBitmap g;
  if (code_point == U' ') {
    g = GlyphBitmap{cell.width, cell.height,
                    std::vector<std::uint8_t>(cell.width * cell.height, 0)};
  } else if (!font.faces) {
    g = box_glyph(cell);
  } else {
    g = rasterise(*font.faces, font_number, code_point);
  }
  // std::map does not move its elements on insertion, so references already returned stay valid as
  // more glyphs are cached.
  return font.cache.emplace(key, std::move(g)).first->second;
}

}  // namespace morvenline::vprinter
