/*
 * Draws paper events onto a grey canvas at one pixel per dot, and moves such pictures to and from
 * PNG files. render_paper walks the events in order and hands each printing kind to a Renderer.
 * The Renderer's y marks the top of the next print line, and every drawing step puts ink at y and
 * then advances y by what it used. The Canvas grows downward as rows are touched, stops at
 * kMaxPaperRows and sets cut_short instead of growing further. After the walk, dotted head edges
 * are added only where the paper is still blank.
 */
#include "paper_renderer.hpp"

#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <cstring>

namespace morvenline::vprinter {
namespace {

// 576 + 2 × 24 = 624 pixels: the head plus a margin on each side.
constexpr int kPaperWidth = kHeadWidthDots + 2 * kPaperMargin;
constexpr int kMaxQrModule = 16;  // the largest module a receipt printer prints

// Row-major grey pixels whose height is derived from the vector size; rows are only ever added, as
// blank paper.
struct Canvas {
  int width = kPaperWidth;
  std::vector<std::uint8_t> grey;

  bool cut_short = false;

  int height() const { return static_cast<int>(grey.size() / width); }
  // Grows to at least `rows`, clamped to kMaxPaperRows, and never shrinks; asking for more than
  // the limit marks the picture cut short.
  void grow_to(int rows) {
    if (rows > kMaxPaperRows) {
      cut_short = true;
      rows = kMaxPaperRows;
    }
    if (rows > height()) grey.resize(static_cast<std::size_t>(rows) * width, kPaper);
  }
  // Pixels to the left, right or above are dropped silently, but a pixel at or below the row limit
  // sets cut_short, so only clipping at the bottom is reported.
  void set(int x, int y, std::uint8_t v) {
    if (x < 0 || y < 0 || x >= width) return;
    if (y >= kMaxPaperRows) {
      cut_short = true;
      return;
    }
    grow_to(y + 1);
    grey[static_cast<std::size_t>(y) * width + x] = v;
  }
};

// One character placed in a line, taking emphasis and font from its run; e.g. font A at width
// factor 2 gives w = 24.
struct Cell {
  char32_t cp;
  const TextRun* run;
  int w;  // in dots, size factor applied
  int h;
};

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD (drawn as a box).
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int n = b0 < 0x80             ? 1
            : (b0 & 0xE0) == 0xC0 ? 2
            : (b0 & 0xF0) == 0xE0 ? 3
            : (b0 & 0xF8) == 0xF0 ? 4
                                  : 0;
    char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // A lead byte whose sequence would run past the end fails here; e.g. a lone "\xC3" at the end
    // gives U+FFFD.
    bool ok = n > 0 && i + n <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Only one byte is consumed on failure, so the next byte is tried as a fresh lead byte.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

// A print width of 0, a negative one or one wider than the head falls back to all 576 dots; e.g.
// the sample bill's 580 is drawn at 576.
int area_width(const PaperEvent& e) {
  return (e.print_width <= 0 || e.print_width > kHeadWidthDots) ? kHeadWidthDots : e.print_width;
}

// Left offset of `used` dots inside `area`; e.g. centre with area 576 and used 288 gives 144.
// Anything that fills or overflows the area starts at 0.
int justified_x(Justification j, int area, int used) {
  if (used >= area) return 0;
  switch (j) {
    case Justification::left:
      return 0;
    case Justification::centre:
      return (area - used) / 2;
    case Justification::right:
      return area - used;
  }
  return 0;
}

struct Renderer {
  GlyphFont& font;
  Canvas canvas;
  int y = kPrintTop;  // top of the next print line, in picture rows

  // True once y has reached the row limit; it also sets cut_short, so events skipped there are
  // still reported.
  bool past_end() {
    if (y < kMaxPaperRows) return false;
    canvas.cut_short = true;
    return true;
  }
  // The sum is taken in long long so a huge feed cannot overflow int. The canvas is grown to the
  // new y so blank feeds show as paper.
  void advance(long long dots) {
    if (y + dots > kMaxPaperRows) canvas.cut_short = true;
    y = static_cast<int>(std::min<long long>(y + dots, kMaxPaperRows));
    canvas.grow_to(y);
  }

