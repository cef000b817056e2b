// The dialog plugin on Windows, under Wine on an X display: questions as task dialogs with the
// page's labels, kinds and titles, answered with the keys (Enter = the default button, Escape =
// Cancel / No), and the shell's file dialogs giving the chosen path.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "framework/plugins/common/modal_dialogs.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "test_app_windows.hpp"

using nlohmann::json;
using namespace morvenline;
using namespace morvenline::testapp;

namespace {

// Each case gets a new app whose "main" window is titled "Order screen". The ask case below looks
// for a dialog with that same title, which is why `answer` leaves the calling window out of its
// search.
struct Dialogs : testing::Test {
  std::unique_ptr<framework::App> app = make_app("Order screen");
  framework::Plugin dialogs = framework::make_dialog_plugin();

  void SetUp() override {
    // The keys are sent with xdotool to the X display that Wine runs on, so without DISPLAY every
    // case is skipped instead of waiting out its timeouts.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display for Wine";
  }
  void TearDown() override { close_app(*app); }

  // Shows the dialog of `command`; once a window titled `title` (other than the calling one) is
  // on the display, reads its texts and presses `key` in it. Gives the reply and the texts.
  std::pair<Outcome<json>, std::vector<std::string>> answer(const std::string& command,
                                                            const json& args,
                                                            const std::string& title,
                                                            const std::string& key) {
    std::vector<std::string> texts;
    // `stop` lets the calling thread end the reader when no matching dialog ever shows. `except`
    // keeps the search from matching the calling window, since an ask dialog can carry the same
    // title.
    std::atomic<bool> stop{false};
    HWND except = app->window;
    // The dialog's modal loop runs on this thread: another one looks at the window meanwhile.
    std::thread reader([&] {
      while (!stop) {
        auto shown = shown_window(title, except);
        // A window that has no texts yet is polled again 50 ms later, so the texts returned are
        // never an empty list read too early.
        if (shown && !shown->texts.empty()) {
          texts = shown->texts;
          // When the X window id is known, xdotool first focuses that window and waits for the
          // focus (`--sync`). Without an id, the key goes to whatever window has focus.
          const std::string focus =
              shown->x_window ? "windowfocus --sync " + std::to_string(shown->x_window) + " " : "";
          EXPECT_TRUE(xdotool(focus + "sleep 0.3 key " + key));
          // The reader presses exactly one key and stops. If that key is lost, the dialog is left
          // to the fallback below.
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    // This is started before the call because the call stays in the dialog's modal loop. After 10
    // s it posts WM_CLOSE, which answers Cancel, and `closed()` then shows that the keys never
    // arrived.
    CloseLater fallback(title, 10000, except);
    Call dialog = call(*app, dialogs, command, args);
    EXPECT_FALSE(fallback.closed()) << "the keys did not reach the dialog " << title;
    // Gives the reply up to 15 s to land while this thread's messages are still being handled. The
    // reply may come at once or only after the dialog closed.
    pump_until([&] { return dialog.answered(); }, 15000);
    // `stop` must be set before `join`: if no matching window ever appeared, the reader would
    // otherwise loop forever.
    stop = true;
    reader.join();
    // After the reply, the plugin must no longer count any dialog as open.
    EXPECT_FALSE(framework::any_dialog_open());
    // A missing reply becomes a "no reply" failure, so the caller's ASSERT on `ok()` reports it,
    // and the texts read so far are still returned.
    if (!dialog.answered()) return {failure<json>(std::string("no reply")), texts};
    return {dialog.result(), texts};
  }
};

// Only a whole text matches, so "Print" is not found inside "Print bill".
bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// The page's okLabel and cancelLabel replace OK and Cancel. Return presses the default button
// ("Print") and gives true; Escape gives false. Both runs also check that the stock labels are
// gone.
TEST_F(Dialogs, ConfirmWithTheLabelsOfThePageAnswersYesAndNo) {
  const json question = {{"message", "Do you need to Print Bill?"},
                         {"title", "Print bill"},
                         {"kind", "warning"},
                         {"okLabel", "Print"},
                         {"cancelLabel", "Skip"}};
  struct Case {
    const char* key;
    bool answer;
  } cases[] = {{"Return", true}, {"Escape", false}};
  // Each key opens a new dialog on the same app, one after the other.
  for (const auto& c : cases) {
    auto [reply, texts] = answer("confirm", question, "Print bill", c.key);
    ASSERT_TRUE(reply.ok()) << c.key << ": " << reply.error();
    EXPECT_EQ(reply.value(), json(c.answer)) << c.key;
    EXPECT_TRUE(has(texts, "Print") && has(texts, "Skip")) << testing::PrintToString(texts);
    EXPECT_FALSE(has(texts, "OK") || has(texts, "Cancel")) << testing::PrintToString(texts);
  }
}

// A question whose OK goes on with something risky: Enter answers Cancel, Escape too.
TEST_F(Dialogs, ConfirmWithCancelAsTheDefaultButtonAnswersNoToEnter) {
  // With defaultButton "cancel", Return lands on Cancel, so both keys must give false.
  const json question = {{"message", "Printer Unreachable!"},
                         {"title", "Printer Connection Error"},
                         {"kind", "warning"},
                         {"okLabel", "Continue (Risk Failure)"},
                         {"cancelLabel", "Cancel"},
                         {"defaultButton", "cancel"}};
  for (const char* key : {"Return", "Escape"}) {
    auto [reply, texts] = answer("confirm", question, "Printer Connection Error", key);
    ASSERT_TRUE(reply.ok()) << key << ": " << reply.error();
    EXPECT_EQ(reply.value(), json(false)) << key;
  }
}

// ask shows Yes and No. The case waits for the title "Order screen", the calling window's title,
// with the window itself excluded from the search.
TEST_F(Dialogs, AskAndMessageKeepTheirOwnLabelsAndTheCallingWindowsTitle) {
  auto [yes, ask_texts] = answer("ask", {{"message", "Clear the cart?"}}, "Order screen", "Return");
  ASSERT_TRUE(yes.ok()) << yes.error();
  EXPECT_EQ(yes.value(), json(true));
  EXPECT_TRUE(has(ask_texts, "Yes") && has(ask_texts, "No")) << testing::PrintToString(ask_texts);

  // This second run checks only the answer; its texts are not used.
  auto [no, unused] = answer("ask", {{"message", "Clear the cart?"}}, "Order screen", "Escape");
  ASSERT_TRUE(no.ok()) << no.error();
  EXPECT_EQ(no.value(), json(false));

  // A message dialog replies null once it is closed, and it has a single OK button.
  auto [done, message_texts] = answer(
      "message", {{"message", "Printer not reachable"}, {"title", "Error"}, {"kind", "error"}},
      "Error", "Return");
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done.value().is_null());
  EXPECT_TRUE(has(message_texts, "OK")) << testing::PrintToString(message_texts);
  EXPECT_FALSE(has(message_texts, "Cancel")) << "a message has one button";
}

// Without a message the command answers at once with an error, so no window is shown and no
// pumping is needed before `answered()`.
TEST_F(Dialogs, ArgumentsWithoutAMessageAreRefusedWithoutADialog) {
  Call refused = call(*app, dialogs, "confirm", {{"title", "Print bill"}});
  ASSERT_TRUE(refused.answered());
  ASSERT_FALSE(refused.result().ok());
  EXPECT_EQ(refused.result().error(),
            "invalid args `message` for command `confirm`: expected a text");
}

// Works in a folder under the user's temp path, which the case creates and removes at the end.
TEST_F(Dialogs, SaveGivesThePathChosenAndOpenCancelledGivesNull) {
  wchar_t temp[MAX_PATH] = {0};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / "dialog-test";
  std::filesystem::create_directories(folder);
  const std::string wanted = (folder / "bill.pdf").string();
  // defaultPath gives both the folder and the file name, and Return accepts it, so the reply must
  // be that same path.
  auto [saved, unused] =
      answer("save", {{"options", {{"title", "Save bill"}, {"defaultPath", wanted}}}}, "Save bill",
             "Return");
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(saved.value().is_string()) << saved.value().dump();
  EXPECT_EQ(std::filesystem::path(saved.value().get<std::string>()).filename(), "bill.pdf");
  // `equivalent` compares the folders on disk rather than as texts, so another spelling of the
  // same folder still passes.
  EXPECT_TRUE(std::filesystem::equivalent(
      std::filesystem::path(saved.value().get<std::string>()).parent_path(), folder));

  // Escape cancels the open dialog; even with multiple selection allowed, the reply is null.
  auto [cancelled, none] = answer(
      "open", {{"options", {{"title", "Open logo"}, {"multiple", true}}}}, "Open logo", "Escape");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_TRUE(cancelled.value().is_null());
  std::filesystem::remove_all(folder);
}
