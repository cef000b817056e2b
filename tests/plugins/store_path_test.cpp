// Store files against a hostile data folder: symbolic links planted in it, temporaries left by
// ended processes, files nested deeper than the bridge's limit, and a FIFO in place of a file.
#include "framework/plugins/store/store_path.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/plugins/store/store_file.hpp"
#include "framework/plugins/store/store_registry.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace morvenline::framework::store;

namespace {

// POSIX only, through mkdtemp: a fresh empty folder, removed with all its contents at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "store-path-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Registry registry_in(const fs::path& folder) {
  Registry registry;
  registry.data_dir = folder;
  return registry;
}

// depth nested empty arrays: nested(2) is "[[]]", two levels deep.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A data folder with a folder and a file outside it, and links to both planted inside it.
struct PlantedLinks {
  // root is declared first, so it is built before data and outside, which are derived from its
  // path.
  TempDir root;
  fs::path data = root.path / "data";
  fs::path outside = root.path / "outside";
  PlantedLinks() {
    fs::create_directories(data);
    fs::create_directories(outside);
    write_text(outside / "secret.json", R"({"secret": "outside"})");
    // data/linked points at the outside folder, and data/file.json points at outside/secret.json.
    fs::create_directory_symlink(outside, data / "linked");
    fs::create_symlink(outside / "secret.json", data / "file.json");
  }
};

TEST(StoreLinks, LoadDoesNotFollowALinkBelowTheDataFolder) {
  PlantedLinks planted;
  Registry registry = registry_in(planted.data);
  // A link as a folder on the way and a link as the file itself are both refused.
  for (const std::string name : {"linked/secret.json", "file.json"}) {
    auto loaded = run_store_command(registry, "load", {{"path", name}});
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_NE(loaded.error().find("passes through a symbolic link"), std::string::npos)
        << loaded.error();
  }
  // A refused load opens no store.
  EXPECT_TRUE(registry.stores.empty());
}

TEST(StoreLinks, SaveDoesNotWriteThroughALinkPlantedAfterLoad) {
  PlantedLinks planted;
  Registry registry = registry_in(planted.data);
  // Both stores open while their paths hold no link; then the links appear.
  auto sub = run_store_command(registry, "load",
                               {{"path", "sub/s.json"}, {"options", {{"autoSave", false}}}});
  auto top = run_store_command(registry, "load",
                               {{"path", "top.json"}, {"options", {{"autoSave", false}}}});
  ASSERT_TRUE(sub.ok() && top.ok());
  for (const auto& rid : {sub.value(), top.value()}) {
    ASSERT_TRUE(
        run_store_command(registry, "set", {{"rid", rid}, {"key", "k"}, {"value", 1}}).ok());
  }
  // sub and top.json do not exist yet because nothing was saved, so the links can take their
  // place.
  fs::create_directory_symlink(planted.outside, planted.data / "sub");
  fs::create_symlink(planted.outside / "secret.json", planted.data / "top.json");

  // The link check runs again at save time, not only at load.
  for (const auto& rid : {sub.value(), top.value()}) {
    auto saved = run_store_command(registry, "save", {{"rid", rid}});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("passes through a symbolic link"), std::string::npos);
  }
  // save_all meets the same refusal for both stores.
  EXPECT_EQ(save_all(registry).size(), 2u);
  // Nothing was written into outside, and top.json is still the link rather than a renamed file.
  EXPECT_EQ(names_in(planted.outside), std::vector<std::string>{"secret.json"});
  EXPECT_EQ(read_text(planted.outside / "secret.json"), R"({"secret": "outside"})");
  EXPECT_TRUE(fs::is_symlink(planted.data / "top.json"));
}

// Only links below the data folder are refused. The data folder path itself resolves through its
// link into real.
TEST(StoreLinks, TheDataFolderItselfMayBeReachedThroughALink) {
  TempDir root;
  fs::create_directories(root.path / "real");
  fs::create_directory_symlink(root.path / "real", root.path / "data");
  Registry registry = registry_in(root.path / "data");
  auto rid = run_store_command(registry, "load", {{"path", "nested/s.json"}});
  ASSERT_TRUE(rid.ok()) << rid.error();
  ASSERT_TRUE(
      run_store_command(registry, "set", {{"rid", rid.value()}, {"key", "k"}, {"value", 1}}).ok());
  ASSERT_TRUE(run_store_command(registry, "save", {{"rid", rid.value()}}).ok());
  EXPECT_EQ(json::parse(read_text(root.path / "real" / "nested" / "s.json")), json({{"k", 1}}));
}

