/*
 * Creates the WebView2 environment for the app, either blocking before the first window or without
 * blocking after the last browser process ended. Both paths go through start_environment, which
 * builds an options object, hands the engine a completion handler, and stores the environment in
 * app.environment on success. create_environment pumps the thread's messages until a shared Answer
 * is given. recreate_environment instead delivers its outcome through the main loop. error_of
 * turns a failure code into a fault and its text, telling a missing runtime apart from other
 * failures.
 */
#include "environment.hpp"

#include <memory>
#include <system_error>
#include <utility>

#include "core/app_services.hpp"
#include "environment_options.hpp"
#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

EnvironmentError error_of(HRESULT result) {
  // The loader's answer when no runtime is installed.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return {EnvironmentFault::no_runtime,
            failed_step("create the web view environment: no WebView2 runtime", result)};
  }
  return {EnvironmentFault::failed, failed_step("create the web view environment", result)};
}

// Asks the engine for an environment; `answered` gets its outcome (at once, or later from the
// message loop), with app.environment set when it was made.
HRESULT start_environment(App& app, const std::filesystem::path& folder,
                          std::function<void(HRESULT)> answered) {
  // This function's reference is released once the engine call has returned, whatever it returned.
  ICoreWebView2EnvironmentOptions* options = new_environment_options();
  const HRESULT started = with_handler(
      new EnvironmentCompleted([&app, answered = std::move(answered)](
                                   HRESULT result, ICoreWebView2Environment* environment) {
        // A success that brings no environment becomes E_POINTER, so success always means
        // app.environment is set.
        if (SUCCEEDED(result) && environment == nullptr) result = E_POINTER;
        if (SUCCEEDED(result)) {
          app.environment = ComRef<ICoreWebView2Environment>::share(environment);
          ++app.environments;
        }
        answered(result);
        // The engine is always told S_OK, and the real outcome goes to `answered`.
        return S_OK;
      }),
      [&](EnvironmentCompleted* handler) {
        // No browser folder is named, only the user data folder.
        return app.engine.create_environment(nullptr, folder.c_str(), options, handler);
      });
  options->Release();
  return started;
}

}  // namespace

std::string environment_error_text(HRESULT result) {
  return error_of(result).text;
}

void recreate_environment(App& app, std::function<void(const std::string& error)> made) {
  // Cleared first, so that any failure leaves app.environment empty, as `made` expects.
  app.environment.reset();
  // Shared, so that the completion path and the immediate-failure path can both post the one
  // callback.
  auto done = std::make_shared<std::function<void(const std::string&)>>(std::move(made));
  const HRESULT started =
      start_environment(app, user_data_folder(app), [&app, done](HRESULT result) {
        // The rest runs from the main loop, after the engine's handler has returned.
        const std::string error = FAILED(result) ? error_of(result).text : std::string();
        post_to_main(app, [done, error] { (*done)(error); });
      });
  // A start that fails at once is reported the same way, so `made` always runs from the main loop.
  if (FAILED(started)) {
    const std::string error = error_of(started).text;
    post_to_main(app, [done, error] { (*done)(error); });
  }
}

std::filesystem::path user_data_folder(const App& app) {
  return app_local_data_dir(app) / L"EBWebView";
}

Outcome<Done, EnvironmentError> create_environment(App& app) {
  const auto folder = user_data_folder(app);
  std::error_code made;
  // With an error code this does not throw, and a folder that already exists is not an error.
  std::filesystem::create_directories(folder, made);
  if (made) {
    return failure<Done, EnvironmentError>(EnvironmentError{
        EnvironmentFault::failed, "failed to create the web view's data folder " +
                                      narrow(folder.wstring()) + ": " + made.message()});
  }
  // Shared with the handler: an engine that answers after the wait was given up finds it still.
  struct Answer {
    bool given = false;
    HRESULT result = E_FAIL;
  };
  // Shared with the completion handler, so an engine that answers after this function has returned
  // still writes into a live object.
  auto answer = std::make_shared<Answer>();
  const HRESULT started = start_environment(app, folder, [answer](HRESULT result) {
    answer->result = result;
    answer->given = true;
  });
  if (FAILED(started)) return failure<Done, EnvironmentError>(error_of(started));
  MSG message{};
  while (!answer->given) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW gives 0 for WM_QUIT and -1 on error. A WM_QUIT is posted again with its exit
    // code so that the outer loop still sees it and ends.
    if (got == 0 || got == -1) {
      answer->given = true;
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      return failure<Done, EnvironmentError>(EnvironmentError{
          EnvironmentFault::failed,
          "failed to create the web view environment: the message loop ended first"});
    }
    // Dispatching is what lets the engine's completion arrive here on this thread.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  const HRESULT outcome = answer->result;
  if (FAILED(outcome)) return failure<Done, EnvironmentError>(error_of(outcome));
  return success<Done, EnvironmentError>(Done{});
}

}  // namespace morvenline::framework::webview2
