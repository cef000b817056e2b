#pragma once
// Whether a payment text fits a QR code symbol (versions 1 to 40, error correction level M).
#include <string_view>

namespace morvenline {

bool qr_payload_fits(std::string_view payload);

}  // namespace morvenline
