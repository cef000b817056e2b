// The parsing of bridge messages under the nesting limit, over any text a page can post: a value
// within the limit parses as the plain parser reads it, a deeper one is refused with the limit's
// text (or pruned: its too-deep parts null, the rest as read), bad syntax is an error, and no tree
// deeper than the limit is ever built. The plain parser's reading is the reference; inputs are a
// few kilobytes, so it is safe with it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/json_limits.hpp"
#include "fuzz_support.hpp"

namespace {

using morvenline::fuzz::check;
using nlohmann::json;
namespace fw = morvenline::framework;

// `value` with every array or object nested deeper than `limit` replaced by null, without
// recursion.
json pruned(json value, std::size_t limit) {
  std::vector<std::pair<json*, std::size_t>> pending{
      {&value, 0}};  // a value and its container depth
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth + 1 > limit) {
      *v = nullptr;
      continue;
    }
    for (auto& child : *v) pending.push_back({&child, depth + 1});
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json reference = json::parse(text, nullptr, false);
  auto limited = fw::parse_json_limited(text);
  auto pruned_parse = fw::parse_json_pruned(text);

  if (reference.is_discarded()) {
    check(!limited.ok(), "bad syntax is an error under the limit");
    check(!pruned_parse.ok() || pruned_parse.value().too_deep,
          "bad syntax is an error when pruning, unless it lies in a pruned part");
    return 0;
  }
  const std::size_t depth = fw::json_depth(reference);
  check(fw::json_depth_within(reference) == (depth <= fw::kMaxJsonDepth),
        "the depth check agrees with the depth");
  if (depth <= fw::kMaxJsonDepth) {
    check(limited.ok() && limited.value() == reference, "a value within the limit parses as read");
    check(pruned_parse.ok() && !pruned_parse.value().too_deep &&
              pruned_parse.value().value == reference,
          "pruning leaves a value within the limit as read");
    (void)limited.value().dump();
  } else {
    check(!limited.ok() && limited.error() == fw::json_too_deep_text(),
          "a deeper value is refused with the limit's text");
    check(pruned_parse.ok() && pruned_parse.value().too_deep, "pruning says a part was too deep");
    check(fw::json_depth(pruned_parse.value().value) <= fw::kMaxJsonDepth,
          "a pruned value is within the limit");
    check(pruned_parse.value().value == pruned(reference, fw::kMaxJsonDepth),
          "pruning nulls the too-deep parts and keeps the rest");
  }
  return 0;
}
