// A page's web view window, once destroyed, leaves nothing of its web view behind: the web view
// itself and the toolkit text view the engine keeps inside every web view for its key bindings
// (which the engine on its own never releases) are both finalized.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "gtk/app.hpp"
#include "gtk/key_binding_view.hpp"
#include "gtk/windows.hpp"

namespace morvenline::framework {
namespace {

void spin(int ms) {
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
}

TEST(WindowRelease, DestroyedWebViewWindowFinalizesTheViewAndTheEnginesKeyBindingView) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  App app;
  app.origin = "morvenline://localhost";
  app.web_context = webkit_web_context_new_ephemeral();
  app.windows["main"] = WindowRecord{};  // another window stays open: no quit on the last close

  for (int round = 0; round < 3; ++round) {
    WindowOptions options;
    options.label = "OrderStatus-" + std::to_string(round + 1);
    options.visible = round != 1;  // shown and hidden windows alike
    ASSERT_TRUE(create_webview_window(app, options, "about:blank").ok());
    WebKitWebView* view = app.webviews.at(options.label).view;
    spin(200);

    auto text_views = key_binding_views(view);
    gpointer view_ref = view;
    g_object_add_weak_pointer(G_OBJECT(view), &view_ref);
    std::vector<gpointer> text_view_refs(text_views.begin(), text_views.end());
    for (auto& ref : text_view_refs) g_object_add_weak_pointer(G_OBJECT(ref), &ref);

    destroy_window(app, options.label);
    spin(300);
    EXPECT_FALSE(app.windows.contains(options.label));
    EXPECT_FALSE(app.webviews.contains(options.label));
    EXPECT_EQ(view_ref, nullptr) << "the web view outlived its window";
    for (gpointer ref : text_view_refs) {
      EXPECT_EQ(ref, nullptr) << "the engine's key-binding text view outlived its web view";
    }
  }
  g_object_unref(app.web_context);
}

}  // namespace
}  // namespace morvenline::framework
