#pragma once
// Scenarios of the engine's rules the backend keeps: the program's dialogs from the main loop, a
// page closing its own window, events for the registering document only, messages that are no
// bridge command, a bare window's only web view, the main window's web view failing, processes of
// the engine that fail, minimised windows and the scale of the screen.
#include <nlohmann/json.hpp>

#include "driver.hpp"

namespace morvenline::webview2_test {

void print_question_scenario(Driver& driver, nlohmann::json& report);
void bare_window_scenario(Driver& driver, nlohmann::json& report);
void document_events_scenario(Driver& driver, nlohmann::json& report);
void main_fails_once_scenario(Driver& driver, nlohmann::json& report);
void until_the_end_scenario(Driver& driver, nlohmann::json& report);
void render_process_scenario(Driver& driver, nlohmann::json& report);
void browser_process_scenario(Driver& driver, nlohmann::json& report);
void browser_restart_fails_scenario(Driver& driver, nlohmann::json& report);

}  // namespace morvenline::webview2_test
