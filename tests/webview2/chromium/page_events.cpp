// What Chromium tells about a web view's page, turned into the runtime's events. Each event's
// handlers run inside a HandlerScope (rules.hpp); deferrable events are answered to Chromium once
// the handlers returned without a deferral, or when the deferral completes.
#include "event_args.hpp"
#include "rules.hpp"
#include "web_resource.hpp"
#include "web_view.hpp"

namespace morvenline::chromium_engine {

namespace {

// A reference to the view is held for the whole fire, so a handler that closes or releases the
// view does not free it while its handlers run. The scope names the event that is running.
template <typename List, typename Args>
void raise(WebView& view, const char* what, List& list, Args* args) {
  Ref<WebView> hold(&view);
  HandlerScope scope(what, &view);
  list.fire(static_cast<ICoreWebView2*>(&view), args);
}

void on_binding_called(WebView& view, const json& params) {
  // Calls of any other binding are ignored.
  if (params.value("name", "") != binding_name()) return;
  // Only the top document's own scripts reach the native side.
  auto context = view.contexts.find(params.value("executionContextId", 0));
  // contexts maps each context id to whether it is the top frame's default context. Unknown ids,
  // subframes and non-default worlds are dropped here.
  if (context == view.contexts.end() || !context->second) return;
  if (!view.settings->value("IsWebMessageEnabled")) return;
  const std::string payload = params.value("payload", "");
  // A payload that is not JSON is dropped. A JSON string also becomes the message's text; any
  // other JSON value leaves the text empty.
  const json message = json::parse(payload, nullptr, false);
  if (message.is_discarded()) return;
  std::optional<std::string> text;
  if (message.is_string()) text = message.get<std::string>();
  auto* args = new WebMessageArgs(view.source, payload, text);
  raise(view, "WebMessageReceived", view.web_message_received, args);
  args->Release();
}

void on_request_paused(WebView& view, const json& params) {
  const std::string request_id = params.value("requestId", "");
  const json& request = params.value("request", json::object());
  const std::string uri = request.value("url", "") + request.value("urlFragment", "");
  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = context_of(params.value("resourceType", ""));
  bool matched = false;
  // A request matches when any filter's wildcard matches the URL with its fragment, and that
  // filter's context is ALL or the request's own context.
  for (const auto& filter : view.filters) {
    matched =
        matched ||
        (wildcard_match(filter.uri, uri) &&
         (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context));
  }
  // A request that no filter matched, or that has no handlers, is answered at once with no
  // response of the backend's.
  if (!matched || view.web_resource_requested.size() == 0) {
    answer_request(view.browser->cdp, view.session_id, request_id, nullptr);
    return;
  }
  auto* args = new ResourceRequestedArgs(request_parts(request), context);
  // done sends whatever response the handlers put on the arguments, or none. It runs either right
  // after the handlers or when the deferral taken completes.
  args->deferrable.done = [cdp = view.browser->cdp, session = view.session_id, request_id, args] {
    answer_request(cdp, session, request_id, args->response());
  };
  raise(view, "WebResourceRequested", view.web_resource_requested, args);
  // This must come after the fire. With no deferral taken the request is answered now; with a
  // deferral, the answer waits for Complete.
  args->deferrable.handlers_returned();
  args->Release();
}

void on_dialog(WebView& view, const json& params) {
  const std::string type = params.value("type", "alert");
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  if (type == "confirm") kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
  if (type == "prompt") kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
  if (type == "beforeunload") kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
  // With the engine's own dialogs on, Chromium shows its dialog.
  if (view.settings->value("AreDefaultScriptDialogsEnabled")) return;
  const std::string default_text = params.value("defaultPrompt", "");
  // With no handlers, the dialog is dismissed at once, so the page is not left waiting on it.
  if (view.script_dialog_opening.size() == 0) {
    view.send("Page.handleJavaScriptDialog", {{"accept", false}});
    return;
  }
  auto* args = new ScriptDialogArgs(kind, params.value("message", ""), default_text,
                                    params.value("url", ""));
  // The view is held, so the answer can still be sent when a deferral completes after the event.
  args->answer.deferrable.done = [hold = Ref<WebView>(&view), args, default_text] {
    json answer = {{"accept", args->answer.accepted}};
    // Only an accepted dialog carries prompt text, and with no text set the default prompt is sent
    // back. For example, a prompt with default "x" that is accepted without any text set answers
    // promptText "x".
    if (args->answer.accepted) answer["promptText"] = args->answer.text.value_or(default_text);
    hold->send("Page.handleJavaScriptDialog", std::move(answer));
  };
  raise(view, "ScriptDialogOpening", view.script_dialog_opening, args);
  args->answer.deferrable.handlers_returned();
  args->Release();
}

void on_frame_started_navigating(WebView& view, const json& params) {
  // Only the top frame, whose frame id equals the target id, starts a navigation. Each one gets a
  // new id, which its ContentLoading and NavigationCompleted events also carry.
  if (params.value("frameId", "") != view.target_id) return;
  ++view.navigation_id;
  auto* args = new NavigationStartingArgs(params.value("url", ""), view.navigation_id, false);
  raise(view, "NavigationStarting", view.navigation_starting, args);
  // A cancelled navigation is stopped in Chromium after the handlers return.
  if (args->cancelled()) view.send("Page.stopLoading");
  args->Release();
}

void on_frame_navigated(WebView& view, const json& params) {
  const json& frame = params.value("frame", json::object());
  // Subframe navigations carry a parentId and change nothing.
  if (frame.contains("parentId")) return;
  view.source = frame.value("url", "") + frame.value("urlFragment", "");
  // A new document clears crashed, so a later renderer crash is raised again.
  view.crashed = false;
  auto* args = new ContentLoadingArgs(view.navigation_id, false);
  raise(view, "ContentLoading", view.content_loading, args);
  args->Release();
}

void on_load(WebView& view) {
  // Only loads whose load event fired are reported, each with true; navigation_aborted is passed
  // as the status.
  auto* args = new NavigationCompletedArgs(true, view.navigation_id, navigation_aborted);
  raise(view, "NavigationCompleted", view.navigation_completed, args);
  args->Release();
}

void on_context_created(WebView& view, const json& params) {
  const json& context = params.value("context", json::object());
  const json& aux = context.value("auxData", json::object());
  // A context counts as the page's own only when it belongs to the top frame and is that frame's
  // default world.
  view.contexts[context.value("id", 0)] =
      aux.value("frameId", "") == view.target_id && aux.value("isDefault", false);
}

}  // namespace

std::string target_of(const WebView& view) {
  return view.target_id;
}

void session_event(WebView& view, const std::string& method, const json& params) {
  // Events of a closed view are dropped, as are methods not listed below.
  if (view.closed) return;
  if (method == "Runtime.bindingCalled") return on_binding_called(view, params);
  if (method == "Fetch.requestPaused") return on_request_paused(view, params);
  if (method == "Runtime.executionContextCreated") return on_context_created(view, params);
  if (method == "Runtime.executionContextDestroyed") {
    view.contexts.erase(params.value("executionContextId", 0));
    return;
  }
  if (method == "Runtime.executionContextsCleared") return view.contexts.clear();
  if (method == "Page.javascriptDialogOpening") return on_dialog(view, params);
  if (method == "Page.frameStartedNavigating") return on_frame_started_navigating(view, params);
  if (method == "Page.frameNavigated") return on_frame_navigated(view, params);
  if (method == "Page.navigatedWithinDocument") {
    // Navigations within the same document only update the source and raise no events.
    if (params.value("frameId", "") == view.target_id) view.source = params.value("url", "");
    return;
  }
  if (method == "Page.loadEventFired") return on_load(view);
  if (method == "Inspector.targetCrashed") return renderer_gone(view);
}

void new_window_opened(WebView& view, const json& target_info) {
  if (view.closed) return;
  const std::string target = target_info.value("targetId", "");
  // The target already exists when this is raised. done closes it when a handler marked the
  // request handled; otherwise it stays open.
  auto* args = new NewWindowArgs(target_info.value("url", ""));
  args->deferrable.done = [cdp = view.browser->cdp, target, args] {
    // Handled without a window of the backend's: the runtime opens none.
    if (args->handled()) cdp->call("", "Target.closeTarget", {{"targetId", target}});
  };
  raise(view, "NewWindowRequested", view.new_window_requested, args);
  args->deferrable.handlers_returned();
  args->Release();
}

void renderer_gone(WebView& view) {
  // crashed makes this happen once per document: further crash reports are ignored until
  // on_frame_navigated clears the flag.
  if (view.closed || view.crashed) return;
  view.crashed = true;
  auto* args = new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  raise(view, "ProcessFailed", view.process_failed, args);
  args->Release();
}

void browser_gone(WebView& view) {
  if (view.closed) return;
  // There is no crashed guard here, so each open view that gets this call raises ProcessFailed.
  auto* args = new ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  raise(view, "ProcessFailed", view.process_failed, args);
  args->Release();
}

}  // namespace morvenline::chromium_engine
