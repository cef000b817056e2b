#include "bridge.hpp"

#include <cstdio>

#include "app/bridge_calls.hpp"
#include "core/bridge_reply.hpp"
#include "core/bridge_script.hpp"
#include "local_origin.hpp"
#include "main_thread.hpp"
#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

// Messages go to the native side with the engine's postMessage, which only the top document of a
// web view reaches (a frame's messages go to the frame, which the backend does not listen to), as
// "<call id> <message text>", the call id being "<document key>.<number>"; the answer comes back
// as "<call id> <reply text>", a JSON text for a reply and a plain text for a refusal. An event
// for one of the document's callback channels comes as "<document key>:<channel> <payload JSON>".
// The key is this document's own, so that a late reply or an event meant for a document the view
// showed before reaches nothing here.
constexpr const char* transport_text = R"JS(  var webview = window.chrome && window.chrome.webview;
  if (!webview || window.top !== window) return;
  var send = webview.postMessage.bind(webview);
  var waiting = new Map();
  var documentKey = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var nextCall = 1;
  webview.addEventListener("message", function (event) {
    var data = event.data;
    if (typeof data !== "string") return;
    var space = data.indexOf(" ");
    if (space < 0) return;
    var id = data.slice(0, space);
    var colon = id.indexOf(":");
    if (colon >= 0) {
      if (id.slice(0, colon) !== documentKey) return;
      var payload;
      try {
        payload = JSON.parse(data.slice(space + 1));
      } catch (e) {
        return;
      }
      deliver(Number(id.slice(colon + 1)), payload);
      return;
    }
    var entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    var text = data.slice(space + 1);
    if (text.charAt(0) === "{") entry.resolve(text);
    else entry.reject(text);
  });
  function post(text) {
    return new Promise(function (resolve, reject) {
      var id = documentKey + "." + nextCall++;
      waiting.set(id, { resolve: resolve, reject: reject });
      send(id + " " + text);
    });
  }
)JS";

HRESULT post_text(ICoreWebView2* view, const std::string& call_id, const std::string& text) {
  const std::wstring message = widen(call_id + " " + text);
  return view->PostWebMessageAsString(message.c_str());
}

// The address of the page a web view shows now, as the engine knows it.
std::string source_of(ICoreWebView2* view) {
  LPWSTR source = nullptr;
  if (FAILED(view->get_Source(&source))) return {};
  return take_engine_text(source);
}

// The key of the document that made the call `call_id` ("<document key>.<number>"); empty when the
// id has none of the transport's form (letters and digits before the last dot).
std::string document_of(const std::string& call_id) {
  constexpr std::size_t longest_key = 64;
  const auto dot = call_id.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot > longest_key) return {};
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = call_id[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return {};
  }
  return call_id.substr(0, dot);
}

// A message of the application's own page that no bridge script sends: there may be no call to
// answer, so it is reported too.
void refuse_unknown(const std::string& label, const std::string& why) {
  std::fprintf(stderr, "web view %s: %s (%s)\n", label.c_str(), not_bridge_message_text,
               why.c_str());
}

// A reply reaches the page of the web view `label` only while it still shows a page of the
// application's origin.
void post_reply(App& app, const std::string& label, const std::string& call_id,
                const std::string& text) {
  auto it = app.webviews.find(label);
  if (it == app.webviews.end() || !it->second.view) return;
  ICoreWebView2* view = it->second.view.get();
  if (!is_app_origin(app.origin, source_of(view))) return;
  post_text(view, call_id, text);
}

HRESULT on_message(App& app, const std::string& label, ICoreWebView2* sender,
                   ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (sender == nullptr || args == nullptr) return E_POINTER;
  LPWSTR raw_source = nullptr;
  if (FAILED(args->get_Source(&raw_source))) return S_OK;
  const std::string source = take_engine_text(raw_source);
  const bool local = is_app_origin(app.origin, source);
  // A message that is no text is none of the bridge script's: there is no call to answer.
  LPWSTR raw_message = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&raw_message))) {
    if (local) refuse_unknown(label, "not a text");
    return S_OK;
  }
  const std::string message = take_engine_text(raw_message);
  const auto space = message.find(' ');
  if (space == std::string::npos || space == 0) {
    if (local) refuse_unknown(label, "no call id");
    return S_OK;
  }
  const std::string call_id = message.substr(0, space);
  const std::string_view text = std::string_view(message).substr(space + 1);
  auto admitted = admit_bridge_message(app, local, text);
  if (!admitted.ok()) {
    // The application's page sent a text that is no command at all: it is told so, not that it
    // is a foreign page.
    const bool command = read_bridge_message(text).ok();
    post_text(sender, call_id, local && !command ? not_bridge_message_text : admitted.error());
    return S_OK;
  }
  auto record = app.webviews.find(label);
  if (record == app.webviews.end()) return S_OK;
  const std::string window_label = record->second.window_label;
  Responder responder = bridge_responder(
      app, admitted.value().command,
      [&app, label, call_id](const std::string& text) { post_reply(app, label, call_id, text); },
      on_main_thread, label);
  take_bridge_message(app, std::move(admitted.value()), window_label, label, std::move(responder),
                      document_of(call_id));
  return S_OK;
}

}  // namespace

std::string bridge_transport_script() {
  return transport_text;
}

HRESULT attach_bridge(App& app, ICoreWebView2* view, const std::string& webview_label,
                      std::function<void(const std::string& error)> added) {
  if (app.bridge_token.empty()) app.bridge_token = new_bridge_token();
  auto record = app.webviews.find(webview_label);
  const std::string window_label =
      record == app.webviews.end() ? webview_label : record->second.window_label;
  EventRegistrationToken token{};
  HRESULT result = with_handler(
      new MessageReceived([&app, webview_label](ICoreWebView2* sender,
                                                ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_message(app, webview_label, sender, args);
      }),
      [&](MessageReceived* handler) { return view->add_WebMessageReceived(handler, &token); });
  if (FAILED(result)) return result;
  const std::wstring script = widen(
      bridge_script(app.origin, app.bridge_token, window_label, webview_label, transport_text));
  return with_handler(
      new ScriptAdded([added](HRESULT done, LPCWSTR) {
        added(SUCCEEDED(done) ? std::string() : failed_step("add the bridge script", done));
        return S_OK;
      }),
      [&](ScriptAdded* handler) {
        return view->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler);
      });
}

}  // namespace morvenline::framework::webview2
