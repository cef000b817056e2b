#pragma once
// The permission check of "plugin:" requests.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "base/outcome.hpp"

namespace morvenline::framework {

struct PermittedCall {
  std::string plugin;                       // between "plugin:" and "|"
  std::string command;                      // after "|"
  std::vector<nlohmann::json> scope_allow;  // values of the matched grant's scope, if any
  std::vector<nlohmann::json> scope_deny;
};

// Error: "Command <name> not allowed by ACL".
Outcome<PermittedCall> check_permission(const IpcAllowList& list, std::string_view name,
                                        std::string_view window_label, bool local_origin);

// Glob match of a window label ("*", "?", literal characters).
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace morvenline::framework
