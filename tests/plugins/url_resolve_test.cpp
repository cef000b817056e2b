// Redirect targets read against the URL that sent them.
#include "framework/plugins/http/url_resolve.hpp"

#include <gtest/gtest.h>

using namespace morvenline::framework::http;

// The base has a port, a query and a fragment, and the base's fragment never reaches a result; a
// location's own fragment is dropped too, while the scheme and host keep their case. For example,
// "../v2/items?x=1" merges with /api/v1/orders by dropping "orders", and ".." then leaves /api/,
// giving /api/v2/items. Extra ".." segments stop at the root, and an empty location gives the base
// without its fragment.
TEST(UrlResolve, LocationsOfEveryFormBecomeAbsolute) {
  const char* base = "http://127.0.0.1:8080/api/v1/orders?page=2#top";
  struct Case {
    const char* location;
    const char* resolved;
  } cases[] = {
      {"https://other.example.com/x", "https://other.example.com/x"},
      {"HTTP://Other.example.com/x#frag", "HTTP://Other.example.com/x"},
      {"//cdn.example.com/a", "http://cdn.example.com/a"},
      {"/login", "http://127.0.0.1:8080/login"},
      {"/a/./b/../c", "http://127.0.0.1:8080/a/c"},
      {"items", "http://127.0.0.1:8080/api/v1/items"},
      {"../v2/items?x=1", "http://127.0.0.1:8080/api/v2/items?x=1"},
      {"../../../../top", "http://127.0.0.1:8080/top"},
      {"./", "http://127.0.0.1:8080/api/v1/"},
      {"?page=3", "http://127.0.0.1:8080/api/v1/orders?page=3"},
      {"", "http://127.0.0.1:8080/api/v1/orders?page=2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_reference(base, c.location), c.resolved) << c.location;
  // A base without a path joins a relative location after a "/". An absolute path replaces the
  // base's query too.
  EXPECT_EQ(resolve_reference("http://host", "next"), "http://host/next");
  EXPECT_EQ(resolve_reference("http://host?q=1", "/p"), "http://host/p");
}

// ".." at the root stays at the root. Empty segments in "//" are kept. A trailing "." or ".."
// leaves a trailing slash.
TEST(UrlResolve, DotSegmentsAreRemoved) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/", "/"},         {"/a/b", "/a/b"},       {"/a/b/", "/a/b/"}, {"/a/./b", "/a/b"},
      {"/a/../b", "/b"},  {"/a/..", "/"},         {"/a/.", "/a/"},    {"/../../a", "/a"},
      {"/a//b", "/a//b"}, {"/a/b/../../..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_dot_segments(c.path), c.normal) << c.path;
}
