/*
 * Parses Set-Cookie headers into a vector-backed jar, picks the cookies a request sends back, and
 * converts the jar to and from the Netscape cookie file text. store_cookie reads the attributes
 * and lets Max-Age win over Expires, and put replaces any cookie with the same name, domain and
 * path. cookie_header and cookie_file_text both skip cookies whose expiry has passed, while expiry
 * 0 marks a cookie kept until the program ends. All times are seconds since 1970 and come from the
 * caller as `now`.
 */
#include "cookie_jar.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace morvenline::framework::http {

namespace {

// Only spaces and tabs are stripped; an all-blank text yields an empty string.
std::string trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Always yields at least one part: empty input gives one empty part and a trailing separator an
// empty last one, so "a;b;" becomes "a", "b", "".
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Hosts made only of digits and dots count as IPv4 literals, and a leading '[' as a bracketed IPv6
// literal; an empty host counts too, since the first test already holds. Such hosts only ever
// match a domain cookie exactly.
bool is_ip_address(const std::string& host) {
  return host.find_first_not_of("0123456789.") == std::string::npos || host[0] == '[';
}

// A host-only cookie needs the exact host; a domain cookie also matches subdomains when the
// character before the suffix is a dot: "example.com" matches "a.example.com" (13 > 11, suffix
// equal, host[1] is '.') but not "badexample.com".
bool domain_matches(const Cookie& cookie, const std::string& host) {
  if (cookie.host_only) return host == cookie.domain;
  if (host == cookie.domain) return true;
  return host.size() > cookie.domain.size() && !is_ip_address(host) &&
         host.compare(host.size() - cookie.domain.size(), cookie.domain.size(), cookie.domain) ==
             0 &&
         host[host.size() - cookie.domain.size() - 1] == '.';
}

// The cookie path must be a prefix ending at a path boundary: "/docs" matches "/docs" and
// "/docs/a" but not "/docsets", while "/docs/" matches anything below it.
bool path_matches(const std::string& cookie_path, const std::string& path) {
  if (path.rfind(cookie_path, 0) != 0) return false;
  return path.size() == cookie_path.size() || cookie_path.back() == '/' ||
         path[cookie_path.size()] == '/';
}

// The request path up to its last slash: "/a/b/c" gives "/a/b", while "/a", an empty path or one
// without slashes gives "/".
std::string default_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// "Wdy, DD Mon YYYY HH:MM:SS GMT" (and the same with dashes); -1 when not understood.
std::int64_t parse_http_date(const std::string& text) {
  // Tokens split at spaces, commas and dashes: one with colons sets the time, a leading digit sets
  // the day (the first number of at most two digits) or else the year, and any other token whose
  // first three letters name a month sets the month, so weekdays and "GMT" fall through.
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  std::string token;
  auto take = [&](const std::string& word) {
    if (word.empty()) return;
    if (word.find(':') != std::string::npos) {
      auto parts = split(word, ':');
      if (parts.size() == 3) {
        hour = std::atoi(parts[0].c_str());
        minute = std::atoi(parts[1].c_str());
        second = std::atoi(parts[2].c_str());
      }
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      const int number = std::atoi(word.c_str());
      if (day < 0 && word.size() <= 2) {
        day = number;
      } else {
        // Two-digit years map into 1970 to 2069: "21" becomes 2021 and "94" becomes 1994.
        year = number < 100 ? number + (number < 70 ? 2000 : 1900) : number;
      }
      return;
    }
    const std::string name = lower(word.substr(0, 3));
    for (int m = 0; m < 12; ++m) {
      if (name == kMonths[m]) month = m + 1;
    }
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '-') {
      take(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  take(token);
  // Any missing part or a year before 1970 rejects the date, which also keeps the arithmetic below
  // on non-negative years.
  if (day < 1 || month < 1 || year < 1970 || hour < 0 || minute < 0 || second < 0) return -1;
  // Days since 1970 of a civil date.
  const int y = year - (month <= 2 ? 1 : 0);
  // The year y is counted from March, so January and February belong to the previous year and the
  // leap day falls last: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4*146097 + 135080 - 719468 = 0.
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A cookie replaces any with the same name, domain and path and goes to the end of the jar; an
// expired one only removes, which is how a server deletes a cookie.
void put(CookieJar& jar, Cookie cookie, bool expired) {
  auto same = [&](const Cookie& other) {
    return other.name == cookie.name && other.domain == cookie.domain && other.path == cookie.path;
  };
  jar.cookies.erase(std::remove_if(jar.cookies.begin(), jar.cookies.end(), same),
                    jar.cookies.end());
  if (!expired) jar.cookies.push_back(std::move(cookie));
}

}  // namespace

void store_cookie(CookieJar& jar, const UrlParts& url, std::string_view set_cookie,
                  std::int64_t now) {
  // parts[0] always exists, since split returns at least one part.
  auto parts = split(set_cookie, ';');
  const std::string pair = parts[0];
  const std::size_t equals = pair.find('=');
  if (equals == std::string::npos) return;
  Cookie cookie;
  cookie.name = trim(std::string_view(pair).substr(0, equals));
  cookie.value = trim(std::string_view(pair).substr(equals + 1));
  if (cookie.name.empty()) return;
  // Without a Domain attribute the cookie stays host-only for the sending host, and its path
  // defaults to the request path's directory.
  cookie.domain = url.host;
  cookie.path = default_path(url.path);
  bool expired = false, max_age_seen = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t eq = parts[i].find('=');
    const std::string key = lower(trim(std::string_view(parts[i]).substr(0, eq)));
    const std::string value =
        eq == std::string::npos ? "" : trim(std::string_view(parts[i]).substr(eq + 1));
    if (key == "domain" && !value.empty()) {
      // A leading dot is dropped and the domain lowercased, the form the jar keeps; the cookie
      // becomes a domain cookie.
      std::string domain = lower(value[0] == '.' ? value.substr(1) : value);
      cookie.domain = domain;
      cookie.host_only = false;
      if (!domain_matches(cookie, url.host)) return;  // another site's cookie
    } else if (key == "path" && !value.empty() && value[0] == '/') {
      cookie.path = value;
    } else if (key == "secure") {
      cookie.secure = true;
    } else if (key == "httponly") {
      cookie.http_only = true;
    } else if (key == "max-age" && !value.empty()) {
      // Max-Age counts only when the whole value is an integer ("60" but not "60s"); zero or
      // negative deletes, with expiry 1 rather than 0 so it is never read as a session cookie.
      char* end = nullptr;
      const long long seconds = std::strtoll(value.c_str(), &end, 10);
      if (end && *end == '\0') {
        max_age_seen = true;
        expired = seconds <= 0;
        cookie.expires = seconds <= 0 ? 1 : now + seconds;
      }
    } else if (key == "expires" && !max_age_seen) {
      // Expires is skipped once a valid Max-Age was seen, and a later Max-Age overwrites an
      // earlier Expires, so Max-Age wins in either order; a date of exactly 1970 becomes 1 for the
      // same reason as above.
      const std::int64_t when = parse_http_date(value);
      if (when >= 0) {
        expired = when <= now;
        cookie.expires = when <= 0 ? 1 : when;
      }
    }
  }
  put(jar, std::move(cookie), expired);
}

std::string cookie_header(const CookieJar& jar, const UrlParts& url, std::int64_t now) {
  std::vector<const Cookie*> matching;
  for (const Cookie& cookie : jar.cookies) {
    // Expiry 0 marks a session cookie, which is always eligible; anything at or before `now` is
    // skipped here but stays in the jar.
    if (cookie.expires != 0 && cookie.expires <= now) continue;
    if (cookie.secure && url.scheme != "https") continue;
    if (!domain_matches(cookie, url.host) || !path_matches(cookie.path, url.path)) continue;
    matching.push_back(&cookie);
  }
  // Longer paths first, as browsers send them.
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    // Stable, so cookies with paths of equal length keep jar order, in which a replaced cookie
    // sits last.
    return a->path.size() > b->path.size();
  });
  std::string header;
  for (const Cookie* cookie : matching) {
    if (!header.empty()) header += "; ";
    header += cookie->name + "=" + cookie->value;
  }
  return header;
}

