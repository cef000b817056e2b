/*
 * Implements the runtime's web view methods by sending DevTools commands on the view's session
 * through the Browser's Cdp. Most calls first check closed or usable and return
 * ERROR_INVALID_STATE otherwise. Completion handlers ride in the reply lambdas with a Ref to the
 * view, and they run inside a HandlerScope. Web messages reach the page through the function named
 * delivery_name, which engine_script defines; the same script turns the binding named binding_name
 * into window.chrome.webview.postMessage. Resource filters live in a list, and each change sends
 * Fetch.enable with every pattern, or Fetch.disable when none is left.
 */
#include "web_view.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

#include "rules.hpp"

namespace morvenline::chromium_engine {

namespace {

constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

std::string random_name(const char* head) {
  std::random_device random;
  static const char* hex = "0123456789abcdef";
  std::string name = head;
  // Sixteen hex digits from random_device, taking the low four bits of each draw.
  for (int i = 0; i < 16; ++i) name += hex[random() & 15];
  return name;
}

// A JSON text of the backend, as it is once it parsed as one JSON value (so that nothing else
// reaches the page's script); its members keep their order.
std::optional<std::string> checked_json(const std::string& text) {
  // Parsed without exceptions only to check it; the text itself is returned unchanged, so its
  // formatting and member order reach the page as written.
  if (json::parse(text, nullptr, false).is_discarded()) return std::nullopt;
  return text;
}

template <typename Handler>
Ref<Handler> keep(Handler* handler) {
  // A null handler gives an empty Ref, which the reply lambdas test before calling Invoke.
  return Ref<Handler>(handler);
}

}  // namespace

const std::string& binding_name() {
  // A function-local static: one name per process, shared by engine_script and the binding.
  static const std::string name = random_name("__morvenlineEngineSend_");
  return name;
}

const std::string& delivery_name() {
  static const std::string name = random_name("__morvenlineEngineDeliver_");
  return name;
}

WebView::WebView(std::shared_ptr<Browser> owner)
    : browser(std::move(owner)), settings(Ref<Settings>::adopt(new Settings())) {
  // Only IsScriptEnabled is pushed to Chromium as it changes, sent inverted as the disabled flag;
  // the other settings are read where they are used.
  settings->changed = [this](const std::string& name, bool) {
    if (name == "IsScriptEnabled" && usable())
      send("Emulation.setScriptExecutionDisabled", {{"value", !settings->value(name)}});
  };
}

WebView::~WebView() {
  // Cleared first, so a settings object still held elsewhere does not call into this destroyed
  // view.
  settings->changed = nullptr;
  close();
}

bool WebView::usable() const {
  return !closed && browser && browser->alive;
}

void WebView::send(const std::string& method, json params, Reply reply) {
  // Without a browser or Cdp the command is dropped, and its reply never runs.
  if (!browser || !browser->cdp) return;
  browser->cdp->call(session_id, method, std::move(params), std::move(reply));
}

void WebView::update_interception() {
  // An empty filter list turns interception off.
  if (filters.empty()) return send("Fetch.disable");
  json patterns = json::array();
  for (const auto& filter : filters)
    patterns.push_back({{"urlPattern", filter.uri}, {"requestStage", "Request"}});
  send("Fetch.enable", {{"patterns", std::move(patterns)}});
}

void WebView::close() {
  // Runs once; the destructor calls it as well.
  if (closed) return;
  closed = true;
  drop_handlers();
  if (browser) {
    auto& views = browser->web_views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    browser->sessions.erase(session_id);
    // The page target is closed on the browser's own session, and only while the browser lives and
    // a target is known.
    if (browser->alive && !target_id.empty())
      browser->cdp->call("", "Target.closeTarget", {{"targetId", target_id}});
  }
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  if (out == nullptr) return E_POINTER;
  if (closed) return invalid_state;
  // The caller gets its own reference, as a COM out-parameter needs.
  settings->AddRef();
  *out = settings.get();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  if (uri == nullptr) return E_POINTER;
  if (closed) return invalid_state;
  return give_engine_text(utf16(source), uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (uri == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  const std::string address = utf8(uri);
  // A text with no colon is rejected: "example.com" gives E_INVALIDARG, while "about:blank" is
  // sent.
  if (address.find(':') == std::string::npos) return E_INVALIDARG;  // no scheme: no URI
  send("Page.navigate", {{"url", address}});
  return S_OK;
}

HRESULT WebView::Reload() {
  if (!usable()) return invalid_state;
  send("Page.reload");
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (script == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  auto done = keep(handler);
  send("Page.addScriptToEvaluateOnNewDocument", {{"source", utf8(script)}},
       [this, self = Ref<WebView>(this), done](const json& result, const std::string& error) {
         if (!done) return;
         HandlerScope scope("AddScriptToExecuteOnDocumentCreated completed", this);
         if (!error.empty()) {
           done->Invoke(E_FAIL, nullptr);
         } else {
           // The script's identifier from the reply, or an empty text when it has none.
           const std::wstring id = utf16(result.value("identifier", ""));
           done->Invoke(S_OK, id.c_str());
         }
       });
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (id == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", utf8(id)}});
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (script == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  auto done = keep(handler);
  send("Runtime.evaluate", {{"expression", utf8(script)}, {"returnByValue", true}},
       [this, self = Ref<WebView>(this), done](const json& result, const std::string& error) {
         if (!done) return;
         HandlerScope scope("ExecuteScript completed", this);
         if (!error.empty()) {
           done->Invoke(E_FAIL, nullptr);
           return;
         }
         // Undefined, and what JSON cannot hold, is null.
         const json& value = result.value("result", json::object());
         const std::wstring text =
             value.contains("value") && !result.contains("exceptionDetails")
                 ? utf16(value["value"].dump(-1, ' ', false, json::error_handler_t::replace))
                 : std::wstring(L"null");
         done->Invoke(S_OK, text.c_str());
       });
  return S_OK;
}

void WebView::deliver(const std::string& value) {
  // The value is put into the expression as raw text, so it must already be JSON; void makes the
  // result undefined, and the guard skips documents without the delivery function.
  send("Runtime.evaluate",
       {{"expression", "void (globalThis." + delivery_name() + " && globalThis." + delivery_name() +
                           "(" + value + "))"}},
       [](const json& result, const std::string& error) {
         // Failures are only logged; the post call has already returned S_OK.
         if (!error.empty() || result.contains("exceptionDetails")) {
           std::fprintf(stderr,
                        "chromium engine: a posted web message did not reach the page: %s\n",
                        error.empty() ? result["exceptionDetails"].dump().c_str() : error.c_str());
         }
       });
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR text) {
  if (text == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  const auto value = checked_json(utf8(text));
  if (!value) return E_INVALIDARG;
  // Checked after the JSON test, so invalid JSON gives E_INVALIDARG even when messages are off;
  // when they are off, a valid message is dropped with S_OK.
  if (!settings->value("IsWebMessageEnabled")) return S_OK;
  // Into the top document current when it arrives; a document without the engine's script (or
  // none at all) drops it.
  deliver(*value);
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  if (text == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  if (!settings->value("IsWebMessageEnabled")) return S_OK;
  // Encoded as a JSON string literal, so the page gets a string: hi becomes "hi".
  const std::string literal = json(utf8(text)).dump(-1, ' ', false, json::error_handler_t::replace);
  deliver(literal);
  return S_OK;
}

HRESULT WebView::CallDevToolsProtocolMethod(
    LPCWSTR method, LPCWSTR parameters,
    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  if (method == nullptr || parameters == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  json params = json::parse(utf8(parameters), nullptr, false);
  // The parameters must be a JSON object: "[]" or text that does not parse gives E_INVALIDARG.
  if (!params.is_object()) return E_INVALIDARG;
  auto done = keep(handler);
  send(utf8(method), std::move(params),
       [this, self = Ref<WebView>(this), done](const json& result, const std::string& error) {
         if (!done) return;
         HandlerScope scope("CallDevToolsProtocolMethod completed", this);
         // On error, the handler gets the error message as a JSON string, with E_FAIL.
         const std::wstring text = utf16(error.empty() ? result.dump() : json(error).dump());
         done->Invoke(error.empty() ? S_OK : E_FAIL, text.c_str());
       });
  return S_OK;
}

HRESULT WebView::OpenDevToolsWindow() {
  if (!usable()) return invalid_state;
  // Only counted, for the tests; no window opens.
  ++inspector_opened;
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  // Duplicates are kept as separate entries.
  filters.push_back({utf8(uri), context});
  update_interception();
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_POINTER;
  if (!usable()) return invalid_state;
  const std::string pattern = utf8(uri);
  const auto before = filters.size();
  // Removes every entry matching both the URI and the context exactly; removing with the ALL
  // context leaves filters added with a narrower one.
  filters.erase(std::remove_if(filters.begin(), filters.end(),
                               [&](const ResourceFilter& filter) {
                                 return filter.uri == pattern && filter.context == context;
                               }),
                filters.end());
  // When nothing matched, the filters and the interception stay as they were.
  if (filters.size() == before) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  update_interception();
  return S_OK;
}

bool wildcard_match(const std::string& pattern, const std::string& uri) {
  // Iterative glob: '*' any run, '?' one character.
  std::size_t p = 0, u = 0, star = std::string::npos, mark = 0;
  while (u < uri.size()) {
    // Case-sensitive. For "a*c" against "abc": 'a' matches, '*' sets star=1 and mark=1, 'c' fails
    // on 'b', so the star takes 'b' (u=2), then 'c' matches and the pattern ends: true.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == uri[u])) {
      ++p;
      ++u;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = u;
    } else if (star != std::string::npos) {
      p = star + 1;
      u = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string engine_script() {
  // Runs before the document's own scripts, and takes the binding from the global object when it
  // is there already (so that no page script reaches it); in a document of a new renderer the
  // binding may come a moment later, and postMessage then finds it at its call. Only the top
  // document gets window.chrome.webview; the engine takes the binding's calls of its default
  // context only.
  const std::string binding = "globalThis." + binding_name();
  // defineProperty without flags makes the delivery function and chrome.webview non-writable,
  // non-enumerable unless stated and non-configurable; a message JSON.stringify turns into
  // undefined, such as a function, throws a TypeError.
  return "(() => {\n"
         "  let send = " +
         binding +
         ";\n"
         "  if (typeof send === 'function') { try { delete " +
         binding +
         "; } catch (e) {} }\n"
         "  if (window.top !== window) return;\n"
         "  const target = new EventTarget();\n"
         "  const webview = {\n"
         "    postMessage(message) {\n"
         "      const text = JSON.stringify(message);\n"
         "      if (text === undefined) throw new TypeError('the message cannot be posted');\n"
         "      if (typeof send !== 'function') send = " +
         binding +
         ";\n"
         "      send(text);\n"
         "    },\n"
         "    addEventListener: target.addEventListener.bind(target),\n"
         "    removeEventListener: target.removeEventListener.bind(target),\n"
         "  };\n"
         "  Object.defineProperty(globalThis, '" +
         delivery_name() +
         "', {\n"
         "    value: (data) => { target.dispatchEvent(new MessageEvent('message', { data })); },\n"
         "  });\n"
         "  if (!window.chrome) window.chrome = {};\n"
         "  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true "
         "});\n"
         "})();\n";
}

}  // namespace morvenline::chromium_engine
