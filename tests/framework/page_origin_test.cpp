// Which addresses count as the application's own pages, and how page URLs resolve.
#include "framework/core/page_origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvenline::framework {
namespace {

TEST(PageOrigin, OnlyTheOriginItselfIsTheApplications) {
  const std::string gtk = "morvenline://localhost";
  const std::string windows = "http://morvenline.localhost";
  const std::string dev = "http://localhost:5173";
  struct Case {
    const std::string& origin;
    const char* uri;
    bool own;
  } cases[] = {
      {gtk, "morvenline://localhost/", true},
      {gtk, "morvenline://localhost/dash/r1/cashier?token=abc", true},
      {gtk, "morvenline://localhost", true},
      {gtk, "morvenline://localhost?x", true},
      {gtk, "morvenline://localhost.example.com/", false},
      {gtk, "morvenline://localhostx/", false},
      {gtk, "morvenline://localhost:8080/", false},
      {gtk, "http://localhost/", false},
      {gtk, "about:blank", false},
      {gtk, "", false},
      {windows, "http://morvenline.localhost/", true},
      {windows, "http://morvenline.localhost/login#top", true},
      {windows, "http://morvenline.localhost:80/", false},
      {windows, "http://morvenline.localhost.evil.example/", false},
      {windows, "https://morvenline.localhost/", false},
      {windows, "http://morvenline.localhost@evil.example/", false},
      {windows, "http://evil.example/?http://morvenline.localhost/", false},
      {dev, "http://localhost:5173/", true},
      {dev, "http://localhost:51730/", false},
      {dev, "http://localhost:5173@evil.example/", false},
      {dev, "morvenline://localhost/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.origin, c.uri), c.own) << c.uri;
}

TEST(PageOrigin, PageUrlsResolveOnTheOrigin) {
  for (const std::string origin : {"morvenline://localhost", "http://morvenline.localhost"}) {
    EXPECT_EQ(resolve_page_url(origin, "index.html"), origin + "/");
    EXPECT_EQ(resolve_page_url(origin, ""), origin + "/");
    EXPECT_EQ(resolve_page_url(origin, "/dash/r1/cashier/order_status_change?token=t"),
              origin + "/dash/r1/cashier/order_status_change?token=t");
    EXPECT_EQ(resolve_page_url(origin, "login"), origin + "/login");
    EXPECT_EQ(resolve_page_url(origin, "//evil.example/x"), origin + "/evil.example/x");
    EXPECT_EQ(resolve_page_url(origin, "http://127.0.0.1:9/page"), "http://127.0.0.1:9/page");
  }
}

TEST(PageOrigin, ChannelScriptCarriesThePayloadAsJson) {
  const std::string script = channel_script(7, nlohmann::json{{"a", "</script>\"x"}});
  EXPECT_EQ(script,
            R"(window.__MORVENLINE__&&window.__MORVENLINE__.deliver(7,{"a":"</script>\"x"}))");
}

}  // namespace
}  // namespace morvenline::framework
