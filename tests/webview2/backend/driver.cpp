#include "driver.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/core/builder.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "host/app_context.hpp"
#include "host/dispatch.hpp"
#include "product_run.hpp"
#include "stand_in/stand_in_engine.hpp"

namespace morvenline::webview2_test {

namespace {

// The process's report: what the scenario saw, and the breaches of the engine's rule for handlers
// the stand-in recorded until the process ended (written again at its exit, whoever ends it).
std::mutex report_lock;
nlohmann::json final_report = nlohmann::json::object();  // guarded by report_lock
std::wstring final_report_path;                          // guarded by report_lock

void write_report(const std::wstring& path, const nlohmann::json& report) {
  std::lock_guard<std::mutex> hold(report_lock);
  final_report = report;
  final_report_path = path;
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// At the process's end, on the thread that ends it (the main thread, where the stand-in lives).
void write_report_with_violations() {
  std::lock_guard<std::mutex> hold(report_lock);
  if (final_report_path.empty()) return;
  const auto& engine = stand_in::engine_record();
  final_report["violations"] = engine.violations;
  final_report["violation_count"] = engine.violation_count;
  std::ofstream out(std::filesystem::path(final_report_path), std::ios::binary | std::ios::trunc);
  out << final_report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The application's top-level windows on the main thread.
std::vector<HWND> application_windows() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"MorvenlineWindow")
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Closes every window the way a user does (its close box); a window whose page keeps it open is
// destroyed after a while, so that the loop ends.
void close_every_window(Driver& driver) {
  driver.on_main([] {
    for (HWND window : application_windows()) PostMessageW(window, WM_CLOSE, 0, 0);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  driver.on_main([] {
    for (HWND window : application_windows()) DestroyWindow(window);
  });
}

void drive(framework::App& app, const Scenario& scenario, std::wstring report_path) {
  Driver driver(app);
  nlohmann::json report = nlohmann::json::object();
  try {
    scenario(driver, report);
  } catch (const std::exception& e) {
    report["driver_error"] = e.what();
  }
  write_report(report_path, report);
  try {
    close_every_window(driver);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the windows did not close: %s\n", e.what());
    std::fflush(stderr);
    // The main thread is stuck (in a loop inside a handler, most likely): what the stand-in
    // recorded goes into the report all the same.
    write_report_with_violations();
    std::_Exit(4);
  }
}

}  // namespace

void Driver::wait_for(const std::string& what, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + step_time_limit;
  while (!on_main(done)) {
    if (std::chrono::steady_clock::now() >= end) {
      throw std::runtime_error("timed out after 20 s waiting for " + what);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void run_scenario(const std::string& name, const std::wstring& report_path, bool complete_later) {
  const Scenario* scenario = find_scenario(name);
  if (scenario == nullptr) {
    write_report(report_path, {{"driver_error", "no scenario " + name}});
    std::exit(2);
  }
  stand_in::engine_behaviour().complete_later = complete_later;
  prepare_engine(name, stand_in::engine_behaviour());
  // The record is made before the exit hook is registered, so that it outlives the hook.
  (void)stand_in::engine_record();
  {
    std::lock_guard<std::mutex> hold(report_lock);
    final_report_path = report_path;
  }
  std::atexit(write_report_with_violations);
  auto context = build_context();
  if (!context.ok()) {
    write_report(report_path, {{"driver_error", "no application context: " + context.error()}});
    std::exit(2);
  }
  framework::Builder builder;
  add_product_plugins(builder);
  builder.setup_hook = [scenario, report_path](framework::App& app) {
    std::thread(drive, std::ref(app), *scenario, report_path).detach();
    return success<Done>(Done{});
  };
  auto ran = framework::run_application(std::move(builder), std::move(context.value()));
  // run_application returns only when the application could not be built or could not go on:
  // the product's start-up then reports it and ends with 101 (src/lib.cpp), and so does this.
  const std::string error = ran.ok() ? std::string("returned") : ran.error();
  write_report(report_path, {{"run_error", error}});
  std::fprintf(stderr, "fatal: error while running the application: %s\n", error.c_str());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace morvenline::webview2_test
