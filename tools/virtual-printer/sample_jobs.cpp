/*
 * Builds sample print jobs as raw printer command bytes. Each escpos function returns one
 * command's bytes, and each sample function concatenates them in the order the job sends them,
 * with helpers padding text into fixed columns. The bill sends each text after an ESC d 1, so that
 * text is printed by the next feed. The report sends each text before its own ESC d 1 and ends
 * with the buffered cut. The image bill sends a picture drawn by sample_picture with the glyph
 * font.
 */
#include "sample_jobs.hpp"

#include <cstdio>

#include "glyph_font.hpp"

namespace morvenline::vprinter {
namespace {

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

Bytes text_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// snprintf stops writing at 255 characters and always terminates the buffer, so longer results
// come back truncated.
std::string format(const char* pattern, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, values...);
  return buf;
}

// Pads the label to 28 columns and right-aligns the amount to make 48 characters, one full font A
// line (48 × 12 = 576 dots). E.g. "Cash Received" with 12.5 gives "Rs    12.50" (11 characters)
// and a gap of 9. A longer label gets a gap of 0.
std::string report_line(const std::string& label, double amount) {
  std::string left = label;
  if (left.size() < 28) left.resize(28, ' ');
  const std::string right = format("Rs%9.2f", amount);
  const int gap = 48 - static_cast<int>(left.size()) - static_cast<int>(right.size());
  return left + std::string(gap > 0 ? gap : 0, ' ') + right;
}

struct Item {
  const char* name;
  int quantity;
  double unit;
  const char* note;
};

// Rows are 45 characters, e.g. "Paneer Tikka         2 x 120.00   Rs 240.00". A name over 20
// characters becomes its first 20 plus "...", e.g. "Hyderabadi Veg Birya...", which makes the row
// 48.
std::string item_row(const Item& item) {
  std::string name = item.name;
  if (name.size() > 20) name = name.substr(0, 20) + "...";
  return format("%-20s %3d x %-8.2f Rs%7.2f", name.c_str(), item.quantity, item.unit,
                item.quantity * item.unit);
}

}  // namespace

namespace escpos {
Bytes initialise() {
  return {0x1B, 0x40};
}
Bytes reset() {
  return {0x1B, 0x3F, 0x0A, 0x00};
}
// The width goes low byte first; e.g. 580 = 0x244 is sent as 0x44, 0x02.
Bytes print_width(std::uint16_t dots) {
  return {0x1D, 0x57, static_cast<std::uint8_t>(dots & 0xFF), static_cast<std::uint8_t>(dots >> 8)};
}
Bytes line_spacing(std::uint8_t dots) {
  return {0x1B, 0x33, dots};
}
Bytes font(std::uint8_t n) {
  return {0x1B, 0x4D, n};
}
Bytes justify(std::uint8_t n) {
  return {0x1B, 0x61, n};
}
Bytes emphasis(bool on) {
  return {0x1B, 0x45, static_cast<std::uint8_t>(on ? 1 : 0)};
}
// Packs width − 1 into the high nibble and height − 1 into the low nibble: size(2,2) gives 0x11,
// size(2,1) gives 0x10. Factors outside 1..8 are not checked.
Bytes size(int width, int height) {
  return {0x1D, 0x21, static_cast<std::uint8_t>((width - 1) * 16 + (height - 1))};
}
Bytes feed(std::uint8_t lines) {
  return {0x1B, 0x64, lines};
}
// The feed comes first, so it prints whatever text is already buffered, and this text waits for
// the next ESC d. An empty string therefore just prints the previous text.
Bytes text_immediate(const std::string& text) {
  Bytes out = {0x1B, 0x64, 0x01};
  append(out, text_bytes(text));
  return out;
}
// The text is followed by its own feed, so each call prints its own line.
Bytes text_line_buffered(const std::string& text) {
  Bytes out = text_bytes(text);
  append(out, {0x1B, 0x64, 0x01});
  return out;
}
Bytes qr_code(const std::string& payload) {
  // The store-data length counts the payload plus its three leading bytes 0x31 0x50 0x30; e.g. a
  // 100-byte payload gives k = 103, sent as 0x67, 0x00.
  const std::size_t k = payload.size() + 3;
  Bytes out = {0x1D,
               0x28,
               0x6B,
               0x04,
               0x00,
               0x31,
               0x41,
               0x00,
               0x31,  // model
               0x1D,
               0x28,
               0x6B,
               0x03,
               0x00,
               0x31,
               0x43,
               0xFF,  // module size
               0x1D,
               0x28,
               0x6B,
               0x03,
               0x00,
               0x31,
               0x45,
               0x31,  // level M
               0x1D,
               0x28,
               0x6B,
               static_cast<std::uint8_t>(k & 0xFF),
               static_cast<std::uint8_t>(k >> 8),
               0x31,
               0x50,
               0x30};
  append(out, text_bytes(payload));
  append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});  // print
  return out;
}
Bytes cancel() {
  return {0x18};
}
Bytes raster(std::uint16_t width_bytes, std::uint16_t rows, const Bytes& dots) {
  // Raster mode 0, with the width in bytes and the row count each sent low byte first; the caller
  // supplies exactly width_bytes × rows dot bytes.
  Bytes out = {0x1D,
               0x76,
               0x30,
               0x00,
               static_cast<std::uint8_t>(width_bytes & 0xFF),
               static_cast<std::uint8_t>(width_bytes >> 8),
               static_cast<std::uint8_t>(rows & 0xFF),
               static_cast<std::uint8_t>(rows >> 8)};
  append(out, dots);
  return out;
}
Bytes cut_immediate() {
  return {0x1D, 0x56, 0x00};
}
Bytes cut_buffered() {
  return {0x1D, 0x56, 0x41, 0x00};
}
}  // namespace escpos

