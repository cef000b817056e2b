// What each scenario does inside the running application, as the page and as the engine; the
// parent test (webview2_backend_test.cpp) checks the report.
#include <shlobj.h>
#include <windows.h>

#include <map>
#include <thread>

#include "engine_rules_scenarios.hpp"
#include "framework/core/app_services.hpp"
#include "framework/core/asset_serving.hpp"
#include "loopback_listener.hpp"
#include "page.hpp"
#include "script_dialog_scenario.hpp"
#include "stand_in/com_object.hpp"

namespace morvenline::webview2_test {

namespace {

using nlohmann::json;

// Titles longer than the 256-character buffer come back cut off.
std::string window_title(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return stand_in::utf8(title);
}

json rect_json(const RECT& r) {
  return json::array({r.left, r.top, r.right, r.bottom});
}

// Gives an empty string when the lookup fails; CoTaskMemFree is still called, and it accepts null.
std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string text;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) text = stand_in::utf8(path);
  CoTaskMemFree(path);
  return text;
}

// A path as the engine puts it into a request's URI.
std::string percent_encoded(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // Letters, digits and "/-._~" stay as they are; every other byte becomes %XX in upper-case
    // hex, so "a b.js" gives "a%20b.js".
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Polls until the framework reports a native window for "main".
HWND main_window(Driver& driver) {
  HWND window = nullptr;
  driver.wait_for("window main", [&] {
    window = static_cast<HWND>(framework::native_window(driver.app(), "main"));
    return window != nullptr;
  });
  return window;
}

json web_view_json(const stand_in::WebViewRecord& record) {
  json filters = json::array();
  for (const auto& filter : record.filters)
    filters.push_back({{"uri", filter.uri}, {"context", static_cast<int>(filter.context)}});
  RECT client{};
  // The client rect is read from the record's parent window, so the report can compare the web
  // view's bounds with the area it should fill.
  GetClientRect(record.parent, &client);
  return {{"navigations", record.navigations},
          {"filters", filters},
          {"settings", record.settings},
          {"bounds", rect_json(record.bounds)},
          {"client", rect_json(client)},
          {"visible", record.visible},
          {"closed", record.closed},
          {"calls_after_close", record.calls_after_close},
          {"document_scripts", record.document_scripts},
          {"subscribed",
           {{"WebResourceRequested", stand_in::subscribed(record, "WebResourceRequested")},
            {"WebMessageReceived", stand_in::subscribed(record, "WebMessageReceived")},
            {"ScriptDialogOpening", stand_in::subscribed(record, "ScriptDialogOpening")}}}};
}

// Window main as configured, its web view, and every request of the local origin answered from
// the real asset table.
void main_window_scenario(Driver& driver, json& report) {
  HWND window = main_window(driver);
  // Waiting for the first document first means every step below runs with a committed document and
  // a known token.
  Page page = Page::in_window(driver, window);
  driver.on_main([&] {
    report["title"] = window_title(window);
    report["zoomed"] = IsZoomed(window) != 0;
    report["visible"] = IsWindowVisible(window) != 0;
    report["web_views"] = stand_in::engine_record().web_views.size();
    report["main"] = web_view_json(*page.record());
    report["user_data_folders"] = stand_in::engine_record().user_data_folders;
    report["local_app_data"] = known_folder(FOLDERID_LocalAppData);
    report["executable_folder"] = [] {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(nullptr, path, MAX_PATH);
      std::wstring text(path);
      // The folder is the module path cut at its last slash or backslash.
      return stand_in::utf8(text.substr(0, text.find_last_of(L"\\/")).c_str());
    }();
  });

  // The web view follows its window's size.
  driver.on_main([&] {
    // The window is restored first because it may be maximised; once restored to 640 px wide, its
    // client area is narrower than 640, and the wait below uses that to tell the new size from the
    // old one.
    ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, nullptr, 10, 10, 640, 480, SWP_NOZORDER);
  });
  driver.wait_for("the web view's bounds after a resize", [&] {
    RECT client{};
    GetClientRect(window, &client);
    return EqualRect(&client, &page.record()->bounds) && client.right < 640;
  });
  driver.on_main([&] { report["resized"] = web_view_json(*page.record()); });

  // Minimised, the web view is hidden; restored, it shows again.
  driver.on_main([&] {
    // Each visibility value is read in the same main-thread step as ShowWindow, so the backend
    // must update it while handling the messages ShowWindow sends.
    ShowWindow(window, SW_MINIMIZE);
    report["minimised_visible"] = page.record()->visible;
    ShowWindow(window, SW_RESTORE);
    report["restored_visible"] = page.record()->visible;
  });

  // The process is aware of each monitor's scale (per-monitor v2).
  report["dpi_awareness"] = driver.on_main([] {
    using GetContext = HANDLE(WINAPI*)();
    using AwarenessOf = int(WINAPI*)(HANDLE);
    // Both functions are looked up by name at run time; if either is missing, the report holds
    // null.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context == nullptr || awareness == nullptr) return json(nullptr);
    return json(awareness(context()));  // 2: per monitor
  });

  // Every asset of the table, then paths that are no asset, as the page's requests.
  driver.on_main([&] {
    const auto& table = framework::app_context(driver.app()).assets;
    std::vector<std::string> paths;
    // The first `assets` paths come from the table; the extras after them are not table entries,
    // the last one having a parent-directory step.
    for (std::size_t i = 0; i < table.count; ++i) paths.emplace_back(table.entries[i].path);
    const std::size_t assets = paths.size();
    for (const char* extra : {"/", "/index.html", "/dash/morvenline-demo/cashier", "/?x=1#y",
                              "/no-such-file.js", "/%2e%2e/secret"}) {
      paths.emplace_back(extra);
    }
    json mismatches = json::array();
    json statuses = json::object();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      // Table paths are percent-encoded as the engine would send them; the extras go out as
      // written, query and fragment included.
      const std::string uri = app_origin + (i < assets ? percent_encoded(path) : path);
      const auto reply = stand_in::request_resource(*page.record(), uri);
      // The expected answer comes from serve_asset on the path cut at its first "?" or "#" (so
      // "/?x=1#y" asks for "/"), or on the encoded path for table entries.
      std::string asked = path.substr(0, path.find_first_of("?#"));
      if (i < assets) asked = percent_encoded(path);
      const auto served = framework::serve_asset(table, asked);
      const int status = served.ok() ? 200 : 404;
      const std::string content_type = served.ok() ? served.value().content_type : "";
      const std::string body =
          served.ok() ? std::string(reinterpret_cast<const char*>(served.value().bytes.data()),
                                    served.value().bytes.size())
                      : "";
      // A path matches when it was answered with the expected status; for 200 the Content-Type and
      // body bytes must match too, while 404 bodies are not compared.
      const bool same =
          reply.answered && reply.status == status &&
          (status != 200 || (reply.header("Content-Type") == content_type && reply.body == body));
      // Extra paths are always recorded, match or not, so the parent test can check each status.
      if (i >= assets)
        statuses[path] = {{"status", reply.status},
                          {"content_type", reply.header("Content-Type").value_or("")},
                          {"bytes", reply.body.size()}};
      if (!same) {
        mismatches.push_back({{"path", path},
                              {"answered", reply.answered},
                              {"status", reply.status},
                              {"expected_status", status},
                              {"content_type", reply.header("Content-Type").value_or("")},
                              {"expected_content_type", content_type},
                              {"bytes", reply.body.size()},
                              {"expected_bytes", body.size()}});
      }
    }
    report["assets"] = assets;
    report["requests"] = paths.size();
    report["mismatches"] = mismatches;
    report["extra_paths"] = statuses;
    const auto root = framework::serve_asset(table, "/");
    // Holds the error text when "/" is not served.
    report["root_content_type"] = root.ok() ? root.value().content_type : root.error();
    // Requests the engine does not hand to the backend: another host or port.
    json unfiltered = json::object();
    for (const char* uri :
         {"http://morvenline.localhost.evil/", "http://morvenline.localhost:8080/",
          "https://morvenline.localhost/", "http://example.com/"}) {
      unfiltered[uri] = stand_in::request_resource(*page.record(), uri).filtered;
    }
    report["unfiltered"] = unfiltered;
  });

  // A page's window.open() opens no window of the engine's own (it would have neither the bridge
  // nor the local origin).
  driver.on_main([&] {
    const auto optional_json = [](std::optional<bool> handled) {
      return handled ? json(*handled) : json(nullptr);
    };
    // Counting before the two opens means new_web_views counts only web views those opens created.
    const std::size_t before = stand_in::engine_record().web_views.size();
    report["window_open"] = {
        {"other_origin",
         optional_json(stand_in::open_window_from_page(*page.record(), "https://evil.example/"))},
        {"local", optional_json(stand_in::open_window_from_page(
                      *page.record(), std::string(app_origin) + "/dash/morvenline-demo"))},
        {"new_web_views", stand_in::engine_record().web_views.size() - before},
        {"subscribed", stand_in::subscribed(*page.record(), "NewWindowRequested")}};
  });
  (void)page;
}

