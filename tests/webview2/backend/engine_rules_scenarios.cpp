#include "engine_rules_scenarios.hpp"

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/core/app_services.hpp"
#include "framework/plugins/common/modal_dialogs.hpp"
#include "loopback_listener.hpp"
#include "page.hpp"
#include "stand_in/com_object.hpp"

namespace morvenline::webview2_test {

namespace {

using nlohmann::json;

// The text of the question passed to the dialog plugin's confirm through question_args.
constexpr const char* print_question = "Order placed successfully. Do you need to Print Bill?";

// Gives left, top, right, bottom, in that order.
json rect_json(const RECT& r) {
  return json::array({r.left, r.top, r.right, r.bottom});
}

// Reads up to 255 wide characters (the buffer keeps one for the terminator) and converts them to
// UTF-8.
std::string title_of(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return stand_in::utf8(title);
}

// Polls the framework on the main thread until it has a native window for label. wait_for throws
// after the step time limit, so a returned window is never null.
HWND wait_window(Driver& driver, const std::string& label) {
  HWND window = nullptr;
  driver.wait_for("window " + label, [&] {
    window = static_cast<HWND>(framework::native_window(driver.app(), label));
    return window != nullptr;
  });
  return window;
}

// The dialogs (class #32770: a task dialog, a message box) of the main thread; main thread only.
std::vector<HWND> open_dialogs() {
  std::vector<HWND> found;
  // EnumThreadWindows only sees top-level windows of the calling thread, which is why this must
  // run on the main thread. A 16-character buffer holds "#32770".
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770")
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Unlike wait_window, this gives nullptr instead of throwing when no dialog opens within ms, so a
// scenario can report a missing dialog. It polls every 50 ms and takes the first dialog found.
HWND wait_dialog(Driver& driver, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const auto dialogs = driver.on_main([] { return open_dialogs(); });
    if (!dialogs.empty()) return dialogs.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

json view_json(const stand_in::WebViewRecord& record) {
  RECT client{};
  // The parent's client rectangle is read next to the view's bounds, so the report shows whether
  // the view fills its window; call on the main thread.
  GetClientRect(record.parent, &client);
  return {{"navigations", record.navigations},
          {"bounds", rect_json(record.bounds)},
          {"client", rect_json(client)},
          {"visible", record.visible},
          {"closed", record.closed},
          {"documents", record.documents},
          {"reloads", record.reloads},
          {"process_failed_handlers", stand_in::subscribed(record, "ProcessFailed")}};
}

json optional_text(const std::optional<std::string>& text) {
  // A missing reply becomes JSON null, which keeps "no reply" apart from an empty text.
  return text ? json(*text) : json(nullptr);
}

// A window of the page's own with a web view filling it.
HWND open_order_window(Driver& driver, Page& page, json& report) {
  report["create_order_window"] =
      page.call("plugin:webview|create_webview_window",
                {{"options",
                  {{"label", "OrderStatus-1"},
                   {"title", "Order Status Update (F6)"},
                   {"width", 640},
                   {"height", 480},
                   {"url", "/dash/morvenline-demo/cashier/order_status_change?token=t1"}}}})
          .text;
  // The call's reply text goes into the report unchanged. The native window is then awaited, and
  // wait_window throws if it never appears.
  return wait_window(driver, "OrderStatus-1");
}

const json question_args = {{"message", print_question}, {"title", "morvenline"}, {"kind", "info"}};

}  // namespace

// While the print question is open (the dialog plugin's confirm), the application goes on: another
// web view's page loads and a call of the asking page is answered; the question's answer comes
// when it closes.
void print_question_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  HWND order_window = open_order_window(driver, page, report);
  Page order = Page::in_window(driver, order_window);
  testkit::LoopbackListener printer;

  // send returns the call's id without waiting for its reply, so the scenario can go on while the
  // confirm is open.
  const std::string question = page.send("plugin:dialog|confirm", question_args);
  // Waits up to 10 s. If no dialog opens, dialog stays null, and the steps that read or close it
  // are skipped.
  HWND dialog = wait_dialog(driver, 10000);
  report["dialog_shown"] = dialog != nullptr;
  if (dialog != nullptr) report["dialog_title"] = driver.on_main([&] { return title_of(dialog); });
  report["dialog_noted"] = driver.on_main([] { return framework::any_dialog_open(); });
  // reply_for looks once without waiting. The question is answered only when the dialog closes, so
  // a reply here would be early.
  report["answered_while_open"] = page.reply_for(question).has_value();

  json loads = json::object();
  driver.on_main([&] {
    for (const char* path : {"/", "/dash/morvenline-demo/cashier/order_status_change"}) {
      // Each request for the order window's view records whether it was answered or held and the
      // status it got.
      const auto reply =
          stand_in::request_resource(*order.record(), std::string(app_origin) + path);
      loads[path] = {{"answered", reply.answered}, {"held", reply.held}, {"status", reply.status}};
    }
  });
  report["other_page_loads"] = loads;
  const std::string ping =
      page.send("ping_printer", {{"ip", "127.0.0.1"}, {"port", printer.port()}});
  report["ping_reply"] = optional_text(page.wait_reply(ping, 5000));

  // Closed without a choice: the page's confirm gets false.
  if (dialog != nullptr) driver.on_main([&] { PostMessageW(dialog, WM_CLOSE, 0, 0); });
  report["question_reply"] = optional_text(page.wait_reply(question, 10000));
  // Read again after the reply, to show the framework no longer counts the closed question as
  // open.
  report["dialog_noted_after"] = driver.on_main([] { return framework::any_dialog_open(); });
}

// The print control center's window: a bare window with one web view at its origin, larger than
// the window; the page closes its own window.
void bare_window_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  report["create_window"] =
      page.call("plugin:window|create", {{"options",
                                          {{"label", "BillWindow-1"},
                                           {"title", "Morvenline Print Control Center"},
                                           {"width", 640},
                                           {"height", 480}}}})
          .text;
  HWND bill = wait_window(driver, "BillWindow-1");
  // The 1280x720 view at 0,0 is larger than the 640x480 window, so bill_view shows bounds and
  // client rectangle differing.
  report["create_webview"] =
      page.call("plugin:webview|create_webview",
                {{"windowLabel", "BillWindow-1"},
                 {"options",
                  {{"label", "BillWebview-1"},
                   {"url", "/dash/morvenline-demo/cashier/bill_print_preview?bill_data=%7B%7D"},
                   {"x", 0},
                   {"y", 0},
                   {"width", 1280},
                   {"height", 720}}}})
          .text;
  Page bill_page = Page::in_window(driver, bill);
  report["bill_view"] = driver.on_main([&] { return view_json(*bill_page.record()); });
  // Moves and resizes the window to 900x700, then waits 300 ms for the backend to handle the size
  // change before resized is read.
  driver.on_main([&] { SetWindowPos(bill, nullptr, 20, 20, 900, 700, SWP_NOZORDER); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  report["resized"] = driver.on_main([&] { return view_json(*bill_page.record()); });

  // The page closes its own window (its close button calls the window's close).
  report["close"] = bill_page.call("plugin:window|close", json::object()).text;
  // The close call may return before the window is gone, so IsWindow is polled before the later
  // reads.
  driver.wait_for("BillWindow-1 to go", [&] { return !IsWindow(bill); });
  report["bill_view_closed"] = driver.on_main([&] { return bill_page.record()->closed; });
  report["all_windows"] = page.call("plugin:window|get_all_windows", json::object()).value;
  report["all_webviews"] = page.call("plugin:webview|get_all_webviews", json::object()).value;

  // A window that goes while the engine is still making its web view: the controller the engine
  // hands over late is let go.
  const std::size_t views = driver.on_main([&] {
    // Both posts happen in one main-thread step, so the destroy is queued before the engine can
    // hand over the view. before is the index the new record will take.
    const std::size_t before = stand_in::engine_record().web_views.size();
    page.post_now("plugin:webview|create_webview_window",
                  {{"options", {{"label", "Gone-1"}, {"title", "Gone"}}}});
    page.post_now("plugin:window|destroy", {{"label", "Gone-1"}});
    return before;
  });
  driver.wait_for("the late web view to be let go", [&] {
    const auto& engine = stand_in::engine_record();
    return engine.web_views.size() > views && engine.web_views[views]->closed;
  });
  report["gone_window"] =
      driver.on_main([&] { return framework::native_window(driver.app(), "Gone-1") == nullptr; });
}

// An event registered by one document of the view, sent once the view went on to the next
// document (the engine committed it; its ContentLoading is still to come).
void document_events_scenario(Driver& driver, json& report) {
  // The handler id the listener is registered under; Page counts deliveries per channel.
  constexpr std::uint64_t channel = 7;
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  report["listen"] =
      page.call("plugin:event|listen",
                {{"event", "order-updated"}, {"target", {{"kind", "Any"}}}, {"handler", channel}})
          .text;
  // The first emit, made while the registering document is current, must reach that document.
  driver.on_main([&] { framework::emit_event(driver.app(), "order-updated", json{{"order", 1}}); });
  report["registering_document"] = page.wait_deliveries(channel, 1);
  // The second emit runs in next_document's step, after the engine committed the new document. The
  // 500 ms sleep gives time for any delivery before both documents are read.
  Page next =
      page.next_document(std::string(app_origin) + "/dash/morvenline-demo/cashier", "next", [&] {
        framework::emit_event(driver.app(), "order-updated", json{{"order", 2}});
      });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  report["next_document"] = next.deliveries(channel);
  report["registering_document_after"] = page.deliveries(channel);
}

// The main window's web view fails once: it is made again. A page's window whose web view fails
// gets its error event, without a second try.
void main_fails_once_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  // The engine was prepared with one failing controller, so these counts show the main view after
  // it was made again.
  driver.on_main([&] {
    report["failed_controllers"] = stand_in::engine_record().failed_controllers;
    report["web_views"] = stand_in::engine_record().web_views.size();
    report["main"] = view_json(*page.record());
  });
  report["version"] = page.call("plugin:app|version", json::object()).text;
  // The listener targets the order window by label before that window exists, on handler 12.
  report["listen"] = page.call("plugin:event|listen",
                               {{"event", "morvenline://error"},
                                {"target", {{"kind", "Window"}, {"label", "OrderStatus-1"}}},
                                {"handler", 12}})
                         .text;
  // Arms one more failure, which the order window's controller will get.
  driver.on_main([] { stand_in::engine_behaviour().failing_controllers = 1; });
  report["create_order_window"] =
      page.call("plugin:webview|create_webview_window",
                {{"options", {{"label", "OrderStatus-1"}, {"title", "Order Status"}}}})
          .text;
  report["order_window_error"] = page.wait_deliveries(12, 1);
  // The pause leaves time for a second try; the counts taken afterwards show whether one was made.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  driver.on_main([&] {
    report["failed_controllers_after"] = stand_in::engine_record().failed_controllers;
    report["web_views_after"] = stand_in::engine_record().web_views.size();
  });
}

