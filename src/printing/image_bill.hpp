#pragma once
// The image bill: a picture drawn by a page, saved as a temporary PNG, printed as a raster.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../base/outcome.hpp"

namespace morvenline {

// Prints the Base64 picture (bare, or a data URL) on ip:port, no wider than `width` dots.
// Gives null or one error text; the temporary file is gone afterwards unless it could not be
// written.
Outcome<nlohmann::json> print_image(std::string_view base64_image, const std::string& ip,
                                    std::uint16_t port, std::uint32_t width);

}  // namespace morvenline
