#pragma once
// A stand-in for the WebView2 engine, for the backend's tests: small COM classes of ours behind the
// two loader entry points (engine_seam.cpp hands them to the backend in place of the loader). It
// records what the backend asks of the engine (user data folder, controllers and their bounds,
// navigations, document scripts, request filters, posted messages, scripts run, settings) and lets
// a test act as the engine: a request for a URI answered through WebResourceRequested, a page
// message through WebMessageReceived, a page's window.open(), a page's alert, confirm or prompt
// through ScriptDialogOpening, a new document, a process of the engine that failed. No page script
// runs.
//
// It keeps the engine's rule for handlers (reentrancy.hpp): nothing is delivered while a handler of
// the backend runs, and a message loop or a controller's Close inside one is recorded as a
// violation.
//
// Everything here is main-thread only, like the engine's own objects.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace morvenline::stand_in {

class WebView;
class Controller;

struct ResourceFilter {
  std::string uri;  // with the engine's '*' wildcards
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
};

struct PostedMessage {
  bool as_json = false;  // PostWebMessageAsJson, else PostWebMessageAsString
  std::string text;
  int document = 0;  // the document it was posted to (WebViewRecord::document)
};

// One web view as the backend set it up.
struct WebViewRecord {
  int number = 0;         // 1, 2, ... in creation order
  HWND parent = nullptr;  // the window its controller was created in
  RECT bounds{};
  bool visible = true;
  bool closed = false;  // Controller::Close
  int calls_after_close = 0;
  std::vector<std::string> navigations;
  std::vector<std::string> document_scripts;  // AddScriptToExecuteOnDocumentCreated, in order
  std::vector<ResourceFilter> filters;
  std::vector<PostedMessage> posted;
  std::vector<std::string> executed_scripts;
  std::vector<int> executed_in;          // the document each of executed_scripts ran in
  std::map<std::string, bool> settings;  // "AreDevToolsEnabled" -> true, as put by the backend
  std::string source;                    // the document's URI: the last navigation
  int documents = 0;                     // navigations completed (each a new document)
  int document = 0;  // the document shown now: 1, 2, ... as each is committed (0: none yet)
  int reloads = 0;   // Reload calls
  bool browser_exited = false;  // its browser process ended: it reaches no page any more
  int inspector_opened = 0;
  Controller* controller = nullptr;
  WebView* view = nullptr;
};

struct EngineRecord {
  std::vector<std::string> browser_folders;    // as given to the environment's creation
  std::vector<std::string> user_data_folders;  // likewise
  int environments = 0;
  int failed_controllers = 0;  // controller creations that failed (EngineBehaviour)
  std::vector<std::unique_ptr<WebViewRecord>> web_views;
  // Breaches of the engine's rule for handlers (reentrancy.hpp), each text once; and how many
  // there were in all.
  std::vector<std::string> violations;
  std::size_t violation_count = 0;
};

// How the stand-in answers the backend's asynchronous calls.
struct EngineBehaviour {
  // Creation of the environment and of controllers completes later, from the message loop (as the
  // engine does), or at once inside the call.
  bool complete_later = true;
  // CreateCoreWebView2EnvironmentWithOptions fails with this, when not S_OK.
  HRESULT environment_failure = S_OK;
  // The next this many controller creations fail (their completion gets E_FAIL).
  int failing_controllers = 0;
};

EngineRecord& engine_record();
EngineBehaviour& engine_behaviour();

// The loader's two entry points, played by the stand-in.
HRESULT STDAPICALLTYPE create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
HRESULT STDAPICALLTYPE browser_version(PCWSTR browser_folder, LPWSTR* version);

// The web view whose controller was created last in `parent`, or nullptr.
WebViewRecord* web_view_in(HWND parent);

// What the backend answered for one request.
struct ResourceReply {
  bool filtered = false;  // a filter of the web view matched the URI, so the backend was asked
  bool answered = false;  // the backend put a response
  bool held = false;  // a handler of the backend was running: the request waits until it returns
  HRESULT handler_result = S_OK;
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;  // every byte read from the response's stream
  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

// The page requests `uri`, the way the engine asks for it: only when one of the web view's filters
// matches, through its WebResourceRequested handlers. A deferral the backend takes is waited for
// by running the message loop (up to 10 s). While a handler of the backend runs, the request is
// held back (`held`) and goes to the backend once it has returned, unanswered here.
ResourceReply request_resource(
    WebViewRecord& web_view, const std::string& uri,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
    const std::string& method = "GET");

// The page's chrome.webview.postMessage: the document at `source` sent `json` (a JSON text; a
// JSON string also reads as a plain string). Gives the handlers' first failure, or S_OK; E_PENDING
// when a handler of the backend runs (the message goes once it has returned).
HRESULT post_from_page(WebViewRecord& web_view, const std::string& source, const std::string& json);

// The page calls window.open(uri): gives whether the backend handled it (the engine opens a window
// of its own when not), or nothing when the web view is closed or a handler runs.
std::optional<bool> open_window_from_page(WebViewRecord& web_view, const std::string& uri);

// What the backend answered for one alert, confirm, prompt or leave-page question of the page.
// It fills in as the backend answers: the engine waits for the deferral when one was taken.
struct ScriptDialogAnswer {
  bool asked = false;     // a handler of the backend was called
  bool deferred = false;  // it took a deferral
  int completions = 0;    // Complete calls of that deferral
  bool accepted = false;  // Accept: OK (the page's confirm gets true, its prompt the result text)
  std::optional<std::string> result_text;  // as put by the backend
  HRESULT handler_result = S_OK;
  // The page goes on: the handlers returned without a deferral, or its deferral completed.
  bool answered() const { return asked && (!deferred || completions > 0); }
};

// The page calls alert(message), confirm(message) or prompt(message, default_text) (or leaves with
// an onbeforeunload handler), the way the engine raises it when its own dialogs are off: through
// the ScriptDialogOpening handlers. Gives at once; the answer fills in later when deferred.
std::shared_ptr<const ScriptDialogAnswer> open_script_dialog(
    WebViewRecord& web_view, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& message,
    const std::string& default_text = std::string());

// The engine commits a new document at `uri` in the web view (the page navigated on its own, or a
// navigation got that far): from now on what is posted or run reaches it; its ContentLoading and
// NavigationCompleted are raised later, from the message loop.
void commit_document(WebViewRecord& web_view, const std::string& uri);

// A process of the engine failed, as ProcessFailed reports it: a render process that ended or
// hangs is the web view's own; a browser process that ended takes every web view of its
// environment with it (each gets the event, and reaches no page any more).
void fail_process(WebViewRecord& web_view, COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// How many handlers the backend has subscribed to an event of the web view ("WebMessageReceived",
// "WebResourceRequested", "NewWindowRequested", ...).
std::size_t subscribed(const WebViewRecord& web_view, const std::string& event);

// True when the engine's '*' wildcard pattern matches `uri`.
bool wildcard_match(const std::string& pattern, const std::string& uri);

}  // namespace morvenline::stand_in
