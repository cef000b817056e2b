#include "qr_check.hpp"

#include <qrencode.h>

#include <string>

namespace morvenline {

bool qr_payload_fits(std::string_view payload) {
  // An empty text fits the smallest symbol; the encoder refuses it as an argument, not for size.
  if (payload.empty()) return true;
  QRcode* code = nullptr;
  if (payload.find('\0') == std::string_view::npos) {
    // The encoder picks the most compact modes (digits, alphanumerics, bytes) and the least
    // version.
    std::string text(payload);
    code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  } else {
    code =
        QRcode_encodeData(static_cast<int>(payload.size()),
                          reinterpret_cast<const unsigned char*>(payload.data()), 0, QR_ECLEVEL_M);
  }
  if (code == nullptr) return false;
  QRcode_free(code);
  return true;
}

}  // namespace morvenline
