// The key-value store's files and commands: naming, round trips, when files are written,
// corrupt files, and the atomic replacement.
#include "framework/plugins/store/store_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/plugins/store/store_registry.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace morvenline::framework::store;

namespace {

struct TempDir {
  fs::path path;
  // Each instance makes a fresh empty folder, which is removed with all its contents when the
  // instance goes.
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a name of this process and a counter, created exclusively.
    static int counter = 0;
    // create_directory returns false when the name exists, so the counter moves on until a new
    // folder is made.
    do {
      path = fs::temp_directory_path() /
             ("store-test-" + std::to_string(::_getpid()) + "-" + std::to_string(++counter));
    } while (!fs::create_directory(path));
#else
    std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder, hence the writable buffer.
    path = ::mkdtemp(pattern.data());
#endif
  }
  ~TempDir() {
    fs::remove_all(path);
  }
};

std::string read_text(const fs::path& file) {
  // Binary mode keeps Windows line-ending translation out of comparisons with dump(2) output.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Sorted, so comparisons do not depend on directory order. The tests use it to show that no
// temporary file is left behind.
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

// An error fails the test, but a null value is returned so the test runs on.
json run(Registry& registry, const std::string& command, const json& args) {
  auto reply = run_store_command(registry, command, args);
  EXPECT_TRUE(reply.ok()) << command << ": " << (reply.ok() ? "" : reply.error());
  return reply.ok() ? reply.value() : json();
}

}  // namespace

TEST(StorePath, NamesInsideTheDataFolderOnly) {
  const fs::path data = "/home/u/.local/share/com.morvenline.pc";
  struct Case {
    const char* name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"morvenline_settings.json",
       "/home/u/.local/share/com.morvenline.pc/morvenline_settings.json"},
      {"nested/cache.json", "/home/u/.local/share/com.morvenline.pc/nested/cache.json"},
      {"./a.json", "/home/u/.local/share/com.morvenline.pc/a.json"},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"../other.json", nullptr},
      {"nested/../../escape.json", nullptr},
      {"nested/..", nullptr},
      {"..", nullptr},
      {".", nullptr},
      {"folder/", nullptr},
  };
  for (const auto& c : cases) {
    auto file = resolve_store_path(data, c.name);
    if (c.file) {
      ASSERT_TRUE(file.ok()) << c.name << ": " << file.error();
      EXPECT_EQ(file.value(), fs::path(c.file)) << c.name;
    } else {
      // This message is only built when the result is ok, so value() is there to print.
      ASSERT_FALSE(file.ok()) << c.name << " gave " << file.value();
      EXPECT_NE(file.error().find("application data folder"), std::string::npos);
    }
  }
}

TEST(StoreFile, RoundTripWithTwoSpaceIndent) {
  TempDir dir;
  // The sub folder does not exist yet, so the write has to create it.
  const fs::path file = dir.path / "sub" / "morvenline_settings.json";
  json entries = {{"restaurant_settings", {{"main_printer_ip", "127.0.0.1"}, {"port", 9100}}},
                  {"name", "கடை"}};
  ASSERT_TRUE(write_store_file(file, entries).ok());
  EXPECT_EQ(read_text(file), entries.dump(2));
  EXPECT_NE(read_text(file).find("\n  \"name\": \"கடை\""), std::string::npos);
  auto back = read_store_file(file);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), entries);
  // Only the store file remains in the folder, so no temporary was left.
  EXPECT_EQ(names_in(dir.path / "sub"), std::vector<std::string>{"morvenline_settings.json"});
}

TEST(StoreFile, MissingFileIsEmptyStore) {
  TempDir dir;
  // An absent file reads as an empty object, and the read does not create it.
  auto entries = read_store_file(dir.path / "absent.json");
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(entries.value(), json::object());
  EXPECT_FALSE(fs::exists(dir.path / "absent.json"));
}

TEST(StoreFile, CorruptOrNonObjectFileIsAnErrorAndLeftAlone) {
  TempDir dir;
  // A truncated object, an array, a bare string and bytes that are not UTF-8: each read fails, and
  // the file keeps its bytes.
  for (const std::string text : {"{\"a\": 1,", "[1, 2]", "\"text\"", "\xff\xfe"}) {
    const fs::path file = dir.path / "s.json";
    write_text(file, text);
    auto entries = read_store_file(file);
    EXPECT_FALSE(entries.ok()) << text;
    EXPECT_EQ(read_text(file), text);
  }
}

TEST(StoreFile, ReplacesAtomicallyAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path / "s.json";
  write_text(file, "{\"old\": true}");
#ifndef _WIN32
  ::chmod(file.c_str(), 0600);
  // The mode and inode are recorded so the check after the writes can compare them.
  struct stat before {};
  ::stat(file.c_str(), &before);
#endif

  // Over an existing file (which the C runtime's rename refuses on Windows), more than once.
  for (int round = 1; round <= 3; ++round) {
    // Each round writes a new value over the existing file, and the listing shows the temporary is
    // gone each time.
    auto replaced = write_store_file(file, json{{"new", round}});
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(read_text(file), json({{"new", round}}).dump(2));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"s.json"});
  }
