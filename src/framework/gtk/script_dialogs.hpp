#pragma once
// The engine's own dialogs of a page (alert, confirm, prompt, leaving the page) as the program's
// dialogs: titled with the product name, modal to the page's window, holding the keys while open
// like every dialog of the program (plugins/common/modal_dialogs.hpp), and showing the page's text
// bounded and cleaned (core/dialog_text.hpp) within the screen.
#include <webkit2/webkit2.h>

#include "app.hpp"

namespace morvenline::framework {

void attach_script_dialogs(App& app, WebKitWebView* view);

}  // namespace morvenline::framework
