// The WebView2 backend's own code under Wine, on the stand-in engine: each scenario runs the
// application (the product's context, asset table, store and global-shortcut plugins and command
// handler) in a process of its own, acts there as the page and as the engine, and reports; the
// cases here check the reports. What the stand-in cannot show: page scripts running (the bridge
// script's own logic), the engine's rendering, and its real order of events.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/page.hpp"
#include "backend/scenario_process.hpp"
#include "framework/core/dialog_text.hpp"
#include "framework/core/embedded_assets.hpp"
#include "stand_in/com_object.hpp"

namespace {

using morvenline::webview2_test::app_origin;
using morvenline::webview2_test::run_scenario_process;
using morvenline::webview2_test::ScenarioRun;
using nlohmann::json;

constexpr const char* foreign_text = "Refused: the page is not one of the application's own";
constexpr const char* not_a_command_text =
    "Refused: the message is not a command of the application's bridge";

// The backend kept the engine's rule for handlers all through the run: no message loop and no
// controller Close inside one of its handlers (the stand-in records each).
void expect_no_violation(const ScenarioRun& run) {
  ASSERT_TRUE(run.report.contains("violations")) << "the scenario's process recorded nothing";
  EXPECT_EQ(run.report["violations"], json::array())
      << run.report["violation_count"] << " violations of the engine's rule for handlers";
}

// The scenario ran to its end, and the application ended with exit code 0 once its windows closed.
void expect_clean_run(const ScenarioRun& run) {
  ASSERT_TRUE(run.started) << "the scenario's process did not start";
  ASSERT_TRUE(run.ended) << "the scenario's process did not end within 90 s";
  ASSERT_TRUE(run.report.is_object())
      << "the scenario wrote no report; exit code " << run.exit_code;
  EXPECT_NO_FATAL_FAILURE(expect_no_violation(run));
  ASSERT_FALSE(run.report.contains("run_error")) << run.report["run_error"];
  ASSERT_FALSE(run.report.contains("driver_error")) << run.report["driver_error"];
  EXPECT_EQ(run.exit_code, 0u);
}

// The application could not go on: the start-up's fatal report, and exit code 101.
void expect_fatal_end(const ScenarioRun& run, const std::string& error) {
  ASSERT_TRUE(run.started) << "the scenario's process did not start";
  ASSERT_TRUE(run.ended) << "the scenario's process did not end within 90 s";
  EXPECT_EQ(run.exit_code, 101u) << run.errors;
  ASSERT_TRUE(run.report.is_object()) << "no report; exit code " << run.exit_code;
  EXPECT_NO_FATAL_FAILURE(expect_no_violation(run));
  ASSERT_FALSE(run.report.contains("driver_error")) << run.report["driver_error"];
  EXPECT_EQ(run.report.value("run_error", std::string()).rfind(error, 0), 0u)
      << run.report.value("run_error", std::string());
  EXPECT_NE(run.errors.find("fatal: error while running the application: " + error),
            std::string::npos)
      << run.errors;
}

std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string text;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
    text = morvenline::stand_in::utf8(path);
  CoTaskMemFree(path);
  return text;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The bridge script of a web view: its second document script, after the one that hands the
// dialogs their texts.
const json& script_of(const json& view) {
  return view["document_scripts"][1];
}

// Both ways the engine may complete its asynchronous calls: later from the message loop (as the
// engine does) and at once inside the call.
class Completions : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Engine, Completions, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Later" : "AtOnce"; });

TEST_P(Completions, MainWindowOpensMaximisedOnTheLocalOrigin) {
  const ScenarioRun run = run_scenario_process("main_window", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["title"], "Morvenline");
  EXPECT_EQ(r["zoomed"], true);
  EXPECT_EQ(r["visible"], true);
  EXPECT_EQ(r["web_views"], 1);
  const json& main = r["main"];
  EXPECT_EQ(main["navigations"], json::array({std::string(app_origin) + "/"}));
  EXPECT_EQ(main["filters"],
            json::array({{{"uri", std::string(app_origin) + "/*"},
                          {"context", static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)}}}));
  EXPECT_EQ(main["subscribed"]["WebResourceRequested"], 1);
  EXPECT_EQ(main["subscribed"]["WebMessageReceived"], 1);
  EXPECT_EQ(main["settings"].value("AreDevToolsEnabled", false), true);
  // The engine's own windows are refused: window.open() of any page opens nothing.
  EXPECT_EQ(
      r["window_open"],
      json({{"other_origin", true}, {"local", true}, {"new_web_views", 0}, {"subscribed", 1}}));
  EXPECT_EQ(main["settings"].value("IsWebMessageEnabled", false), true);
  // The engine's zoom keys are off: the counter's screen keeps its scale.
  EXPECT_EQ(main["settings"].value("IsZoomControlEnabled", true), false);
  // A minimised window's web view is hidden, and shows again when the window is restored.
  EXPECT_EQ(r["minimised_visible"], false);
  EXPECT_EQ(r["restored_visible"], true);
  // Per-monitor DPI awareness, set at run time.
  EXPECT_EQ(r["dpi_awareness"], 2);
  EXPECT_EQ(main["settings"].value("AreDefaultContextMenusEnabled", false), true);
  // The page's alert, confirm and prompt are the program's own dialogs, not the engine's.
  EXPECT_EQ(main["settings"].value("AreDefaultScriptDialogsEnabled", true), false);
  EXPECT_EQ(main["subscribed"].value("ScriptDialogOpening", 0), 1);
  EXPECT_EQ(main["visible"], true);
  // The web view fills the maximised window, and follows it when it is made smaller.
  EXPECT_EQ(main["bounds"], main["client"]);
  EXPECT_GT(main["client"][2].get<int>(), 800);
  EXPECT_EQ(r["resized"]["bounds"], r["resized"]["client"]);
  EXPECT_LT(r["resized"]["bounds"][2].get<int>(), 640);

