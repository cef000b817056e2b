#pragma once
// Test seam: lets WebKitWebDriver drive the application's web views. On only when the driver
// started the process (it sets WEBKIT_INSPECTOR_SERVER) and MORVENLINE_AUTOMATION is "1"; the
// product never sets it.
#include "app.hpp"

namespace morvenline::framework {

bool automation_requested();

// Allows automation on the web context; a session gets window `main`'s web view first, and a new
// window for each further browsing context it asks for.
void enable_automation(App& app);

}  // namespace morvenline::framework