  // Each glyph dot becomes a block of width × height factor dots, e.g. 2 × 2 for size(2,2).
  void draw_cell(const Cell& c, int x, int top) {
    const GlyphBitmap& g = glyph_for(font, c.run->font, c.cp);
    const int sw = c.run->width, sh = c.run->height;
    for (int gy = 0; gy < g.height; ++gy) {
      for (int gx = 0; gx < g.width; ++gx) {
        bool ink = g.ink[gy * g.width + gx] != 0;
        // Emphasis prints each dot twice, the second one dot further right.
        if (!ink && c.run->bold && gx > 0) ink = g.ink[gy * g.width + gx - 1] != 0;
        if (!ink) continue;
        for (int dy = 0; dy < sh; ++dy) {
          for (int dx = 0; dx < sw; ++dx) {
            canvas.set(kPrintLeft + x + gx * sw + dx, top + gy * sh + dy, kInk);
          }
        }
      }
    }
  }

  // The line's height is its tallest cell, and y moves by the larger of the line spacing and that
  // height. E.g. font A at 2 × 2 is 48 rows tall, so with spacing 30 the line advances 48.
  void print_cells(const std::vector<Cell>& cells, const PaperEvent& e) {
    int used = 0, tallest = 0;
    for (const Cell& c : cells) {
      used += c.w;
      tallest = std::max(tallest, c.h);
    }
    int x = justified_x(e.justify, area_width(e), used);
    for (const Cell& c : cells) {
      draw_cell(c, x, y + tallest - c.h);  // characters of one line share their bottom edge
      x += c.w;
    }
    advance(std::max(e.line_spacing, tallest));
  }

  // A line longer than the printable area goes on over as many lines as it needs.
  void line(const PaperEvent& e) {
    if (past_end()) return;
    const int area = area_width(e);
    std::vector<Cell> cells;
    int used = 0;
    for (const TextRun& run : e.runs) {
      const CellSize base = font_cell(run.font);
      for (char32_t cp : code_points(run.text)) {
        Cell c{cp, &run, base.width * run.width, base.height * run.height};
        // A cell that would overflow the area starts a new line, but never on an empty line, so a
        // single cell wider than the area is still printed alone; every wrapped part keeps the
        // event's justification.
        if (!cells.empty() && used + c.w > area) {
          print_cells(cells, e);
          cells.clear();
          used = 0;
        }
        cells.push_back(c);
        used += c.w;
      }
    }
    if (!cells.empty()) print_cells(cells, e);
  }

  void feed(const PaperEvent& e) {
    // When the same ESC d printed a line, print_cells already advanced one line for it, so one is
    // taken off: ESC d 3 after text moves 2 × spacing more, and ESC d 1 moves nothing more.
    const int lines = e.after_line ? std::max(e.lines - 1, 0) : e.lines;
    advance(static_cast<long long>(lines) * e.line_spacing);
  }

  void qr(const PaperEvent& e) {
    if (past_end()) return;
    // qr_level 0x30..0x33 map to L, M, Q, H; other values clamp to the nearest end.
    static constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    const int level_index = std::clamp(e.qr_level - 0x30, 0, 3);
    // Version 0 lets the library pick the smallest symbol that holds the payload as 8-bit data.
    QRcode* code = QRcode_encodeData(static_cast<int>(e.payload.size()),
                                     reinterpret_cast<const unsigned char*>(e.payload.data()), 0,
                                     kLevels[level_index]);
    if (code == nullptr) return;  // nothing fits: the printer prints no symbol
    const int area = area_width(e);
    // The sample bill sends 0xFF, which clamps to 16. The module then shrinks one dot at a time
    // until the symbol fits the area; at size 1 a symbol that is still too wide is clipped by the
    // x < area test.
    int module = std::clamp(e.qr_module_size, 1, kMaxQrModule);
    while (module > 1 && module * code->width > area) --module;
    const int side = module * code->width;
    const int x0 = justified_x(e.justify, area, side);
    for (int my = 0; my < code->width; ++my) {
      for (int mx = 0; mx < code->width; ++mx) {
        // Only the lowest bit of each byte marks a dark module; the other bits are ignored.
        if ((code->data[my * code->width + mx] & 1) == 0) continue;
        for (int dy = 0; dy < module; ++dy) {
          for (int dx = 0; dx < module; ++dx) {
            const int x = x0 + mx * module + dx;
            if (x < area) canvas.set(kPrintLeft + x, y + my * module + dy, kInk);
          }
        }
      }
    }
    QRcode_free(code);
    advance(side);
  }

