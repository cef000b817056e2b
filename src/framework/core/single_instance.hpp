#pragma once
// One copy of the program per user session: a second start hands over to the running copy, which
// brings its window `main` to the front (restored when minimised), and ends with exit code 0. Each
// backend implements these with its platform's means (gtk/, webview2/).
#include <functional>
#include <string>

namespace morvenline::framework {

// True when another copy of the application `identifier` runs in this session; it has then been
// asked to present its window, and the caller ends the process with exit code 0. False when this is
// the first copy, which from now on is the one later starts find.
bool hand_over_to_running_copy(const std::string& identifier);

// Runs `present` on the main thread whenever a later copy starts. Called once the main window
// exists.
void answer_later_copies(std::function<void()> present);

}  // namespace morvenline::framework
