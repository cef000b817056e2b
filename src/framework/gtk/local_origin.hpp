#pragma once
// The application's local origin and the URLs of its pages.
#include <string>
#include <string_view>

#include "app.hpp"

namespace morvenline::framework {

inline constexpr const char* local_scheme = "morvenline";
inline constexpr const char* local_origin = "morvenline://localhost";

// True when `uri` is a page of the origin the bridge serves (the local origin, or the development
// server in development builds).
bool is_app_origin(const App& app, std::string_view uri);

// The URL a window or web view opens for a configured or page-given URL: "index.html" is the
// origin's root; a path is taken on the origin; an absolute URL stays as it is.
std::string resolve_page_url(const App& app, const std::string& url);

}  // namespace morvenline::framework
