// Reading the bridge's messages: the token, command and arguments, and the arguments that cannot
// be taken (too deep, not valid Unicode) as an argument error of the command.
#include "framework/core/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvenline::framework {
namespace {

using nlohmann::json;

TEST(BridgeMessage, ReadsTokenCommandAndArguments) {
  auto read =
      read_bridge_message(R"({"t":"tok","c":"ping_printer","a":{"ip":"127.0.0.1","port":9}})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().token, "tok");
  EXPECT_EQ(read.value().command, "ping_printer");
  EXPECT_EQ(read.value().args, json({{"ip", "127.0.0.1"}, {"port", 9}}));
  EXPECT_EQ(read.value().args_error, "");
  auto bare = read_bridge_message(R"({"c":"x"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().token, "");
  EXPECT_EQ(bare.value().args, json::object());
}

TEST(BridgeMessage, TextsThatAreNoMessageAreErrors) {
  for (const std::string text : {"", "{}", "[]", "\"c\"", R"({"c":1})", R"({"c":"x")", "\xff"}) {
    EXPECT_FALSE(read_bridge_message(text).ok()) << text;
  }
}

TEST(BridgeMessage, LoneSurrogatesAreAnArgumentError) {
  // As JSON.stringify writes them: each half on its own, in values and keys, escaped.
  for (const std::string arg : {R"("\ud800")", R"("a\udfffb")", R"("\ud800\ud800")",
                                R"("\udc00\ud800")", R"({"\ud83d":1})", R"("x\ud83d")"}) {
    auto read = read_bridge_message(R"({"t":"tok","c":"ping_printer","a":{"ip":)" + arg + "}}");
    ASSERT_TRUE(read.ok()) << arg << ": " << read.error();
    EXPECT_EQ(read.value().token, "tok");
    EXPECT_EQ(read.value().args_error,
              "invalid args for command `ping_printer`: a text is not valid Unicode (a lone "
              "surrogate)")
        << arg;
  }
  // A whole pair is a character like any other.
  auto pair = read_bridge_message(R"({"t":"tok","c":"set","a":{"v":"\ud83d\ude00 \\ud800"}})");
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair.value().args_error, "");
  EXPECT_EQ(pair.value().args["v"], "\xF0\x9F\x98\x80 \\ud800");
}

TEST(BridgeMessage, TooDeepArgumentsAreAnArgumentErrorAfterTheCommandIsKnown) {
  const std::string deep = std::string(60000, '[') + std::string(60000, ']');
  auto read =
      read_bridge_message(R"({"t":"tok","c":"plugin:store|set","a":{"value":)" + deep + "}}");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().command, "plugin:store|set");
  EXPECT_EQ(read.value().args_error,
            "invalid args for command `plugin:store|set`: JSON nesting is deeper than 128 levels");
  EXPECT_EQ(read.value().args, json::object());
}

TEST(BridgeMessage, ReplacingLoneSurrogatesKeepsEverythingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"(["\ud800"])", R"(["\uFFFD"])"},
      {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, then text
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {R"(["\udE00\uD83D"])", R"(["\uFFFD\uFFFD"])"},
      {R"(["\"\ud800"])", R"(["\"\uFFFD"])"},
      {R"(["\u00e9", 1])", R"(["\u00e9", 1])"},
      {R"("\ud80)", R"("\ud80)"},  // a cut escape is left for the parser to report
  };
  for (auto& c : cases) {
    std::string text = c.in;
    replace_lone_surrogates(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace morvenline::framework
