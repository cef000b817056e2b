#pragma once
// The test's side inside a running application: a thread of its own that acts on the main thread
// (where the backend and the stand-in engine live) one step at a time, waits for what the backend
// does, and reports what it saw as one JSON object.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "framework/core/app_services.hpp"
#include "stand_in/stand_in_engine.hpp"

namespace morvenline::webview2_test {

inline constexpr auto step_time_limit = std::chrono::seconds(20);

class Driver {
 public:
  explicit Driver(framework::App& app) : app_(app) {}

  framework::App& app() { return app_; }

  // Runs `fn` on the main thread and gives its result; throws when the main thread does not run it
  // within the step time limit, and passes on what `fn` throws.
  template <typename Fn>
  auto on_main(Fn fn) -> std::invoke_result_t<Fn> {
    using Result = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    framework::post_to_main(app_, [promise, fn]() mutable {
      try {
        if constexpr (std::is_void_v<Result>) {
          fn();
          promise->set_value();
        } else {
          promise->set_value(fn());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    if (future.wait_for(step_time_limit) != std::future_status::ready) {
      throw std::runtime_error("the main thread did not run a step within 20 s");
    }
    return future.get();
  }

  // Asks `done` on the main thread until it gives true; throws, naming `what`, after the step
  // time limit.
  void wait_for(const std::string& what, const std::function<bool()>& done);

 private:
  framework::App& app_;
};

using Scenario = std::function<void(Driver&, nlohmann::json& report)>;

// The scenario of that name, or nullptr.
const Scenario* find_scenario(const std::string& name);

// Sets how the stand-in engine behaves from the start for the scenario of that name (most keep
// the defaults).
void prepare_engine(const std::string& name, stand_in::EngineBehaviour& behaviour);

// Runs the application as the product does (its context, the store and global-shortcut plugins,
// the application's command handler) on the stand-in engine, with the scenario on a driver thread;
// the report goes to `report_path` before the driver closes every window. Does not return.
[[noreturn]] void run_scenario(const std::string& name, const std::wstring& report_path,
                               bool complete_later);

}  // namespace morvenline::webview2_test
