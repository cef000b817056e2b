// What a test does as the engine: a page's request, message, window.open() or script dialog.
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "event_args.hpp"
#include "later.hpp"
#include "reentrancy.hpp"
#include "stand_in_engine.hpp"
#include "web_resource.hpp"
#include "web_view.hpp"

namespace morvenline::stand_in {

namespace {

// The longest time, in milliseconds, that a request waits for a handler's deferral to complete
// before its reply is read as it stands.
constexpr unsigned deferral_wait_ms = 10000;

// A filter takes a request when its context is ALL or equal to the request's context, and its URI
// pattern matches.
bool filter_takes(const ResourceFilter& filter, const std::string& uri,
                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
         wildcard_match(filter.uri, uri);
}

// Reads in 4096-byte chunks until a read fails, returns S_FALSE or reads nothing. The bytes of
// that last read are appended first, so a short final chunk is kept; a null stream gives an empty
// string.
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

// '*' matches any run of characters, the empty run included, and every other character must match
// exactly, case included. For example, "a*c" against "abxc": after 'a', the star records resume=1.
// 'c' then fails on 'b' and on 'x', each failure moving resume on by one, until 'c' matches at
// u=3, so the result is true.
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
  // Trailing stars were skipped just above, so "ab*" matches "ab".
  return p == pattern.size();
}

// Compares names without ASCII case, so "content-type" finds "Content-Type"; the first match in
// the list wins.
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
  // Every filter is checked; one that takes the request is enough to mark it filtered.
  for (const auto& filter : web_view.filters) reply.filtered |= filter_takes(filter, uri, context);
  // An unfiltered request, or one on a closed or viewless web view, comes back with answered false
  // and raises no event.
  if (!reply.filtered || web_view.closed || web_view.view == nullptr) return reply;
  Ref<ResourceRequestedArgs> args = Ref<ResourceRequestedArgs>::adopt(
      new ResourceRequestedArgs(page_request(uri, method), context));
  WebViewRecord* record = &web_view;
  // A held request runs later, when `reply` is gone: it writes into a result of its own.
  auto result = std::make_shared<HRESULT>(S_OK);
  // deliver_or_hold returns false when it kept the call for later, so `held` is its negation.
  reply.held = !deliver_or_hold([record, args, result] {
    // The web view may have closed between holding this call and running it.
    if (record->closed || record->view == nullptr) return;
    *result = fire(record->view->web_resource_requested, static_cast<ICoreWebView2*>(record->view),
                   args.get(), record, "WebResourceRequested");
  });
  if (reply.held) return reply;
  // Only a call delivered now has written the handler's result by this point.
  reply.handler_result = *result;
  // If a handler took the deferral, messages are pumped until it completes or deferral_wait_ms
  // passes.
  if (args->deferrable.deferred)
    pump_until([&] { return args->deferrable.completed(); }, deferral_wait_ms);
  // A handler that set no response leaves answered false, even though the event ran.
  Response* response = args->response();
  if (response == nullptr) return reply;
  reply.answered = true;
  reply.status = response->status;
  reply.reason = response->reason;
  reply.headers = response->headers->headers;
  reply.body = read_all(response->content.get());
  return reply;
}

HRESULT post_from_page(WebViewRecord& web_view, const std::string& source,
                       const std::string& json) {
  if (web_view.closed || web_view.view == nullptr) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  std::optional<std::string> text;
  // Parsing with exceptions off turns malformed JSON into a discarded value, so `text` is set only
  // when the JSON is a string.
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_string()) text = value.get<std::string>();
  Ref<WebMessageArgs> args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(source, json, text));
  WebViewRecord* record = &web_view;
  // A held message leaves E_PENDING as the result.
  auto result = std::make_shared<HRESULT>(E_PENDING);
  deliver_or_hold([record, args, result] {
    if (record->closed || record->view == nullptr) return;
    *result = fire(record->view->web_message_received, static_cast<ICoreWebView2*>(record->view),
                   args.get(), record, "WebMessageReceived");
  });
  return *result;
}

