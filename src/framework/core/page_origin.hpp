#pragma once
// The origin of the application's pages: which URLs are its pages, how page URLs resolve, and the
// script that hands a native value to a page's callback channel.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app_core.hpp"

namespace morvenline::framework {

// True when `uri` is a page of `origin` (the origin itself, or followed by a path, query or
// fragment).
bool is_app_origin(std::string_view origin, std::string_view uri);

// The URL a window or web view opens for a configured or page-given URL: "index.html" is the
// origin's root; a path is taken on the origin; an absolute URL stays as it is.
std::string resolve_page_url(const std::string& origin, const std::string& url);

// The same for the running application's origin.
inline bool is_app_origin(const AppCore& app, std::string_view uri) {
  return is_app_origin(app.origin, uri);
}
inline std::string resolve_page_url(const AppCore& app, const std::string& url) {
  return resolve_page_url(app.origin, url);
}

// The origin of the development server that development builds load the pages from: the configured
// URL without its trailing slashes, or "http://localhost:5173".
std::string dev_server_origin(const AppContext& context);

// The script that calls the page callback `channel` with `payload` on a page with the bridge.
std::string channel_script(std::uint64_t channel, const nlohmann::json& payload);

}  // namespace morvenline::framework
