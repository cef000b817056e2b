#include "script_dialog_scenario.hpp"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "framework/plugins/common/modal_dialogs.hpp"
#include "page.hpp"
#include "wine_display.hpp"

namespace morvenline::webview2_test {

namespace {

using nlohmann::json;

constexpr std::uint64_t shortcut_channel = 31;

// Asks `done` every 50 ms on this thread (the driver's) until it gives true or `ms` passed.
bool poll(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// xdotool's commands with the X window `x_window` focused first.
bool keys_in(unsigned long long x_window, const std::string& keys) {
  return testkit::unix_shell_and_wait(
      "xdotool windowfocus --sync " + std::to_string(x_window) + " sleep 0.3 " + keys, poll);
}

// The shortcut events the page got so far, and those after a moment for more to come.
std::size_t shortcut_events(Page& page) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return page.deliveries(shortcut_channel).size();
}

struct DialogCase {
  const char* name;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
  const char* message;
  const char* default_text;
  const char* keys;         // pressed in the dialog
  bool hot_key_while_open;  // F6 is pressed in the dialog first
};

}  // namespace

void script_dialog_scenario(Driver& driver, json& report) {
  HWND main = window_of(driver, "main");
  Page page = Page::in_window(driver, main);
  if (!std::getenv("DISPLAY")) {
    report["no_display"] = true;
    return;
  }
  // The order screen's keys, taken desktop-wide.
  report["register"] = page.call("plugin:global-shortcut|register",
                                 {{"shortcuts", {"F6", "Escape"}}, {"handler", shortcut_channel}})
                           .text;
  const unsigned long long main_x = driver.on_main([&] { return testkit::x_window_of(main); });
  keys_in(main_x, "key F6");
  report["shortcut_events_before"] = shortcut_events(page);

  const DialogCase cases[] = {
      {"alert", COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "Order saved", "", "key Return", false},
      {"confirm_escape", COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "Delete the item?", "",
       "key Escape", true},
      {"confirm_return", COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "Delete the item?", "",
       "key Return", false},
      {"prompt_default", COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "How many covers?", "2",
       "key Return", false},
      {"prompt_typed", COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "How many covers?", "2",
       "key BackSpace key 1 key 5 key Return", false},
  };
  json dialogs = json::object();
  for (const DialogCase& c : cases) {
    json out = json::object();
    auto answer = driver.on_main([&] {
      return stand_in::open_script_dialog(*page.record(), c.kind, c.message, c.default_text);
    });
    // The dialog: a window of the program's title other than the main window.
    std::optional<testkit::ShownWindow> shown;
    poll(
        [&] {
          shown = testkit::shown_window("Morvenline", main);
          return shown && !shown->texts.empty();
        },
        10000);
    out["shown"] = shown.has_value();
    if (!shown) {
      // Nothing to answer it with: the cases after it would wait for nothing as well.
      dialogs[c.name] = out;
      break;
    }
    out["texts"] = shown->texts;
    out["owner_is_main"] = GetWindow(shown->window, GW_OWNER) == main;
    out["dialog_open"] = driver.on_main([] { return framework::any_dialog_open(); });
    if (c.hot_key_while_open) {
      const std::size_t before = page.deliveries(shortcut_channel).size();
      keys_in(shown->x_window, "key F6");
      out["shortcut_events_while_open"] = shortcut_events(page) - before;
    }
    keys_in(shown->x_window, c.keys);
    const bool answered =
        poll([&] { return driver.on_main([&] { return answer->answered(); }); }, 10000);
    if (!answered) {
      // The keys did not answer it: closed (Cancel), so that the next case finds no dialog.
      PostMessageW(shown->window, WM_CLOSE, 0, 0);
      poll([&] { return driver.on_main([&] { return answer->answered(); }); }, 5000);
    }
    driver.on_main([&] {
      out["answered"] = answered;
      out["deferred"] = answer->deferred;
      out["completions"] = answer->completions;
      out["accepted"] = answer->accepted;
      out["result_text"] = answer->result_text ? json(*answer->result_text) : json(nullptr);
      out["dialog_open_after"] = framework::any_dialog_open();
    });
    dialogs[c.name] = out;
  }
  report["dialogs"] = dialogs;
  // The keys are the order screen's again.
  const std::size_t before = page.deliveries(shortcut_channel).size();
  keys_in(main_x, "key F6");
  report["shortcut_events_after"] = shortcut_events(page) - before;
  // The page left the application's origin: its prompt asks under that origin's name, and a text
  // of megabytes comes bounded.
  driver.on_main(
      [&] { stand_in::commit_document(*page.record(), "https://elsewhere.example:8443/login"); });
  auto foreign = driver.on_main([&] {
    return stand_in::open_script_dialog(*page.record(), COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT,
                                        std::string(4 << 20, 'W'), "");
  });
  std::optional<testkit::ShownWindow> elsewhere;
  poll(
      [&] {
        elsewhere = testkit::shown_window("https://elsewhere.example:8443", main);
        return elsewhere && !elsewhere->texts.empty();
      },
      10000);
  report["foreign_title_shown"] = elsewhere.has_value();
  report["foreign_named_as_program"] = testkit::shown_window("Morvenline", main).has_value();
  if (elsewhere) {
    std::size_t longest = 0;
    for (const std::string& text : elsewhere->texts) longest = std::max(longest, text.size());
    report["foreign_longest_text"] = longest;
    keys_in(elsewhere->x_window, "key Escape");
    poll([&] { return driver.on_main([&] { return foreign->answered(); }); }, 10000);
  }
}

}  // namespace morvenline::webview2_test
