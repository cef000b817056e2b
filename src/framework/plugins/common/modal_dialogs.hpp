#pragma once
// The program's own modal dialogs that are open (the dialog plugin's, and the engine's alert,
// confirm and prompt). While one is open the keys belong to it: the global-shortcut plugin lets go
// of its system-wide keys and takes them again when the last one closes. Main thread only.
#include <functional>

namespace morvenline::framework {

// A dialog opens or closes; every opened dialog is closed exactly once.
void note_dialog_opened();
void note_dialog_closed();

bool any_dialog_open();

// Called with true when the first dialog opens and with false when the last one closes. One
// watcher (the global-shortcut plugin); a second call replaces the first.
void watch_dialogs(std::function<void(bool open)> watcher);

}  // namespace morvenline::framework
