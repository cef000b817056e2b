// The application context: identity, the window, the icon, and the test seam for a failed build.
#include "app_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "framework/core/embedded_assets.hpp"
#include "framework/core/test_seams.hpp"
#include "host/test_seams/environment_seams.hpp"
#include "support/environment.hpp"

namespace morvenline::host {
namespace {

// Sets the variable for the life of the object and unsets it on destruction, so each scope leaves
// nothing behind even when an ASSERT returns early; a value that existed before the scope is
// removed, not restored.
struct EnvironmentVariable {
  const char* name;
  EnvironmentVariable(const char* name, const char* value) : name(name) {
    testkit::set_environment(name, value);
  }
  ~EnvironmentVariable() { testkit::unset_environment(name); }
};

TEST(AppContext, IdentityWindowAndIcon) {
  // Cleared first so this run does not depend on what the calling shell may have set.
  testkit::unset_environment("MORVENLINE_TEST_FAIL_APP_CONTEXT");
  const auto built = build_app_context();
  // The ASSERT stops the test here because `value()` of a failed outcome cannot be read; the
  // streamed `error()` explains the failure.
  ASSERT_TRUE(built.ok()) << built.error();
  const framework::AppContext& context = built.value();
  EXPECT_EQ(context.config.product_name, "Morvenline");
  EXPECT_EQ(context.config.version, "1.0.1");
  EXPECT_EQ(context.config.identifier, "com.morvenline.pc");
  EXPECT_EQ(context.config.bundle_type, "MSI");
  EXPECT_EQ(context.package.version, "1.0.1");
  // Compared as one tuple, so a mismatch prints all three parts of the version at once.
  EXPECT_EQ(std::tie(context.package.major, context.package.minor, context.package.patch),
            std::make_tuple(1u, 0u, 1u));

  ASSERT_EQ(context.config.windows.size(), 1u);
  const framework::WindowSettings& main = context.config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Morvenline");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_TRUE(main.center);
  EXPECT_TRUE(main.maximized);
  EXPECT_TRUE(main.devtools);
  EXPECT_TRUE(main.resizable && main.visible && main.focus && main.decorations);

  // Bundle icon paths are relative to the folder three levels above the fixture assets, and each
  // must exist there on disk.
  for (const auto& icon : context.config.bundle_icons)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(MORVENLINE_FIXTURE_ASSETS) /
                                        "../../.." / icon))
        << icon;
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA gives 4096 bytes.
  ASSERT_EQ(context.default_window_icon.rgba.size(), 4096u);
  // Drawn, not blank: some pixels are opaque, the corners are transparent.
  int opaque = 0;
  // Starting at 3 and stepping by 4 visits the alpha byte of each of the 1024 pixels; each fully
  // opaque pixel adds one.
  for (std::size_t i = 3; i < 4096; i += 4) opaque += context.default_window_icon.rgba[i] == 255;
  // More than 500 of 1024 pixels opaque means roughly half the icon is drawn.
  EXPECT_GT(opaque, 500);
  // Byte 3 is the alpha of the top-left pixel.
  EXPECT_EQ(context.default_window_icon.rgba[3], 0);

  // These counts follow the product's configuration, so adding an allow-list entry or a plugin
  // manifest means changing them here.
  EXPECT_EQ(context.allow_list.entries.size(), 145u);
  EXPECT_EQ(context.plugin_manifests.size(), 16u);
  // The executable's own table: here the fixture table this test links.
  EXPECT_EQ(context.assets.count, framework::embedded_asset_table().count);
  EXPECT_NE(context.assets.find("/index.html"), nullptr);
}

// Setting the environment variable alone leaves the build succeeding; only the in-process seam
// makes it fail.
TEST(AppContext, FailsThroughTheTestSeamOnly) {
  {
    // The library itself reads no environment: only a test executable's hook makes it fail.
    EnvironmentVariable variable("MORVENLINE_TEST_FAIL_APP_CONTEXT", "1");
    EXPECT_TRUE(build_app_context().ok());
  }
  framework::TestSeams seams;
  seams.fail_app_context = true;
  framework::set_test_seams(seams);
  const auto built = build_app_context();
  // The seams are reset before any assertion, so a failing ASSERT cannot leave the failure
  // switched on for later tests.
  framework::set_test_seams({});
  ASSERT_FALSE(built.ok());
  EXPECT_FALSE(built.error().empty());
}

TEST(TestSeams, TheTestExecutablesReadThemFromTheEnvironment) {
  {
    EnvironmentVariable fail("MORVENLINE_TEST_FAIL_APP_CONTEXT", "1");
    EnvironmentVariable path("MORVENLINE_TEST_START_PATH", "/bridge.html?report=1");
    EnvironmentVariable bare("MORVENLINE_BENCH_BARE_HANDLER", "1");
    EnvironmentVariable automation("MORVENLINE_AUTOMATION", "1");
    // Set because the automation flag needs an inspector server as well, as the last scope below
    // shows.
    EnvironmentVariable inspector("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9");
    const auto seams = test_seams_from_environment();
    EXPECT_TRUE(seams.fail_app_context);
    EXPECT_EQ(seams.start_path, "/bridge.html?report=1");
    EXPECT_TRUE(seams.bare_handler);
    EXPECT_TRUE(seams.automation);
  }
  // Only the exact text "1" turns a flag on: "0", empty, "yes" and "1" with a trailing blank all
  // read as off.
  for (const char* other : {"0", "", "yes", "1 "}) {
    EnvironmentVariable fail("MORVENLINE_TEST_FAIL_APP_CONTEXT", other);
    EnvironmentVariable automation("MORVENLINE_AUTOMATION", other);
    EnvironmentVariable inspector("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9");
    const auto seams = test_seams_from_environment();
    EXPECT_FALSE(seams.fail_app_context) << '"' << other << '"';
    EXPECT_FALSE(seams.automation) << '"' << other << '"';
  }
  {
    // Automation also needs WebKitWebDriver's inspector server.
    EnvironmentVariable automation("MORVENLINE_AUTOMATION", "1");
    // Unset explicitly so that this scope has automation requested and no inspector server at all.
    testkit::unset_environment("WEBKIT_INSPECTOR_SERVER");
    EXPECT_FALSE(test_seams_from_environment().automation);
  }
  // Every scope above has ended and its destructors unset the variables, so all flags are off and
  // an unset start path reads as empty.
  const auto none = test_seams_from_environment();
  EXPECT_FALSE(none.fail_app_context || none.bare_handler || none.automation);
  EXPECT_EQ(none.start_path, "");
}

}  // namespace
}  // namespace morvenline::host
