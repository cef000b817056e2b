/*
 * Counts the program's open modal dialogs; the one watcher hears only the change from none open to
 * one and back.
 */
#include "modal_dialogs.hpp"

#include <utility>

namespace morvenline::framework {

namespace {
int g_open = 0;
std::function<void(bool)>& watcher() {
  static std::function<void(bool)> fn;
  return fn;
}
}  // namespace

void note_dialog_opened() {
  if (g_open++ == 0 && watcher()) watcher()(true);
}

void note_dialog_closed() {
  // A close with nothing open is ignored, so the count cannot go negative.
  if (g_open == 0) return;
  if (--g_open == 0 && watcher()) watcher()(false);
}

bool any_dialog_open() {
  return g_open > 0;
}

void watch_dialogs(std::function<void(bool open)> fn) {
  watcher() = std::move(fn);
}

}  // namespace morvenline::framework
