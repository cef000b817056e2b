// Taking a URL apart at its scheme and authority, which the HTTP plugin's URL checks and the
// titles of pages' dialogs both rely on.
#include "framework/core/url_split.hpp"

#include <gtest/gtest.h>

namespace morvenline::framework {
namespace {

TEST(UrlSplit, SchemeAuthorityAndPathAsTheEnginesReadThem) {
  const struct {
    const char* url;
    const char* scheme;
    bool has_authority;
    const char* authority;
    const char* path;
  } cases[] = {
      {"https://Api.Example.com:8443/v1/x?q=1#f", "https", true, "Api.Example.com:8443", "/v1/x"},
      {"https://api.example.com", "https", true, "api.example.com", ""},
      {"https://api.example.com?q=/a", "https", true, "api.example.com", ""},
      {"https://api.example.com#/a", "https", true, "api.example.com", ""},
      // Only the last "@" ends the user info, and one in the path is not user info.
      {"http://user:p@ss@127.0.0.1:9/", "http", true, "127.0.0.1:9", "/"},
      {"http://api.example.com/@evil.test", "http", true, "api.example.com", "/@evil.test"},
      {"http://[::1]:8080/v1", "http", true, "[::1]:8080", "/v1"},
      {"file:///home/cashier/page.html", "file", true, "", "/home/cashier/page.html"},
      // The scheme ends at the first ":", and an authority needs "//" right after it.
      {"data:text/html,<p>a://b</p>", "data", false, "", ""},
      {"about:blank", "about", false, "", ""},
      {"a:b://c/d", "a", false, "", ""},
      {"://host/p", "", true, "host", "/p"},
  };
  for (const auto& c : cases) {
    const auto pieces = split_url(c.url);
    ASSERT_TRUE(pieces.has_value()) << c.url;
    EXPECT_EQ(pieces->scheme, c.scheme) << c.url;
    EXPECT_EQ(pieces->has_authority, c.has_authority) << c.url;
    EXPECT_EQ(pieces->authority, c.authority) << c.url;
    EXPECT_EQ(pieces->path, c.path) << c.url;
  }
  EXPECT_FALSE(split_url("").has_value());
  EXPECT_FALSE(split_url("//api.example.com/x").has_value());
}

}  // namespace
}  // namespace morvenline::framework
