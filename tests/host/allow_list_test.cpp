// The permission list of the plugin commands and the permission check over it.
#include "allow_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "framework/core/permissions.hpp"

namespace morvenline::host {
namespace {

using framework::IpcAllowList;
using nlohmann::json;

// Built once on first use and shared by every test below.
const IpcAllowList& allow_list() {
  static const IpcAllowList list = build_allow_list();
  return list;
}

// The text between the 7-character prefix and the first '|': "plugin:global-shortcut|register"
// gives "global-shortcut".
std::string plugin_of(const std::string& key) {
  return key.substr(7, key.find('|') - 7);  // after "plugin:"
}

// Linear search by exact key; nullptr when absent, so callers assert before dereferencing.
const framework::AllowEntry* entry(const std::string& key) {
  for (const auto& e : allow_list().entries)
    if (e.key == key) return &e;
  return nullptr;
}

// 145 is the sum of the per-plugin counts below: 5+5+4+26+4+4+5+22+8+1+14+11+7+29.
TEST(AllowList, Holds145SortedDistinctEntriesWithTheCountsPerPlugin) {
  const auto& entries = allow_list().entries;
  ASSERT_EQ(entries.size(), 145u);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
  // A set as large as the list proves the keys distinct; sortedness alone would allow equal
  // neighbours.
  std::set<std::string> keys;
  std::map<std::string, int> per_plugin;
  for (const auto& e : entries) {
    // rfind from position 0 returns 0 only when the key starts with the prefix.
    EXPECT_EQ(e.key.rfind("plugin:", 0), 0u) << e.key;
    keys.insert(e.key);
    ++per_plugin[plugin_of(e.key)];
  }
  EXPECT_EQ(keys.size(), 145u);
  const std::map<std::string, int> expected = {
      {"app", 5},    {"dialog", 5}, {"event", 4},   {"fs", 26},    {"global-shortcut", 4},
      {"http", 4},   {"image", 5},  {"menu", 22},   {"path", 8},   {"resources", 1},
      {"store", 14}, {"tray", 11},  {"webview", 7}, {"window", 29}};
  EXPECT_EQ(per_plugin, expected);
  EXPECT_TRUE(allow_list().denied.empty());
}

// Each entry has one or two grants, and each grant names exactly the patterns "*" then "main", no
// webviews, and the local origin.
TEST(AllowList, EveryGrantCoversAllWindowsFromTheLocalOriginOnly) {
  for (const auto& e : allow_list().entries) {
    ASSERT_FALSE(e.grants.empty()) << e.key;
    ASSERT_LE(e.grants.size(), 2u) << e.key;
    for (const auto& grant : e.grants) {
      EXPECT_EQ(grant.windows, (std::vector<std::string>{"*", "main"})) << e.key;
      EXPECT_TRUE(grant.webviews.empty()) << e.key;
      EXPECT_TRUE(grant.local_origin_only) << e.key;
    }
  }
}

// The scope numbers of an entry's grants, 0 standing for a grant without scope.
std::vector<std::uint32_t> scopes_of(const std::string& key) {
  // Dereferences entry() unchecked, so the key must be in the list.
  std::vector<std::uint32_t> out;
  for (const auto& grant : entry(key)->grants) out.push_back(grant.scope.value_or(0));
  return out;
}

TEST(AllowList, FileAndHttpEntriesCarryTheirScopes) {
  const std::map<std::string, std::vector<std::uint32_t>> expected = {
      {"plugin:fs|stat", {kFsReadScope}},
      {"plugin:fs|watch", {kFsReadScope}},
      {"plugin:fs|read_file", {0, kFsReadScope}},
      {"plugin:fs|read_text_file_lines_next", {0, kFsReadScope}},
      {"plugin:fs|write_file", {kFsWriteScope}},
      {"plugin:fs|remove", {kFsWriteScope}},
      {"plugin:fs|mkdir", {0, kFsWriteScope}},
      {"plugin:fs|scope-app-index", {0}},
      {"plugin:http|fetch", {kHttpFetchScope}},
      {"plugin:http|fetch_cancel", {kHttpFetchCancelScope}},
      {"plugin:http|fetch_read_body", {kHttpFetchReadBodyScope}},
      {"plugin:http|fetch_send", {kHttpFetchSendScope}},
      {"plugin:store|get", {0}},
  };
  for (const auto& [key, scopes] : expected) {
    ASSERT_NE(entry(key), nullptr) << key;
    EXPECT_EQ(scopes_of(key), scopes) << key;
  }
  int fs_scoped = 0;
  for (const auto& e : allow_list().entries)
    if (plugin_of(e.key) == "fs" && scopes_of(e.key) != std::vector<std::uint32_t>{0}) ++fs_scoped;
  EXPECT_EQ(fs_scoped, 24);  // all file commands but the two scope-app keys
}

TEST(AllowList, ScopesAndTheFileGlobalScope) {
  const auto& scopes = allow_list().scopes;
  ASSERT_EQ(scopes.size(), 6u);
  const json temp = {{"path", "**"}, {"scope", "temp"}};
  const std::vector<json> origins = {{{"url", std::string(kHttpTestingOrigin)}},
                                     {{"url", std::string(kHttpApiOrigin)}},
                                     {{"url", std::string(kHttpSecondApiOrigin)}}};
  // Scopes sit in number order at index number-1: numbers 1 and 2 allow the temp path, 3 to 6 the
  // three HTTP origins.
  for (std::uint32_t number = 1; number <= 6; ++number) {
    const auto& scope = scopes[number - 1];
    EXPECT_EQ(scope.number, number);
    EXPECT_EQ(scope.allow, number <= 2 ? std::vector<json>{temp} : origins) << number;
    EXPECT_TRUE(scope.deny.empty());
  }
  for (const auto& origin : origins) {
    const std::string url = origin["url"];
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    EXPECT_EQ(url.find('/', 8), std::string::npos) << "an origin has no path: " << url;
  }
  ASSERT_EQ(allow_list().global_scopes.size(), 1u);
  const auto& global = allow_list().global_scopes[0];
  EXPECT_EQ(global.plugin, "fs");
  // The global file scope is these three values twice over, six in all; with a command's own
  // single value this gives the 7 seen for read_file.
  const std::vector<json> three = {temp, {{"path", "$TEMP"}}, {{"path", "$TEMP/*"}}};
  std::vector<json> six = three;
  six.insert(six.end(), three.begin(), three.end());
  EXPECT_EQ(global.allow, six);
  EXPECT_TRUE(global.deny.empty());
}

TEST(PermissionCheck, GrantsListedCommandsToEveryWindowOfTheLocalOrigin) {
  // The empty label is included because the "*" pattern of every grant also matches an empty
  // label.
  for (std::string window : {"main", "OrderStatus-3", "BillWindow-12", ""}) {
    for (std::string name : {"plugin:store|get", "plugin:dialog|confirm", "plugin:window|create",
                             "plugin:event|listen", "plugin:global-shortcut|register"}) {
      const auto call = framework::check_permission(allow_list(), name, window, true);
      ASSERT_TRUE(call.ok()) << name << " from " << window << ": " << call.error();
      // The checked call splits the name back into plugin and command, which rejoin to the name.
      EXPECT_EQ("plugin:" + call.value().plugin + "|" + call.value().command, name);
      // These commands carry no scope, so nothing is allowed beyond the bare permission.
      EXPECT_TRUE(call.value().scope_allow.empty());
    }
  }
  const auto shortcut = framework::check_permission(
      allow_list(), "plugin:global-shortcut|unregister_all", "main", true);
  ASSERT_TRUE(shortcut.ok());
  EXPECT_EQ(shortcut.value().plugin, "global-shortcut");
  EXPECT_EQ(shortcut.value().command, "unregister_all");
}

TEST(PermissionCheck, RefusesUnlistedNamesAndOtherOrigins) {
  const struct {
    std::string name;
    bool local;
  } refused[] = {
      {"plugin:window|set_title", true},
      {"plugin:window|set_focus", true},
      {"plugin:window|minimize", true},
      {"plugin:store|get ", true},
      {"plugin:Store|get", true},
      {"store|get", true},
      {"plugin:store", true},
      {"", true},
      {"plugin:store|get", false},
      {"plugin:dialog|confirm", false},
  };
  // Every refusal, whether for a trailing space, a capitalised plugin, a missing prefix, a missing
  // command or a foreign origin, gives the same text.
  for (const auto& r : refused) {
    const auto call = framework::check_permission(allow_list(), r.name, "main", r.local);
    ASSERT_FALSE(call.ok()) << r.name;
    EXPECT_EQ(call.error(), "Command " + r.name + " not allowed by ACL");
  }
}

TEST(PermissionCheck, FileReadingPassesWithItsScopeAndTheGlobalScope) {
  // Passes the check; the file plugin is not registered, so the framework answers "not found".
  const auto call =
      framework::check_permission(allow_list(), "plugin:fs|read_file", "OrderStatus-3", true);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().plugin, "fs");
  EXPECT_EQ(call.value().command, "read_file");
  // The reading scope's one value, then the six values of the global scope.
  ASSERT_EQ(call.value().scope_allow.size(), 7u);
  EXPECT_EQ(call.value().scope_allow[0], (json{{"path", "**"}, {"scope", "temp"}}));
  EXPECT_TRUE(call.value().scope_deny.empty());