Bytes sample_bill() {
  using namespace escpos;
  const std::string border(44, '-');
  const Item items[] = {
      {"Paneer Tikka", 2, 120.0, nullptr},
      {"Masala Dosa", 3, 85.5, "extra chutney"},
      {"Hyderabadi Veg Biryani Family Pack", 1, 349.0, nullptr},
      {"Filter Coffee", 4, 30.0, nullptr},
  };
  Bytes out;
  // Each character keeps the emphasis and size in force when it arrives, so "Morvenline Cafe"
  // stays bold and 2 × 2 although size(1,1) and emphasis(false) come before the feed that prints
  // it.
  for (const Bytes& b : {initialise(),
                         print_width(580),
                         line_spacing(30),
                         reset(),
                         font(0),
                         justify(1),
                         emphasis(true),
                         size(2, 2),
                         text_immediate("Morvenline Cafe"),
                         size(1, 1),
                         emphasis(false),
                         text_immediate(""),
                         text_immediate("12 Temple Street"),
                         text_immediate("Madurai 625001"),
                         text_immediate(border),
                         justify(0),
                         text_immediate("Order #: 17 | 2025-01-15 02:05:09 PM"),
                         feed(1),
                         text_immediate("Table: T4"),
                         feed(1),
                         text_immediate("Customer: Priya"),
                         text_immediate(" | Handled By: Ravi"),
                         text_immediate(""),
                         justify(1),
                         text_immediate(border),
                         emphasis(true),
                         text_immediate("Item              Qty & Price           Total"),
                         emphasis(false),
                         text_immediate(border)}) {
    append(out, b);
  }
  double total = 0;
  for (const Item& item : items) {
    append(out, text_immediate(item_row(item)));
    if (item.note != nullptr) append(out, text_immediate(std::string("  Note: ") + item.note));
    // The total is summed before the discount is taken off.
    total += item.quantity * item.unit;
  }
  const double discount = 50;
  for (const Bytes& b :
       {text_immediate(border),
        text_immediate("Discount" + std::string(33, ' ') + format(" Rs%.2f", discount)),
        emphasis(true),
        text_immediate("GRAND TOTAL" + std::string(25, ' ') + format(" Rs%.2f", total - discount)),
        emphasis(false), text_immediate(border), justify(1), feed(1),
        qr_code(format(
            "upi://pay?pa=morvenline@upi&pn=Morvenline%%20Cafe&am=%.2f&cu=INR&tn=Order%%2017",
            total - discount)),
        text_immediate("Scan to pay via UPI"), text_immediate("Thank you for dining with us!"),
        feed(6), cut_immediate()}) {
    append(out, b);
  }
  return out;
}

