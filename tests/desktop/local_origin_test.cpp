// Which addresses count as the application's own pages, and how page URLs resolve.
#include "gtk/local_origin.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gtk/bridge_script.hpp"

namespace morvenline::framework {
namespace {

App app_on(const std::string& origin) {
  App app;
  app.origin = origin;
  return app;
}

TEST(LocalOrigin, OnlyTheOriginItselfIsTheApplications) {
  const App local = app_on("morvenline://localhost");
  const App dev = app_on("http://localhost:5173");
  struct Case {
    const App& app;
    const char* uri;
    bool own;
  } cases[] = {
      {local, "morvenline://localhost/", true},
      {local, "morvenline://localhost/dash/r1/cashier?token=abc", true},
      {local, "morvenline://localhost", true},
      {local, "morvenline://localhost?x", true},
      {local, "morvenline://localhost.example.com/", false},
      {local, "morvenline://localhostx/", false},
      {local, "morvenline://localhost:8080/", false},
      {local, "http://localhost/", false},
      {local, "about:blank", false},
      {local, "", false},
      {dev, "http://localhost:5173/", true},
      {dev, "http://localhost:51730/", false},
      {dev, "http://localhost:5173@evil.example/", false},
      {dev, "morvenline://localhost/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.app, c.uri), c.own) << c.uri;
}

TEST(LocalOrigin, PageUrlsResolveOnTheOrigin) {
  const App local = app_on("morvenline://localhost");
  EXPECT_EQ(resolve_page_url(local, "index.html"), "morvenline://localhost/");
  EXPECT_EQ(resolve_page_url(local, ""), "morvenline://localhost/");
  EXPECT_EQ(resolve_page_url(local, "/dash/r1/cashier/order_status_change?token=t"),
            "morvenline://localhost/dash/r1/cashier/order_status_change?token=t");
  EXPECT_EQ(resolve_page_url(local, "login"), "morvenline://localhost/login");
  EXPECT_EQ(resolve_page_url(local, "//evil.example/x"), "morvenline://localhost/evil.example/x");
  EXPECT_EQ(resolve_page_url(local, "http://127.0.0.1:9/page"), "http://127.0.0.1:9/page");
}

TEST(BridgeScript, LabelsAndOriginAreQuotedNotSpliced) {
  const std::string script =
      bridge_script("morvenline://localhost", "0123abcd", "Order\"Status</script>", "a\\b\n");
  EXPECT_NE(script.find(R"(var origin = "morvenline://localhost";)"), std::string::npos);
  EXPECT_NE(script.find(R"(var token = "0123abcd";)"), std::string::npos);
  EXPECT_NE(script.find(R"("Order\"Status</script>")"), std::string::npos);
  EXPECT_NE(script.find(R"("a\\b\n")"), std::string::npos);
  EXPECT_EQ(script.find("__WINDOW__"), std::string::npos);
  // The bridge is defined only after the origin check.
  EXPECT_LT(script.find("window.location.origin !== origin"), script.find("__MORVENLINE__\", {"));
}

}  // namespace
}  // namespace morvenline::framework
