#include "paper_renderer.hpp"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "escpos_decoder.hpp"
#include "paper_events.hpp"
#include "sample_jobs.hpp"

namespace morvenline::vprinter {
namespace {

using namespace escpos;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

PaperImage render(const Bytes& bytes, GlyphFont& font) {
  return render_paper(interpret(decode_escpos(bytes)), font);
}

GlyphFont& default_font() {
  static GlyphFont font = open_glyph_font("", nullptr);
  return font;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int ink = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Ink inside the printable area, rows [from, to).
Box ink_box(const PaperImage& img, int from = 0, int to = -1) {
  Box b;
  if (to < 0) to = img.height;
  for (int y = from; y < to && y < img.height; ++y) {
    for (int x = kPrintLeft; x < kPrintLeft + kHeadWidthDots; ++x) {
      if (img.at(x, y) != kInk) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      ++b.ink;
    }
  }
  return b;
}

TEST(PaperRenderer, RasterDotsAreDrawnOneForOneWhereTheJustificationPutsThem) {
  // Two bytes per row: a diagonal and its edges, with bits that a shift or a flip would move.
  const Bytes rows = {0x80, 0x01, 0x40, 0x02, 0x20, 0x04, 0xFF, 0xFF};
  struct Case {
    std::uint8_t justify;
    int x0;
  };
  for (const Case c : {Case{0, 0}, Case{1, (576 - 16) / 2}, Case{2, 576 - 16}}) {
    SCOPED_TRACE(c.justify);
    const PaperImage img = render(cat({justify(c.justify), raster(2, 4, rows)}), default_font());
    EXPECT_EQ(img.width, kHeadWidthDots + 2 * kPaperMargin);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool dot = (rows[y * 2 + x / 8] & (0x80 >> (x % 8))) != 0;
        EXPECT_EQ(img.at(kPrintLeft + c.x0 + x, kPrintTop + y) == kInk, dot) << x << "," << y;
      }
    }
    const Box box = ink_box(img);
    EXPECT_EQ(box.ink, 2 * 3 + 16);  // nothing drawn but the dots
    EXPECT_EQ(box.top, kPrintTop);
    EXPECT_EQ(box.bottom, kPrintTop + 3);
  }
}

TEST(PaperRenderer, QrSymbolIsDrawnFromItsPayloadModuleByModule) {
  const std::string payload = "upi://pay?pa=morvenline@upi&am=915.50&cu=INR";
  const PaperImage img = render(cat({justify(1), qr_code(payload)}), default_font());
  QRcode* code =
      QRcode_encodeData(static_cast<int>(payload.size()),
                        reinterpret_cast<const unsigned char*>(payload.data()), 0, QR_ECLEVEL_M);
  ASSERT_NE(code, nullptr);
  const Box box = ink_box(img);
  ASSERT_EQ(box.width(), box.height());
  ASSERT_EQ(box.width() % code->width, 0);
  const int module = box.width() / code->width;
  // Module 255 is beyond any printer: the largest module, made to fit the paper.
  EXPECT_EQ(module, std::min(16, kHeadWidthDots / code->width));
  EXPECT_EQ(box.left - kPrintLeft, (kHeadWidthDots - box.width()) / 2);  // centred
  for (int my = 0; my < code->width; ++my) {
    for (int mx = 0; mx < code->width; ++mx) {
      const bool dark = (code->data[my * code->width + mx] & 1) != 0;
      const int cx = box.left + mx * module + module / 2, cy = box.top + my * module + module / 2;
      ASSERT_EQ(img.at(cx, cy) == kInk, dark) << mx << "," << my;
    }
  }
  QRcode_free(code);
}

TEST(PaperRenderer, CharacterSizeAndEmphasisChangeTheInk) {
  GlyphFont& font = default_font();
  const Box normal = ink_box(render(cat({text_line_buffered("H")}), font));
  const Box twice = ink_box(render(cat({size(2, 2), text_line_buffered("H")}), font));
  const Box wide = ink_box(render(cat({size(2, 1), text_line_buffered("H")}), font));
  const Box bold = ink_box(render(cat({emphasis(true), text_line_buffered("H")}), font));
  ASSERT_GT(normal.ink, 0);
  EXPECT_LE(normal.width(), 12);
  EXPECT_LE(normal.height(), 24);
  EXPECT_EQ(twice.width(), 2 * normal.width());
  EXPECT_EQ(twice.height(), 2 * normal.height());
  EXPECT_EQ(twice.ink, 4 * normal.ink);
  EXPECT_EQ(wide.width(), 2 * normal.width());
  EXPECT_EQ(wide.height(), normal.height());
  EXPECT_GT(bold.ink, normal.ink);
}

TEST(PaperRenderer, TextSitsInTheTwelveByTwentyFourGrid) {
  // 48 characters fill the head exactly; the 49th goes on over to the next line.
  GlyphFont& font = default_font();
  const PaperImage full = render(text_line_buffered(std::string(48, 'W')), font);
  const Box row = ink_box(full);
  EXPECT_LT(row.left - kPrintLeft, 12);
  EXPECT_GT(row.right - kPrintLeft, 576 - 12);
  EXPECT_LT(row.bottom, kPrintTop + 24);

  const PaperImage wrapped = render(text_line_buffered(std::string(48, 'W') + "I"), font);
  const Box second = ink_box(wrapped, kPrintTop + 30, kPrintTop + 60);
  EXPECT_GT(second.ink, 0);
  EXPECT_LT(second.right - kPrintLeft, 12);  // the overflow starts the next line at the left

  // Right justification puts the last cell against the right edge of the print area.
  const Box right = ink_box(render(cat({justify(2), text_line_buffered("W")}), font));
  EXPECT_GE(right.left - kPrintLeft, 576 - 12);
}

TEST(PaperRenderer, LinesAndFeedsAdvanceThePaper) {
  GlyphFont& font = default_font();
  // Three lines at 30 dots, then 3 feed lines, with the same last line: the picture grows.
  const int plain = render(cat({line_spacing(30), text_line_buffered("A")}), font).height;
  const int three = render(cat({line_spacing(30), text_line_buffered("A"), text_line_buffered("B"),
                                text_line_buffered("C")}),
                           font)
                        .height;
  EXPECT_EQ(three - plain, 60);
  const int fed = render(cat({line_spacing(30), text_line_buffered("A"), feed(3)}), font).height;
  EXPECT_EQ(fed - plain, 90);
  // A double-height line is taller than the spacing: it advances by its own height.
  const int tall =
      render(cat({line_spacing(30), size(1, 2), text_line_buffered("A")}), font).height;
  EXPECT_EQ(tall - plain, 48 - 30);
  // Immediate mode: "text, feed 6" prints the line and five more blank lines.
  const int immediate = render(cat({line_spacing(30), text_immediate("A"), feed(6)}), font).height;
  EXPECT_EQ(immediate - plain, 30 /*leading feed*/ + 5 * 30);
}

TEST(PaperRenderer, EndlessFeedsStopAtTheLongestPicture) {
  // 2000 feeds of 255 lines at 255 dots: far more paper than any picture should hold.
  Bytes bytes = line_spacing(255);
  for (int i = 0; i < 2000; ++i) {
    const Bytes f = feed(255);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  const Bytes tail = cat({text_line_buffered("end"), raster(1, 1, {0xFF}), qr_code("x")});
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  const PaperImage img = render(bytes, default_font());
  EXPECT_EQ(img.height, kMaxPaperRows);
  EXPECT_TRUE(img.cut_short);
  EXPECT_FALSE(render(sample_bill(), default_font()).cut_short);
}

TEST(PaperRenderer, CharactersTheFontLacksAndMissingFontsDrawBoxes) {
  std::string error;
  GlyphFont none = open_glyph_font("/nonexistent/font.ttf", &error);
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
  const Box boxed = ink_box(render(text_line_buffered("A"), none));
  EXPECT_GT(boxed.ink, 0);
  // Tamil has no glyph in the monospaced font: one box per code point.
  const Box tamil = ink_box(render(text_line_buffered("\xE0\xAE\xA4\xE0\xAE\xAE"), default_font()));
  EXPECT_GT(tamil.ink, 0);
  EXPECT_GT(tamil.width(), 12);
  EXPECT_LE(tamil.width(), 24);
}

TEST(PaperRenderer, PngRoundTripKeepsEveryPixel) {
  const PaperImage img = render(sample_report(), default_font());
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vp_render_" + std::to_string(::getpid()) + ".png"))
                               .string();
  ASSERT_TRUE(write_png(img, path).ok());
  auto back = read_png(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value().width, img.width);
  EXPECT_EQ(back.value().height, img.height);
  EXPECT_EQ(back.value().grey, img.grey);
  EXPECT_FALSE(write_png(img, "/nonexistent/dir/x.png").ok());
}

}  // namespace
}  // namespace morvenline::vprinter
