#pragma once
// The engine's tests as a host of WebView2 would be: on the UI thread, with its message loop run
// until what is waited for came, each case with a Chromium and a profile folder of its own, and
// pages answered through WebResourceRequested from texts of the case.
#include <shlwapi.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "WebView2.h"
#include "chromium_engine.hpp"
#include "stand_in/com_object.hpp"
#include "webview2/com_handler.hpp"

namespace morvenline::chromium_engine_test {

using framework::webview2::ComRef;
using framework::webview2::Handler;
using stand_in::utf16;
using stand_in::utf8;

// The site the cases' pages come from: answered by the case, never by a network.
inline constexpr const char* site = "http://case.localhost";

// The handlers a case made: ours of their references, let go when the case ends.
inline std::vector<IUnknown*>& made_handlers() {
  static std::vector<IUnknown*> all;
  return all;
}
inline void release_made_handlers() {
  for (IUnknown* made : made_handlers()) made->Release();
  made_handlers().clear();
}

// Runs the UI thread's message loop until `done` gives true or `milliseconds` passed.
inline bool pump_until(const std::function<bool()>& done, int milliseconds = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left > 50 ? 50 : left),
                              QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// Runs the loop for `milliseconds`, whatever comes.
inline void pump_for(int milliseconds) {
  pump_until([] { return false; }, milliseconds);
}

// A handler of ours over `fn`; the engine takes its own reference, and ours goes with the case.
template <typename Interface, const IID& iid, typename... Args, typename Fn>
Interface* handler(Fn fn) {
  auto* made = new Handler<Interface, iid, Args...>(std::function<HRESULT(Args...)>(std::move(fn)));
  made_handlers().push_back(made);
  return made;
}

// One case's engine: a parent window, an environment on a fresh profile folder, one controller
// and its web view, and the pages the case serves.
class EngineCase {
 public:
  explicit EngineCase(const std::string& name) {
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    folder_ = std::wstring(temporary) + L"chromium-engine-" + utf16(name) + L"-" +
              std::to_wstring(GetCurrentProcessId());
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"ChromiumEngineTestParent";
    RegisterClassW(&type);
    parent_ = CreateWindowExW(0, type.lpszClassName, L"engine case", WS_OVERLAPPEDWINDOW, 40, 40,
                              800, 600, nullptr, nullptr, type.hInstance, nullptr);
  }
  ~EngineCase() {
    if (controller) controller->Close();
    view.reset();
    controller.reset();
    environment.reset();
    pump_for(200);
    release_made_handlers();
    if (parent_) DestroyWindow(parent_);
  }

  const std::wstring& folder() const { return folder_; }
  HWND parent() const { return parent_; }

  // The environment, made and waited for; `completed_inside` tells whether its completion came
  // inside the creating call.
  bool make_environment(bool* completed_inside = nullptr) {
    bool done = false;
    bool inside = true;
    HRESULT outcome = E_FAIL;
    const HRESULT started = chromium_engine::create_environment(
        nullptr, folder_.c_str(), nullptr,
        handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                ICoreWebView2Environment*>([&](HRESULT result, ICoreWebView2Environment* made) {
          outcome = result;
          if (SUCCEEDED(result)) environment = ComRef<ICoreWebView2Environment>::share(made);
          done = true;
          return S_OK;
        }));
    inside = done;
    if (FAILED(started)) return false;
    if (completed_inside) *completed_inside = inside;
    return pump_until([&] { return done; }, 40000) && SUCCEEDED(outcome);
  }

  bool make_controller() {
    bool done = false;
    HRESULT outcome = E_FAIL;
    if (FAILED(environment->CreateCoreWebView2Controller(
            parent_,
            handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                    ICoreWebView2Controller*>([&](HRESULT result, ICoreWebView2Controller* made) {
              outcome = result;
              if (SUCCEEDED(result)) controller = ComRef<ICoreWebView2Controller>::share(made);
              done = true;
              return S_OK;
            }))))
      return false;
    if (!pump_until([&] { return done; }) || FAILED(outcome)) return false;
    RECT bounds{0, 0, 780, 560};
    controller->put_Bounds(bounds);
    return SUCCEEDED(controller->get_CoreWebView2(view.put()));
  }