// Returns nullopt when the web view is closed or viewless, or when called from inside a running
// handler. Otherwise the event is raised at once, not through deliver_or_hold, and the result says
// whether a handler marked it handled.
std::optional<bool> open_window_from_page(WebViewRecord& web_view, const std::string& uri) {
  if (web_view.closed || web_view.view == nullptr) return std::nullopt;
  if (inside_handler()) return std::nullopt;
  Ref<NewWindowArgs> args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri));
  fire(web_view.view->new_window_requested, static_cast<ICoreWebView2*>(web_view.view), args.get(),
       &web_view, "NewWindowRequested");
  return args->handled();
}

std::shared_ptr<const ScriptDialogAnswer> open_script_dialog(WebViewRecord& web_view,
                                                             COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                             const std::string& message,
                                                             const std::string& default_text) {
  // The answer is returned at once and is filled in only when the event runs, which may be later
  // if the call is held.
  auto answer = std::make_shared<ScriptDialogAnswer>();
  if (web_view.closed || web_view.view == nullptr) return answer;
  Ref<ScriptDialogArgs> args = Ref<ScriptDialogArgs>::adopt(
      new ScriptDialogArgs(kind, message, default_text, web_view.source, DialogAnswerTo{answer}));
  WebViewRecord* record = &web_view;
  deliver_or_hold([record, args, answer] {
    if (record->closed || record->view == nullptr) return;
    // `asked` records whether any handler was subscribed at the moment of delivery.
    answer->asked = record->view->script_dialog_opening.size() > 0;
    answer->handler_result =
        fire(record->view->script_dialog_opening, static_cast<ICoreWebView2*>(record->view),
             args.get(), record, "ScriptDialogOpening");
  });
  return answer;
}

// The source and document count change at once. ContentLoading and then NavigationCompleted follow
// later, both carrying id 1000 plus the count, so the third document gets 1003.
void commit_document(WebViewRecord& web_view, const std::string& uri) {
  if (web_view.closed || web_view.view == nullptr) return;
  web_view.source = uri;
  ++web_view.document;
  const std::uint64_t id = 1000 + static_cast<std::uint64_t>(web_view.document);
  WebViewRecord* record = &web_view;
  later([record, id] {
    if (record->closed || record->view == nullptr) return;
    WebView* view = record->view;
    Ref<ContentLoadingArgs> loading = Ref<ContentLoadingArgs>::adopt(new ContentLoadingArgs(id));
    fire(view->content_loading, static_cast<ICoreWebView2*>(view), loading.get(), record,
         "ContentLoading");
    Ref<NavigationCompletedArgs> completed = Ref<NavigationCompletedArgs>::adopt(
        new NavigationCompletedArgs(true, id, navigation_cancelled));
    fire(view->navigation_completed, static_cast<ICoreWebView2*>(view), completed.get(), record,
         "NavigationCompleted");
    // `documents` counts only the commits whose two events have already run.
    ++record->documents;
  });
}

// A browser-process exit reaches every live web view not already marked as exited; any other kind
// reaches only `web_view`.
void fail_process(WebViewRecord& web_view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  std::vector<WebViewRecord*> failed;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // Every web view of the environment (the stand-in has one environment at a time).
    for (auto& record : engine_record().web_views) {
      if (!record->closed && !record->browser_exited && record->view != nullptr)
        failed.push_back(record.get());
    }
  } else if (!web_view.closed && web_view.view != nullptr) {
    failed.push_back(&web_view);
  }
  for (WebViewRecord* record : failed) {
    // The mark is set before delivery, so a second browser exit reported before this one runs does
    // not pick up the same web view again.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
      record->browser_exited = true;
    deliver_or_hold([record, kind] {
      if (record->closed || record->view == nullptr) return;
      Ref<ProcessFailedArgs> args = Ref<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
      fire(record->view->process_failed, static_cast<ICoreWebView2*>(record->view), args.get(),
           record, "ProcessFailed");
    });
  }
}

}  // namespace morvenline::stand_in