  // Fetch's scope allows the three origins; no global scope is listed for http, so nothing is
  // added to them.
  const auto fetch = framework::check_permission(allow_list(), "plugin:http|fetch", "main", true);
  ASSERT_TRUE(fetch.ok());
  EXPECT_EQ(fetch.value().scope_allow.size(), 3u);
}

TEST(LabelGlob, MatchesStarsQuestionMarksAndLiterals) {
  const struct {
    std::string pattern, label;
    bool matches;
  } cases[] = {
      {"*", "main", true},
      {"*", "", true},
      {"*", "OrderStatus-3", true},
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "main", false},
      {"OrderStatus-?", "OrderStatus-3", true},
      {"OrderStatus-?", "OrderStatus-12", false},
      {"Order*-*", "OrderStatus-12", true},
      {"a*b*c", "abxxbyc", true},
      {"a*b*c", "abxxbyd", false},
      {"*x", "abc", false},
      {"?", "\xc3\xa9", true},
      {"**", "anything", true},
      {"B?llWindow-*", "BillWindow-1", true},
  };
  // Matching is case-sensitive and whole-label; '*' also matches nothing ("*" vs ""), while '?'
  // needs exactly one ("OrderStatus-?" refuses "12"), and an empty pattern matches only an empty
  // label.
  for (const auto& c : cases)
    EXPECT_EQ(framework::label_matches(c.pattern, c.label), c.matches)
        << '"' << c.pattern << "\" vs \"" << c.label << '"';
}

}  // namespace
}  // namespace morvenline::host
