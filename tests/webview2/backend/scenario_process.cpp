/*
 * Runs one scenario in a fresh copy of the test executable and, in that copy, recognises the
 * arguments that ask for it. The parent makes temp file paths from the scenario name and its own
 * process id, removes any old report, and opens an inheritable file for the child's standard
 * error. It starts itself with --scenario=, a quoted --report= and, only for immediate completion,
 * --complete-at-once, then waits up to 90 s. Afterwards it reads and deletes both files.
 * run_scenario_if_asked parses the same three flags on the child side and hands them to
 * run_scenario.
 */
#include "scenario_process.hpp"

#include <windows.h>

#include <string_view>

#include "driver.hpp"
#include "product_run.hpp"
#include "stand_in/com_object.hpp"

namespace morvenline::webview2_test {

namespace {

constexpr DWORD scenario_time_limit_ms = 90000;
constexpr std::string_view scenario_flag = "--scenario=";
constexpr std::string_view report_flag = "--report=";
constexpr std::string_view at_once_flag = "--complete-at-once";

// GetTempPathW gives a folder ending in a separator, so the name is appended directly. Example:
// scenario "bridge" in parent 1234 gives "<temp>webview2-scenario-bridge-1234.json".
std::wstring report_path_for(const std::string& name, const wchar_t* extension) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"webview2-scenario-" + stand_in::utf16(name) + L"-" +
         std::to_wstring(GetCurrentProcessId()) + extension;
}

}  // namespace

ScenarioRun run_scenario_process(const std::string& name, bool complete_later) {
  ScenarioRun run;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring report = report_path_for(name, L".json");
  const std::wstring errors = report_path_for(name, L".stderr.txt");
  // Without this, a report left by an earlier run in the same parent would be read as this run's.
  DeleteFileW(report.c_str());
  // The handle must be inheritable, because run_process starts the child with handle inheritance
  // on and the child writes its standard error to this file.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE error_file = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The report path is quoted because the temp folder may contain spaces.
  std::wstring command = L"\"" + std::wstring(self) + L"\" " +
                         stand_in::utf16(std::string(scenario_flag)) + stand_in::utf16(name) +
                         L" \"" + stand_in::utf16(std::string(report_flag)) + report + L"\"";
  if (!complete_later) command += L" " + stand_in::utf16(std::string(at_once_flag));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // If the file could not be opened, the child keeps its default handles and `errors` comes back
  // empty.
  if (error_file != INVALID_HANDLE_VALUE) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = error_file;
  }
  const ProcessEnd end = run_process(self, std::move(command), startup, scenario_time_limit_ms);
  if (error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
  if (!end.started) return run;
  run.started = true;
  run.ended = end.ended;
  run.exit_code = end.exit_code;
  // No report leaves `report` null; a report that will not parse becomes {"driver_error": …}.
  if (auto text = read_file(report)) {
    run.report = nlohmann::json::parse(*text, nullptr, false);
    if (run.report.is_discarded()) run.report = {{"driver_error", "unreadable report"}};
  }
  DeleteFileW(report.c_str());
  run.errors = read_file(errors).value_or("");
  DeleteFileW(errors.c_str());
  return run;
}

bool run_scenario_if_asked(int argc, char** argv) {
  std::string name;
  std::wstring report;
  // The child completes later unless --complete-at-once is present, matching the parent, which
  // adds the flag only when complete_later is false.
  bool complete_later = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Flags are matched by prefix, and a repeated flag replaces the earlier value.
    if (arg.substr(0, scenario_flag.size()) == scenario_flag) {
      name = std::string(arg.substr(scenario_flag.size()));
    } else if (arg.substr(0, report_flag.size()) == report_flag) {
      report = stand_in::utf16(std::string(arg.substr(report_flag.size())));
    } else if (arg == at_once_flag) {
      complete_later = false;
    }
  }
  // Both the name and the report path are needed; without them the executable goes on as an
  // ordinary test run.
  if (name.empty() || report.empty()) return false;
  run_scenario(name, report, complete_later);
}

}  // namespace morvenline::webview2_test
