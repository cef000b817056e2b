/*
 * Builds the framework's IPC allow list from a table of command groups. Each command in a group
 * becomes one entry keyed "plugin:<plugin>|<command>". That entry holds an unscoped grant, a grant
 * tied to a numbered command scope, or both, as the group's Grants say, and the entries are then
 * sorted by key. The scope table links each scope number to the paths or origins it allows, and a
 * global scope for the fs plugin lists temp-folder paths.
 */
#include "allow_list.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace morvenline::host {
namespace {

using framework::AllowEntry;
using framework::CommandScope;
using framework::Grant;
using nlohmann::json;

// Which grants a command gets: one without scope, one with a scope, or both.
struct Grants {
  // With both set, a command gets two grants. The table uses only the default kPlain and the two
  // helpers below.
  bool unscoped = true;
  std::optional<std::uint32_t> scope;
};
constexpr Grants kPlain{true, std::nullopt};
// scoped(n) gives only the scope-n grant, while plain_and_scoped(n) gives an unscoped grant and
// the scope-n grant.
constexpr Grants scoped(std::uint32_t number) {
  return {false, number};
}
constexpr Grants plain_and_scoped(std::uint32_t number) {
  return {true, number};
}

struct PluginCommands {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
  Grants grants = kPlain;
};

// Every grant covers the window patterns "*" and "main" and local origin only; grants differ only
// in scope.
Grant make_grant(std::optional<std::uint32_t> scope) {
  Grant grant;
  grant.windows = {"*", "main"};
  grant.local_origin_only = true;
  grant.scope = scope;
  return grant;
}

void add(std::vector<AllowEntry>& entries, const PluginCommands& group) {
  for (std::string_view command : group.commands) {
    AllowEntry entry;
    // For example, read_file in an fs group under plain_and_scoped(kFsReadScope) gives key
    // "plugin:fs|read_file" with two grants: one without scope and one with scope 1.
    entry.key = "plugin:" + std::string(group.plugin) + "|" + std::string(command);
    if (group.grants.unscoped) entry.grants.push_back(make_grant(std::nullopt));
    if (group.grants.scope) entry.grants.push_back(make_grant(group.grants.scope));
    entries.push_back(std::move(entry));
  }
}

// Every path below the temp scope; both fs command scopes allow it.
json temp_folder_tree() {
  return json{{"path", "**"}, {"scope", "temp"}};
}

// One {"url": origin} object per HTTP origin, and each HTTP command scope gets its own copy.
std::vector<json> http_origins() {
  std::vector<json> allow;
  for (std::string_view origin : {kHttpTestingOrigin, kHttpApiOrigin, kHttpSecondApiOrigin})
    allow.push_back(json{{"url", std::string(origin)}});
  return allow;
}

}  // namespace

framework::IpcAllowList build_allow_list() {
  // A plugin appears in several groups when its commands need different grants, as fs and http do.
  // No command name repeats across one plugin's groups, so no two entries share a key.
  const std::initializer_list<PluginCommands> groups = {
      {"app", {"bundle_type", "identifier", "name", "framework_version", "version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"fstat", "lstat", "open", "read", "seek", "stat", "unwatch", "watch"},
       scoped(kFsReadScope)},
      {"fs",
       {"exists", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next"},
       plain_and_scoped(kFsReadScope)},
      {"fs",
       {"copy_file", "create", "ftruncate", "remove", "rename", "truncate", "write", "write_file",
        "write_text_file"},
       scoped(kFsWriteScope)},
      {"fs", {"mkdir"}, plain_and_scoped(kFsWriteScope)},
      {"fs", {"scope-app-index", "scope-app-recursive"}},
      {"global-shortcut", {"is_registered", "register", "unregister", "unregister_all"}},
      {"http", {"fetch"}, scoped(kHttpFetchScope)},
      {"http", {"fetch_cancel"}, scoped(kHttpFetchCancelScope)},
      {"http", {"fetch_read_body"}, scoped(kHttpFetchReadBodyScope)},
      {"http", {"fetch_send"}, scoped(kHttpFetchSendScope)},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
        "reset", "save", "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
  };

  framework::IpcAllowList list;
  for (const PluginCommands& group : groups) add(list.entries, group);
  // Sorted after all groups are added, because the table is grouped by plugin and grant shape, not
  // by key.
  std::sort(list.entries.begin(), list.entries.end(),
            [](const AllowEntry& a, const AllowEntry& b) { return a.key < b.key; });

  // Each scope pairs its number with its allowed objects; the third member is left empty for every
  // scope.
  list.scopes = {
      CommandScope{kFsReadScope, {temp_folder_tree()}, {}},
      CommandScope{kFsWriteScope, {temp_folder_tree()}, {}},
      CommandScope{kHttpFetchScope, http_origins(), {}},
      CommandScope{kHttpFetchCancelScope, http_origins(), {}},
      CommandScope{kHttpFetchReadBodyScope, http_origins(), {}},
      CommandScope{kHttpFetchSendScope, http_origins(), {}},
  };

  // The fs plugin's global scope lists the temp tree, $TEMP itself and the entries directly inside
  // it.
  framework::GlobalScope fs_global;
  fs_global.plugin = "fs";
  for (int twice = 0; twice < 2; ++twice) {
    fs_global.allow.push_back(temp_folder_tree());
    fs_global.allow.push_back(json{{"path", "$TEMP"}});
    fs_global.allow.push_back(json{{"path", "$TEMP/*"}});
  }
  list.global_scopes.push_back(std::move(fs_global));
  return list;
}

}  // namespace morvenline::host
