// The product's own asset table (the web interface built into the executable), served through the
// local-origin rules. Skipped while the build embeds the placeholder page.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/core/asset_serving.hpp"
#include "framework/core/embedded_assets.hpp"

namespace morvenline::framework {
namespace {

const AssetTable& table() {
  // Built on the first call and reused by every test, since it is a function-local static.
  static const AssetTable t = embedded_asset_table();
  return t;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // Compares the tail of the text with the suffix. Text shorter than the suffix is false, and an
  // empty suffix always matches.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

class WebAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presence of "/_app/version.json" marks a real web build. Without it, every test of this
    // fixture is skipped.
    if (!table().find("/_app/version.json"))
      GTEST_SKIP() << "the build embeds the placeholder page (web/ not set up)";
  }
};

std::string served_bytes(std::string_view path) {
  const auto served = serve_asset(table(), path);
  // A failed serve gives an empty string. The start page is checked to be non-empty, so an empty
  // result never equals it.
  return served.ok() ? std::string(served.value().bytes.view()) : std::string();
}

TEST_F(WebAssets, EveryEntryDecompressesWithItsContentType) {
  std::size_t scripts = 0;
  for (std::size_t i = 0; i < table().count; ++i) {
    const std::string path(table().entries[i].path);
    // find must return this very entry. With a duplicated path it would return the earlier entry,
    // so the check also requires each path to appear only once.
    ASSERT_EQ(table().find(path), &table().entries[i]) << path;
    const auto served = serve_asset(table(), path);
    ASSERT_TRUE(served.ok()) << path;
    const std::string& type = served.value().content_type;
    if (ends_with(path, ".js")) {
      ++scripts;
      EXPECT_EQ(type, "text/javascript") << path;
      // A script is served as itself, never replaced by the start page.
      EXPECT_NE(served.value().bytes, served_bytes("/index.html")) << path;
    } else if (ends_with(path, ".css")) {
      EXPECT_EQ(type, "text/css") << path;
    } else if (ends_with(path, ".html")) {
      EXPECT_EQ(type, "text/html") << path;
    } else if (ends_with(path, ".png")) {
      EXPECT_EQ(type, "image/png") << path;
    } else if (ends_with(path, ".jpg")) {
      EXPECT_EQ(type, "image/jpeg") << path;
    } else if (ends_with(path, ".ttf")) {
      EXPECT_EQ(type, "application/font-sfnt") << path;
    }
  }
  // At least three scripts must be present, or the table holds too little of the web build.
  EXPECT_GT(scripts, 2u);
}

TEST_F(WebAssets, StartPageRoutesAndBuildFiles) {
  const std::string start = served_bytes("/index.html");
  ASSERT_FALSE(start.empty());
  // Routes with no file behind them, a trailing slash after a file name, and an upper-case file
  // name all fall back to the start page, served as text/html.
  for (std::string route :
       {"/", "/index.html/", "/cashier", "/cashier/dashboard", "/admin/products", "/INDEX.HTML"}) {
    const auto served = serve_asset(table(), route);
    ASSERT_TRUE(served.ok()) << route;
    EXPECT_EQ(served.value().bytes, start) << route;
    EXPECT_EQ(served.value().content_type, "text/html") << route;
  }
  // Checked only when the build has a login page: its route without an extension maps to
  // login.html, not to the start page.
  if (table().find("/login.html")) {
    EXPECT_EQ(served_bytes("/login"), served_bytes("/login.html"));
    EXPECT_NE(served_bytes("/login"), start);
  }
  const struct {
    std::string path, type;
  } files[] = {{"/_app/version.json", "application/json"},
               {"/_app/env.js", "text/javascript"},
               {"/fonts/BalooThambi2-Bold.ttf", "application/font-sfnt"},
               {"/fonts/BalooThambi2%2DBold.ttf", "application/font-sfnt"},
               {"/morvenline.png", "image/png"},
               {"/favicon.png", "image/png"}};
  for (const auto& f : files) {
    const auto served = serve_asset(table(), f.path);
    ASSERT_TRUE(served.ok()) << f.path;
    EXPECT_EQ(served.value().content_type, f.type) << f.path;
    // Each of these files must differ from the start page; equal bytes would mean the path fell
    // back to the start page.
    EXPECT_NE(served.value().bytes, start) << f.path << " is missing from the web build";
  }
}

}  // namespace
}  // namespace morvenline::framework