  void raster(const PaperEvent& e) {
    if (past_end()) return;
    const int area = area_width(e);
    // Each byte holds eight dots, with the high bit leftmost; e.g. 68 width bytes give 544 dots.
    const int width = e.width_bytes * 8;
    const int x0 = justified_x(e.justify, area, width);
    for (int row = 0; row < e.rows; ++row) {
      for (int col = 0; col < width; ++col) {
        const auto byte = static_cast<unsigned char>(e.dots[row * e.width_bytes + col / 8]);
        if ((byte & (0x80 >> (col % 8))) == 0) continue;
        // Dots past the printable area are dropped, not wrapped.
        if (x0 + col < area) canvas.set(kPrintLeft + x0 + col, y + row, kInk);
      }
    }
    advance(e.rows);
  }

  void cut() {
    // A cut leaves 12 blank rows, draws a 6-on, 6-off dashed guide across the whole paper (margins
    // included), then leaves 13 more rows.
    advance(12);
    for (int x = 0; x < canvas.width; ++x) {
      if ((x / 6) % 2 == 0) canvas.set(x, y, kGuide);
    }
    advance(13);
  }
};

}  // namespace

PaperImage render_paper(const std::vector<PaperEvent>& events, GlyphFont& font) {
  Renderer r{font, Canvas{}, kPrintTop};
  // Growing to the top margin first gives even an empty job a picture.
  r.canvas.grow_to(kPrintTop);
  for (const PaperEvent& e : events) {
    switch (e.kind) {
      case EventKind::line:
        r.line(e);
        break;
      case EventKind::feed:
        r.feed(e);
        break;
      case EventKind::qr:
        r.qr(e);
        break;
      case EventKind::raster:
        r.raster(e);
        break;
      case EventKind::cut:
        r.cut();
        break;
      // These kinds draw nothing: settings already ride on each event, and unprinted text never
      // reached the paper.
      case EventKind::setting:
      case EventKind::unprinted:
      case EventKind::unknown:
        break;
    }
  }
  // Adds the bottom margin below the last advance, capped at the row limit.
  r.canvas.grow_to(std::min(r.y + kPaperMargin, kMaxPaperRows));
  // The edges of the printable area, dotted, so a reader sees where the head ends.
  for (int y = 0; y < r.canvas.height(); y += 4) {
    // The columns just outside the printable area, 23 and 600; a guide is drawn only where the
    // pixel is still paper, so any ink there is kept.
    for (int x : {kPrintLeft - 1, kPrintLeft + kHeadWidthDots}) {
      if (r.canvas.grey[static_cast<std::size_t>(y) * r.canvas.width + x] == kPaper) {
        r.canvas.grey[static_cast<std::size_t>(y) * r.canvas.width + x] = kGuide;
      }
    }
  }
  return PaperImage{r.canvas.width, r.canvas.height(), std::move(r.canvas.grey),
                    r.canvas.cut_short};
}

// libpng's simplified API with 8-bit grey and a row stride equal to the width; on failure the
// message is copied out before png_image_free.
Outcome<Done, std::string> write_png(const PaperImage& image, const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.grey.data(), image.width, nullptr) ==
      0) {
    std::string why = png.message;
    png_image_free(&png);
    return failure<Done, std::string>("cannot write " + path + ": " + why);
  }
  return success<Done, std::string>(Done{});
}

// libpng converts whatever the file holds to 8-bit grey, so the result has one byte per pixel like
// render_paper's output; cut_short stays false.
Outcome<PaperImage, std::string> read_png(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    return failure<PaperImage, std::string>("cannot read " + path + ": " + png.message);
  }
  png.format = PNG_FORMAT_GRAY;
  PaperImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.grey.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.grey.data(), 0, nullptr) == 0) {
    std::string why = png.message;
    png_image_free(&png);
    return failure<PaperImage, std::string>("cannot decode " + path + ": " + why);
  }
  return success<PaperImage, std::string>(std::move(image));
}

}  // namespace morvenline::vprinter
