#pragma once
// The plugins on Windows without the backend: an App of the tests' own with a real top-level
// window (the calling window of dialogs), the per-user data folder, and a record of the messages
// the plugins send to the page. Also the message loop and the keys of the X display Wine runs on.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/outcome.hpp"
#include "framework/core/app_context.hpp"
#include "framework/core/plugin.hpp"
#include "support/wine_display.hpp"

namespace morvenline::framework {

struct SentMessage {
  std::string webview;
  std::uint64_t channel = 0;
  nlohmann::json payload;
};

struct App {
  AppContext context;
  HWND window = nullptr;  // the window labelled "main"
  std::filesystem::path data_dir;
  std::vector<SentMessage> sent;
};

}  // namespace morvenline::framework

namespace morvenline::testapp {

using framework::App;

// A visible, focused window "main" with the title, and the per-user data folder of
// "com.morvenline.pc".
std::unique_ptr<App> make_app(const std::string& title = "Morvenline");
void close_app(App& app);

// Runs the thread's message loop until `done` gives true (then true) or `timeout_ms` passed.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 10000);
void pump_for(int ms);

// Calls a plugin command from the window "main" and its web view "main"; the reply lands in the
// result when it comes (at once, or after a dialog closed).
struct Call {
  std::shared_ptr<std::optional<Outcome<nlohmann::json>>> reply =
      std::make_shared<std::optional<Outcome<nlohmann::json>>>();
  bool answered() const { return reply->has_value(); }
  const Outcome<nlohmann::json>& result() const { return **reply; }
};
Call call(App& app, framework::Plugin& plugin, const std::string& command,
          const nlohmann::json& args, std::vector<nlohmann::json> allow = {});

// Unix programs beside the Wine program, and the windows shown on the display (wine_display.hpp).
using testkit::shown_window;
using testkit::ShownWindow;
using testkit::unix_shell;
using testkit::xdotool;

// A Unix shell script, or `xdotool` with the arguments, run to its end (up to 10 s) while this
// thread's messages go on being handled. False when it could not be started or did not end.
bool unix_shell_and_wait(const std::string& script);
bool xdotool_and_wait(const std::string& arguments);

// Closes the window titled `title` other than `except` (WM_CLOSE: a dialog answers Cancel) if it
// is still shown after `ms`: a dialog the keys failed to answer ends the case instead of hanging
// it. Stops when the record goes.
class CloseLater {
 public:
  CloseLater(std::string title, int ms, HWND except = nullptr);
  ~CloseLater();
  CloseLater(const CloseLater&) = delete;
  CloseLater& operator=(const CloseLater&) = delete;
  bool closed() const { return closed_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

}  // namespace morvenline::testapp