#ifndef _WIN32
  struct stat after {};
  ::stat(file.c_str(), &after);
  // A new inode shows the content went into a new file that was renamed over the old one, and the
  // mode 0600 carried over to it.
  EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced by a rename, not rewritten";
  EXPECT_EQ(after.st_mode & 0777, 0600u);
#endif
}

TEST(StoreFile, FailedWriteKeepsTheOldFileWhole) {
  TempDir dir;
  const fs::path file = dir.path / "s.json";
  const std::string old_text = json({{"keep", "me"}}).dump(2);
  write_text(file, old_text);

  // A value that cannot be written as JSON (invalid UTF-8).
  auto bad = write_store_file(file, json{{"k", std::string("\xff")}});
  // The write is refused, and the old text stays whole.
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(read_text(file), old_text);

#ifdef _WIN32
  GTEST_SKIP() << "a full disk is simulated with a POSIX file size limit (setrlimit)";
#else
  // A full disk, as a file size limit: the write stops part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // The current limit is saved so it can be restored right after the one write.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 16 bytes is far below the 4096-character value, so the write hits the limit part-way. With
  // SIGXFSZ ignored, the write call reports an error instead of the signal ending the process.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit is restored on the next line, before any ASSERT can return early and leave the
  // process limited.
  auto full = write_store_file(file, json{{"big", std::string(4096, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(full.ok());
  EXPECT_NE(full.error().find("failed to write store"), std::string::npos) << full.error();
  EXPECT_EQ(read_text(file), old_text);
  // The half-written temporary is removed, and the old file is untouched.
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"s.json"});
#endif
}

TEST(StoreCommands, RoundTripThroughTheCommands) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  // load returns an unsigned resource id, and loading the same path again returns the same id.
  json rid = run(registry, "load", {{"path", "morvenline_settings.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(run(registry, "load", {{"path", "morvenline_settings.json"}}), rid)
      << "a second window gets the same store";
  EXPECT_EQ(run(registry, "get_store", {{"path", "morvenline_settings.json"}}), rid);
  // get_store finds an already loaded store without loading one; a path never loaded gives null.
  EXPECT_EQ(run(registry, "get_store", {{"path", "other.json"}}), json(nullptr));

  // get answers [value, found], which tells a missing key ([null, false]) from one stored as null
  // ([null, true]).
  EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "a"}}), json::array({nullptr, false}));
  run(registry, "set", {{"rid", rid}, {"key", "a"}, {"value", {{"x", 1}}}});
  run(registry, "set", {{"rid", rid}, {"key", "b"}, {"value", nullptr}});
  EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "a"}}), json::array({{{"x", 1}}, true}));
  EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "b"}}), json::array({nullptr, true}));
  EXPECT_EQ(run(registry, "has", {{"rid", rid}, {"key", "b"}}), json(true));
  EXPECT_EQ(run(registry, "length", {{"rid", rid}}), json(2));
  EXPECT_EQ(run(registry, "keys", {{"rid", rid}}), json({"a", "b"}));
  EXPECT_EQ(run(registry, "values", {{"rid", rid}}), json::array({{{"x", 1}}, nullptr}));
  EXPECT_EQ(run(registry, "entries", {{"rid", rid}}),
            json::array({json::array({"a", {{"x", 1}}}), json::array({"b", nullptr})}));
  // delete answers whether the key was there, so a second delete of b gives false.
  EXPECT_EQ(run(registry, "delete", {{"rid", rid}, {"key", "b"}}), json(true));
  EXPECT_EQ(run(registry, "delete", {{"rid", rid}, {"key", "b"}}), json(false));
  run(registry, "save", {{"rid", rid}});

  // A fresh registry has no open stores, so this load reads what save wrote.
  Registry fresh = registry_in(dir.path);
  json again = run(fresh, "load", {{"path", "morvenline_settings.json"}});
  EXPECT_EQ(run(fresh, "entries", {{"rid", again}}), json::array({json::array({"a", {{"x", 1}}})}));
  run(fresh, "clear", {{"rid", again}});
  EXPECT_EQ(run(fresh, "length", {{"rid", again}}), json(0));
  // The clear was never written to the file, so reload brings back its one entry.
  run(fresh, "reload", {{"rid", again}});
  EXPECT_EQ(run(fresh, "length", {{"rid", again}}), json(1)) << "reload reads the file again";
}

