#pragma once
// The test executable runs each scenario in a process of its own (the application's loop ends the
// process when its last window closes): itself again, with the scenario's name.
#include <nlohmann/json.hpp>
#include <string>

namespace morvenline::webview2_test {

struct ScenarioRun {
  bool started = false;
  bool ended = false;  // within the time limit (else it was ended)
  unsigned long exit_code = 0;
  nlohmann::json report;  // null when the scenario wrote none
  std::string errors;     // what the process wrote to its standard error
};

// Runs the scenario and waits up to 90 s for its process to end.
ScenarioRun run_scenario_process(const std::string& name, bool complete_later = true);

// The arguments that make the executable a scenario's process; gives true and runs the scenario
// (which does not return) when they are there.
bool run_scenario_if_asked(int argc, char** argv);

}  // namespace morvenline::webview2_test