  // Environment, controller and the case's site answered from `pages` (path -> HTML).
  bool start() { return make_environment() && make_controller() && serve_site(); }

  bool serve_site() {
    const std::wstring filter = utf16(std::string(site) + "/*");
    if (FAILED(view->AddWebResourceRequestedFilter(filter.c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
      return false;
    EventRegistrationToken token{};
    return SUCCEEDED(view->add_WebResourceRequested(
        handler<ICoreWebView2WebResourceRequestedEventHandler,
                IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2WebResourceRequestedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              return answer(args);
            }),
        &token));
  }

  // Navigates to a path of the site and waits for its load.
  bool open(const std::string& path) {
    bool loaded = false;
    EventRegistrationToken token{};
    view->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler,
                IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationCompletedEventArgs*>(
            [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
              loaded = true;
              return S_OK;
            }),
        &token);
    const std::wstring address = utf16(std::string(site) + path);
    const bool opened =
        SUCCEEDED(view->Navigate(address.c_str())) && pump_until([&] { return loaded; });
    view->remove_NavigationCompleted(token);
    return opened;
  }

  // ExecuteScript's answer (its JSON), waited for; "<failed>" when it failed.
  std::string run(const std::string& script) {
    bool done = false;
    std::string answer = "<no answer>";
    const std::wstring text = utf16(script);
    if (FAILED(view->ExecuteScript(
            text.c_str(), handler<ICoreWebView2ExecuteScriptCompletedHandler,
                                  IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
                              [&](HRESULT result, LPCWSTR json) {
                                answer = SUCCEEDED(result) ? utf8(json) : "<failed>";
                                done = true;
                                return S_OK;
                              }))))
      return "<refused>";
    pump_until([&] { return done; });
    return answer;
  }

  // Waits until the script's value is `expected` (its JSON).
  bool wait_for_value(const std::string& script, const std::string& expected,
                      int milliseconds = 15000) {
    std::string last;
    return pump_until(
        [&] {
          last = run(script);
          return last == expected;
        },
        milliseconds);
  }

  std::map<std::string, std::string> pages;  // path -> body (HTML, or a script)
  // Called for each request before the page answers; may answer itself (gives true).
  std::function<bool(ICoreWebView2WebResourceRequestedEventArgs*, const std::string& path)>
      on_request;

  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> view;

  // Puts a response of the environment on the request.
  HRESULT respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                  const std::string& body, const std::string& headers) {
    ComRef<IStream> stream;
    *stream.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                      static_cast<UINT>(body.size()));
    ComRef<ICoreWebView2WebResourceResponse> response;
    const std::wstring header_text = utf16(headers);
    HRESULT result = environment->CreateWebResourceResponse(stream.get(), status,
                                                            status == 200 ? L"OK" : L"Not Found",
                                                            header_text.c_str(), response.put());
    if (FAILED(result)) return result;
    return args->put_Response(response.get());
  }

 private:
  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    args->get_Request(request.put());
    LPWSTR raw = nullptr;
    request->get_Uri(&raw);
    std::string uri = utf8(raw);
    CoTaskMemFree(raw);
    std::string path = uri.substr(std::string(site).size());
    if (auto end = path.find_first_of("?#"); end != std::string::npos) path.erase(end);
    if (on_request && on_request(args, path)) return S_OK;
    auto page = pages.find(path);
    if (page == pages.end()) return respond(args, 404, "not here", "Content-Type: text/plain");
    const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    return respond(args, 200, page->second,
                   script ? "Content-Type: text/javascript" : "Content-Type: text/html");
  }

  std::wstring folder_;
  HWND parent_ = nullptr;
};

}  // namespace morvenline::chromium_engine_test