// The command bridge: a call of the local page reaching ping_printer, and the messages refused.
void bridge_scenario(Driver& driver, json& report) {
  HWND window = main_window(driver);
  Page page = Page::in_window(driver, window);
  // A local listener takes the printer's place; the ping targets its port on 127.0.0.1.
  testkit::LoopbackListener printer;
  const json ping = {{"ip", "127.0.0.1"}, {"port", printer.port()}};
  // value is recorded only on success and error only on failure; a refusal has just the text.
  const auto reply_json = [](const CallReply& reply) {
    json out = {{"posted", reply.posted}, {"text", reply.text}};
    if (reply.ok) out["ok"] = *reply.ok;
    if (reply.ok && *reply.ok) out["value"] = reply.value;
    if (reply.ok && !*reply.ok) out["error"] = reply.error;
    return out;
  };

  auto accepted = page.call("ping_printer", ping);
  report["accepted"] = reply_json(accepted);
  // The ping's connect returns once the kernel has taken the connection; the listener's thread
  // counts it when it accepts, which may come a moment later.
  printer.wait_for_accepted(1);
  report["connections_after_accepted"] = printer.connection_count();

  const std::string local = std::string(app_origin) + "/dash/morvenline-demo/cashier";
  json refused = json::object();
  // Each refused case changes one thing from an accepted call: the source origin, a frame of
  // another origin, a longer host, another port, no "t" field, or a token other than the page's.
  refused["other_origin"] = reply_json(page.call("ping_printer", ping, "https://evil.example/"));
  refused["frame_of_other_origin"] =
      reply_json(page.call("ping_printer", ping, "https://evil.example/frame.html?in=local"));
  refused["longer_host"] =
      reply_json(page.call("ping_printer", ping, "http://morvenline.localhost.evil/"));
  refused["other_port"] =
      reply_json(page.call("ping_printer", ping, "http://morvenline.localhost:8080/"));
  refused["no_token"] = reply_json(page.call("ping_printer", ping, local, std::string()));
  refused["wrong_token"] = reply_json(page.call("ping_printer", ping, local, std::string(32, '0')));
  refused["plugin_from_other_origin"] =
      reply_json(page.call("plugin:app|version", json::object(), "https://evil.example/"));
  report["refused"] = refused;
  // A message that is no text, as a page's own chrome.webview.postMessage({...}) sends it: nothing
  // comes back, nothing runs.
  const json object_message = {{"t", page.token()}, {"c", "ping_printer"}, {"a", ping}};
  // post_raw returns only what was posted during the post itself, so nothing means no immediate
  // reply.
  const auto raw = page.post_raw(local, object_message.dump());
  report["object_message_reply"] = raw ? json(*raw) : json(nullptr);
  // Texts with a call id that are no command of the bridge.
  const auto raw_json = [](const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
  };
  // Each case has its own call id, nc1 to nc3, so any reply can be traced to its case.
  report["not_a_command"] = {
      {"plain_text", raw_json(page.post_raw(local, json("page.nc1 hello").dump()))},
      {"no_command",
       raw_json(page.post_raw(local, json("page.nc2 " + json{{"t", page.token()}}.dump()).dump()))},
      {"other_origin",
       raw_json(page.post_raw("https://evil.example/", json("page.nc3 hello").dump()))},
      {"no_call_id", raw_json(page.post_raw(local, json("hello").dump()))}};

  // Still only the one connection, then a second call from a page of the origin connects again.
  report["connections_after_refused"] = printer.connection_count();
  report["second"] = reply_json(page.call("ping_printer", ping, local));
  printer.wait_for_accepted(2);
  // The count is taken only after the listener has accepted its second connection, for the same
  // reason as the first.
  report["connections_after_second"] = printer.connection_count();
  report["plugin_from_local"] = reply_json(page.call("plugin:app|version", json::object()));

  // A reply that comes once the web view shows a page of another origin is not handed to it: the
  // call runs (the printer sees it), nothing is posted.
  const std::string late_call =
      "page.late " + json{{"t", page.token()}, {"c", "ping_printer"}, {"a", ping}}.dump();
  driver.on_main([&] {
    // Posting and switching the source happen in one main-thread task, so the backend's reply can
    // only come after the page has moved to another origin.
    stand_in::post_from_page(*page.record(), local, json(late_call).dump());
    page.record()->source = "https://evil.example/";  // the engine went on to another document
  });
  // The late call is the third connection; the one-second pause gives a reply time to be posted
  // before the check.
  driver.wait_for("the late call's connection", [&] { return printer.connection_count() == 3; });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  driver.on_main([&] {
    report["late_reply_posted"] = false;
    for (const auto& message : page.record()->posted) {
      if (message.text.rfind("page.late ", 0) == 0) report["late_reply_posted"] = true;
    }
    // The source is set back so later calls on this page come from the local origin again.
    page.record()->source = std::string(app_origin) + "/";
  });
  driver.on_main([&] {
    report["posted_as_json"] = 0;
    for (const auto& message : page.record()->posted) {
      // Counts the messages the backend posted as JSON objects rather than strings.
      if (message.as_json) report["posted_as_json"] = report["posted_as_json"].get<int>() + 1;
    }
    report["document_scripts"] = page.record()->document_scripts;
  });
}

