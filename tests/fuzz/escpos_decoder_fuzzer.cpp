// The virtual printer's ESC/POS decoder over any byte stream: the commands cover the stream
// exactly, in order, each within it, and the bytes a command carries are the stream's own.
#include <cstdint>
#include <span>
#include <string_view>

#include "escpos_decoder.hpp"
#include "fuzz_support.hpp"

using morvenline::fuzz::check;
using morvenline::vprinter::CommandKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const auto commands = morvenline::vprinter::decode_escpos(std::span(data, size));
  std::size_t next = 0;
  for (const auto& c : commands) {
    check(c.offset == next && c.length > 0 && c.length <= size - c.offset,
          "each command starts where the last ended and lies within the stream");
    const std::string_view bytes = stream.substr(c.offset, c.length);
    switch (c.kind) {
      case CommandKind::text:
      case CommandKind::unknown:
        check(c.data == bytes, "text and unknown commands carry their own bytes");
        break;
      case CommandKind::raster:
        check(c.data.size() == std::size_t{c.a} * c.b && bytes.substr(8) == c.data,
              "a raster carries its rows");
        break;
      case CommandKind::qr_store:
        check(bytes.substr(8) == c.data, "a QR store carries its payload");
        break;
      default:
        break;
    }
    (void)morvenline::vprinter::hex_bytes(c.data);
    next = c.offset + c.length;
  }
  check(next == size, "the commands cover the whole stream");
  return 0;
}