  // The dialogs' text script, then one bridge script for the page, which carries the token and
  // answers only the top document of the application's origin.
  ASSERT_EQ(main["document_scripts"].size(), 2u);
  EXPECT_EQ(main["document_scripts"][0], morvenline::framework::dialog_text_page_script());
  const std::string script = script_of(main);
  EXPECT_NE(script.find("var origin = \"http://morvenline.localhost\";"), std::string::npos);
  EXPECT_NE(script.find("if (window.location.origin !== origin) return;"), std::string::npos);
  EXPECT_NE(script.find("window.top !== window"), std::string::npos);
  EXPECT_NE(script.find("var token = \""), std::string::npos);

  // The engine's data under the per-user local data folder of the identifier, not beside the
  // executable.
  ASSERT_EQ(r["user_data_folders"].size(), 1u);
  const std::string data = r["user_data_folders"][0];
  EXPECT_TRUE(starts_with(data, r["local_app_data"].get<std::string>() + "\\com.morvenline.pc\\"))
      << data;
  EXPECT_FALSE(starts_with(data, r["executable_folder"].get<std::string>())) << data;
}

TEST_P(Completions, EveryAssetIsServedWithItsContentType) {
  const ScenarioRun run = run_scenario_process("main_window", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  const auto table = morvenline::framework::embedded_asset_table();
  ASSERT_GT(table.count, 1u);
  EXPECT_EQ(r["assets"], table.count);
  EXPECT_EQ(r["requests"], table.count + 6);
  EXPECT_EQ(r["mismatches"], json::array()) << r["mismatches"].dump(1);
  const json& root = r["extra_paths"]["/"];
  EXPECT_EQ(root["status"], 200);
  EXPECT_EQ(root["content_type"], r["root_content_type"]);
  EXPECT_TRUE(starts_with(root["content_type"], "text/html")) << root;
  EXPECT_GT(root["bytes"].get<int>(), 0);
  EXPECT_EQ(r["extra_paths"]["/?x=1#y"], root);
  for (const auto& [uri, filtered] : r["unfiltered"].items()) {
    EXPECT_EQ(filtered, false) << uri << " reached the backend";
  }
}

TEST_P(Completions, BridgeCallOfTheLocalPageReachesThePrinterAndIsAnswered) {
  const ScenarioRun run = run_scenario_process("bridge", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["accepted"]["text"], R"({"ok":true,"v":true})");
  EXPECT_EQ(r["connections_after_accepted"], 1);
  EXPECT_EQ(r["second"]["value"], true);
  EXPECT_EQ(r["connections_after_second"], 2);
  EXPECT_EQ(r["plugin_from_local"]["value"], "1.0.1");
  // Replies go back as the text messages the page's transport reads.
  EXPECT_EQ(r["posted_as_json"], 0);
  // A reply due when the view has gone on to a page of another origin reaches no page.
  EXPECT_EQ(r["late_reply_posted"], false);
}

TEST_P(Completions, MessagesOfOtherOriginsFramesOrWithoutTheTokenRunNothing) {
  const ScenarioRun run = run_scenario_process("bridge", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  const json expected = {
      {"other_origin", foreign_text},
      {"frame_of_other_origin", foreign_text},
      {"longer_host", foreign_text},
      {"other_port", foreign_text},
      {"no_token", foreign_text},
      {"wrong_token", foreign_text},
      {"plugin_from_other_origin", "Command plugin:app|version not allowed by ACL"},
  };
  for (const auto& [name, text] : expected.items()) {
    const json& reply = r["refused"][name];
    EXPECT_EQ(reply["posted"], true) << name;
    EXPECT_EQ(reply["text"], text) << name;
    EXPECT_FALSE(reply.contains("ok")) << name << ": a refusal is no reply";
  }
  EXPECT_EQ(r["object_message_reply"], nullptr);
  // A text of the application's own page with a call id but no command is told so.
  const json& not_command = r["not_a_command"];
  EXPECT_EQ(not_command["plain_text"], std::string("page.nc1 ") + not_a_command_text);
  EXPECT_EQ(not_command["no_command"], std::string("page.nc2 ") + not_a_command_text);
  EXPECT_EQ(not_command["other_origin"], std::string("page.nc3 ") + foreign_text);
  EXPECT_EQ(not_command["no_call_id"], nullptr) << "no call to answer";
  // No refused message reached the printer.
  EXPECT_EQ(r["connections_after_refused"], 1);
}

json delivered(const json& deliveries, std::size_t index = 0) {
  return deliveries.size() > index ? deliveries[index] : json();
}

TEST(PageWindows, AreCreatedWithTheirLabelsAndEvents) {
  const ScenarioRun run = run_scenario_process("windows");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  for (const auto& [name, text] : r["calls"].items()) {
    if (starts_with(name, "listen")) {
      EXPECT_TRUE(starts_with(text, R"({"ok":true,"v":)")) << name << ": " << text;
    } else {
      EXPECT_EQ(text, R"({"ok":true,"v":null})") << name;
    }
  }
  EXPECT_EQ(delivered(r["window_created"])["event"], "morvenline://created");
  EXPECT_EQ(r["window_created"].size(), 1u);
  EXPECT_EQ(r["order_status_title"], "Order Status Update (F6)");
  EXPECT_EQ(delivered(r["webview_created"])["event"], "morvenline://created");
  const json& order = r["order_status_view"];
  EXPECT_EQ(order["navigations"],
            json::array({std::string(app_origin) +
                         "/dash/morvenline-demo/cashier/order_status_change?token=t1"}));
  EXPECT_EQ(order["bounds"], json::array({0, 0, 800, 600}));
  EXPECT_EQ(order["document_scripts"].size(), 2u);

  // The second window of the same label: an error event, and still one window.
  const json error = delivered(r["duplicate_error"]);
  EXPECT_EQ(error["event"], "morvenline://error");
  EXPECT_EQ(error["payload"], "a window with label `OrderStatus-1` already exists");
  EXPECT_EQ(r["order_status_windows"], 1);

  EXPECT_EQ(delivered(r["bill_created"])["event"], "morvenline://created");
  EXPECT_EQ(r["bill_title"], "Morvenline Print Control Center");
  EXPECT_EQ(r["bill_zoomed"], true);
  EXPECT_EQ(r["bill_view"]["navigations"],
            json::array({std::string(app_origin) +
                         "/dash/morvenline-demo/cashier/bill_print_preview?bill_data=%7B%7D"}));
  EXPECT_EQ(r["bill_view"]["bounds"], r["bill_view"]["client"]);
  // Its close box asks the page, which listens, and the window stays until the page destroys it.
  EXPECT_EQ(delivered(r["bill_close_requested"])["event"], "morvenline://close-requested");
  EXPECT_EQ(r["bill_open_after_close_box"], true);
  EXPECT_EQ(r["bill_view_closed"], true);
  EXPECT_EQ(r["all_windows"], json::array({"main"}));
  EXPECT_EQ(r["main_calls_after_close"], 0);
}

TEST(LastWindowClosed, WritesTheStoreFile) {
  const std::string folder = known_folder(FOLDERID_RoamingAppData) + "\\com.morvenline.pc";
  const std::wstring file = morvenline::stand_in::utf16(folder + "\\webview2-backend-test.json");
  DeleteFileW(file.c_str());
  const ScenarioRun run = run_scenario_process("store");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["set"], R"({"ok":true,"v":null})");
  EXPECT_EQ(r["data_dir"], folder);
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  ASSERT_TRUE(in) << "no store file in " << folder;
  std::stringstream text;
  text << in.rdbuf();
  const json stored = json::parse(text.str(), nullptr, false);
  EXPECT_EQ(stored, json({{"printer", {{"ip", "127.0.0.1"}, {"port", 9100}}}})) << text.str();
  in.close();
  DeleteFileW(file.c_str());
}

// The program's dialogs run from the main loop, after the engine's message handler returned.
TEST_P(Completions, WhileThePrintQuestionIsOpenOtherPagesLoadAndCallsAreAnswered) {
  const ScenarioRun run = run_scenario_process("print_question", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["create_order_window"], R"({"ok":true,"v":null})");
  ASSERT_EQ(r["dialog_shown"], true);
  EXPECT_EQ(r["dialog_title"], "morvenline");
  EXPECT_EQ(r["dialog_noted"], true);
  EXPECT_EQ(r["answered_while_open"], false);
  for (const auto& [path, load] : r["other_page_loads"].items()) {
    EXPECT_EQ(load, json({{"answered", true}, {"held", false}, {"status", 200}})) << path;
  }
  EXPECT_EQ(r["ping_reply"], R"({"ok":true,"v":true})");
  EXPECT_EQ(r["question_reply"], R"({"ok":true,"v":false})") << "closed: Cancel";
  EXPECT_EQ(r["dialog_noted_after"], false);
}

// The print control center's window holds one web view at its origin: it fills the window and
// follows it.
TEST(BareWindow, ItsOnlyWebViewAtTheOriginFillsIt) {
  const ScenarioRun run = run_scenario_process("bare_window");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["create_webview"], R"({"ok":true,"v":null})");
  EXPECT_EQ(r["bill_view"]["bounds"], r["bill_view"]["client"]);
  EXPECT_EQ(r["bill_view"]["client"], json::array({0, 0, 640, 480}));
  EXPECT_EQ(r["resized"]["bounds"], r["resized"]["client"]);
  EXPECT_GT(r["resized"]["client"][2].get<int>(), 640);
}

