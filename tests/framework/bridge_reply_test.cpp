// Which page messages the bridge takes, and the texts its replies travel as.
#include "framework/core/bridge_reply.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace morvenline::framework {
namespace {

// Builds a core with a fixed origin and the given bridge token; every other field keeps its
// default, so the cases below differ only by the token and the message.
AppCore app_with_token(const std::string& token) {
  AppCore app;
  app.origin = "http://morvenline.localhost";
  app.bridge_token = token;
  return app;
}

// The origin flag and the token are checked separately. A local page needs the exact token string,
// and a number in t is refused even if its digits would match. A plugin call from another origin
// is refused with the ACL text even when it carries the right token, while any other command from
// there gets foreign_page_text.
TEST(BridgeAdmission, OnlyTokenBearingMessagesOfTheOriginReachACommand) {
  const AppCore app = app_with_token("t0k3n");
  const std::string acl = "Command plugin:store|get not allowed by ACL";
  struct Case {
    const char* what;
    bool from_app_origin;
    const char* text;
    // An empty refusal means the message must be admitted; otherwise the exact refusal text is
    // expected.
    std::string refusal;  // empty: taken
  } cases[] = {
      {"a local page with the token", true, R"({"t":"t0k3n","c":"ping_printer","a":{"ip":"x"}})",
       ""},
      {"a local plugin call with the token", true, R"({"t":"t0k3n","c":"plugin:store|get"})", ""},
      {"a local page without the token", true, R"({"c":"ping_printer"})", foreign_page_text},
      {"a local page with another token", true, R"({"t":"guess","c":"ping_printer"})",
       foreign_page_text},
      {"a token of another type", true, R"({"t":1,"c":"ping_printer"})", foreign_page_text},
      {"another origin's plugin call, even with the token", false,
       R"({"t":"t0k3n","c":"plugin:store|get"})", acl},
      {"another origin's command", false, R"({"t":"t0k3n","c":"ping_printer"})", foreign_page_text},
      {"no JSON", true, "ping_printer", foreign_page_text},
      {"no command", true, R"({"t":"t0k3n"})", foreign_page_text},
  };
  for (const auto& c : cases) {
    auto admitted = admit_bridge_message(app, c.from_app_origin, c.text);
    if (c.refusal.empty()) {
      EXPECT_TRUE(admitted.ok()) << c.what;
    } else {
      // ASSERT rather than EXPECT, so that error() is never read from an admitted result.
      ASSERT_FALSE(admitted.ok()) << c.what;
      EXPECT_EQ(admitted.error(), c.refusal) << c.what;
    }
  }
}

// A core with an empty token admits nothing, not even a message whose t field equals that token
// exactly.
TEST(BridgeAdmission, WithoutATokenNothingIsTaken) {
  const AppCore app = app_with_token("");
  EXPECT_FALSE(admit_bridge_message(app, true, R"({"t":"","c":"ping_printer"})").ok());
}

// An admitted message hands back the command name from c and the a object as sent, nested arrays
// included.
TEST(BridgeAdmission, TakenMessagesKeepTheirArguments) {
  const AppCore app = app_with_token("k");
  auto admitted = admit_bridge_message(app, true, R"({"t":"k","c":"print","a":{"n":[1,2]}})");
  ASSERT_TRUE(admitted.ok());
  EXPECT_EQ(admitted.value().command, "print");
  EXPECT_EQ(admitted.value().args, (nlohmann::json{{"n", {1, 2}}}));
}

// The expected replies carry ok with either v for a value or e for an error message, and their
// keys are in sorted order: e before ok before v.
TEST(BridgeReply, RepliesAreJsonTextsThatOpenWithABrace) {
  EXPECT_EQ(reply_text(success<nlohmann::json>(nlohmann::json{{"ok", 1}})),
            R"({"ok":true,"v":{"ok":1}})");
  EXPECT_EQ(reply_text(failure<nlohmann::json, std::string>("printer \"A\" offline")),
            R"({"e":"printer \"A\" offline","ok":false})");
  // A text that is no valid UTF-8 still makes a JSON text.
  const std::string text = reply_text(success<nlohmann::json>(std::string("\xff\xfe")));
  // This checks only that the reply parses as JSON, not what the two invalid bytes became in it.
  EXPECT_TRUE(nlohmann::json::accept(text));
  // Refusals are plain texts, which the page scripts tell from replies by the brace.
  EXPECT_NE(std::string(foreign_page_text).front(), '{');
}

// Each of 64 tokens must be 32 lowercase hexadecimal characters. A set drops duplicates, so its
// size stays 64 only if no token repeats.
TEST(BridgeToken, TokensAreLongAndFresh) {
  std::set<std::string> tokens;
  for (int i = 0; i < 64; ++i) {
    const std::string token = new_bridge_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 64u);
}

}  // namespace
}  // namespace morvenline::framework
