#pragma once
// Serving a local-origin request from the embedded asset table.
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "asset_bytes.hpp"
#include "base/outcome.hpp"

namespace morvenline::framework {

struct ServedAsset {
  AssetBytes bytes;  // decompressed
  std::string content_type;
};

// Trailing slash, percent-decoding, index fallback, components, the three fallbacks,
// decompression per request (a failing stream counts as missing), content type by signature
// then extension. The error names the path when nothing is found.
Outcome<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace morvenline::framework
