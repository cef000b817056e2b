// The global-shortcut plugin on Windows, under Wine on an X display: keys pressed on the display
// reach the page as "Pressed" and "Released" of the registered shortcut, a key another program
// holds is refused with the system's text, and while one of the program's dialogs is open the
// keys belong to the dialog.
#include <gtest/gtest.h>

#include <thread>

#include "framework/plugins/common/modal_dialogs.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "framework/plugins/shortcuts/shortcut_text.hpp"
#include "test_app_windows.hpp"

using nlohmann::json;
using namespace morvenline;
using namespace morvenline::testapp;

namespace {

std::uint64_t id_of(const char* text) {
  return framework::shortcut::shortcut_id(framework::shortcut::parse_shortcut(text).value());
}

json event(const char* text, const char* state) {
  return {{"shortcut", text}, {"id", id_of(text)}, {"state", state}};
}

struct HotKeys : testing::Test {
  std::unique_ptr<framework::App> app = make_app();
  framework::Plugin shortcuts = framework::make_global_shortcut_plugin();

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display for Wine";
  }
  void TearDown() override {
    if (shortcuts.on_exit) shortcuts.on_exit(*app);
    close_app(*app);
  }
  Outcome<json> run(const std::string& command, const json& args) {
    Call c = call(*app, shortcuts, command, args);
    EXPECT_TRUE(c.answered()) << command;
    return c.answered() ? c.result() : failure<json>(std::string("no reply"));
  }
  // Runs xdotool's key commands ("key F6") on the display; gives what the page got (waiting for
  // `expected` messages, or a moment when none is expected).
  std::vector<framework::SentMessage> press(const char* keys, std::size_t expected) {
    app->sent.clear();
    // The keys go to the window "main" (a bare X server gives the focus to none).
    EXPECT_TRUE(xdotool_and_wait(
        std::string("search --sync --onlyvisible --name \"^Morvenline$\" windowfocus --sync ") +
        keys));
    pump_until([&] { return app->sent.size() >= expected; }, 3000);
    pump_for(200);  // nothing more arrives
    return app->sent;
  }
};

}  // namespace

TEST_F(HotKeys, KeysOnTheDisplayReachThePageAsPressedAndReleased) {
  ASSERT_TRUE(
      run("register", {{"shortcuts", {"F6", "CommandOrControl+Shift+A"}}, {"handler", 7}}).ok());
  EXPECT_EQ(run("is_registered", {{"shortcut", "f6"}}).value(), json(true));

  auto sent = press("key F6", 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload, event("F6", "Pressed"));
  EXPECT_EQ(sent[1].payload, event("F6", "Released"));
  EXPECT_EQ(sent[0].channel, 7u);
  EXPECT_EQ(sent[0].webview, "main");

  sent = press("key ctrl+shift+a", 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload, event("CommandOrControl+Shift+A", "Pressed"));
  EXPECT_EQ(sent[1].payload, event("CommandOrControl+Shift+A", "Released"));
  EXPECT_TRUE(press("key a", 0).empty()) << "the letter without its modifiers is no shortcut";

  ASSERT_TRUE(run("unregister", {{"shortcuts", "F6"}}).ok());
  EXPECT_EQ(run("is_registered", {{"shortcut", "F6"}}).value(), json(false));
  EXPECT_TRUE(press("key F6", 0).empty()) << "an unregistered key sends nothing";
  ASSERT_TRUE(run("unregister_all", json::object()).ok());
  EXPECT_TRUE(press("key ctrl+shift+a", 0).empty());
}