Bytes sample_report() {
  using namespace escpos;
  // 48 dashes fill one font A line.
  const std::string rule(48, '-');
  Bytes out;
  for (const Bytes& b : {initialise(),
                         reset(),
                         justify(1),
                         emphasis(true),
                         size(2, 2),
                         text_line_buffered("DAILY SALES REPORT"),
                         size(1, 1),
                         emphasis(false),
                         justify(0),
                         text_line_buffered("Date     : 2025-01-15"),
                         text_line_buffered("Cashier  : Meena"),
                         text_line_buffered(rule),
                         emphasis(true),
                         text_line_buffered("PAYMENT SUMMARY"),
                         emphasis(false),
                         text_line_buffered(report_line("Cash Received", 12.5)),
                         text_line_buffered(report_line("UPI / QR Sales", 4820.75)),
                         text_line_buffered(report_line("Card / PG Sales", 1250)),
                         text_line_buffered(report_line("Pending Amount", -5)),
                         text_line_buffered(rule),
                         emphasis(true),
                         size(2, 1),
                         justify(2),
                         text_line_buffered("NET TOTAL  Rs6078.25"),
                         size(1, 1),
                         emphasis(false),
                         justify(0),
                         text_line_buffered(rule),
                         justify(1),
                         text_line_buffered(""),
                         text_line_buffered("*** End of Report ***"),
                         feed(6),
                         cut_buffered()}) {
    append(out, b);
  }
  return out;
}

SamplePicture sample_picture() {
  // A 544-dot-wide picture: a frame, a heading drawn at four times the font's size, and a band
  // of grey stripes, as a page would capture a receipt it drew itself.
  SamplePicture p{68, 240, {}};
  // Every dot starts white; dot() then sets bits one by one.
  p.dots.assign(static_cast<std::size_t>(p.width_bytes) * p.rows, 0);
  const int width = p.width_bytes * 8;
  // Clips to the picture and sets the bit for x, high bit leftmost within each byte.
  auto dot = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= p.rows) return;
    p.dots[static_cast<std::size_t>(y) * p.width_bytes + x / 8] |= 0x80 >> (x % 8);
  };
  // A frame 4 dots thick on all four sides.
  for (int x = 0; x < width; ++x) {
    for (int t = 0; t < 4; ++t) dot(x, t), dot(x, p.rows - 1 - t);
  }
  for (int y = 0; y < p.rows; ++y) {
    for (int t = 0; t < 4; ++t) dot(t, y), dot(width - 1 - t, y);
  }
  GlyphFont font = open_glyph_font("", nullptr);
  const std::string heading = "IMAGE BILL";
  // Each character takes a 48-dot cell (12 × 4), so the 10-letter heading starts at (544 − 480) /
  // 2 = 32.
  const int scale = 4, cell = 12 * scale;
  int x0 = (width - static_cast<int>(heading.size()) * cell) / 2;
  for (char ch : heading) {
    const GlyphBitmap& g = glyph_for(font, 0, static_cast<unsigned char>(ch));
    for (int gy = 0; gy < g.height; ++gy) {
      for (int gx = 0; gx < g.width; ++gx) {
        if (!g.ink[gy * g.width + gx]) continue;
        // Each glyph dot becomes a 4 × 4 block: d % scale picks the column, d / scale the row.
        for (int d = 0; d < scale * scale; ++d)
          dot(x0 + gx * scale + d % scale, 24 + gy * scale + d / scale);
      }
    }
    x0 += cell;
  }
  // Diagonal stripes 8 dots wide in rows 150 to 213, inset 24 dots from each side.
  for (int y = 150; y < 214; ++y) {
    for (int x = 24; x < width - 24; ++x) {
      if (((x + y) / 8) % 2 == 0) dot(x, y);
    }
  }
  return p;
}

Bytes sample_image_bill() {
  using namespace escpos;
  const SamplePicture p = sample_picture();
  Bytes out;
  // Centred, the 544-dot picture starts 16 dots into the 576-dot area.
  for (const Bytes& b : {initialise(), justify(1), cancel(),
                         raster(static_cast<std::uint16_t>(p.width_bytes),
                                static_cast<std::uint16_t>(p.rows), p.dots),
                         feed(5), cut_buffered()}) {
    append(out, b);
  }
  return out;
}

}  // namespace morvenline::vprinter
