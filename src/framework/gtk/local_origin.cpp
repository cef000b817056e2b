/*
 * Tells whether a URI lies on the application's origin, and turns a page name into a full URL on
 * that origin.
 */
#include "local_origin.hpp"

namespace morvenline::framework {

bool is_app_origin(const App& app, std::string_view uri) {
  const std::string_view origin = app.origin;
  if (uri.size() < origin.size() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string resolve_page_url(const App& app, const std::string& url) {
  if (url.empty() || url == "index.html") return app.origin + "/";
  if (url.find("://") != std::string::npos) return url;
  std::string_view path = url;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return app.origin + "/" + std::string(path);
}

}  // namespace morvenline::framework