TEST(StoreLinks, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  TempDir dir;
  // Opening a FIFO for reading blocks until a writer appears, so the read has to report the file
  // type instead.
  ASSERT_EQ(::mkfifo((dir.path / "s.json").c_str(), 0600), 0);
  auto entries = read_store_file(dir.path, dir.path / "s.json");
  ASSERT_FALSE(entries.ok());
  EXPECT_NE(entries.error().find("not a regular file"), std::string::npos) << entries.error();
}

TEST(StoreTemporaries, LoadRemovesTheStoresStaleTemporariesOnly) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  write_text(dir.path / "sub" / "s.json", R"({"kept": true})");
  // A temporary of s.json is "." + "s.json" + ".tmp-" followed by six letters or digits. These
  // three match and are removed by load.
  const std::vector<std::string> stale = {".s.json.tmp-a1B2c3", ".s.json.tmp-ZZZZZZ",
                                          ".s.json.tmp-000000"};
  // Another store's temporary, five or seven characters after the dash, and a name without the
  // leading dot are all kept.
  const std::vector<std::string> others = {".other.json.tmp-abcdef", ".s.json.tmp-abc",
                                           "s.json.tmp-abcdef", ".s.json.tmp-abcdefg"};
  for (const auto& name : stale) write_text(dir.path / "sub" / name, "{\"half");
  for (const auto& name : others) write_text(dir.path / "sub" / name, "x");

  Registry registry = registry_in(dir.path);
  auto rid = run_store_command(registry, "load", {{"path", "sub/s.json"}});
  ASSERT_TRUE(rid.ok()) << rid.error();
  std::vector<std::string> expected = others;
  expected.push_back("s.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path / "sub"), expected);
  // After the cleanup, load still reads s.json itself.
  EXPECT_EQ(run_store_command(registry, "get", {{"rid", rid.value()}, {"key", "kept"}}).value(),
            json::array({true, true}));
}

TEST(StoreTemporaries, NamesOfTheWritersPattern) {
  EXPECT_TRUE(is_store_temporary(".a.json.tmp-Ab12Cd", "a.json"));
  // All six characters must be letters or digits, and the prefix must name this exact store.
  EXPECT_FALSE(is_store_temporary(".a.json.tmp-Ab12C.", "a.json"));
  EXPECT_FALSE(is_store_temporary(".b.json.tmp-Ab12Cd", "a.json"));
  EXPECT_FALSE(is_store_temporary("a.json", "a.json"));
}

TEST(StoreDepth, AFileDeeperThanTheLimitIsRefusedAndLeftAlone) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  for (std::size_t depth : {std::size_t{128}, std::size_t{60000}}) {
    // The entries object is one level: a value 128 deep makes the file 129 deep.
    const std::string text = "{\"v\":" + nested(depth) + "}";
    write_text(dir.path / "deep.json", text);
    auto loaded = run_store_command(registry, "load", {{"path", "deep.json"}});
    ASSERT_FALSE(loaded.ok()) << depth;
    EXPECT_NE(loaded.error().find("JSON nesting is deeper than 128 levels"), std::string::npos)
        << loaded.error();
    // A refused file is neither rewritten nor removed. save_all then has no opened store to write.
    EXPECT_EQ(read_text(dir.path / "deep.json"), text);
  }
  EXPECT_TRUE(save_all(registry).empty());
}

TEST(StoreDepth, ValuesUpToTheLimitGoThroughSetGetSaveAndLoad) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  auto rid =
      run_store_command(registry, "load", {{"path", "s.json"}, {"options", {{"autoSave", false}}}});
  ASSERT_TRUE(rid.ok());
  // The deepest value set accepts, because one level is left for the entries object.
  const json deepest = json::parse(nested(127));
  ASSERT_TRUE(
      run_store_command(registry, "set", {{"rid", rid.value()}, {"key", "v"}, {"value", deepest}})
          .ok());
  // One more array makes the value 128 deep, which set refuses with exactly this message.
  auto too_deep = run_store_command(
      registry, "set", {{"rid", rid.value()}, {"key", "w"}, {"value", json::array({deepest})}});
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(),
            "invalid args `value` for command `set`: JSON nesting is deeper than 127 levels");
  ASSERT_TRUE(run_store_command(registry, "save", {{"rid", rid.value()}}).ok());

  // A new registry loads the 128-deep file, so reading accepts exactly the depth that writing
  // allows.
  Registry fresh = registry_in(dir.path);
  auto again = run_store_command(fresh, "load", {{"path", "s.json"}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(run_store_command(fresh, "get", {{"rid", again.value()}, {"key", "v"}}).value(),
            json::array({deepest, true}));
}

}  // namespace
