// What a test does as the engine: a page's request, message, window.open() or script dialog.
#include <cctype>
#include <nlohmann/json.hpp>

#include "event_args.hpp"
#include "later.hpp"
#include "stand_in_engine.hpp"
#include "web_resource.hpp"
#include "web_view.hpp"

namespace morvenline::stand_in {

namespace {

constexpr unsigned deferral_wait_ms = 10000;

bool filter_takes(const ResourceFilter& filter, const std::string& uri,
                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
         wildcard_match(filter.uri, uri);
}

std::string read_all(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  char chunk[4096];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
    bytes.append(chunk, read);
    if (FAILED(hr) || hr == S_FALSE || read == 0) break;
  }
  return bytes;
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& uri) {
  // Iterative '*' matching: the last star seen and where the text stood then.
  std::size_t p = 0, u = 0, star = std::string::npos, resume = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && pattern[p] == uri[u]) {
      ++p;
      ++u;
    } else if (star != std::string::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> ResourceReply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(key[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return value;
  }
  return std::nullopt;
}

ResourceReply request_resource(WebViewRecord& web_view, const std::string& uri,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                               const std::string& method) {
  ResourceReply reply;
  for (const auto& filter : web_view.filters) reply.filtered |= filter_takes(filter, uri, context);
  if (!reply.filtered || web_view.closed || web_view.view == nullptr) return reply;
  Ref<ResourceRequestedArgs> args =
      Ref<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(uri, method, context));
  reply.handler_result = web_view.view->web_resource_requested.fire(
      static_cast<ICoreWebView2*>(web_view.view), args.get());
  if (args->deferred()) pump_until([&] { return args->completed(); }, deferral_wait_ms);
  Response* response = args->response();
  if (response == nullptr) return reply;
  reply.answered = true;
  reply.status = response->status();
  reply.reason = response->reason();
  reply.headers = response->headers();
  reply.body = read_all(response->content());
  return reply;
}

HRESULT post_from_page(WebViewRecord& web_view, const std::string& source,
                       const std::string& json) {
  if (web_view.closed || web_view.view == nullptr) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  std::optional<std::string> text;
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_string()) text = value.get<std::string>();
  Ref<WebMessageArgs> args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(source, json, text));
  return web_view.view->web_message_received.fire(static_cast<ICoreWebView2*>(web_view.view),
                                                  args.get());
}

std::optional<bool> open_window_from_page(WebViewRecord& web_view, const std::string& uri) {
  if (web_view.closed || web_view.view == nullptr) return std::nullopt;
  Ref<NewWindowArgs> args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri));
  web_view.view->new_window_requested.fire(static_cast<ICoreWebView2*>(web_view.view), args.get());
  return args->handled();
}

std::shared_ptr<const ScriptDialogAnswer> open_script_dialog(WebViewRecord& web_view,
                                                             COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                             const std::string& message,
                                                             const std::string& default_text) {
  auto answer = std::make_shared<ScriptDialogAnswer>();
  if (web_view.closed || web_view.view == nullptr) return answer;
  answer->asked = web_view.view->script_dialog_opening.size() > 0;
  Ref<ScriptDialogArgs> args = Ref<ScriptDialogArgs>::adopt(
      new ScriptDialogArgs(kind, message, default_text, web_view.source, answer));
  answer->handler_result = web_view.view->script_dialog_opening.fire(
      static_cast<ICoreWebView2*>(web_view.view), args.get());
  return answer;
}

}  // namespace morvenline::stand_in
