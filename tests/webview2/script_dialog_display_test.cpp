// The page's alert, confirm and prompt on Windows, under Wine on an X display: the backend shows
// them as the program's own dialogs (titled with the product's name, over the main window),
// answered with the keys (Enter = OK, Escape = Cancel), and gives the engine its answer through
// the deferral it took. While one is open the order screen's desktop-wide keys are the dialog's.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/scenario_process.hpp"

namespace {

using morvenline::webview2_test::run_scenario_process;
using nlohmann::json;

bool has(const json& texts, const std::string& text) {
  return texts.is_array() && std::find(texts.begin(), texts.end(), json(text)) != texts.end();
}

TEST(ScriptDialogs, AreTheProgramsOwnAndAnsweredWithTheKeys) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display for Wine";
  const auto run = run_scenario_process("script_dialogs");
  ASSERT_TRUE(run.ended) << "the scenario's process did not end within 90 s";
  ASSERT_TRUE(run.report.is_object()) << "no report; exit code " << run.exit_code;
  const json& r = run.report;
  ASSERT_FALSE(r.contains("driver_error")) << r["driver_error"];
  // No message loop and no controller Close inside one of the engine's handlers.
  EXPECT_EQ(r["violations"], json::array()) << r["violation_count"] << " violations";
  EXPECT_EQ(r["shortcut_events_before"], 2) << "F6 on the order screen: Pressed and Released";

  struct Expected {
    const char* name;
    const char* message;
    std::vector<const char*> buttons;
    bool accepted;
    json result_text;
  };
  const Expected cases[] = {
      {"alert", "Order saved", {"OK"}, false, nullptr},
      {"confirm_escape", "Delete the item?", {"OK", "Cancel"}, false, nullptr},
      {"confirm_return", "Delete the item?", {"OK", "Cancel"}, true, nullptr},
      {"prompt_default", "How many covers?", {"OK", "Cancel"}, true, "2"},
      {"prompt_typed", "How many covers?", {"OK", "Cancel"}, true, "15"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const json& d = r["dialogs"][c.name];
    ASSERT_EQ(d.value("shown", false), true) << "no window titled Morvenline: " << d.dump();
    EXPECT_TRUE(has(d["texts"], c.message)) << d["texts"].dump();
    for (const char* button : c.buttons) EXPECT_TRUE(has(d["texts"], button)) << d["texts"].dump();
    if (c.buttons.size() == 1) {
      EXPECT_FALSE(has(d["texts"], "Cancel")) << d["texts"].dump();
    }
    EXPECT_EQ(d["owner_is_main"], true);
    EXPECT_EQ(d["dialog_open"], true);
    EXPECT_EQ(d["answered"], true);
    EXPECT_EQ(d["deferred"], true);
    EXPECT_EQ(d["completions"], 1) << "the deferral completes once, after the dialog closed";
    EXPECT_EQ(d["accepted"], c.accepted);
    EXPECT_EQ(d["result_text"], c.result_text);
    EXPECT_EQ(d["dialog_open_after"], false);
  }
  EXPECT_EQ(r["dialogs"]["confirm_escape"]["shortcut_events_while_open"], 0)
      << "F6 went to the page while the dialog was open";
  EXPECT_EQ(r["shortcut_events_after"], 2) << "F6 is the order screen's again";
}

}  // namespace

int main(int argc, char** argv) {
  if (morvenline::webview2_test::run_scenario_if_asked(argc, argv)) return 0;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
