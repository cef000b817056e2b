#pragma once
// The nesting limit of every JSON value the native side takes in: bridge messages from pages and
// the files the store reads. Parsing refuses deeper input before any tree is built, so no part of
// the program (the tree's destructor, dump, comparisons) ever recurses deeper than the limit.
// Portable: no GTK include.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace morvenline::framework {

// Arrays and objects may nest this deep: a scalar has depth 0, `[]`, `[1]` and `{"a":1}` depth 1,
// `[[]]` depth 2.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses `text` as one JSON value (surrounding white space allowed). Deeper nesting than
// kMaxJsonDepth gives "JSON nesting is deeper than 128 levels"; bad syntax gives the parser's
// text ("syntax error while parsing ..."). Never builds a tree deeper than the limit.
Outcome<nlohmann::json> parse_json_limited(std::string_view text);

// A parse that keeps going past too-deep parts: every array or object below the limit stands as
// null in `value`, and `too_deep` says that one was there. Bad syntax is still an error. Lets a
// caller read the top of a message (who sent it, which command) and then refuse its arguments.
struct PrunedJson {
  nlohmann::json value;
  bool too_deep = false;
};
Outcome<PrunedJson> parse_json_pruned(std::string_view text);

// The nesting depth of a built value, found without recursion.
std::size_t json_depth(const nlohmann::json& value);

// True when `value` nests no deeper than `limit`; stops looking once the limit is passed.
// Iterative, so any depth is safe to check.
bool json_depth_within(const nlohmann::json& value, std::size_t limit = kMaxJsonDepth);

// The error text of a value nested deeper than `limit`.
std::string json_too_deep_text(std::size_t limit = kMaxJsonDepth);

}  // namespace morvenline::framework