TEST(StoreCommands, WithoutAutoSaveOnlySaveAndExitWrite) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  int scheduled = 0;
  // Counts save requests instead of scheduling any.
  registry.schedule_save = [&](std::uint64_t) { ++scheduled; };
  const fs::path file = dir.path / "morvenline_settings.json";

  json rid = run(registry, "load",
                 {{"path", "morvenline_settings.json"}, {"options", {{"autoSave", false}}}});
  run(registry, "set", {{"rid", rid}, {"key", "restaurant_settings"}, {"value", {{"a", 1}}}});
  EXPECT_EQ(scheduled, 0);
  // Even a direct call of the autosave hook writes nothing for a store loaded with autoSave false.
  EXPECT_TRUE(autosave_due(registry, rid.get<std::uint64_t>()).ok());
  EXPECT_FALSE(fs::exists(file)) << "nothing is written before save";

  run(registry, "save", {{"rid", rid}});
  EXPECT_EQ(json::parse(read_text(file)), json({{"restaurant_settings", {{"a", 1}}}}));

  // clear changes only memory here. The file keeps the saved entry until save_all, which writes
  // every store at exit and returns the errors it met, none here.
  run(registry, "clear", {{"rid", rid}});
  EXPECT_EQ(json::parse(read_text(file)), json({{"restaurant_settings", {{"a", 1}}}}));
  EXPECT_TRUE(save_all(registry).empty());
  EXPECT_EQ(json::parse(read_text(file)), json::object()) << "exit writes the cleared store";
}

TEST(StoreCommands, AutoSaveAsksForASaveAfterEachChange) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  std::vector<std::uint64_t> scheduled;
  // Records each rid that asks for a save; the hook itself writes nothing.
  registry.schedule_save = [&](std::uint64_t rid) { scheduled.push_back(rid); };
  json rid = run(registry, "load", {{"path", "auto.json"}});
  run(registry, "set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  run(registry, "set", {{"rid", rid}, {"key", "k"}, {"value", 2}});
  // Two changes give two requests but no file yet. autosave_due then writes the latest value, k =
  // 2.
  EXPECT_EQ(scheduled.size(), 2u);
  EXPECT_FALSE(fs::exists(dir.path / "auto.json"));
  ASSERT_TRUE(autosave_due(registry, rid.get<std::uint64_t>()).ok());
  EXPECT_EQ(json::parse(read_text(dir.path / "auto.json")), json({{"k", 2}}));
}

TEST(StoreCommands, ErrorsReachThePage) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  // A file that is not JSON, so that load fails.
  write_text(dir.path / "broken.json", "{not json");

  struct Case {
    std::string command;
    json args;
    std::string text;  // part of the error
  } cases[] = {
      {"load", {{"path", "broken.json"}}, "not valid JSON"},
      {"load", {{"path", "/tmp/x.json"}}, "application data folder"},
      {"load", {{"path", "../x.json"}}, "application data folder"},
      {"load", json::object(), "invalid args `path` for command `load`"},
      {"get", {{"rid", 99}, {"key", "a"}}, "resource id 99 is invalid"},
      {"get", {{"rid", "1"}, {"key", "a"}}, "invalid args `rid` for command `get`"},
  };
  // Each failure reaches the caller as an error text instead of an exception.
  for (const auto& c : cases) {
    auto reply = run_store_command(registry, c.command, c.args);
    ASSERT_FALSE(reply.ok()) << c.command << " " << c.args.dump();
    EXPECT_NE(reply.error().find(c.text), std::string::npos) << reply.error();
  }
  // The failed load leaves the file as it was, and save_all does not write it, since that store
  // never opened.
  EXPECT_EQ(read_text(dir.path / "broken.json"), "{not json");
  EXPECT_TRUE(save_all(registry).empty());
  EXPECT_EQ(read_text(dir.path / "broken.json"), "{not json")
      << "a store that failed to open is not written";
  EXPECT_FALSE(fs::exists(dir.path / "x.json"));
}

TEST(StoreCommands, AFailedStoreAtExitDoesNotStopTheOthers) {
  TempDir dir;
  Registry registry = registry_in(dir.path);
  // Both stores load and get a value while blocked/ is still free. Only then is a plain file put
  // where the blocked folder must be created.
  json blocked =
      run(registry, "load", {{"path", "blocked/a.json"}, {"options", {{"autoSave", false}}}});
  json fine = run(registry, "load", {{"path", "fine.json"}, {"options", {{"autoSave", false}}}});
  run(registry, "set", {{"rid", blocked}, {"key", "k"}, {"value", 1}});
  run(registry, "set", {{"rid", fine}, {"key", "k"}, {"value", 2}});
  write_text(dir.path / "blocked", "a file where the folder should be");

  // save_all goes on past the failed store, writes fine.json and returns one error naming the
  // failing path.
  auto errors = save_all(registry);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("blocked"), std::string::npos) << errors[0];
  EXPECT_EQ(json::parse(read_text(dir.path / "fine.json")), json({{"k", 2}}));
  auto save = run_store_command(registry, "save", {{"rid", blocked}});
  EXPECT_FALSE(save.ok()) << "an explicit save reports the failure to the page";
}
