// The real backend on the Chromium engine: the application's start-up as the product runs it (its
// context, plugins and command dispatcher, the pages of the web build) in a process of its own
// (the test executable again), whose start page must load on the local origin and whose bridge
// must answer a page's ping_printer with true from a loopback listener. Also this executable's
// main().
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "backend/product_run.hpp"
#include "chromium_engine.hpp"
#include "framework/core/app_services.hpp"
#include "framework/core/builder.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "framework/webview2/app.hpp"
#include "host/app_context.hpp"
#include "host/dispatch.hpp"
#include "loopback_listener.hpp"
#include "stand_in/com_object.hpp"

namespace {

using morvenline::stand_in::utf16;
using morvenline::stand_in::utf8;
using nlohmann::json;
namespace framework = morvenline::framework;

// main looks for an argument that starts with this flag, and the rest of it is "port,report path":
// for example "--backend-child=5123,C:\Temp\chromium-backend-42.json" gives run_child port 5123
// and that report path.
constexpr const char* child_flag = "--backend-child=";
// 150 s, the limit run_process is given for the child and the time the test's failure message
// names.
constexpr DWORD child_time_limit_ms = 150000;

// The script's JSON answer in the main web view, run on the main thread; nothing when there is no
// web view yet or no answer within 20 s.
std::optional<std::string> execute(framework::App& app, const std::string& script) {
  // The promise is shared because the posted task and the script handler each keep a copy, so it
  // stays alive even after this call has given up waiting.
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  framework::post_to_main(app, [&app, answer, script] {
    auto it = app.webviews.find("main");
    // No main web view yet: the answer is nothing at once, so the caller does not wait out the 20
    // s.
    if (it == app.webviews.end() || !it->second.view) return answer->set_value(std::nullopt);
    const std::wstring text = utf16(script);
    // The handler turns ExecuteScript's JSON result into UTF-8 text; a failed result gives
    // nothing.
    const HRESULT asked = framework::webview2::with_handler(
        new framework::webview2::ScriptExecuted([answer](HRESULT result, LPCWSTR json) {
          answer->set_value(SUCCEEDED(result) ? std::optional<std::string>(utf8(json))
                                              : std::nullopt);
          return S_OK;
        }),
        [&](framework::webview2::ScriptExecuted* handler) {
          return it->second.view->ExecuteScript(text.c_str(), handler);
        });
    // If ExecuteScript could not be started, the answer is nothing straight away.
    if (FAILED(asked)) answer->set_value(std::nullopt);
  });
  // On timeout the posted task may still set the promise later; that is harmless because it holds
  // its own copy.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Asks `script` until its answer is not `pending` (up to `seconds`); gives the last answer.
std::string wait_for_answer(framework::App& app, const std::string& script,
                            const std::string& pending, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string last = "<no answer>";
  // Polls every 200 ms. An answer equal to `pending` means not ready yet, and a missing answer
  // leaves `last` as it was, so a run that never answers gives "<no answer>".
  while (std::chrono::steady_clock::now() < end) {
    if (auto answer = execute(app, script); answer) {
      last = *answer;
      if (last != pending) return last;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return last;
}

void drive(framework::App& app, int printer_port, std::wstring report_path) {
  json report = json::object();
  // The script answers null until the dropdown exists, which ExecuteScript returns as the text
  // "null" (the pending value). After that it answers a JSON.stringify string, which ExecuteScript
  // wraps as a JSON string again, so the test parses it twice.
  report["page"] = wait_for_answer(
      app,
      "document.querySelector('[data-testid=\"restaurant-dropdown\"]')"
      " ? JSON.stringify({origin: location.origin, path: location.pathname,"
      " bridge: typeof (window.__MORVENLINE__ && window.__MORVENLINE__.invoke),"
      " dropdown: !!document.querySelector('[data-testid=\"restaurant-dropdown\"]')}) : null",
      "null", 60);
  // The script's own answer is just 'asked'. The invoke result lands later in window.pingAnswer,
  // as {value} or {error}, and is polled below.
  execute(app,
          "window.pingAnswer = null; window.__MORVENLINE__.invoke('ping_printer', {ip: "
          "'127.0.0.1', port: " +
              std::to_string(printer_port) +
              "}).then((value) => { window.pingAnswer = {value}; }, (error) => {"
              " window.pingAnswer = {error: String(error)}; }); 'asked'");
  // Before the reply, JSON.stringify(null) gives the string "null", which ExecuteScript returns as
  // the JSON text "\"null\"".
  report["ping"] = wait_for_answer(app, "JSON.stringify(window.pingAnswer)", "\"null\"", 30);
  report["broken_rules"] = morvenline::chromium_engine::broken_rules();
  {
    // The scope closes the stream, so the report is complete on disk before the window is asked to
    // close.
    std::ofstream out(std::filesystem::path(report_path), std::ios::binary | std::ios::trunc);
    out << report.dump(2, ' ', false, json::error_handler_t::replace);
  }
  // The window is looked up and closed on the main thread, because this function runs on its own
  // thread.
  framework::post_to_main(app, [&app] {
    if (HWND window = static_cast<HWND>(framework::native_window(app, "main")))
      PostMessageW(window, WM_CLOSE, 0, 0);
  });
}

// The child never returns to main, so gtest never runs in it. Exit code 2 means no context, and 3
// means run_application came back.
[[noreturn]] void run_child(int printer_port, const std::wstring& report_path) {
  auto context = morvenline::webview2_test::build_context();
  if (!context.ok()) {
    std::fprintf(stderr, "no application context: %s\n", context.error().c_str());
    std::exit(2);
  }
  framework::Builder builder;
  morvenline::webview2_test::add_product_plugins(builder);
  builder.plugins.push_back(framework::make_http_plugin());
  // drive blocks while it waits for tasks posted to the main thread, so it runs on a detached
  // thread of its own with a reference to the app.
  builder.setup_hook = [printer_port, report_path](framework::App& app) {
    std::thread(drive, std::ref(app), printer_port, report_path).detach();
    return morvenline::success<morvenline::Done>(morvenline::Done{});
  };
  auto ran = framework::run_application(std::move(builder), std::move(context.value()));
  std::fprintf(stderr, "the application did not run: %s\n",
               ran.ok() ? "it returned" : ran.error().c_str());
  std::exit(3);
}

struct ChildRun {
  bool ended = false;
  DWORD exit_code = 0;
  json report;
};

// Starts this same executable in child mode. The report file is named by this process's id and
// deleted before the run, so a report from an earlier run is never read, and deleted again after
// it. If the process did not start, `ended` stays false.
ChildRun run_backend_process(int printer_port) {
  ChildRun run;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t temporary[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temporary);
  const std::wstring report = std::wstring(temporary) + L"chromium-backend-" +
                              std::to_wstring(GetCurrentProcessId()) + L".json";
  DeleteFileW(report.c_str());
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + utf16(child_flag) +
                         std::to_wstring(printer_port) + L"," + report;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const auto end =
      morvenline::webview2_test::run_process(self, command, startup, child_time_limit_ms);
  if (!end.started) return run;
  run.ended = end.ended;
  run.exit_code = end.exit_code;
  // Parsing without exceptions: a broken report becomes a discarded value, not an object, so the
  // test's is_object check fails.
  if (auto text = morvenline::webview2_test::read_file(report))
    run.report = json::parse(*text, nullptr, false);
  DeleteFileW(report.c_str());
  return run;
}

TEST(BackendOnChromium, StartPageLoadsOnTheLocalOriginAndPingPrinterAnswersTrue) {
  morvenline::testkit::LoopbackListener printer;
  const ChildRun run = run_backend_process(printer.port());
  ASSERT_TRUE(run.ended) << "the application did not end within 150 s";
  ASSERT_TRUE(run.report.is_object()) << "the application wrote no report";
  const json page = json::parse(run.report["page"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(page.is_string()) << run.report["page"];
  const json shown = json::parse(page.get<std::string>(), nullptr, false);
  EXPECT_EQ(shown["origin"], "http://morvenline.localhost") << shown;
  EXPECT_EQ(shown["bridge"], "function") << shown;
  EXPECT_EQ(shown["dropdown"], true) << shown;
  const json ping = json::parse(run.report["ping"].get<std::string>(), nullptr, false);
  // `ping` holds the string JSON.stringify gave, so it is compared with the dumped text of
  // {"value":true}.
  EXPECT_EQ(ping, json(json({{"value", true}}).dump())) << run.report["ping"];
  // The listener must have accepted exactly one connection, the one ping_printer opened.
  printer.wait_for_accepted(1);
  EXPECT_EQ(printer.connection_count(), 1u);
  EXPECT_EQ(run.report["broken_rules"], json::array()) << run.report["broken_rules"];
  EXPECT_EQ(run.exit_code, 0u);
}

}  // namespace

// Child mode is checked before gtest sees the arguments; run_child ends the process.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(child_flag, 0) == 0) {
      const std::string rest = arg.substr(std::string(child_flag).size());
      const auto comma = rest.find(',');
      run_child(std::atoi(rest.substr(0, comma).c_str()), utf16(rest.substr(comma + 1)));
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
