#pragma once
// Sample print jobs, built byte for byte from the printer command table the receipt writer
// follows: a restaurant bill (immediate mode, with a UPI QR code), a daily sales report and an
// image bill (both buffered mode). For tests, the sample script and anyone who wants to see the
// virtual printer at work without the application.
#include <cstdint>
#include <string>
#include <vector>

namespace morvenline::vprinter {

using Bytes = std::vector<std::uint8_t>;

// Building blocks, one per writer operation.
namespace escpos {
Bytes initialise();
Bytes reset();
Bytes print_width(std::uint16_t dots);
Bytes line_spacing(std::uint8_t dots);
Bytes font(std::uint8_t n);
Bytes justify(std::uint8_t n);  // 0 left, 1 centre, 2 right
Bytes emphasis(bool on);
Bytes size(int width, int height);
Bytes feed(std::uint8_t lines);
Bytes text_immediate(const std::string& text);      // 1B 64 01, then the text
Bytes text_line_buffered(const std::string& text);  // the text, then 1B 64 01
Bytes qr_code(const std::string& payload);
Bytes cancel();
Bytes raster(std::uint16_t width_bytes, std::uint16_t rows, const Bytes& dots);
Bytes cut_immediate();  // 1D 56 00
Bytes cut_buffered();   // 1D 56 41 00
}  // namespace escpos

Bytes sample_bill();
Bytes sample_report();
Bytes sample_image_bill();

// The sample image bill's picture: 1 bit per dot, rows of `width_bytes`.
struct SamplePicture {
  int width_bytes = 0;
  int rows = 0;
  Bytes dots;
};
SamplePicture sample_picture();

}  // namespace morvenline::vprinter
