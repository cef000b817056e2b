/*
 * Three base templates give an engine's COM classes their shared halves: the web view, the
 * controller and the environment. Each derives from Com over its interface, and the engine class
 * passes itself in as Object. Event subscriptions the backend makes are stored in Handlers lists,
 * which the engine fires later. Subscribing to one of the web view's events first asks
 * Object::takes_handlers(), and drop_handlers() empties every one of those lists. Together these
 * leave no web view handler stored after the controller closes. The environment's response
 * creation parses header lines the way the `odd` template argument fixes at compile time.
 */
#pragma once
// The part of the web view (ICoreWebView2) both test engines have alike: the handler lists of the
// events the backend subscribes to, and the methods the backend does not call. `Object`, the
// engine's web view, says whether it takes a handler now (`takes_handlers()`: false once its
// controller is closed) and implements the rest.
#include "engine_kit/com.hpp"
#include "engine_kit/web_resource.hpp"

namespace morvenline::engine_kit {

// Object must derive from WebViewEvents<Object> and provide takes_handlers(), since the generated
// add_ methods static_cast `this` to Object and call it.
template <typename Object>
class WebViewEvents : public Com<Object, ICoreWebView2, IID_ICoreWebView2> {
 public:
// For each event this defines three things: an add_ that returns ERROR_INVALID_STATE without
// touching the list while the object refuses handlers, a remove_ that always goes to the list, and
// a public list member. Because remove_ is never gated, the backend can still unsubscribe after
// close.
#define MORVENLINE_ENGINE_EVENT(name, list, Handler)                                               \
  HRESULT STDMETHODCALLTYPE add_##name(Handler* handler, EventRegistrationToken* token) override { \
    if (!static_cast<Object*>(this)->takes_handlers())                                             \
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);                                              \
    return list.add(handler, token);                                                               \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {                 \
    return list.remove(token);                                                                     \
  }                                                                                                \
  Handlers<Handler> list;
  // These eight events each get a list here, and each list must also be cleared in
  // drop_handlers(). An event added here but not there would keep its handlers after the
  // controller closes.
  MORVENLINE_ENGINE_EVENT(NavigationStarting, navigation_starting,
                          ICoreWebView2NavigationStartingEventHandler)
  MORVENLINE_ENGINE_EVENT(ContentLoading, content_loading, ICoreWebView2ContentLoadingEventHandler)
  MORVENLINE_ENGINE_EVENT(NavigationCompleted, navigation_completed,
                          ICoreWebView2NavigationCompletedEventHandler)
  MORVENLINE_ENGINE_EVENT(WebMessageReceived, web_message_received,
                          ICoreWebView2WebMessageReceivedEventHandler)
  MORVENLINE_ENGINE_EVENT(NewWindowRequested, new_window_requested,
                          ICoreWebView2NewWindowRequestedEventHandler)
  MORVENLINE_ENGINE_EVENT(WebResourceRequested, web_resource_requested,
                          ICoreWebView2WebResourceRequestedEventHandler)
  MORVENLINE_ENGINE_EVENT(ScriptDialogOpening, script_dialog_opening,
                          ICoreWebView2ScriptDialogOpeningEventHandler)
  MORVENLINE_ENGINE_EVENT(ProcessFailed, process_failed, ICoreWebView2ProcessFailedEventHandler)
#undef MORVENLINE_ENGINE_EVENT

  // Drops every handler: the controller was closed.
  void drop_handlers() {
    // The clears cover exactly the lists the macro made above, so this block changes whenever that
    // list does.
    navigation_starting.clear();
    content_loading.clear();
    navigation_completed.clear();
    web_message_received.clear();
    new_window_requested.clear();
    web_resource_requested.clear();
    script_dialog_opening.clear();
    process_failed.clear();
  }

  // The rest of ICoreWebView2 is filled in by MORVENLINE_NOT_USED, so an engine class needs to
  // write none of these. Each argument list here has to follow the interface's own parameter types
  // for the override to line up.
  MORVENLINE_NOT_USED(NavigateToString, LPCWSTR)
  MORVENLINE_NOT_USED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_SourceChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_HistoryChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_FrameNavigationStarting, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_FrameNavigationCompleted, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_PermissionRequested, EventRegistrationToken)
  MORVENLINE_NOT_USED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                      ICoreWebView2CapturePreviewCompletedHandler*)
  MORVENLINE_NOT_USED(get_BrowserProcessId, UINT32*)
  MORVENLINE_NOT_USED(get_CanGoBack, BOOL*)
  MORVENLINE_NOT_USED(get_CanGoForward, BOOL*)
  MORVENLINE_NOT_USED(GoBack)
  MORVENLINE_NOT_USED(GoForward)
  MORVENLINE_NOT_USED(GetDevToolsProtocolEventReceiver, LPCWSTR,
                      ICoreWebView2DevToolsProtocolEventReceiver**)
  MORVENLINE_NOT_USED(Stop)
  MORVENLINE_NOT_USED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_DocumentTitleChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(get_DocumentTitle, LPWSTR*)
  MORVENLINE_NOT_USED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  MORVENLINE_NOT_USED(RemoveHostObjectFromScript, LPCWSTR)
  MORVENLINE_NOT_USED(add_ContainsFullScreenElementChanged,
                      ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(get_ContainsFullScreenElement, BOOL*)
  MORVENLINE_NOT_USED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_WindowCloseRequested, EventRegistrationToken)
};

// The part of the controller (ICoreWebView2Controller) both engines have alike: the methods the
// backend does not call, and its AcceleratorKeyPressed handlers, kept and never raised.
template <typename Object>
class ControllerEvents : public Com<Object, ICoreWebView2Controller, IID_ICoreWebView2Controller> {
 public:
  // The controller's zoom, focus and move-focus members are filled the same way, because the
  // backend calls none of them.
  MORVENLINE_NOT_USED(get_ZoomFactor, double*)
  MORVENLINE_NOT_USED(put_ZoomFactor, double)
  MORVENLINE_NOT_USED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_ZoomFactorChanged, EventRegistrationToken)
  MORVENLINE_NOT_USED(SetBoundsAndZoomFactor, RECT, double)
  MORVENLINE_NOT_USED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_MoveFocusRequested, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_GotFocus, EventRegistrationToken)
  MORVENLINE_NOT_USED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*,
                      EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_LostFocus, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    // Unlike the web view's events, there is no takes_handlers() check here, so this list accepts
    // handlers even after close.
    return accelerator_key_pressed.add(handler, token);
  }
  // Removal goes straight to the list, so the result for an unknown token is whatever
  // Handlers::remove gives.
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return accelerator_key_pressed.remove(token);
  }

  // The list is public so the engine class deriving from this can reach it.
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed;
};

// The part of the environment (ICoreWebView2Environment) both engines have alike: the responses
// the backend makes (their header lines as the engine takes them, `odd`) and the version event
// the backend does not subscribe to.
template <typename Object, OddHeaderLines odd>
class EnvironmentResponses
    : public Com<Object, ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  // The backend builds every response through this method, with all arguments passed through
  // unchanged.
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    // `odd` decides what happens to a line of `headers` that is no "name: value" pair: keep keeps
    // it, drop leaves it out (see the header-lines test).
    return create_response(content, status, reason, headers, odd, response);
  }
  // The backend never subscribes to new-version events, so these are only filled in.
  MORVENLINE_NOT_USED(add_NewBrowserVersionAvailable,
                      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*)
  MORVENLINE_NOT_USED(remove_NewBrowserVersionAvailable, EventRegistrationToken)
};

}  // namespace morvenline::engine_kit
