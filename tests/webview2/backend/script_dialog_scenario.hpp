#pragma once
// The page's alert, confirm and prompt as the program's own dialogs, answered with keys on the X
// display (script_dialog_display_test.cpp checks the report).
#include "driver.hpp"

namespace morvenline::webview2_test {

void script_dialog_scenario(Driver& driver, nlohmann::json& report);

}  // namespace morvenline::webview2_test
