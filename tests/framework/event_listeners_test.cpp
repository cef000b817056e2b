// The listeners pages register, and which of them an event reaches.
#include "framework/core/event_listeners.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvenline::framework {
namespace {

std::vector<std::uint64_t> ids(const std::vector<Listener>& listeners) {
  std::vector<std::uint64_t> out;
  for (const auto& l : listeners) out.push_back(l.id);
  return out;
}

Listener listener(const char* event, TargetKind kind, const char* label, const char* page,
                  std::uint64_t channel) {
  Listener l;
  l.event = event;
  l.target.kind = kind;
  l.target.label = label;
  l.webview_label = page;
  l.channel = channel;
  return l;
}

struct Listeners : ::testing::Test {
  AppCore app;
  std::uint64_t any = 0, to_bill = 0, to_main = 0, other_event = 0;
  void SetUp() override {
    any = add_listener(app, listener(event_created, TargetKind::Any, "", "main", 1));
    to_bill =
        add_listener(app, listener(event_created, TargetKind::Window, "BillWindow-1", "main", 2));
    to_main =
        add_listener(app, listener(event_created, TargetKind::Webview, "main", "OrderStatus-1", 3));
    other_event = add_listener(app, listener(event_destroyed, TargetKind::Any, "", "main", 4));
  }
};

TEST_F(Listeners, AnEventReachesTheListenersOfItsTarget) {
  EXPECT_EQ(ids(receivers_of(app, event_created, "")),
            (std::vector<std::uint64_t>{any, to_bill, to_main}));
  EXPECT_EQ(ids(receivers_of(app, event_created, "BillWindow-1")),
            (std::vector<std::uint64_t>{any, to_bill}));
  EXPECT_EQ(ids(receivers_of(app, event_created, "OrderStatus-2")),
            (std::vector<std::uint64_t>{any}));
  EXPECT_TRUE(receivers_of(app, "morvenline://other", "").empty());
  EXPECT_EQ(event_message(app.listeners[1], "x"),
            (nlohmann::json{{"event", event_created}, {"id", to_bill}, {"payload", "x"}}));
}

TEST_F(Listeners, OnlyListenersOfTheLabelItselfDecideForIt) {
  EXPECT_TRUE(has_listener_for(app, event_created, "BillWindow-1"));
  EXPECT_FALSE(has_listener_for(app, event_created, "BillWindow-2"));
  EXPECT_FALSE(has_listener_for(app, event_destroyed, "main"));  // an "Any" listener
}

TEST_F(Listeners, APageThatGoesTakesItsListenersWithIt) {
  drop_listeners_of(app, "main");
  EXPECT_EQ(ids(app.listeners), (std::vector<std::uint64_t>{to_main}));
  remove_listener(app, event_destroyed, to_main);  // another event: stays
  EXPECT_EQ(app.listeners.size(), 1u);
  remove_listener(app, "", to_main);
  EXPECT_TRUE(app.listeners.empty());
  // Ids are never given twice.
  EXPECT_GT(add_listener(app, listener(event_created, TargetKind::Any, "", "main", 9)),
            other_event);
}

TEST(EventTargets, KindsAndAliases) {
  struct Case {
    nlohmann::json target;
    bool known;
    TargetKind kind;
    const char* label;
  } cases[] = {
      {nullptr, true, TargetKind::Any, ""},
      {"BillWindow-1", true, TargetKind::Window, "BillWindow-1"},
      {{{"kind", "Any"}}, true, TargetKind::Any, ""},
      {{{"kind", "App"}}, true, TargetKind::Any, ""},
      {{{"kind", "Window"}, {"label", "main"}}, true, TargetKind::Window, "main"},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, true, TargetKind::Window, "main"},
      {{{"kind", "AnyLabel"}, {"label", "x"}}, true, TargetKind::Window, "x"},
      {{{"kind", "Webview"}, {"label", "OrderStatus-1"}},
       true,
       TargetKind::Webview,
       "OrderStatus-1"},
      {{{"kind", "Tray"}}, false, TargetKind::Any, ""},
      {42, false, TargetKind::Any, ""},
  };
  for (const auto& c : cases) {
    auto target = parse_event_target(c.target);
    ASSERT_EQ(target.has_value(), c.known) << c.target.dump();
    if (!target) continue;
    EXPECT_EQ(target->kind, c.kind) << c.target.dump();
    EXPECT_EQ(target->label, c.label) << c.target.dump();
  }
}

}  // namespace
}  // namespace morvenline::framework
