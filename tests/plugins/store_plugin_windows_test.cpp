// The store plugin on Windows: a store's file lands in the per-user application data folder of
// "com.morvenline.pc", written by the automatic save on the thread's message loop a moment after a
// change, and by the exit hook for a store that does not save by itself.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <random>
#include <sstream>

#include "framework/plugins/common/plugins.hpp"
#include "test_app_windows.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace morvenline;
using namespace morvenline::testapp;

namespace {

fs::path roaming_folder() {
  wchar_t* path = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::optional<json> file_json(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

struct StoreOnWindows : testing::Test {
  std::unique_ptr<framework::App> app = make_app();
  framework::Plugin store = framework::make_store_plugin();
  // A name of its own, so a run never meets the settings of another.
  std::string name = "store-test-" + std::to_string(std::random_device()()) + ".json";
  fs::path file = roaming_folder() / "com.morvenline.pc" / name;

  void SetUp() override { ASSERT_TRUE(store.setup(*app).ok()); }
  void TearDown() override {
    fs::remove(file);
    close_app(*app);
  }
  json ok(const std::string& command, const json& args) {
    Call c = call(*app, store, command, args);
    EXPECT_TRUE(c.answered() && c.result().ok())
        << command << ": " << (c.answered() && !c.result().ok() ? c.result().error() : "");
    return c.answered() && c.result().ok() ? c.result().value() : json();
  }
};

}  // namespace

TEST_F(StoreOnWindows, AChangeReachesTheFileInThePerUserFolderByItself) {
  ASSERT_FALSE(roaming_folder().empty());
  const json rid = ok("load", {{"path", name}});
  ok("set", {{"rid", rid}, {"key", "printer"}, {"value", {{"ip", "127.0.0.1"}, {"port", 9100}}}});
  ok("set", {{"rid", rid}, {"key", "waiter"}, {"value", "Ravi"}});
  EXPECT_FALSE(fs::exists(file)) << "the save waits a moment for more changes";
  ASSERT_TRUE(pump_until([&] { return fs::exists(file); }, 5000)) << file.string();
  pump_for(100);
  const auto written = file_json(file);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written,
            json({{"printer", {{"ip", "127.0.0.1"}, {"port", 9100}}}, {"waiter", "Ravi"}}));

  // The next start reads it back.
  framework::Plugin again = framework::make_store_plugin();
  ASSERT_TRUE(again.setup(*app).ok());
  Call loaded = call(*app, again, "load", {{"path", name}});
  ASSERT_TRUE(loaded.answered() && loaded.result().ok());
  Call value = call(*app, again, "get", {{"rid", loaded.result().value()}, {"key", "waiter"}});
  ASSERT_TRUE(value.answered() && value.result().ok());
  EXPECT_EQ(value.result().value(), json::array({"Ravi", true}));
}

TEST_F(StoreOnWindows, AStoreWithoutAutomaticSavesIsWrittenAtExit) {
  const json rid = ok("load", {{"path", name}, {"options", {{"autoSave", false}}}});
  ok("set", {{"rid", rid}, {"key", "shop"}, {"value", "Anbu Mess"}});
  pump_for(400);
  EXPECT_FALSE(fs::exists(file)) << "no automatic save";
  store.on_exit(*app);
  const auto written = file_json(file);
  ASSERT_TRUE(written) << file.string();
  EXPECT_EQ(*written, json({{"shop", "Anbu Mess"}}));
}
