// Which URLs the HTTP plugin lets a page fetch.
#include "framework/plugins/http/url_scope.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace morvenline::framework::http;

namespace {

// Wraps each pattern as an object with a "url" member, the form the allow and deny lists take in
// these cases.
std::vector<json> origins(std::initializer_list<const char*> urls) {
  std::vector<json> values;
  for (const char* url : urls) values.push_back(json{{"url", url}});
  return values;
}

}  // namespace

TEST(UrlScope, OriginsWithoutPathCoverTheirWholeSite) {
  const auto allow = origins({"https://api.example.com", "https://test.example.org/",
                              "https://*.shop.example.net", "http://127.0.0.1:8080/v1/*"});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.example.com", true},
      {"https://api.example.com/v1/orders?x=1#top", true},
      {"https://API.Example.COM/v1", true},
      {"https://api.example.com:443/v1", true},
      {"https://test.example.org/anything", true},
      {"https://a.shop.example.net/p", true},
      {"https://a.b.shop.example.net/p", true},
      {"http://127.0.0.1:8080/v1/list", true},
      {"http://api.example.com/", false},             // another scheme
      {"https://api.example.com:8443/", false},       // another port
      {"https://api.example.com.evil.test/", false},  // a look-alike host
      {"https://evil.test/https://api.example.com", false},
      {"https://api.example.com@evil.test/", false},  // user info, not the host
      {"https://evil.test/?u=https://api.example.com", false},
      {"https://shop.example.net/", false},
      {"http://127.0.0.1:8080/v2/list", false},        // outside the path
      {"http://127.0.0.1:8080/v1/../v2/list", false},  // dot segments go before the check
      {"http://127.0.0.1:8080/v2/../v1/list", true},
      {"http://[::1]:8080/v1/list", false},
      {"http://127.0.0.1/v1/list", false},
      {"ftp://api.example.com/", false},
      {"file:///etc/passwd", false},
  };
  // Only refused http and https URLs are checked for the message that quotes the URL. The ftp and
  // file cases are only checked for being refused.
  for (const auto& c : cases) {
    auto checked = check_url_scope(c.url, allow, {});
    EXPECT_EQ(checked.ok(), c.allowed) << c.url;
    if (!checked.ok() && std::string(c.url).rfind("http", 0) == 0) {
      EXPECT_EQ(checked.error(), std::string("url not allowed on the configured scope: ") + c.url);
    }
  }
}

// A deny match beats an allow match. Empty lists allow nothing. A plain text pattern works like an
// object's "url". An object with only a "path" allows no URL.
TEST(UrlScope, DenyWinsAndNothingIsAllowedByDefault) {
  const auto allow = origins({"https://*.example.com"});
  const auto deny = origins({"https://admin.example.com"});
  EXPECT_TRUE(check_url_scope("https://api.example.com/x", allow, deny).ok());
  EXPECT_FALSE(check_url_scope("https://admin.example.com/x", allow, deny).ok());
  EXPECT_FALSE(check_url_scope("https://api.example.com/x", {}, {}).ok());
  EXPECT_TRUE(
      check_url_scope("https://api.example.com/x", {json("https://api.example.com")}, {}).ok())
      << "a bare pattern text counts as well";
  EXPECT_FALSE(check_url_scope("https://api.example.com/x", {json{{"path", "**"}}}, {}).ok());
}

TEST(UrlScope, InvalidUrlsAreRefused) {
  const auto allow = origins({"https://*"});
  for (const char* url :
       {"", "not a url", "https://", "//api.example.com/x", "https://exa mple.com/",
        "https://api.example.com:0/", "https://api.example.com:65536/",
        "https://api.example.com:8x/", "https://[::1/", "https://a<b.example.com/"}) {
    auto checked = check_url_scope(url, allow, {});
    EXPECT_FALSE(checked.ok()) << url;
  }
}
