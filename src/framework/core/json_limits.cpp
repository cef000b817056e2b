/*
 * Parses JSON through the library's SAX interface into a tree that LimitedBuilder builds. The
 * builder counts container depth and, past kMaxJsonDepth, either stops the parse or replaces the
 * too-deep container with null. parse_json_limited and parse_json_pruned differ only in that
 * choice, and run turns a stopped parse into an error text. json_depth and json_depth_within walk
 * an already built tree with an explicit stack instead of recursion.
 */
#include "json_limits.hpp"

#include <utility>
#include <vector>

namespace morvenline::framework {

namespace {

using nlohmann::json;

// Builds the tree from the parser's events (the parser itself keeps its nesting on a heap stack),
// refusing or pruning containers below the limit.
class LimitedBuilder {
 public:
  LimitedBuilder(std::size_t limit, bool prune) : limit_(limit), prune_(prune) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
  bool string(json::string_t& v) { return put(std::move(v)); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    // A key is kept only while the innermost open container is a kept one; keys inside a pruned
    // part are dropped.
    if (depth_ <= limit_) key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  json take() { return std::move(root_); }

 private:
  json* insert(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    // In an object, key_ holds the last key read, so a repeated key overwrites the earlier value.
    json& slot = top[key_];
    slot = std::move(value);
    return &slot;
  }

  template <typename V>
  bool put(V&& v) {
    if (depth_ > limit_) return true;  // inside a pruned part
    insert(json(std::forward<V>(v)));
    return true;
  }

  bool open(json empty) {
    ++depth_;
    // Example with limit 128: the 129th nested opening sets too_deep_. Without pruning, the false
    // return stops the parse here. With pruning, this container is recorded as null and everything
    // inside it is ignored.
    if (depth_ > limit_) {
      too_deep_ = true;
      if (!prune_) return false;
      // Only the outermost pruned container leaves a null in its parent; the deeper ones lie
      // inside it and add nothing.
      if (depth_ == limit_ + 1) insert(nullptr);
      return true;
    }
    stack_.push_back(insert(std::move(empty)));
    return true;
  }

  bool close() {
    // The test uses the depth before the decrement, so closing a pruned container only counts
    // down, matching an open that pushed nothing onto stack_.
    if (depth_-- > limit_) return true;
    stack_.pop_back();
    return true;
  }

  std::size_t limit_;
  bool prune_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  json root_;
  std::vector<json*> stack_;
  std::string key_;
  std::string error_;
};

// Parses into `builder`; gives the error text when the parse stopped.
Outcome<Done> run(std::string_view text, LimitedBuilder& builder) {
  // A false from the parser means either a syntax error, where the builder stored the text, or a
  // stop for depth, which leaves no text and falls to the last line.
  if (json::sax_parse(text.begin(), text.end(), &builder)) return success(Done{});
  if (!builder.error().empty()) return failure<Done, std::string>(builder.error());
  return failure<Done, std::string>(json_too_deep_text());
}

}  // namespace

std::string json_too_deep_text(std::size_t limit) {
  return "JSON nesting is deeper than " + std::to_string(limit) + " levels";
}

Outcome<json> parse_json_limited(std::string_view text) {
  LimitedBuilder builder(kMaxJsonDepth, false);
  auto parsed = run(text, builder);
  if (!parsed.ok()) return failure<json, std::string>(parsed.error());
  return success(builder.take());
}

Outcome<PrunedJson> parse_json_pruned(std::string_view text) {
  LimitedBuilder builder(kMaxJsonDepth, true);
  auto parsed = run(text, builder);
  if (!parsed.ok()) return failure<PrunedJson, std::string>(parsed.error());
  const bool too_deep = builder.too_deep();
  return success(PrunedJson{builder.take(), too_deep});
}

std::size_t json_depth(const json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    // The depth follows the header's counting: a scalar stays 0, [1] gives 1 and [[]] gives 2.
    if (depth + 1 > deepest) deepest = depth + 1;
    for (const auto& child : *node) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool json_depth_within(const json& value, std::size_t limit) {
  std::vector<std::pair<const json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    // Returns at the first container found past the limit, without walking further.
    if (depth + 1 > limit) return false;
    for (const auto& child : *node) todo.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace morvenline::framework
