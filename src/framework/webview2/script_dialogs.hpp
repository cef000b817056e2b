#pragma once
// The engine's alert, confirm, prompt and leave-page question as the program's own dialogs: titled
// with the product's name, modal to the web view's window, and noted as open dialogs so that the
// global shortcuts let go of their keys while one is up (Esc = Cancel, Enter = OK).
#include <string>

#include "app.hpp"

namespace morvenline::framework::webview2 {

// Takes the script dialogs of `view`, the web view `label` of the window `window_label` (the
// engine's own dialogs are off in the view's settings). A dialog that cannot be shown answers
// Cancel and is reported as the web view's error event.
HRESULT attach_script_dialogs(App& app, ICoreWebView2* view, const std::string& label,
                              const std::string& window_label);

}  // namespace morvenline::framework::webview2
