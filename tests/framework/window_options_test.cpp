// What windows are made with, and which labels a new window or web view may take.
#include "framework/core/window_options.hpp"

#include <gtest/gtest.h>

#include "framework/core/test_seams.hpp"

namespace morvenline::framework {
namespace {

TEST(WindowLabels, ALabelIsTakenOnce) {
  EXPECT_TRUE(label_free("OrderStatus-1", true, false, false).ok());
  EXPECT_TRUE(label_free("BillWindow-2", false, true, false).ok());  // a web view in its window
  struct Case {
    const char* label;
    bool for_window, window_exists, webview_exists;
    const char* error;
  } cases[] = {
      {"", true, false, false, "a label must not be empty"},
      {"", false, false, false, "a label must not be empty"},
      {"main", true, true, false, "a window with label `main` already exists"},
      {"main", true, false, true, "a webview with label `main` already exists"},
      {"main", false, false, true, "a webview with label `main` already exists"},
  };
  for (const auto& c : cases) {
    auto free = label_free(c.label, c.for_window, c.window_exists, c.webview_exists);
    ASSERT_FALSE(free.ok()) << c.error;
    EXPECT_EQ(free.error(), c.error);
  }
}

TEST(WindowOptions, AConfiguredWindowKeepsItsSettings) {
  WindowSettings main{"main", "index.html", "Morvenline", 800,  600,  true,
                      true,   true,         true,         true, true, true};
  const WindowOptions options = options_of(main);
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.title, "Morvenline");
  EXPECT_EQ(options.width, 800);
  EXPECT_EQ(options.height, 600);
  EXPECT_TRUE(options.center && options.maximized && options.devtools);
  EXPECT_FALSE(options.x.has_value());
}

TEST(WindowOptions, OnlyWindowMainStartsOnTheTestPathAndOnlyOnTheOrigin) {
  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  WindowSettings other = main;
  other.label = "OrderStatus-1";
  EXPECT_EQ(start_url(main), "index.html");
  for (const auto& [path, taken] : {std::pair<const char*, bool>{"/tests/bridge.html", true},
                                    {"/", true},
                                    {"//evil.example/", false},
                                    {"http://evil.example/", false}}) {
    TestSeams seams;
    seams.start_path = path;
    set_test_seams(seams);
    EXPECT_EQ(start_url(main), taken ? path : "index.html") << path;
    EXPECT_EQ(start_url(other), "index.html") << path;
  }
  set_test_seams(TestSeams{});
}

}  // namespace
}  // namespace morvenline::framework
