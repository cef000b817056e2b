#pragma once
// What a window does when a later copy of the program hands over to this one (single_instance.hpp):
// restored when minimised, then brought to the front. The present callback of answer_later_copies
// calls it with window `main`.
#include <windows.h>

namespace morvenline::framework::webview2 {

void bring_to_front(HWND window);

}  // namespace morvenline::framework::webview2
