#pragma once
// A picture of the paper: the printed events drawn at one pixel per printer dot (203 dpi) on a
// strip of 80 mm paper, text in the character cells of the printer's fonts, QR symbols drawn from
// their payload, raster images dot for dot, cuts as dashed lines.
#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "glyph_font.hpp"
#include "paper_events.hpp"

namespace morvenline::vprinter {

inline constexpr int kPaperMargin = 24;  // blank paper left, right, above and below the print
inline constexpr std::uint8_t kInk = 0;
inline constexpr std::uint8_t kPaper = 255;
inline constexpr std::uint8_t kGuide = 200;  // cut lines and the edges of the printable area
// The longest picture drawn (about 12 m of paper); a job that feeds further is drawn up to here.
inline constexpr int kMaxPaperRows = 100000;

struct PaperImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;  // row-major, one byte per pixel
  bool cut_short = false;          // the paper went on past kMaxPaperRows

  std::uint8_t at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// Where the printable area starts in the picture.
inline constexpr int kPrintLeft = kPaperMargin;
inline constexpr int kPrintTop = kPaperMargin;

PaperImage render_paper(const std::vector<PaperEvent>& events, GlyphFont& font);

Outcome<Done, std::string> write_png(const PaperImage& image, const std::string& path);
Outcome<PaperImage, std::string> read_png(const std::string& path);

}  // namespace morvenline::vprinter