// Windows and web views created by the page, with their events.
void windows_scenario(Driver& driver, json& report) {
  HWND main = main_window(driver);
  Page page = Page::in_window(driver, main);
  const auto listen = [&](const std::string& event, const std::string& kind,
                          const std::string& label, std::uint64_t channel) {
    // Registers handler `channel` for an event on a window or web view label; what reaches the
    // channel is read back with the Page's delivery methods.
    return page.call(
        "plugin:event|listen",
        {{"event", event}, {"target", {{"kind", kind}, {"label", label}}}, {"handler", channel}});
  };
  // The numbers only need to differ, so each event's deliveries stay apart.
  enum : std::uint64_t {
    window_created = 11,
    window_error = 12,
    webview_created = 13,
    bill_created = 14,
    bill_close_requested = 15,
    duplicate_error = 16,
  };
  json calls = json::object();
  const auto note = [&](const std::string& name, const CallReply& reply) {
    calls[name] = reply.text;
  };
  // The listeners are registered before the create call so its events cannot come before them.
  note("listen_created", listen("morvenline://created", "Window", "OrderStatus-1", window_created));
  note("listen_error", listen("morvenline://error", "Window", "OrderStatus-1", window_error));
  note("create_window", page.call("plugin:window|create", {{"options",
                                                            {{"label", "OrderStatus-1"},
                                                             {"title", "Order Status Update (F6)"},
                                                             {"width", 800},
                                                             {"height", 600},
                                                             {"center", true},
                                                             {"resizable", true}}}}));
  report["window_created"] = page.wait_deliveries(window_created, 1);
  HWND order_status = window_of(driver, "OrderStatus-1");
  report["order_status_title"] = driver.on_main([&] { return window_title(order_status); });

  note("listen_webview_created",
       listen("morvenline://created", "Webview", "OrderStatusWebview-1", webview_created));
  note("create_webview",
       page.call("plugin:webview|create_webview",
                 {{"windowLabel", "OrderStatus-1"},
                  {"options",
                   {{"label", "OrderStatusWebview-1"},
                    {"url", "/dash/morvenline-demo/cashier/order_status_change?token=t1"},
                    {"x", 0},
                    {"y", 0},
                    {"width", 800},
                    {"height", 600}}}}));
  report["webview_created"] = page.wait_deliveries(webview_created, 1);
  // Takes the web view the backend created last in the new window, after its created event.
  Page order_page = Page::in_window(driver, order_status);
  report["order_status_view"] = driver.on_main([&] { return web_view_json(*order_page.record()); });

  // The same label again: the call answers, the error event says why.
  note("listen_duplicate_error",
       listen("morvenline://error", "Window", "OrderStatus-1", duplicate_error));
  note("create_window_again",
       page.call("plugin:window|create",
                 {{"options", {{"label", "OrderStatus-1"}, {"title", "again"}}}}));
  report["duplicate_error"] = page.wait_deliveries(duplicate_error, 1);
  report["order_status_windows"] = driver.on_main([&] {
    int count = 0;
    // Counts this thread's top-level windows that carry the first window's title.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (std::wstring(title) == L"Order Status Update (F6)") ++*reinterpret_cast<int*>(data);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
  });

  // The print control center: a maximised window with its web view in one step; the page decides
  // when it closes.
  note("listen_bill_created",
       listen("morvenline://created", "Window", "BillWindow-1", bill_created));
  note("listen_bill_close",
       listen("morvenline://close-requested", "Window", "BillWindow-1", bill_close_requested));
  note("create_bill_window",
       page.call(
           "plugin:webview|create_webview_window",
           {{"options",
             {{"label", "BillWindow-1"},
              {"title", "Morvenline Print Control Center"},
              {"center", true},
              {"maximized", true},
              {"width", 1280},
              {"height", 720},
              {"url", "/dash/morvenline-demo/cashier/bill_print_preview?bill_data=%7B%7D"}}}}));
  report["bill_created"] = page.wait_deliveries(bill_created, 1);
  HWND bill = window_of(driver, "BillWindow-1");
  Page bill_page = Page::in_window(driver, bill);
  driver.on_main([&] {
    report["bill_zoomed"] = IsZoomed(bill) != 0;
    report["bill_title"] = window_title(bill);
    report["bill_view"] = web_view_json(*bill_page.record());
    // WM_CLOSE is posted, not sent, so the backend handles it after this step; the close-requested
    // event then goes to the listening page.
    PostMessageW(bill, WM_CLOSE, 0, 0);  // the close box
  });
  report["bill_close_requested"] = page.wait_deliveries(bill_close_requested, 1);
  // Read after the close-requested delivery, to show whether the close box alone closed the
  // window.
  report["bill_open_after_close_box"] = driver.on_main([&] { return IsWindow(bill) != 0; });
  note("destroy_bill", page.call("plugin:window|destroy", {{"label", "BillWindow-1"}}));
  driver.wait_for("BillWindow-1 to go", [&] { return !IsWindow(bill); });
  // Read only once the window handle is gone.
  report["bill_view_closed"] = driver.on_main([&] { return bill_page.record()->closed; });

  // A window nobody listens to closes at the page's request.
  note("close_order_status", page.call("plugin:window|close", {{"label", "OrderStatus-1"}}));
  driver.wait_for("OrderStatus-1 to go", [&] { return !IsWindow(order_status); });
  // Lists the windows left after both created windows are gone.
  report["all_windows"] = page.call("plugin:window|get_all_windows", json::object()).value;
  report["calls"] = calls;
  report["main_calls_after_close"] = driver.on_main([&] {
    int calls_after_close = 0;
    for (const auto& record : stand_in::engine_record().web_views)
      calls_after_close += record->calls_after_close;
    return calls_after_close;
  });
}

