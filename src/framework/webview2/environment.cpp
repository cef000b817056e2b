#include "environment.hpp"

#include <memory>
#include <system_error>

#include "../app_services.hpp"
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

}  // namespace

std::filesystem::path user_data_folder(const App& app) {
  return app_local_data_dir(app) / L"EBWebView";
}

Outcome<Done, EnvironmentError> create_environment(App& app) {
  const auto folder = user_data_folder(app);
  std::error_code made;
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
  auto answer = std::make_shared<Answer>();
  ICoreWebView2EnvironmentOptions* options = new_environment_options();
  const HRESULT started = with_handler(
      new EnvironmentCompleted(
          [&app, answer](HRESULT result, ICoreWebView2Environment* environment) {
            answer->result = SUCCEEDED(result) && environment == nullptr ? E_POINTER : result;
            if (SUCCEEDED(answer->result) && !answer->given)
              app.environment = ComRef<ICoreWebView2Environment>::share(environment);
            answer->given = true;
            return S_OK;
          }),
      [&](EnvironmentCompleted* handler) {
        return app.engine.create_environment(nullptr, folder.c_str(), options, handler);
      });
  options->Release();
  if (FAILED(started)) return failure<Done, EnvironmentError>(error_of(started));
  MSG message{};
  while (!answer->given) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      answer->given = true;
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      return failure<Done, EnvironmentError>(EnvironmentError{
          EnvironmentFault::failed,
          "failed to create the web view environment: the message loop ended first"});
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  const HRESULT outcome = answer->result;
  if (FAILED(outcome)) return failure<Done, EnvironmentError>(error_of(outcome));
  return success<Done, EnvironmentError>(Done{});
}

}  // namespace morvenline::framework::webview2
