/*
 * Decides whether a page may run a "plugin:" command, and gathers the scope values that come with
 * the call. check_permission refuses names without the prefix, names on the deny list and names
 * missing from the sorted entries. It then needs at least one grant whose window patterns match
 * the label through label_matches. The scopes of every matching grant, plus the plugin's global
 * scopes, go into the PermittedCall.
 */
#include "permissions.hpp"

#include <algorithm>

namespace morvenline::framework {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool is_continuation(char c) {
  // UTF-8 continuation bytes have the top bits 10, so skipping them makes "?" and a retried "*"
  // step over a whole code point.
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

bool grant_matches(const Grant& grant, std::string_view window_label, bool local_origin) {
  // A grant limited to the local origin never matches a page of another origin, whatever its
  // window patterns.
  if (grant.local_origin_only && !local_origin) return false;
  return std::any_of(grant.windows.begin(), grant.windows.end(), [&](const std::string& pattern) {
    return label_matches(pattern, window_label);
  });
}

const CommandScope* find_scope(const IpcAllowList& list, std::uint32_t number) {
  for (const CommandScope& scope : list.scopes)
    if (scope.number == number) return &scope;
  return nullptr;
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob match; on a mismatch, the last "*" takes one more character.
  std::size_t p = 0, l = 0;
  // star is the position of the last "*" seen in the pattern; star_label is where its match
  // currently ends in the label.
  std::size_t star = std::string_view::npos, star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      ++l;
      while (l < label.size() && is_continuation(label[l])) ++l;  // one whole character
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Example: pattern "a*c" against "abxc". At 'b' and then at 'x' the 'c' mismatches, and the
      // star takes one more character each time. Then 'c' matches and the pattern is used up, so
      // the match succeeds.
      p = star + 1;
      l = ++star_label;
      while (l < label.size() && is_continuation(label[l])) l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Outcome<PermittedCall> check_permission(const IpcAllowList& list, std::string_view name,
                                        std::string_view window_label, bool local_origin) {
  const auto refused = [&] {
    return failure<PermittedCall, std::string>("Command " + std::string(name) +
                                               " not allowed by ACL");
  };
  if (name.substr(0, kPluginPrefix.size()) != kPluginPrefix) return refused();
  if (std::find(list.denied.begin(), list.denied.end(), name) != list.denied.end())
    return refused();
  // lower_bound relies on list.entries being sorted by key.
  const auto entry =
      std::lower_bound(list.entries.begin(), list.entries.end(), name,
                       [](const AllowEntry& e, std::string_view key) { return e.key < key; });
  if (entry == list.entries.end() || entry->key != name) return refused();

  PermittedCall call;
  bool granted = false;
  // Every matching grant counts, so the scope values of several grants add up. A grant whose scope
  // number has no CommandScope adds no values but still grants the call.
  for (const Grant& grant : entry->grants) {
    if (!grant_matches(grant, window_label, local_origin)) continue;
    granted = true;
    if (!grant.scope) continue;
    if (const CommandScope* scope = find_scope(list, *grant.scope)) {
      call.scope_allow.insert(call.scope_allow.end(), scope->allow.begin(), scope->allow.end());
      call.scope_deny.insert(call.scope_deny.end(), scope->deny.begin(), scope->deny.end());
    }
  }
  if (!granted) return refused();

  const std::string_view rest = name.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  call.plugin = std::string(rest.substr(0, bar));
  // Example: "plugin:store|get" gives plugin "store" and command "get". Without a "|", the whole
  // rest is the plugin and the command is empty.
  call.command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
  // The plugin's global scope applies to every command it runs.
  for (const GlobalScope& global : list.global_scopes) {
    if (global.plugin != call.plugin) continue;
    call.scope_allow.insert(call.scope_allow.end(), global.allow.begin(), global.allow.end());
    call.scope_deny.insert(call.scope_deny.end(), global.deny.begin(), global.deny.end());
  }
  return success(std::move(call));
}

}  // namespace morvenline::framework
