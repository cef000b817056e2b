// The cookie jar of the HTTP plugin on Windows: which Set-Cookie headers it keeps, what it sends
// back to which URL, and its file in the format libcurl reads and writes on Linux.
#include "framework/plugins/http/cookie_jar.hpp"

#include <gtest/gtest.h>

using namespace morvenline::framework::http;

namespace {

// A fixed current time, in seconds, makes every expiry check reproducible.
constexpr std::int64_t kNow = 1800000000;  // 2027-01-15

UrlParts url(const char* text) {
  // Unwraps the parse result directly, because every URL text in these tests is valid.
  return parse_url(text).value();
}

}  // namespace

TEST(CookieJar, SendsEachCookieOnlyWhereItBelongs) {
  CookieJar jar;
  store_cookie(jar, url("http://api.example.com/v1/login"), "sid=abc123; Path=/; HttpOnly", kNow);
  // With no Path attribute, the cookie's path is the directory of the request path: /v1 from
  // /v1/login.
  store_cookie(jar, url("http://api.example.com/v1/login"), "here=1", kNow);  // path /v1
  store_cookie(jar, url("http://api.example.com/"), "wide=2; Domain=.example.com", kNow);
  store_cookie(jar, url("https://api.example.com/"), "safe=3; Secure", kNow);
  // The Domain does not cover the request host, so the cookie is refused: it is sent neither to
  // evil.test nor to api.example.com.
  store_cookie(jar, url("http://api.example.com/"), "other=4; Domain=evil.test", kNow);
  struct Case {
    const char* url;
    const char* header;
  } cases[] = {
      {"http://api.example.com/v1/orders", "here=1; sid=abc123; wide=2"},
      {"http://api.example.com/v1", "here=1; sid=abc123; wide=2"},
      {"http://api.example.com/v10", "sid=abc123; wide=2"},
      {"http://api.example.com/", "sid=abc123; wide=2"},
      {"https://api.example.com/", "sid=abc123; wide=2; safe=3"},
      {"http://shop.example.com/", "wide=2"},
      {"http://example.com/", "wide=2"},
      {"http://notexample.com/", ""},
      {"http://evil.test/", ""},
  };
  // The /v1 cookie is listed before the "/" cookies, and the rest keep their storing order. The
  // /v10 case shows that paths match on whole segments, so /v1 does not cover /v10.
  for (const auto& c : cases) EXPECT_EQ(cookie_header(jar, url(c.url), kNow), c.header) << c.url;
}

TEST(CookieJar, ExpiryReplacementAndRemoval) {
  CookieJar jar;
  const UrlParts site = url("http://127.0.0.1:8080/");
  store_cookie(jar, site, "a=1; Max-Age=60", kNow);
  // An Expires time already in the past means the cookie is never sent.
  store_cookie(jar, site, "b=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", kNow);  // past
  store_cookie(jar, site, "c=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT", kNow);
  store_cookie(jar, site, "d=1", kNow);
  EXPECT_EQ(cookie_header(jar, site, kNow), "a=1; c=1; d=1");
  // At kNow + 61, a's Max-Age of 60 seconds has run out, while c's expiry in 2100 and the session
  // cookie d remain.
  EXPECT_EQ(cookie_header(jar, site, kNow + 61), "c=1; d=1") << "a lived 60 seconds";
  // The same name, host and path replaces d's value and keeps its place after a.
  store_cookie(jar, site, "d=2", kNow);
  store_cookie(jar, site, "c=; Max-Age=0", kNow);
  EXPECT_EQ(cookie_header(jar, site, kNow), "a=1; d=2");
  // Two entries remain, so c was removed by Max-Age=0 rather than just hidden, and b was never
  // kept.
  EXPECT_EQ(jar.cookies.size(), 2u);
}

TEST(CookieJar, FileKeepsEveryCookieAcrossAStart) {
  CookieJar jar;
  store_cookie(jar, url("http://api.example.com/v1/x"),
               "sid=abc123; Path=/; HttpOnly; Max-Age=3600", kNow);
  store_cookie(jar, url("https://api.example.com/"), "wide=2; Domain=example.com; Secure", kNow);
  store_cookie(jar, url("http://127.0.0.1:8080/"), "gone=1; Max-Age=1", kNow);
  // Written at kNow + 10, when "gone" (Max-Age=1) has already expired.
  const std::string text = cookie_file_text(jar, kNow + 10);
  // The fields are tab-separated: domain, subdomain flag, path, secure flag, expiry, name, value.
  // HttpOnly becomes a "#HttpOnly_" prefix on the domain. The expiry is kNow + 3600 = 1800003600.
  EXPECT_NE(text.find("#HttpOnly_api.example.com\tFALSE\t/\tFALSE\t1800003600\tsid\tabc123\n"),
            std::string::npos)
      << text;
  // Domain=example.com is written as ".example.com" with the subdomain flag TRUE. A cookie with no
  // expiry is written with 0.
  EXPECT_NE(text.find(".example.com\tTRUE\t/\tTRUE\t0\twide\t2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("gone"), std::string::npos) << "an expired cookie is not written";

  const CookieJar again = read_cookie_file(text);
  ASSERT_EQ(again.cookies.size(), 2u);
  // After reading back, the secure domain cookie reaches another subdomain over https only. The
  // /v1 request gets sid alone, because wide is secure and this URL is http.
  EXPECT_EQ(cookie_header(again, url("https://shop.example.com/"), kNow), "wide=2");
  EXPECT_EQ(cookie_header(again, url("http://api.example.com/v1"), kNow), "sid=abc123");
  // A file libcurl wrote, with its comments and a line of another shape.
  const CookieJar curl = read_cookie_file(
      "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc123\r\nnot a cookie line\n");
  ASSERT_EQ(curl.cookies.size(), 1u);
  EXPECT_EQ(cookie_header(curl, url("http://127.0.0.1:5000/x"), kNow), "sid=abc123");
}
