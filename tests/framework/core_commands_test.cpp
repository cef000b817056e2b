// The framework's command groups and the routing of bridge calls, as both backends have them,
// over a small backend of this test's own: windows are labels in a list, and what would reach a
// page's callback channel is recorded.
#include "framework/app/core_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/app_lifecycle.hpp"
#include "framework/app/bridge_calls.hpp"
#include "framework/app/window_services.hpp"
#include "framework/core/app_core.hpp"
#include "framework/core/app_services.hpp"
#include "framework/core/event_listeners.hpp"

namespace morvenline::framework {

// One message that would have reached a page: the web view label, the callback channel and the
// JSON payload, kept in the order sent.
struct Delivery {
  std::string webview;
  std::uint64_t channel;
  nlohmann::json payload;
};

// What this backend keeps per window: the options as given, the URL, and whether the window was
// made without a web view.
struct TestWindow {
  WindowOptions options;
  std::string url;
  bool bare = false;
};

// A web view is known here only by the label of the window that holds it.
struct WebviewEntry {
  std::string window_label;
};

// The backend state the framework code drives: windows and web views keyed by label, destroyed
// labels in order, deliveries, and main-loop work that runs only when a test drains main_queue.
struct App : AppCore {
  std::map<std::string, TestWindow> windows;
  std::map<std::string, WebviewEntry> webviews;
  std::vector<std::string> destroyed;
  std::vector<Delivery> delivered;
  std::deque<std::function<void()>> main_queue;
  std::thread::id main_thread = std::this_thread::get_id();
};

AppCore& app_core(App& app) {
  return app;
}

// Records the message instead of sending it; the last argument is ignored.
void send_to_channel(App& app, const std::string& webview_label, std::uint64_t channel,
                     const nlohmann::json& payload, const std::string&) {
  app.delivered.push_back({webview_label, channel, payload});
}

// The TestWindow's address serves as the native handle; unknown labels give null.
void* native_window(App& app, const std::string& window_label) {
  auto it = app.windows.find(window_label);
  return it == app.windows.end() ? nullptr : &it->second;
}

// Work is queued, not run, so a test can check state both before and after the main loop takes its
// turn.
void post_to_main(App& app, std::function<void()> fn) {
  app.main_queue.push_back(std::move(fn));
}

// label_free is told whether a window or a web view already uses the label. A refusal is returned
// unchanged and nothing is stored. On success, a web view window adds a web view under the same
// label.
Outcome<Done> create_webview_window(App& app, const WindowOptions& window, const std::string& url) {
  if (auto free = label_free(window.label, true, app.windows.contains(window.label),
                             app.webviews.contains(window.label));
      !free.ok())
    return free;
  app.windows[window.label] = TestWindow{window, url, false};
  app.webviews[window.label] = WebviewEntry{window.label};
  return success<Done>(Done{});
}

// Same label check, but only a window record is stored, marked bare.
Outcome<Done> create_bare_window(App& app, const WindowOptions& window) {
  if (auto free = label_free(window.label, true, app.windows.contains(window.label),
                             app.webviews.contains(window.label));
      !free.ok())
    return free;
  app.windows[window.label] = TestWindow{window, "", true};
  return success<Done>(Done{});
}

// An unknown window gives "window not found: <label>"; otherwise the web view is recorded under
// its own label inside that window.
Outcome<Done> create_child_webview(App& app, const std::string& window_label,
                                   const WebviewOptions& webview) {
  if (!app.windows.contains(window_label))
    return failure<Done, std::string>("window not found: " + window_label);
  app.webviews[webview.label] = WebviewEntry{window_label};
  return success<Done>(Done{});
}

// Unknown labels are ignored. The window's web views are removed with it. window_ended is told
// whether any window remains, which is what lets the close test see quitting after the last window
// goes.
void destroy_window(App& app, const std::string& window_label) {
  if (app.windows.erase(window_label) == 0) return;
  std::erase_if(app.webviews,
                [&](const auto& entry) { return entry.second.window_label == window_label; });
  app.destroyed.push_back(window_label);
  window_ended(app, window_label, !app.windows.empty());
}

// When page_decides_close returns true, the window stays; the close test relies on this when a
// page listens for close requests.
void request_close(App& app, const std::string& window_label) {
  if (page_decides_close(app, window_label)) return;
  destroy_window(app, window_label);
}

// The windows map is ordered, so get_all_windows answers in label order.
std::vector<std::string> window_labels(const App& app) {
  return labels_of(app.windows);
}

// The answer pairs each web view label with its window label.
std::vector<std::pair<std::string, std::string>> webview_labels(const App& app) {
  return webview_windows_of(app.webviews);
}

namespace {

using nlohmann::json;

WindowOptions labelled(const char* label) {
  WindowOptions options;
  options.label = label;
  return options;
}

// Every "plugin:" command of the four groups, from every window, local pages only.
IpcAllowList allow_everything_of(const std::vector<Plugin>& groups) {
  // Each grant uses the wildcard window and the true flag.
  IpcAllowList list;
  for (const auto& group : groups) {
    for (const auto& [command, fn] : group.commands) {
      list.entries.push_back(
          AllowEntry{"plugin:" + group.name + "|" + command, {Grant{{"*"}, {}, true, {}}}});
    }
  }
  // No group has this command, yet it is in the list, so the call passes the ACL and reaches the
  // window group's own not-found reply.
  list.entries.push_back(AllowEntry{"plugin:window|no_such_command", {Grant{{"*"}, {}, true, {}}}});
  std::sort(list.entries.begin(), list.entries.end(),
            [](const AllowEntry& a, const AllowEntry& b) { return a.key < b.key; });
  return list;
}

struct CoreCommands : ::testing::Test {
  App app;
  std::vector<std::string> handled;