// A page closes its own window: the window and its web view go once the engine's handler has
// returned (no violation: expect_clean_run).
TEST(BareWindow, APageClosesItsOwnWindow) {
  const ScenarioRun run = run_scenario_process("bare_window");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["close"], R"({"ok":true,"v":null})");
  EXPECT_EQ(r["bill_view_closed"], true);
  EXPECT_EQ(r["all_windows"], json::array({"main"}));
  EXPECT_EQ(r["all_webviews"], json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
  // A window destroyed while its web view was being made: the late controller is closed after
  // the engine's completion handler returned.
  EXPECT_EQ(r["gone_window"], true);
}

TEST(Events, ReachOnlyTheDocumentThatListens) {
  const ScenarioRun run = run_scenario_process("document_events");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  ASSERT_EQ(r["registering_document"].size(), 1u);
  EXPECT_EQ(r["registering_document"][0]["payload"], json({{"order", 1}}));
  EXPECT_EQ(r["next_document"], json::array()) << "the new document got the old one's event";
  EXPECT_EQ(r["registering_document_after"].size(), 1u);
}

TEST(MainWindow, AWebViewThatFailsOnceIsMadeAgain) {
  const ScenarioRun run = run_scenario_process("main_fails_once");
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["failed_controllers"], 1);
  EXPECT_EQ(r["web_views"], 1);
  EXPECT_EQ(r["main"]["navigations"], json::array({std::string(app_origin) + "/"}));
  EXPECT_EQ(r["version"], R"({"ok":true,"v":"1.0.1"})");
  // A page's window: its error event, and no second try.
  const json& error = r["order_window_error"];
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0]["event"], "morvenline://error");
  EXPECT_TRUE(starts_with(error[0]["payload"].get<std::string>(),
                          "failed to create the web view controller"))
      << error[0]["payload"];
  EXPECT_EQ(r["failed_controllers_after"], 2);
  EXPECT_EQ(r["web_views_after"], 1);
}

