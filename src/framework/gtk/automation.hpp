#pragma once
// Test seam: lets WebKitWebDriver drive the application's web views. On only in a test executable
// that WebKitWebDriver started with MORVENLINE_AUTOMATION=1 (test_seams.hpp); never in the shipped
// executable.
#include "app.hpp"

namespace morvenline::framework {

bool automation_requested();

// Allows automation on the web context; a session gets window `main`'s web view first, and a new
// window for each further browsing context it asks for.
void enable_automation(App& app);

}  // namespace morvenline::framework
