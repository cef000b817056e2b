#pragma once
// The program's Application User Model ID on Windows: the application's identifier, the one its
// Start-menu shortcut carries too (packaging/), so that the taskbar takes the running program for
// its shortcut's and groups its windows under it.
#include <string>

#include "base/outcome.hpp"

namespace morvenline::host {

// "com.morvenline.pc".
std::wstring app_user_model_id();

// Sets it for this process; call before the first window is made.
Outcome<Done> set_app_user_model_id();

}  // namespace morvenline::host
