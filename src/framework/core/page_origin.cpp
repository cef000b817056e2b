/*
 * String helpers built around the application's origin. They test whether a URI is one of its
 * pages, resolve page URLs against it, read the development server's origin from the
 * configuration, and build the script text that hands a JSON payload to a page's callback channel.
 */
#include "page_origin.hpp"

namespace morvenline::framework {

bool is_app_origin(std::string_view origin, std::string_view uri) {
  if (uri.size() < origin.size() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string resolve_page_url(const std::string& origin, const std::string& url) {
  if (url.empty() || url == "index.html") return origin + "/";
  // Anything containing "://" is taken as absolute. Otherwise "/x", "//x" and "x" all give origin
  // + "/x".
  if (url.find("://") != std::string::npos) return url;
  std::string_view path = url;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return origin + "/" + std::string(path);
}

std::string dev_server_origin(const AppContext& context) {
  std::string url =
      context.config.dev_url.empty() ? "http://localhost:5173" : context.config.dev_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string channel_script(std::uint64_t channel, const nlohmann::json& payload) {
  // The replace handler turns invalid UTF-8 in strings into U+FFFD instead of making dump throw.
  return "window.__MORVENLINE__&&window.__MORVENLINE__.deliver(" + std::to_string(channel) + "," +
         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace morvenline::framework