  // The handler takes only ping_printer and answers pong. For any other name it returns false, and
  // the call then goes on to the ACL and the groups.
  void SetUp() override {
    app.core_plugins = core_command_groups();
    app.context.allow_list = allow_everything_of(app.core_plugins);
    app.context.config.product_name = "Morvenline";
    app.context.config.identifier = "com.morvenline.pc";
    app.context.config.bundle_type = "MSI";
    app.command_handler = [this](InvokeRequest&& request) {
      if (request.name != "ping_printer") return false;
      handled.push_back(request.window_label + " " + request.args.dump());
      respond(request.responder, success<json>("pong"));
      return true;
    };
    // Every test starts with a window named main that holds a web view also named main.
    ASSERT_TRUE(create_webview_window(app, labelled("main"), "index.html").ok());
  }

  // Calls `name` from the page `webview` of window `window` and gives its one reply.
  Outcome<json> call(const std::string& name, json args, const std::string& window = "main",
                     const std::string& webview = "main") {
    // The reply has to arrive before route_call returns, and exactly one is expected. If none
    // came, a failure saying "no reply" is returned so the vector is never read empty.
    std::vector<Outcome<json>> replies;
    auto deliver = [&replies](Outcome<json> reply) { replies.push_back(std::move(reply)); };
    route_call(app, name, std::move(args), window, webview,
               Responder{std::make_shared<std::function<void(Outcome<json>)>>(deliver)});
    EXPECT_EQ(replies.size(), 1u) << name;
    return replies.empty() ? failure<json, std::string>("no reply") : replies.front();
  }

  // Runs queued work first in, first out. Work queued while draining runs too, until the queue is
  // empty.
  void run_main_queue() {
    while (!app.main_queue.empty()) {
      auto fn = std::move(app.main_queue.front());
      app.main_queue.pop_front();
      fn();
    }
  }

