// The command dispatcher: exact name matching, one task per call, the reply through the responder.
#include "dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "support/loopback_listener.hpp"

namespace morvenline::host {
namespace {

using namespace std::chrono_literals;

// A command name and the function pointer `match_command` must return for it, or nullptr for none.
struct Case {
  std::string name;
  NativeCommand expected;
};

// Matching is by exact bytes: names of a length no command has, names of the right length with
// other bytes, and names with an embedded NUL all miss.
TEST(CommandNameTable, MatchesExactBytesOnly) {
  const Case cases[] = {
      {"ping_printer", &ping_printer},
      {"print_image_bill", &print_image_bill},
      {"print_daily_report", &print_daily_report},
      {"print_restaurant_bill", &print_restaurant_bill},
      {"Ping_printer", nullptr},            // capital first letter
      {"ping_printer ", nullptr},           // trailing blank
      {" ping_printer", nullptr},           // leading blank
      {"ping_print", nullptr},              // cut short by two letters
      {"print_daily_reporT", nullptr},      // 18 bytes, last letter's case differs
      {"print_image_bilx", nullptr},        // 16 bytes, other bytes
      {"PRINT_IMAGE_BILL", nullptr},        // 16 bytes, all upper case
      {"print_restaurant_bil", nullptr},    // 20 bytes: no command has that length
      {"print_restaurant_bills", nullptr},  // 22 bytes
      {std::string("ping_printer\0", 13), nullptr},
      {std::string("ping\0printer", 12), nullptr},
      {"", nullptr},
      {"plugin:store|get", nullptr},
  };
  // The name is printed between quotes so leading and trailing blanks stay visible.
  for (const Case& c : cases) EXPECT_EQ(match_command(c.name), c.expected) << '"' << c.name << '"';
}

// A request whose replies are counted and the first one handed to a future.
struct ObservedRequest {
  framework::InvokeRequest request;
  // Shared so the count survives the request being moved into the dispatcher, and the responder's
  // callback holds its own reference.
  std::shared_ptr<std::atomic<int>> replies = std::make_shared<std::atomic<int>>(0);
  std::future<Outcome<nlohmann::json>> first_reply;
};

ObservedRequest observed(std::string name, nlohmann::json args) {
  ObservedRequest o;
  o.request.name = std::move(name);
  o.request.args = std::move(args);
  o.request.window_label = "main";
  o.request.webview_label = "main";
  // The promise sits in a `shared_ptr` because it is move-only while the stored function must be
  // copyable; the callback keeps it alive after `observed` returns.
  auto promise = std::make_shared<std::promise<Outcome<nlohmann::json>>>();
  o.first_reply = promise->get_future();
  o.request.responder.deliver = std::make_shared<std::function<void(Outcome<nlohmann::json>)>>(
      [promise, replies = o.replies](Outcome<nlohmann::json> reply) {
        // `fetch_add` returns the count before the increment, so only the first reply fills the
        // promise, since a second `set_value` would throw; later replies only raise the count,
        // which lets tests detect them.
        if (replies->fetch_add(1) == 0) promise->set_value(std::move(reply));
      });
  return o;
}

// An unknown name returns false and must never reply: no reply within 200 ms and a count of zero.
TEST(DispatchCommand, UnknownNamesAreNotHandledAndGetNoReply) {
  for (std::string name : {"Ping_printer", "ping_printer ", "ping_print", "print_daily_reporT",
                           "print_image_bilx", "unknown", ""}) {
    ObservedRequest o = observed(name, nlohmann::json::object());
    EXPECT_FALSE(dispatch_command(std::move(o.request))) << name;
    EXPECT_EQ(o.first_reply.wait_for(200ms), std::future_status::timeout) << name;
    EXPECT_EQ(*o.replies, 0) << name;
  }
}

TEST(DispatchCommand, PingPrinterRunsAsATaskAndRepliesOnce) {
  testkit::LoopbackListener printer;
  // The listener accepts on a loopback port, so the ping should succeed and the listener should
  // see the connection.
  ObservedRequest o = observed("ping_printer", {{"ip", "127.0.0.1"}, {"port", printer.port()}});
  ASSERT_TRUE(dispatch_command(std::move(o.request)));
  ASSERT_EQ(o.first_reply.wait_for(10s), std::future_status::ready);
  const Outcome<nlohmann::json> reply = o.first_reply.get();
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), true);
  EXPECT_TRUE(printer.wait_for_accepted(1));
  // The short wait gives a second, late delivery time to arrive before the count is checked to be
  // exactly one.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(*o.replies, 1);
}

TEST(DispatchCommand, PingOfAClosedPortRepliesFalse) {
  testkit::ClosedPort closed;
  // A refused connection is a normal answer of false, not an error.
  ObservedRequest o = observed("ping_printer", {{"ip", "127.0.0.1"}, {"port", closed.port()}});
  ASSERT_TRUE(dispatch_command(std::move(o.request)));
  ASSERT_EQ(o.first_reply.wait_for(10s), std::future_status::ready);
  const Outcome<nlohmann::json> reply = o.first_reply.get();
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), false);
}

TEST(DispatchCommand, UndecodableArgumentsAreRejectedByTheTask) {
  // The port is the string "9100" rather than a number, so the task rejects the arguments instead
  // of pinging.
  ObservedRequest o = observed("ping_printer", {{"ip", "127.0.0.1"}, {"port", "9100"}});
  ASSERT_TRUE(dispatch_command(std::move(o.request)));
  ASSERT_EQ(o.first_reply.wait_for(10s), std::future_status::ready);
  const Outcome<nlohmann::json> reply = o.first_reply.get();
  ASSERT_FALSE(reply.ok());
  // `rfind(prefix, 0) == 0` checks that the error starts with the prefix; the text after it is
  // left unchecked.
  EXPECT_EQ(reply.error().rfind("invalid args `port` for command `ping_printer`", 0), 0u)
      << reply.error();
}

// With an empty object, each command fails on its own first key, so the error text shows which
// function the name reached.
TEST(DispatchCommand, EachNameReachesItsOwnCommand) {
  // With no arguments, each command refuses its first parameter by its own name and key.
  const struct {
    std::string name, first_key;
  } commands[] = {{"ping_printer", "ip"},
                  {"print_restaurant_bill", "billData"},
                  {"print_daily_report", "reportData"},
                  {"print_image_bill", "base64Image"}};
  for (const auto& c : commands) {
    ObservedRequest o = observed(c.name, nlohmann::json::object());
    ASSERT_TRUE(dispatch_command(std::move(o.request))) << c.name;
    ASSERT_EQ(o.first_reply.wait_for(10s), std::future_status::ready) << c.name;
    const Outcome<nlohmann::json> reply = o.first_reply.get();
    ASSERT_FALSE(reply.ok()) << c.name;
    const std::string expected = "invalid args `" + c.first_key + "` for command `" + c.name + "`";
    EXPECT_EQ(reply.error().rfind(expected, 0), 0u) << reply.error();
  }
}

}  // namespace
}  // namespace morvenline::host
