#pragma once
// The engine's environment of the application: its user data folder under the per-user local data
// folder of the identifier (never beside the executable), made once before the first web view.
#include <filesystem>
#include <string>

#include "../../base/outcome.hpp"
#include "app.hpp"

namespace morvenline::framework::webview2 {

// What came of making the environment.
enum class EnvironmentFault { none, no_runtime, failed };

struct EnvironmentError {
  EnvironmentFault fault = EnvironmentFault::failed;
  std::string text;
};

// The engine's user data folder: <local data folder>\<identifier>\EBWebView.
std::filesystem::path user_data_folder(const App& app);

// Makes the environment with app.engine and keeps it in app.environment; runs the message loop
// until the engine has answered (it may answer at once or later).
Outcome<Done, EnvironmentError> create_environment(App& app);

}  // namespace morvenline::framework::webview2
