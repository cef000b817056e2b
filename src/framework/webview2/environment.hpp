#pragma once
// The engine's environment of the application: its user data folder under the per-user local data
// folder of the identifier (never beside the executable), made once before the first web view.
#include <filesystem>
#include <functional>
#include <string>

#include "app.hpp"
#include "base/outcome.hpp"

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
// until the engine has answered (it may answer at once or later). Before the first window only.
Outcome<Done, EnvironmentError> create_environment(App& app);

// Starts making a new environment (the last one's browser process ended) without a loop of its
// own: `made` runs from the main loop once the engine has answered, with the error text when it
// could not be made (app.environment is then empty) or an empty text.
void recreate_environment(App& app, std::function<void(const std::string& error)> made);

// The text of an error in making the environment.
std::string environment_error_text(HRESULT result);

}  // namespace morvenline::framework::webview2
