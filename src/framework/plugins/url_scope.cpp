#include "url_scope.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace morvenline::framework::http {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Any other scheme gives 0.
int default_port(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

// "*" matches any run of characters, everything else itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Backtracking glob: star keeps the last '*' seen and mark the text position it began at; on a
  // mismatch the star takes one more character and matching resumes after it. For "a*c" against
  // "abc": 'a' matches, '*' sets mark 1, 'c' fails on 'b', so t becomes 2 and 'c' matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars have already been skipped, because they match an empty rest.
  return p == pattern.size();
}

struct Pattern {
  std::string scheme;
  std::string host;
  std::string port;  // empty: the scheme's default; "*": any
  std::string path;  // empty: any
};

// Rejects a missing scheme, an empty authority and any user part ('@'); a path of just "/" counts
// as no path, so it matches any path.
bool parse_pattern(const std::string& text, Pattern& out) {
  std::size_t sep = text.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = lower(text.substr(0, sep));
  std::string rest = text.substr(sep + 3);
  std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "" : rest.substr(slash);
  if (out.path == "/") out.path.clear();
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    out.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  out.host = lower(authority);
  return !out.host.empty();
}

}  // namespace

Outcome<UrlParts> parse_url(std::string_view url) {
  const std::string text(url);
  auto invalid = [&] { return failure<UrlParts>("invalid URL: " + text); };
  // The handle is freed with curl_url_cleanup on every return path.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return invalid();
  }
  // Copies one component into `into`; false when curl has none for it.
  auto part = [&](CURLUPart which, unsigned int flags, std::string& into) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || !value) return false;
    into = value;
    curl_free(value);
    return true;
  };
  UrlParts parts;
  std::string port;
  if (!part(CURLUPART_SCHEME, 0, parts.scheme) || !part(CURLUPART_HOST, 0, parts.host) ||
      !part(CURLUPART_PATH, 0, parts.path)) {
    return invalid();
  }
  parts.scheme = lower(parts.scheme);
  parts.host = lower(parts.host);
  if (parts.scheme != "http" && parts.scheme != "https") return invalid();
  // CURLU_DEFAULT_PORT has curl report the scheme's port when the URL names none; the fallback
  // covers a port curl cannot give.
  if (part(CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) {
    parts.port = std::atoi(port.c_str());
  } else {
    parts.port = default_port(parts.scheme);
  }
  if (parts.path.empty()) parts.path = "/";
  return success(std::move(parts));
}

bool scope_value_matches(const nlohmann::json& value, const UrlParts& url) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_object() && value.contains("url") && value.at("url").is_string()) {
    text = value.at("url").get<std::string>();
  } else {
    return false;
  }
  Pattern pattern;
  if (!parse_pattern(text, pattern)) return false;
  if (!glob_matches(pattern.scheme, url.scheme)) return false;
  if (!glob_matches(pattern.host, url.host)) return false;
  if (pattern.port != "*") {
    const int wanted =
        pattern.port.empty() ? default_port(url.scheme) : std::atoi(pattern.port.c_str());
    if (wanted != url.port) return false;
  }
  return pattern.path.empty() || glob_matches(pattern.path, url.path);
}

Outcome<Done> check_url_scope(std::string_view url, const std::vector<nlohmann::json>& allow,
                              const std::vector<nlohmann::json>& deny) {
  auto parts = parse_url(url);
  if (!parts.ok()) return failure<Done>(parts.error());
  auto covers = [&](const nlohmann::json& value) {
    return scope_value_matches(value, parts.value());
  };
  // Both lists are checked in full; a deny match refuses even when an allow entry also matches.
  const bool denied = std::any_of(deny.begin(), deny.end(), covers);
  const bool allowed = std::any_of(allow.begin(), allow.end(), covers);
  if (denied || !allowed) {
    return failure<Done>("url not allowed on the configured scope: " + std::string(url));
  }
  return success(Done{});
}

}  // namespace morvenline::framework::http