TEST(MainWindow, AWebViewThatFailsTwiceEndsTheApplication) {
  const ScenarioRun run = run_scenario_process("main_fails_twice");
  expect_fatal_end(run, "window main: failed to create the web view controller");
}

TEST_P(Completions, APageWhoseProcessEndsOrHangsIsLoadedAgain) {
  const ScenarioRun run = run_scenario_process("render_process", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  const std::string start = std::string(app_origin) + "/";
  EXPECT_EQ(r["before"]["process_failed_handlers"], 1);
  EXPECT_EQ(r["exited"]["reloads"], 1);
  EXPECT_EQ(r["exited"]["navigations"], json::array({start, start}));
  EXPECT_EQ(r["unresponsive"]["reloads"], 2);
  EXPECT_EQ(r["unresponsive"]["navigations"], json::array({start, start, start}));
  EXPECT_EQ(r["version_after"], R"({"ok":true,"v":"1.0.1"})");
}

TEST_P(Completions, ABrowserProcessThatEndsIsStartedAgainWithEveryPage) {
  const ScenarioRun run = run_scenario_process("browser_process", GetParam());
  ASSERT_NO_FATAL_FAILURE(expect_clean_run(run));
  const json& r = run.report;
  EXPECT_EQ(r["dialog_shown"], true);
  EXPECT_EQ(r["environments"], 2);
  ASSERT_EQ(r["user_data_folders"].size(), 2u);
  EXPECT_EQ(r["user_data_folders"][0], r["user_data_folders"][1]);
  EXPECT_EQ(r["old_main"]["closed"], true);
  EXPECT_EQ(r["old_order"]["closed"], true);
  // Each on the page it showed.
  EXPECT_EQ(r["new_main"]["navigations"],
            json::array({std::string(app_origin) + "/dash/morvenline-demo/cashier"}));
  EXPECT_EQ(r["new_order"]["navigations"],
            json::array({std::string(app_origin) +
                         "/dash/morvenline-demo/cashier/order_status_change?token=t1"}));
  EXPECT_EQ(r["new_main"]["bounds"], r["new_main"]["client"]);
  // The question's call was answered with an error when the page went, and only then.
  EXPECT_EQ(
      r["question_reply"],
      R"({"e":"the web view's browser process ended before the call was answered","ok":false})");
  EXPECT_EQ(r["question_replies"], 1);
  EXPECT_EQ(r["version_after"], R"({"ok":true,"v":"1.0.1"})");
}

TEST(BrowserProcess, ThatCannotBeStartedAgainEndsTheApplication) {
  const ScenarioRun run = run_scenario_process("browser_restart_fails");
  expect_fatal_end(run, "the web view engine could not be started again: ");
}

}  // namespace

int main(int argc, char** argv) {
  if (morvenline::webview2_test::run_scenario_if_asked(argc, argv)) return 0;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
