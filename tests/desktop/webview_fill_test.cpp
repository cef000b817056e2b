// A page-created window that holds one web view at (0, 0), as the Print Control Center opens: the
// web view fills the window whatever size the page asked for, and follows the window when it is
// made smaller or larger. Web views beside others keep the place and size they asked for.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk/app.hpp"
#include "gtk/windows.hpp"

namespace morvenline::framework {
namespace {

void spin_once() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_usleep(1000);
}

template <typename Done>
bool spin_until(Done done, int seconds) {
  const gint64 until = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > until) return false;
    spin_once();
  }
  return true;
}

void spin_for(int ms) {
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < until) spin_once();
}

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.width << "x" << size.height;
}

Size allocated(GtkWidget* widget) {
  return {gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

Size content_of(GtkWindow* window) {
  return allocated(gtk_bin_get_child(GTK_BIN(window)));
}

class WebviewFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
    app_.origin = "morvenline://localhost";
    app_.web_context = webkit_web_context_new_ephemeral();
    app_.windows["main"] = WindowRecord{};  // another window stays: no quit on the last close
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    gdk_monitor_get_workarea(monitor, &area_);
  }
  void TearDown() override {
    if (app_.windows.contains(label_)) destroy_window(app_, label_);
    spin_for(100);
    g_object_unref(app_.web_context);
  }

  // The window as the Print Control Center's page asks for it.
  GtkWindow* open_window() {
    WindowOptions options;
    options.label = label_;
    options.title = "Morvenline Print Control Center";
    options.width = 1280;
    options.height = 720;
    options.center = true;
    options.maximized = true;
    options.resizable = true;
    EXPECT_TRUE(create_bare_window(app_, options).ok());
    return app_.windows.at(label_).window;
  }

  WebviewOptions webview(const char* label, double x, double y, double width, double height) {
    WebviewOptions options;
    options.label = label;
    options.url = "about:blank";
    options.x = x;
    options.y = y;
    options.width = width;
    options.height = height;
    return options;
  }

  GtkWidget* view(const char* label) { return GTK_WIDGET(app_.webviews.at(label).view); }

  // Resizes the window (no longer maximised) and waits until its content has that size.
  bool resize(GtkWindow* window, Size size) {
    gtk_window_unmaximize(window);
    gtk_window_resize(window, size.width, size.height);
    return spin_until([&] { return content_of(window) == size; }, 20);
  }

  App app_;
  const char* label_ = "PrintControlCenter-1";
  GdkRectangle area_{};
};

TEST_F(WebviewFill, TheOneWebViewAtTheOriginFillsItsWindowAndFollowsItsSize) {
  GtkWindow* window = open_window();
  // As large as the screen's available area, which is more than the window's inside.
  const Size asked{area_.width, area_.height};
  ASSERT_TRUE(
      create_child_webview(app_, label_,
                           webview("PrintControlCenterWebview-1", 0, 0, asked.width, asked.height))
          .ok());
  GtkWidget* page = view("PrintControlCenterWebview-1");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(page); }, 20));
  EXPECT_TRUE(spin_until([&] { return allocated(page) == content_of(window); }, 10))
      << "web view " << allocated(page) << " in a window of " << content_of(window);

  for (const Size size : {Size{1024, 600}, Size{700, 500}, Size{1100, 650}}) {
    ASSERT_TRUE(resize(window, size)) << "the window did not take " << size;
    EXPECT_TRUE(spin_until([&] { return allocated(page) == size; }, 10))
        << "web view " << allocated(page) << " in a window of " << size;
  }
}

TEST_F(WebviewFill, WebViewsBesideOthersKeepTheSizeTheyAskedFor) {
  GtkWindow* window = open_window();
  ASSERT_TRUE(create_child_webview(app_, label_, webview("Left", 0, 0, 300, 200)).ok());
  ASSERT_TRUE(create_child_webview(app_, label_, webview("Right", 320, 0, 200, 100)).ok());
  ASSERT_TRUE(resize(window, {900, 500}));
  EXPECT_TRUE(spin_until(
      [&] {
        return allocated(view("Left")) == Size{300, 200};
      },
      10))
      << allocated(view("Left"));
  EXPECT_TRUE(spin_until(
      [&] {
        return allocated(view("Right")) == Size{200, 100};
      },
      10))
      << allocated(view("Right"));

  // A web view placed elsewhere than (0, 0) keeps its size even when it is the only one.
  ASSERT_TRUE(create_bare_window(app_,
                                 [] {
                                   WindowOptions options;
                                   options.label = "Other";
                                   options.width = 640;
                                   options.height = 480;
                                   return options;
                                 }())
                  .ok());
  ASSERT_TRUE(create_child_webview(app_, "Other", webview("Inset", 10, 10, 200, 150)).ok());
  EXPECT_TRUE(spin_until(
      [&] {
        return allocated(view("Inset")) == Size{200, 150};
      },
      10))
      << allocated(view("Inset"));
  destroy_window(app_, "Other");
}

}  // namespace
}  // namespace morvenline::framework