TEST_F(HotKeys, KeyHeldByAnotherProgramIsRefusedAndNothingIsKept) {
  // Another window holding F7 stands for another program (hot keys are the desktop's).
  ASSERT_TRUE(RegisterHotKey(app->window, 99, 0, VK_F7));
  auto taken = run("register", {{"shortcuts", {"F8", "F7"}}, {"handler", 3}});
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "shortcut F7 is already taken by another application");
  EXPECT_EQ(run("is_registered", {{"shortcut", "F8"}}).value(), json(false))
      << "a refused list registers none of its keys";
  EXPECT_TRUE(RegisterHotKey(app->window, 98, 0, VK_F8)) << "F8 was let go";
  UnregisterHotKey(app->window, 98);
  UnregisterHotKey(app->window, 99);

  ASSERT_TRUE(run("register", {{"shortcuts", "F7"}, {"handler", 3}}).ok());
  auto twice = run("register", {{"shortcuts", "F7"}, {"handler", 3}});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "shortcut F7 is already registered");
  EXPECT_EQ(run("register", {{"shortcuts", "Hyper+F7"}, {"handler", 3}}).error(),
            "invalid shortcut \"Hyper+F7\": unknown modifier \"Hyper\"");
  EXPECT_EQ(run("register", {{"shortcuts", "F9"}}).error(),
            "invalid args `handler` for command `register`: expected a callback channel");
}

TEST_F(HotKeys, WhileADialogIsOpenTheKeysBelongToIt) {
  framework::Plugin dialogs = framework::make_dialog_plugin();
  ASSERT_TRUE(run("register", {{"shortcuts", {"Escape", "F11", "F12"}}, {"handler", 5}}).ok());
  // F12 is held down when the question opens.
  auto held = press("keydown F12", 1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].payload, event("F12", "Pressed"));
  app->sent.clear();
  // Once the question is on the display: F11 (nothing may happen), F12 let go, then Escape
  // (answers it).
  ASSERT_TRUE(xdotool(
      "search --sync --onlyvisible --name \"^Print bill$\" windowfocus --sync sleep 0.5 key F11 "
      "sleep 0.2 keyup F12 sleep 0.2 key Escape"));
  CloseLater fallback("Print bill", 8000);
  Call question = call(*app, dialogs, "confirm",
                       {{"message", "Do you need to Print Bill?"},
                        {"title", "Print bill"},
                        {"okLabel", "Print"},
                        {"cancelLabel", "Skip"}});
  pump_until([&] { return question.answered(); }, 10000);
  ASSERT_TRUE(question.answered());
  ASSERT_TRUE(question.result().ok()) << question.result().error();
  EXPECT_EQ(question.result().value(), json(false)) << "Escape answered the dialog: Skip";
  EXPECT_FALSE(fallback.closed()) << "the keys did not reach the dialog";
  pump_for(200);
  ASSERT_EQ(app->sent.size(), 1u) << "no key reached the page while the dialog was open";
  EXPECT_EQ(app->sent[0].payload, event("F12", "Released"))
      << "the key held down was released for the page when the dialog opened";
  EXPECT_FALSE(framework::any_dialog_open());

  auto sent = press("key F11", 2);
  ASSERT_EQ(sent.size(), 2u) << "the keys are back once the dialog closed";
  EXPECT_EQ(sent[0].payload, event("F11", "Pressed"));
  EXPECT_EQ(sent[1].payload, event("F11", "Released"));
}

TEST_F(HotKeys, AKeyRegisteredWhileADialogIsOpenIsCheckedAtOnceAndTakenWhenItCloses) {
  ASSERT_TRUE(RegisterHotKey(app->window, 99, 0, VK_F7));  // held by "another program"
  framework::note_dialog_opened();                         // as the dialog plugin does
  auto during = run("register", {{"shortcuts", "F6"}, {"handler", 2}});
  auto refused = run("register", {{"shortcuts", "F7"}, {"handler", 2}});
  EXPECT_TRUE(press("key F6", 0).empty()) << "nothing is delivered while a dialog is open";
  framework::note_dialog_closed();
  UnregisterHotKey(app->window, 99);
  ASSERT_TRUE(during.ok()) << during.error();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "shortcut F7 is already taken by another application");
  auto sent = press("key F6", 2);
  ASSERT_EQ(sent.size(), 2u) << "taken when the dialog closed";
  EXPECT_EQ(sent[0].payload, event("F6", "Pressed"));
  EXPECT_EQ(sent[1].payload, event("F6", "Released"));
}