// Waits while the application ends on its own (it cannot go on).
void until_the_end_scenario(Driver&, json&) {
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// The page's render process ends, then hangs: each time the page is loaded again.
void render_process_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  report["before"] = driver.on_main([&] { return view_json(*page.record()); });
  // Both kinds are applied in turn to the same view.
  const std::pair<const char*, COREWEBVIEW2_PROCESS_FAILED_KIND> kinds[] = {
      {"exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
      {"unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
  };
  for (const auto& [name, kind] : kinds) {
    // The count before the failure. The page counts as loaded again once this number grows.
    const int documents = driver.on_main([&] { return page.record()->documents; });
    // An init-capture copies kind, since a structured binding cannot be captured directly before
    // C++20.
    driver.on_main([&, kind = kind] { stand_in::fail_process(*page.record(), kind); });
    driver.wait_for(std::string("the page loaded again after its process ") + name,
                    [&] { return page.record()->documents > documents; });
    report[name] = driver.on_main([&] { return view_json(*page.record()); });
  }
  // A new Page for the reloaded document, to check that calls still work after both failures.
  Page again = Page::in_window(driver, main, "again");
  report["version_after"] = again.call("plugin:app|version", json::object()).text;
}

// The browser process ends while the print question waits for its answer: a new environment, each
// web view again on the page it showed, the waiting call answered with an error.
void browser_process_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page first = Page::in_window(driver, main);
  HWND order_window = open_order_window(driver, first, report);
  Page order = Page::in_window(driver, order_window);
  const std::string cashier = std::string(app_origin) + "/dash/morvenline-demo/cashier";
  // The cashier page is the main view's second document, which is what the wait below checks.
  Page page = first.next_document(cashier, "cashier");
  driver.wait_for("the cashier page", [&] { return page.record()->documents >= 2; });

  const std::string question = page.send("plugin:dialog|confirm", question_args);
  HWND dialog = wait_dialog(driver, 10000);
  report["dialog_shown"] = dialog != nullptr;
  // The record pointers are kept from before the failure, so their final state can be reported
  // next to the views made again.
  stand_in::WebViewRecord* old_main = page.record();
  stand_in::WebViewRecord* old_order = order.record();
  driver.on_main([&] {
    stand_in::fail_process(*old_main, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  });
  driver.wait_for("the web views made again", [&] {
    const auto& engine = stand_in::engine_record();
    // Views 0 and 1 are the originals (main and order). The wait passes once a second environment
    // exists and every view from index 2 on has loaded a document.
    if (engine.environments < 2 || engine.web_views.size() < 4) return false;
    for (std::size_t i = 2; i < engine.web_views.size(); ++i)
      if (engine.web_views[i]->documents == 0) return false;
    return true;
  });
  driver.on_main([&] {
    const auto& engine = stand_in::engine_record();
    report["environments"] = engine.environments;
    report["user_data_folders"] = engine.user_data_folders;
    report["old_main"] = view_json(*old_main);
    report["old_order"] = view_json(*old_order);
    // web_view_in gives the view each window holds now, not the records taken before the failure.
    report["new_main"] = view_json(*stand_in::web_view_in(main));
    report["new_order"] = view_json(*stand_in::web_view_in(order_window));
  });
  // The waiting confirm should already have its error reply here, while the dialog is still open.
  report["question_reply"] = optional_text(page.reply_for(question));
  if (dialog != nullptr) driver.on_main([&] { PostMessageW(dialog, WM_CLOSE, 0, 0); });
  driver.wait_for("the question to close", [] { return !framework::any_dialog_open(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  report["question_replies"] = driver.on_main([&] {
    int replies = 0;
    // Counts posted messages that begin with the question's id and a space, across old and new
    // views. A second answer to the same call would show up as 2.
    for (const auto& record : stand_in::engine_record().web_views)
      for (const auto& message : record->posted)
        replies += message.text.rfind(question + " ", 0) == 0 ? 1 : 0;
    return replies;
  });
  // A page in the new main view, to check calls work after the restart.
  Page fresh = Page::in_window(driver, main, "fresh");
  report["version_after"] = fresh.call("plugin:app|version", json::object()).text;
}

// The browser process ends and no new environment can be made: the application ends.
void browser_restart_fails_scenario(Driver& driver, json& report) {
  HWND main = wait_window(driver, "main");
  Page page = Page::in_window(driver, main);
  report["before"] = page.call("plugin:app|version", json::object()).text;
  // Environment creation is made to fail before the browser process ends, so the restart cannot
  // get a new environment. The 60 s sleep only holds the driver thread while the application ends.
  driver.on_main([&] {
    stand_in::engine_behaviour().environment_failure = E_FAIL;
    stand_in::fail_process(*page.record(), COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  });
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Only these two names change the defaults; any other name leaves behaviour as it is.
void prepare_engine(const std::string& name, stand_in::EngineBehaviour& behaviour) {
  if (name == "main_fails_once") behaviour.failing_controllers = 1;
  if (name == "main_fails_twice") behaviour.failing_controllers = 2;
}

}  // namespace morvenline::webview2_test
