// A page's alert, confirm and prompt with hostile or odd text, in a real web view on the display:
// the program's dialog shows the whole text up to a NUL and beyond it, and a text of megabytes or
// of many thousand lines gives a bounded message in a dialog that lies within the screen.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gtk/app.hpp"
#include "gtk/windows.hpp"

namespace morvenline::framework {
namespace {

const std::string ellipsis = "\u2026";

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

GtkDialog* open_dialog() {
  GtkDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = GTK_DIALOG(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// The texts the dialog shows above its buttons: its visible labels, and the prompt's entry.
void collect(GtkWidget* widget, std::string& labels, std::string& entry) {
  if (!gtk_widget_get_visible(widget) || GTK_IS_BUTTON(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text) labels += (labels.empty() ? "" : "\n") + std::string(text);
  } else if (GTK_IS_ENTRY(widget)) {
    entry = gtk_entry_get_text(GTK_ENTRY(widget));
  } else if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
      collect(GTK_WIDGET(child->data), labels, entry);
    g_list_free(children);
  }
}

struct Shown {
  std::string title;
  std::string message;
  std::string entry;
  GdkRectangle frame{};   // the dialog on the screen, with its decorations
  GdkRectangle screen{};  // the work area of the dialog's monitor
  GdkRectangle ok{};      // the OK button inside the dialog's window
  int width = 0;          // the dialog's window
  int height = 0;
  std::string result;  // what the page's call returned, as JSON
};

class ScriptDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
    app_.origin = "morvenline://localhost";
    app_.context.config.product_name = "Morvenline";
    app_.web_context = webkit_web_context_new_ephemeral();
    app_.windows["main"] = WindowRecord{};  // another window stays: no quit on the last close
    WindowOptions options;
    options.label = "Page";
    options.title = "Dialog page";
    options.width = 800;
    options.height = 600;
    ASSERT_TRUE(create_webview_window(app_, options, "about:blank").ok());
    view_ = app_.webviews.at("Page").view;
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }, 30));
  }
  void TearDown() override {
    if (app_.windows.contains("Page")) destroy_window(app_, "Page");
    spin_for(100);
    if (app_.web_context) g_object_unref(app_.web_context);
  }

  // Runs `script` (one call of a dialog) in the page, waits for the dialog, reads it, answers OK.
  Shown show(const std::string& script) {
    Shown shown;
    bool finished = false;
    struct Pending {
      Shown* shown;
      bool* finished;
    } pending{&shown, &finished};
    const std::string call = "JSON.stringify(" + script + ")";
    webkit_web_view_evaluate_javascript(
        view_, call.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto& pending = *static_cast<Pending*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (value) {
            char* text = jsc_value_to_string(value);
            pending.shown->result = text ? text : "";
            g_free(text);
            g_object_unref(value);
          }
          *pending.finished = true;
        },
        &pending);
    GtkDialog* dialog = nullptr;
    EXPECT_TRUE(spin_until([&] { return (dialog = open_dialog()) != nullptr; }, 60))
        << "no dialog within a minute";
    if (dialog == nullptr) {
      spin_until([&] { return finished; }, 300);
      return shown;
    }
    spin_for(300);  // placed and drawn
    shown.title =
        gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
    collect(gtk_dialog_get_content_area(dialog), shown.message, shown.entry);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
    gdk_window_get_frame_extents(window, &shown.frame);
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(dialog)), window);
    gdk_monitor_get_workarea(monitor, &shown.screen);
    shown.width = gdk_window_get_width(window);
    shown.height = gdk_window_get_height(window);
    GtkWidget* ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
    gtk_widget_translate_coordinates(ok, GTK_WIDGET(dialog), 0, 0, &shown.ok.x, &shown.ok.y);
    shown.ok.width = gtk_widget_get_allocated_width(ok);
    shown.ok.height = gtk_widget_get_allocated_height(ok);
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
    EXPECT_TRUE(spin_until([&] { return finished; }, 300)) << "the page got no answer";
    return shown;
  }

  static void expect_within(const Shown& shown) {
    EXPECT_GE(shown.frame.x, shown.screen.x);
    EXPECT_GE(shown.frame.y, shown.screen.y);
    EXPECT_LE(shown.frame.x + shown.frame.width, shown.screen.x + shown.screen.width)
        << "the dialog is " << shown.frame.width << " px wide";
    EXPECT_LE(shown.frame.y + shown.frame.height, shown.screen.y + shown.screen.height)
        << "the dialog is " << shown.frame.height << " px tall";
    // Its OK button lies within its window (a window too large for the screen is cut).
    EXPECT_GE(shown.ok.x, 0);
    EXPECT_GE(shown.ok.y, 0);
    EXPECT_LE(shown.ok.x + shown.ok.width, shown.width) << "OK at x " << shown.ok.x;
    EXPECT_LE(shown.ok.y + shown.ok.height, shown.height) << "OK at y " << shown.ok.y;
  }

  App app_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(ScriptDialogs, ANulDoesNotCutTheText) {
  struct Case {
    const char* script;
    const char* message;
    const char* entry;
    const char* result;
  } cases[] = {
      {R"(alert("before\0after"))", "before\uFFFDafter", "", nullptr},
      {R"(confirm("\0Leave\0"))", "\uFFFDLeave\uFFFD", "", "true"},
      {R"(prompt("Table\0name", "T\0" + 3))", "Table\uFFFDname", "T\uFFFD3", "\"T\uFFFD3\""},
      // Texts converted as the engine converts them: undefined gives the call's default.
      {R"(prompt(undefined, { toString: () => "x\0y" }))", "", "x\uFFFDy", "\"x\uFFFDy\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Shown shown = show(c.script);
    EXPECT_EQ(shown.message, c.message);
    EXPECT_EQ(shown.entry, c.entry);
    if (c.result) {
      EXPECT_EQ(shown.result, c.result);
    }
    expect_within(shown);
  }
}

TEST_F(ScriptDialogs, HugeTextsGiveABoundedMessageWithinTheScreen) {
  struct Case {
    const char* what;
    const char* script;
    std::string starts;
  } cases[] = {
      {"1 MB of one word", R"(alert("W".repeat(1 << 20)))", std::string(100, 'W')},
      {"10 MB of one word", R"(alert("M".repeat(10 << 20)))", std::string(100, 'M')},
      {"100,000 lines", R"(confirm("line\n".repeat(100000)))", "line\nline\nline\n"},
      {"1 MB of words", R"(alert("word ".repeat(200000)))", "word word word "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown shown = show(c.script);
    EXPECT_EQ(shown.message.substr(0, c.starts.size()), c.starts);
    EXPECT_LT(shown.message.size(), 20000u);
    ASSERT_GE(shown.message.size(), ellipsis.size());
    EXPECT_EQ(shown.message.substr(shown.message.size() - ellipsis.size()), ellipsis);
    expect_within(shown);
  }
}

// A page that left the application's origin (a link, or location.href set by a hostile text) asks
// under its own origin's name: what the user types into its prompt goes to that origin.
TEST_F(ScriptDialogs, APageOfAnotherOriginAsksUnderItsOwnName) {
  const struct {
    const char* base;
    const char* title;
  } cases[] = {
      {"http://127.0.0.1:9/login", "http://127.0.0.1:9"},
      {"morvenline://localhost/dash/demo/cashier/home", "Morvenline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    // The page's address without loading anything from it.
    webkit_web_view_load_html(view_, "<p>page</p>", c.base);
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }, 30));
    const Shown shown = show(R"(prompt("Password", ""))");
    EXPECT_EQ(shown.title, c.title);
  }
}

}  // namespace
}  // namespace morvenline::framework