  // Registers a listener through the event group as seen from the given web view, whose window
  // comes from app.webviews. Returns the listener id, or 0 if registration failed.
  std::uint64_t listen(const std::string& event, json target, std::uint64_t channel,
                       const std::string& webview = "main") {
    auto id =
        call("plugin:event|listen", {{"event", event}, {"handler", channel}, {"target", target}},
             webview == "main" ? "main" : app.webviews[webview].window_label, webview);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error());
    return id.ok() ? id.value().get<std::uint64_t>() : 0;
  }
};

// Routing order shown here: the handler first, then the ACL, then the group. An unknown plain name
// is "not found". A plugin command missing from the list is refused by the ACL. A listed command
// the group lacks is "not found" by its bare name. The configured bundle type MSI comes back
// lowercased.
TEST_F(CoreCommands, CallsGoToTheHandlerThePermissionCheckOrTheGroups) {
  auto pong = call("ping_printer", {{"ip", "127.0.0.1"}});
  ASSERT_TRUE(pong.ok());
  EXPECT_EQ(pong.value(), "pong");
  EXPECT_EQ(handled, std::vector<std::string>{R"(main {"ip":"127.0.0.1"})"});
  struct Case {
    const char* name;
    const char* error;
  } refused[] = {
      {"print_nothing", "Command print_nothing not found"},
      {"plugin:tray|new", "Command plugin:tray|new not allowed by ACL"},
      {"plugin:window|no_such_command", "Command no_such_command not found"},
  };
  for (const auto& c : refused) {
    auto reply = call(c.name, json::object());
    ASSERT_FALSE(reply.ok()) << c.name;
    EXPECT_EQ(reply.error(), c.error);
  }
  auto name = call("plugin:app|name", json::object());
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(name.value(), "Morvenline");
  EXPECT_EQ(call("plugin:app|bundle_type", json::object()).value(), "msi");
  EXPECT_EQ(call("plugin:app|identifier", json::object()).value(), "com.morvenline.pc");
}

// Each bad option is refused, naming the key and the JSON type it got. Only main still exists
// afterwards, so nothing is created before the options are checked.
TEST_F(CoreCommands, WindowOptionsAreCheckedBeforeAnythingIsMade) {
  struct Case {
    json options;
    const char* error;
  } cases[] = {
      {json::object(),
       "invalid args `label` for command `create_webview_window`: missing required key label"},
      {{{"label", 7}},
       "invalid args `label` for command `create_webview_window`: invalid type: number"},
      {{{"label", "OrderStatus-1"}, {"width", "wide"}},
       "invalid args `width` for command `create_webview_window`: invalid type: string"},
      {{{"label", "OrderStatus-1"}, {"url", false}},
       "invalid args `url` for command `create_webview_window`: invalid type: boolean"},
  };
  for (const auto& c : cases) {
    auto reply = call("plugin:webview|create_webview_window", {{"options", c.options}});
    ASSERT_FALSE(reply.ok()) << c.options.dump();
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_EQ(app.windows.size(), 1u);
}

TEST_F(CoreCommands, PageCreatedWindowsKeepTheirOptionsAndTellTheirListeners) {
  // Channel 11 hears created events of OrderStatus-1, and channel 12 hears errors of main.
  listen(event_created, {{"kind", "Window"}, {"label", "OrderStatus-1"}}, 11);
  listen(event_error, {{"kind", "Window"}, {"label", "main"}}, 12);
  auto created = call("plugin:webview|create_webview_window",
                      {{"options",
                        {{"label", "OrderStatus-1"},
                         {"url", "/dash/r1/cashier/order_status_change?token=t"},
                         {"title", "Order Status"},
                         {"width", 500},
                         {"height", 400},
                         {"x", 30},
                         {"y", 40}}}});
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value().is_null());
  const TestWindow& window = app.windows.at("OrderStatus-1");
  EXPECT_EQ(window.url, "/dash/r1/cashier/order_status_change?token=t");
  EXPECT_EQ(window.options.title, "Order Status");
  EXPECT_EQ(window.options.width, 500);
  EXPECT_EQ(window.options.height, 400);
  EXPECT_EQ(window.options.x, 30);
  EXPECT_EQ(window.options.y, 40);
  // Options the page left out keep resizable, visible and decorations on.
  EXPECT_TRUE(window.options.resizable && window.options.visible && window.options.decorations);
  // The events come from the main loop, after the call has been answered.
  EXPECT_TRUE(app.delivered.empty());
  run_main_queue();
  ASSERT_EQ(app.delivered.size(), 1u);
  EXPECT_EQ(app.delivered[0].channel, 11u);
  EXPECT_EQ(app.delivered[0].payload["event"], event_created);

  // A label in use: the call is still answered with null, and the error reaches the label's
  // listeners.
  app.delivered.clear();
  // Reusing the label main still answers ok. The error goes only to main's error listener, and
  // only once the queue runs.
  ASSERT_TRUE(call("plugin:window|create", {{"options", {{"label", "main"}}}}).ok());
  run_main_queue();
  ASSERT_EQ(app.delivered.size(), 1u);
  EXPECT_EQ(app.delivered[0].channel, 12u);
  EXPECT_EQ(app.delivered[0].payload["payload"], "a window with label `main` already exists");

  // A bare window takes a web view at a position; both are listed.
  ASSERT_TRUE(call("plugin:window|create", {{"options", {{"label", "BillWindow-1"}}}}).ok());
  ASSERT_TRUE(call("plugin:webview|create_webview",
                   {{"windowLabel", "BillWindow-1"}, {"options", {{"label", "BillWindow-1-view"}}}})
                  .ok());
  EXPECT_EQ(call("plugin:window|get_all_windows", json::object()).value(),
            (json{"BillWindow-1", "OrderStatus-1", "main"}));
  EXPECT_EQ(call("plugin:webview|get_all_webviews", json::object()).value(),
            (json{{{"label", "BillWindow-1-view"}, {"windowLabel", "BillWindow-1"}},
                  {{"label", "OrderStatus-1"}, {"windowLabel", "OrderStatus-1"}},
                  {{"label", "main"}, {"windowLabel", "main"}}}));
}

// Channel 21 listens for close requests on BillWindow-1 from its own web view. Channel 22 has no
// target, so it hears every destroyed event.
TEST_F(CoreCommands, ACloseRequestGoesToThePageThatListensElseTheWindowGoes) {
  ASSERT_TRUE(create_webview_window(app, labelled("BillWindow-1"), "index.html").ok());
  listen(event_close_requested, {{"kind", "Window"}, {"label", "BillWindow-1"}}, 21,
         "BillWindow-1");
  listen(event_destroyed, nullptr, 22);
  ASSERT_TRUE(call("plugin:window|close", {{"label", "BillWindow-1"}}).ok());
  run_main_queue();
  EXPECT_TRUE(app.destroyed.empty());
  ASSERT_EQ(app.delivered.size(), 1u);
  EXPECT_EQ(app.delivered[0].payload["event"], event_close_requested);

  // The page decides: it destroys its window; the listeners hear of it, and the loop goes on.
  ASSERT_TRUE(call("plugin:window|destroy", json::object(), "BillWindow-1", "BillWindow-1").ok());
  // Destroying BillWindow-1 leaves main open, so quitting stays false.
  run_main_queue();
  EXPECT_EQ(app.destroyed, std::vector<std::string>{"BillWindow-1"});
  EXPECT_EQ(app.delivered.back().payload["event"], event_destroyed);
  EXPECT_FALSE(app.quitting);

  // Without a listener the window goes at once; it was the last, so the loop ends.
  ASSERT_TRUE(call("plugin:window|close", json::object()).ok());
  // A close with no label closes the caller's own window, main. It was the last one, so
  // window_ended sets quitting.
  run_main_queue();
  EXPECT_EQ(app.destroyed, (std::vector<std::string>{"BillWindow-1", "main"}));
  EXPECT_TRUE(app.quitting);

  // main is gone by now, so closing it again fails.
  auto gone = call("plugin:window|close", {{"label", "main"}});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "window not found: main");
}

