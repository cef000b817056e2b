#pragma once
// The static application context the framework is built from: identity, windows, permission list,
// embedded assets. Plain data, built once at start-up.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvenline::framework {

struct WindowSettings {
  std::string label;
  std::string url;  // "index.html" opens the origin's root "/"
  std::string title;
  double width = 800;
  double height = 600;
  bool center = false;
  bool maximized = false;
  bool devtools = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;     // "1.0.1"
  std::string identifier;  // names the per-user folders
  std::vector<WindowSettings> windows;
  std::string frontend_dist;  // where the build took the web interface from
  std::string dev_url;        // development builds load pages from here instead
  std::vector<std::string> bundle_icons;
  std::string bundle_type;  // "MSI"
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::uint32_t major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
};

// A numbered scope: JSON values the owning plugin reads when it runs the command.
struct CommandScope {
  std::uint32_t number = 0;
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Grant {
  std::vector<std::string> windows;   // label globs, e.g. "*", "main"
  std::vector<std::string> webviews;  // empty: the window patterns decide
  bool local_origin_only = true;
  std::optional<std::uint32_t> scope;  // number of a CommandScope
};

struct AllowEntry {
  std::string key;  // "plugin:<plugin>|<command>"
  std::vector<Grant> grants;
};

struct GlobalScope {
  std::string plugin;
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct IpcAllowList {
  std::vector<AllowEntry> entries;  // sorted by key for lookup
  std::vector<CommandScope> scopes;
  std::vector<GlobalScope> global_scopes;
  std::vector<std::string> denied;  // empty
};

// The embedded web files: exact-match lookup of an absolute URL path to its Brotli stream.
struct AssetEntry {
  std::string_view path;
  const std::uint8_t* data = nullptr;  // raw Brotli stream
  std::size_t size = 0;
};

struct AssetTable {
  const AssetEntry* entries = nullptr;
  std::size_t count = 0;
  // Constant-time exact lookup generated with the table; gives nullptr when the key is absent.
  const AssetEntry* (*find)(std::string_view key) = nullptr;
  std::vector<std::string> script_hashes;
};

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  AssetTable assets;
  Image default_window_icon;
  IpcAllowList allow_list;
  std::vector<std::string> plugin_manifests;
};

}  // namespace morvenline::framework