std::string cookie_file_text(const CookieJar& jar, std::int64_t now) {
  // Each line holds domain, subdomain flag, path, secure flag, expiry, name and value separated by
  // tabs; HttpOnly cookies get the "#HttpOnly_" prefix and domain cookies a leading dot, both
  // undone by read_cookie_file.
  std::string text = "# Netscape HTTP Cookie File\n\n";
  for (const Cookie& cookie : jar.cookies) {
    if (cookie.expires != 0 && cookie.expires <= now) continue;
    text += (cookie.http_only ? "#HttpOnly_" : "") + std::string(cookie.host_only ? "" : ".") +
            cookie.domain + "\t" + (cookie.host_only ? "FALSE" : "TRUE") + "\t" + cookie.path +
            "\t" + (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) +
            "\t" + cookie.name + "\t" + cookie.value + "\n";
  }
  return text;
}

CookieJar read_cookie_file(std::string_view text) {
  CookieJar jar;
  // CRLF endings are accepted; the "#HttpOnly_" prefix (10 characters) is cut off before other '#'
  // lines are dropped as comments.
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Cookie cookie;
    if (line.rfind("#HttpOnly_", 0) == 0) {
      cookie.http_only = true;
      line = line.substr(10);
    } else if (line.empty() || line[0] == '#') {
      continue;
    }
    auto fields = split(line, '\t');
    // The value field may be missing, but fewer than six fields skip the line; an unparsable
    // expiry becomes 0, a session cookie, and stale cookies are loaded and filtered only when
    // used.
    if (fields.size() < 6) continue;
    cookie.domain = lower(fields[0]);
    if (!cookie.domain.empty() && cookie.domain[0] == '.') cookie.domain.erase(0, 1);
    cookie.host_only = fields[1] != "TRUE";
    cookie.path = fields[2].empty() ? "/" : fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    cookie.name = fields[5];
    cookie.value = fields.size() > 6 ? fields[6] : "";
    if (cookie.domain.empty() || cookie.name.empty()) continue;
    jar.cookies.push_back(std::move(cookie));
  }
  return jar;
}

}  // namespace morvenline::framework::http
