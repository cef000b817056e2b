// The nesting limit of JSON taken in from pages and files: values up to the limit come through
// whole, deeper ones are refused without building them, and nothing recurses with the depth.
#include "framework/core/json_limits.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvenline::framework {
namespace {

using nlohmann::json;

std::string nested_arrays(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "null";
  text += std::string(depth, '}');
  return text;
}

TEST(JsonLimits, ValuesUpToTheLimitParseWhole) {
  for (const std::string& text :
       {nested_arrays(kMaxJsonDepth), nested_objects(kMaxJsonDepth), std::string("\"text\""),
        std::string(" {\"a\": [1, 2.5, -3, true, null, {\"b\": \"c\"}]} "), std::string("[]")}) {
    auto parsed = parse_json_limited(text);
    ASSERT_TRUE(parsed.ok()) << text.substr(0, 40) << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), json::parse(text));
  }
  EXPECT_EQ(json_depth(parse_json_limited(nested_objects(kMaxJsonDepth)).value()), kMaxJsonDepth);
}

TEST(JsonLimits, DuplicateKeysKeepTheLastAsTheParserDoes) {
  EXPECT_EQ(parse_json_limited(R"({"a":1,"a":{"b":2}})").value(), json::parse(R"({"a":{"b":2}})"));
}

TEST(JsonLimits, DeeperNestingIsRefusedAtAnyDepth) {
  // One past the limit, and the depth that overflowed the stack when rendered.
  for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{60000}, std::size_t{1000000}}) {
    for (const std::string& text : {nested_arrays(depth), nested_objects(depth),
                                    "{\"ok\":1,\"deep\":" + nested_arrays(depth) + "}"}) {
      auto parsed = parse_json_limited(text);
      ASSERT_FALSE(parsed.ok()) << depth;
      EXPECT_EQ(parsed.error(), "JSON nesting is deeper than 128 levels");
    }
  }
}

TEST(JsonLimits, BadSyntaxIsTheParsersText) {
  for (const std::string text : {"", "{\"a\":", "[1,]", "{} {}", "\"\\ud800\"", "\xff"}) {
    auto parsed = parse_json_limited(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find("parse error"), std::string::npos) << parsed.error();
  }
  // A text that breaks off deep inside is a syntax error, however deep it went.
  auto cut = parse_json_limited(std::string(100, '['));
  ASSERT_FALSE(cut.ok());
}

TEST(JsonLimits, PrunedParseKeepsTheTopAndMarksTheDeepPart) {
  const std::string text = R"({"t":"tok","c":"cmd","a":{"v":)" + nested_arrays(60000) + "}}";
  auto parsed = parse_json_pruned(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value().too_deep);
  EXPECT_EQ(parsed.value().value["c"], "cmd");
  EXPECT_TRUE(json_depth_within(parsed.value().value));
  auto shallow = parse_json_pruned(R"({"a":[[1]]})");
  ASSERT_TRUE(shallow.ok());
  EXPECT_FALSE(shallow.value().too_deep);
  EXPECT_EQ(shallow.value().value, json::parse(R"({"a":[[1]]})"));
  EXPECT_FALSE(parse_json_pruned(nested_arrays(200) + ",").ok());
}

TEST(JsonLimits, DepthOfABuiltValueWithoutRecursion) {
  // Built in code, 200,000 deep: the check walks it without growing the stack.
  json deep = json::array();
  json* inner = &deep;
  for (int i = 0; i < 200000; ++i) {
    inner->push_back(json::array());
    inner = &inner->back();
  }
  EXPECT_EQ(json_depth(deep), 200001u);
  EXPECT_FALSE(json_depth_within(deep));
  EXPECT_TRUE(json_depth_within(deep, 200001));
  EXPECT_EQ(json_depth(json(5)), 0u);
  EXPECT_EQ(json_depth(json::object()), 1u);
  EXPECT_EQ(json_depth(json::parse(R"({"a":[{}],"b":1})")), 3u);
}

}  // namespace
}  // namespace morvenline::framework