// A store set by the page is written when the last window closes.
void store_scenario(Driver& driver, json& report) {
  HWND main = main_window(driver);
  Page page = Page::in_window(driver, main);
  // autoSave is off, so the value is written only by the save on the last window's close.
  auto loaded = page.call("plugin:store|load", {{"path", "webview2-backend-test.json"},
                                                {"options", {{"autoSave", false}}}});
  report["load"] = loaded.text;
  // A failed load ends the scenario with only "load" in the report.
  if (!loaded.ok || !*loaded.ok) return;
  // The load's value is the resource id that set must be given.
  const json rid = loaded.value;
  report["set"] = page.call("plugin:store|set", {{"rid", rid},
                                                 {"key", "printer"},
                                                 {"value", {{"ip", "127.0.0.1"}, {"port", 9100}}}})
                      .text;
  // The data folder is reported so the parent can find the store file once the process has ended.
  report["data_dir"] = driver.on_main(
      [&] { return stand_in::utf8(framework::app_data_dir(driver.app()).wstring().c_str()); });
}

const std::map<std::string, Scenario>& scenarios() {
  // The keys are the names --scenario= carries; "main_fails_twice" runs until_the_end_scenario.
  static const std::map<std::string, Scenario> all = {
      {"main_window", main_window_scenario},
      {"bridge", bridge_scenario},
      {"windows", windows_scenario},
      {"store", store_scenario},
      {"script_dialogs", script_dialog_scenario},
      {"print_question", print_question_scenario},
      {"bare_window", bare_window_scenario},
      {"document_events", document_events_scenario},
      {"main_fails_once", main_fails_once_scenario},
      {"main_fails_twice", until_the_end_scenario},
      {"render_process", render_process_scenario},
      {"browser_process", browser_process_scenario},
      {"browser_restart_fails", browser_restart_fails_scenario},
  };
  return all;
}

}  // namespace

const Scenario* find_scenario(const std::string& name) {
  auto found = scenarios().find(name);
  // Gives null for an unknown name; otherwise a pointer into the static map, which stays valid for
  // the life of the program.
  return found == scenarios().end() ? nullptr : &found->second;
}

}  // namespace morvenline::webview2_test
