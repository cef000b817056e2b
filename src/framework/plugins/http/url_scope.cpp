/*
 * Decides whether a URL lies inside the scope values granted to a command. parse_url reads the URL
 * into a lower-case scheme and host, a numeric port and a dot-normalised path. parse_pattern reads
 * each scope pattern into the same parts. scope_value_matches compares them part by part with
 * glob_matches, and check_url_scope requires one allow match and no deny match.
 */
#include "url_scope.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/url_split.hpp"
#include "url_resolve.hpp"

namespace morvenline::framework::http {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int default_port(const std::string& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

// "*" matches any run of characters, everything else itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Backtracking match: `star` is the last '*' seen and `mark` is where it started absorbing text;
  // on a mismatch the star takes one more character and matching resumes. "*.example.com" matches
  // "api.example.com" but not "example.com", because the dot still has to match.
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
  return p == pattern.size();
}

struct Pattern {
  std::string scheme;
  std::string host;
  std::string port;  // empty: the scheme's default; "*": any
  std::string path;  // empty: any
};

// Scheme and host are lowered so they compare with parse_url's output, while the path stays
// case-sensitive. A pattern path such as "/api" without '*' matches only that exact path.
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
  // Spaces, control bytes and DEL anywhere make the URL invalid; they are neither trimmed nor
  // encoded.
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) return invalid();
  }
  const auto pieces = split_url(text);
  if (!pieces || !pieces->has_authority) return invalid();
  UrlParts parts;
  parts.scheme = lower(std::string(pieces->scheme));
  if (parts.scheme != "http" && parts.scheme != "https") return invalid();
  const std::string authority(pieces->authority);
  const std::string path(pieces->path);
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    // close < 2 rejects "[]" and an unclosed bracket. The host keeps its brackets, and only hex
    // digits, ':' and '.' may stand inside them.
    if (close == std::string::npos || close < 2) return invalid();
    parts.host = authority.substr(0, close + 1);
    const std::string inner = authority.substr(1, close - 1);
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return invalid();
    std::string after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return invalid();
    if (!after.empty()) port = after.substr(1);
    if (after == ":") port.clear();
  } else {
    const std::size_t colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
    for (unsigned char c : parts.host) {
      // Bytes from 0x80 upward pass this check, so non-ASCII host names are not rejected here.
      if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~' && c < 0x80) {
        return invalid();
      }
    }
  }
  if (parts.host.empty()) return invalid();
  parts.host = lower(parts.host);
  if (port.empty()) {
    parts.port = default_port(parts.scheme);
  } else {
    // At most five digits, then 1 to 65535, so ":0" and ":70000" are invalid.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return invalid();
    }
    parts.port = std::atoi(port.c_str());
    if (parts.port < 1 || parts.port > 65535) return invalid();
  }
  // Normalising here means "/ok/../secret" is checked against scope patterns as "/secret".
  parts.path = remove_dot_segments(path.empty() ? "/" : path);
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
  const bool denied = std::any_of(deny.begin(), deny.end(), covers);
  const bool allowed = std::any_of(allow.begin(), allow.end(), covers);
  // Both lists are always searched, and an empty allow list refuses every URL.
  if (denied || !allowed) {
    return failure<Done>("url not allowed on the configured scope: " + std::string(url));
  }
  return success(Done{});
}

}  // namespace morvenline::framework::http
