// The stand-in's environment and controllers, and the loader's two entry points.
#include "com_object.hpp"
#include "engine_kit/web_view.hpp"
#include "later.hpp"
#include "reentrancy.hpp"
#include "stand_in_engine.hpp"
#include "web_view.hpp"

namespace morvenline::stand_in {

// Every property reads or writes the WebViewRecord the controller was made for, so the test sees
// exactly what the backend set.
class Controller final : public engine_kit::ControllerEvents<Controller> {
 public:
  // The web view is built on the same record, and both objects link themselves into it so that
  // subscribed() and the test can reach them.
  explicit Controller(WebViewRecord& record)
      : record_(record), view_(Ref<WebView>::adopt(new WebView(record))) {
    record_.controller = this;
    record_.view = view_.get();
  }

  // Getters do not call usable(), so they still answer after Close and are not counted in
  // calls_after_close.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (visible == nullptr) return E_POINTER;
    *visible = record_.visible ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (!usable()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record_.visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (bounds == nullptr) return E_POINTER;
    *bounds = record_.bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (!usable()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record_.bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    return usable() ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = record_.parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    if (!usable()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record_.parent = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    return usable() ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  // A violation is recorded whether Close runs inside a handler of its own web view or of another,
  // but the close still happens in both cases.
  HRESULT STDMETHODCALLTYPE Close() override {
    // Close pumps messages: not inside a handler, least of all one of its own web view.
    if (inside_handler_of(&record_)) {
      record_violation("Controller::Close of web view " + std::to_string(record_.number) +
                       " inside its own " + running_handler() + " handler");
    } else if (inside_handler()) {
      record_violation("Controller::Close of web view " + std::to_string(record_.number) +
                       " inside the " + running_handler() + " handler");
    }
    // A repeated Close returns S_OK without touching calls_after_close, because it checks closed
    // directly instead of calling usable().
    if (record_.closed) return S_OK;
    record_.closed = true;
    // Clearing the accelerator handlers makes subscribed() report 0 for AcceleratorKeyPressed once
    // the controller is closed.
    accelerator_key_pressed.clear();
    view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (view == nullptr) return E_POINTER;
    if (!usable()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The caller receives its own reference, as COM out-parameters require.
    view_->AddRef();
    *view = view_.get();
    return S_OK;
  }

 private:
  // Each call rejected after Close adds one to calls_after_close, so a test can check that the
  // backend stopped using a closed controller.
  bool usable() {
    if (!record_.closed) return true;
    ++record_.calls_after_close;
    return false;
  }
  WebViewRecord& record_;
  Ref<WebView> view_;
};

namespace {

// A header line of the backend's that is no header is kept, for the test to see it.
class Environment final
    : public engine_kit::EnvironmentResponses<Environment, engine_kit::OddHeaderLines::keep> {
 public:
  // A null handler or a dead parent window is rejected before anything is recorded or any web view
  // is numbered.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    watch_message_loops();
    auto& record = engine_record();
    Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> keep(handler);
    // Each failing creation uses up one of failing_controllers and makes no WebViewRecord. With 2
    // set, the first two creations get E_FAIL and the third becomes web view 1.
    if (engine_behaviour().failing_controllers > 0) {
      --engine_behaviour().failing_controllers;
      ++record.failed_controllers;
      complete([keep] { keep->Invoke(E_FAIL, nullptr); }, nullptr,
               "CreateCoreWebView2Controller completion");
      return S_OK;
    }
    record.web_views.push_back(std::make_unique<WebViewRecord>());
    WebViewRecord& web_view = *record.web_views.back();
    // The number is the 1-based position in web_views, counting only successful creations.
    web_view.number = static_cast<int>(record.web_views.size());
    web_view.parent = parent;
    // The record keeps the controller for the test to act on, even after the backend let it go.
    auto* controller = new Controller(web_view);
    // Passing &web_view makes the completion run as a handler of this web view, so Close or a pump
    // inside it is reported against it.
    complete([keep, controller] { keep->Invoke(S_OK, controller); }, &web_view,
             "CreateCoreWebView2Controller completion");
    return S_OK;
  }

  // This fails the same way as the loader entry point while environment_failure is set.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return browser_version(nullptr, version);
  }
};

}  // namespace

// A function-local static: one record per process, built on first use and shared by every test in
// the executable.
EngineRecord& engine_record() {
  static EngineRecord record;
  return record;
}

EngineBehaviour& engine_behaviour() {
  static EngineBehaviour behaviour;
  return behaviour;
}

HRESULT STDAPICALLTYPE
create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  watch_message_loops();
  auto& record = engine_record();
  // Folders are logged before the failure check, so even a failing call leaves its folders for the
  // test. A null folder is logged as an empty string.
  record.browser_folders.push_back(utf8(browser_folder));
  record.user_data_folders.push_back(utf8(user_data_folder));
  if (FAILED(engine_behaviour().environment_failure)) return engine_behaviour().environment_failure;
  ++record.environments;
  Ref<ICoreWebView2Environment> environment =
      Ref<ICoreWebView2Environment>::adopt(new Environment());
  Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> keep(handler);
  // The captured Ref keeps the Environment alive until the completion runs; nullptr marks this as
  // the environment's handler and not a web view's.
  complete([keep, environment] { keep->Invoke(S_OK, environment.get()); }, nullptr,
           "CreateCoreWebView2Environment completion");
  return S_OK;
}

HRESULT STDAPICALLTYPE browser_version(PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  if (FAILED(engine_behaviour().environment_failure)) {
    *version = nullptr;
    return engine_behaviour().environment_failure;
  }
  return give_engine_text(L"131.0.0.0 stand-in", version);
}

// The search runs newest first, so a parent that hosted several controllers gives the last one
// created, even if it is closed.
WebViewRecord* web_view_in(HWND parent) {
  auto& views = engine_record().web_views;
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if ((*it)->parent == parent) return it->get();
  }
  return nullptr;
}

// An unknown event name, or a record whose web view was never made, gives 0. AcceleratorKeyPressed
// is counted on the controller, not the web view.
std::size_t subscribed(const WebViewRecord& web_view, const std::string& event) {
  if (web_view.view == nullptr) return 0;
  WebView& view = *web_view.view;
  if (event == "NavigationStarting") return view.navigation_starting.size();
  if (event == "ContentLoading") return view.content_loading.size();
  if (event == "NavigationCompleted") return view.navigation_completed.size();
  if (event == "WebMessageReceived") return view.web_message_received.size();
  if (event == "NewWindowRequested") return view.new_window_requested.size();
  if (event == "WebResourceRequested") return view.web_resource_requested.size();
  if (event == "ScriptDialogOpening") return view.script_dialog_opening.size();
  if (event == "ProcessFailed") return view.process_failed.size();
  if (event == "AcceleratorKeyPressed" && web_view.controller != nullptr)
    return web_view.controller->accelerator_key_pressed.size();
  return 0;
}

}  // namespace morvenline::stand_in
