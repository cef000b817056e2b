#pragma once
// The HTTP plugin's cookies where the platform keeps none of its own (Windows): what Set-Cookie
// headers store, what a request sends back, and the cookie file in the Netscape text format that
// libcurl reads and writes on Linux, so the file means the same on both.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "url_scope.hpp"

namespace morvenline::framework::http {

struct Cookie {
  std::string domain;  // lower case, no leading dot
  bool host_only = true;
  std::string path = "/";
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // seconds since 1970; 0: until the program ends
  std::string name;
  std::string value;
};

struct CookieJar {
  std::vector<Cookie> cookies;
};

// Stores (or, expired, removes) the cookie of one Set-Cookie header sent by `url`; one that
// names another site's domain is ignored. `now` is seconds since 1970.
void store_cookie(CookieJar& jar, const UrlParts& url, std::string_view set_cookie,
                  std::int64_t now);

// The Cookie header's value for a request to `url` ("" when nothing matches).
std::string cookie_header(const CookieJar& jar, const UrlParts& url, std::int64_t now);

// The file's text, and the jar read from it (lines it does not understand are skipped).
std::string cookie_file_text(const CookieJar& jar, std::int64_t now);
CookieJar read_cookie_file(std::string_view text);

}  // namespace morvenline::framework::http