// Listener 31 has no target, and 32 targets the OrderStatus-1 web view. emit reaches both. emit_to
// main reaches only 31. emit_to OrderStatus-1 reaches both, in the order they were registered.
TEST_F(CoreCommands, EventsReachTheListenersTheyTarget) {
  ASSERT_TRUE(create_webview_window(app, labelled("OrderStatus-1"), "index.html").ok());
  const auto any = listen("order-paid", nullptr, 31);
  listen("order-paid", {{"kind", "Webview"}, {"label", "OrderStatus-1"}}, 32, "OrderStatus-1");
  struct Case {
    const char* command;
    json args;
    std::vector<std::uint64_t> channels;
  } cases[] = {
      {"plugin:event|emit", {{"event", "order-paid"}, {"payload", 5}}, {31, 32}},
      {"plugin:event|emit_to",
       {{"event", "order-paid"}, {"target", {{"kind", "Webview"}, {"label", "main"}}}},
       {31}},
      {"plugin:event|emit_to",
       {{"event", "order-paid"}, {"target", {{"kind", "Webview"}, {"label", "OrderStatus-1"}}}},
       {31, 32}},
  };
  for (const auto& c : cases) {
    app.delivered.clear();
    ASSERT_TRUE(call(c.command, c.args).ok()) << c.args.dump();
    std::vector<std::uint64_t> channels;
    for (const auto& d : app.delivered) channels.push_back(d.channel);
    EXPECT_EQ(channels, c.channels) << c.args.dump();
  }
  // After 31 is removed by its id, an emit reaches only 32.
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "order-paid"}, {"eventId", any}}).ok());
  app.delivered.clear();
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "order-paid"}}).ok());
  ASSERT_EQ(app.delivered.size(), 1u);
  EXPECT_EQ(app.delivered[0].channel, 32u);

  // Tray is not a kind listen accepts, so the call is refused with an argument error on target.
  auto bad =
      call("plugin:event|listen", {{"event", "x"}, {"handler", 1}, {"target", {{"kind", "Tray"}}}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid args `target` for command `listen`: unknown target kind");
}

// The thread check given to bridge_responder always answers false, so every reply is passed
// through the main queue, even one given on the test thread.
bool on_this_thread() {
  return false;
}

// A responder dropped without an answer yields the "ended without a reply" failure. One answered
// twice from a worker thread yields only its first answer. The texts come out in the order queued.
TEST_F(CoreCommands, EveryCallIsAnsweredOnceOnTheMainLoop) {
  std::vector<std::string> texts;
  auto finish = [&texts](const std::string& text) { texts.push_back(text); };
  {
    // Dropped without a reply: the call rejects.
    Responder dropped = bridge_responder(app, "print_restaurant_bill", finish, on_this_thread);
  }
  {
    // Answered from another thread, then again: one reply, handed on by the main loop.
    Responder answered = bridge_responder(app, "ping_printer", finish, on_this_thread);
    std::thread worker([&] {
      respond(answered, success<json>(true));
      respond(answered, success<json>(false));
    });
    worker.join();
  }
  // Nothing reaches finish until the main queue is drained.
  EXPECT_TRUE(texts.empty());
  run_main_queue();
  EXPECT_EQ(texts, (std::vector<std::string>{
                       R"({"e":"Command print_restaurant_bill ended without a reply","ok":false})",
                       R"({"ok":true,"v":true})"}));
}

}  // namespace
}  // namespace morvenline::framework
