#pragma once
// A question of the program in a task dialog (Common Controls 6, which the program's manifest asks
// for), or in a message box where the controls are older (its buttons keep their standard labels).
// The dialog is noted as one of the program's open dialogs while it is up, so the global shortcuts
// let go of their keys; it runs its own modal loop and returns when it closes.
#include <windows.h>

#include <string>

#include "base/outcome.hpp"

namespace morvenline::framework::task_dialog {

struct Question {
  HWND parent = nullptr;  // modal to it, placed over it
  std::wstring title;
  std::wstring message;
  PCWSTR icon = nullptr;  // TD_INFORMATION_ICON and the like
  std::wstring ok_label;
  std::wstring cancel_label;       // empty: OK only
  bool cancel_is_default = false;  // Enter answers Cancel
  UINT message_box_type = MB_OK;   // buttons and icon of the message box in its place
};

// Esc answers Cancel (or closes a message), Enter the default button, OK. Gives true for OK.
Outcome<bool> ask(const Question& question);

// Notes one of the program's dialogs as open for as long as it lives.
struct NotedDialog {
  NotedDialog();
  ~NotedDialog();
  NotedDialog(const NotedDialog&) = delete;
  NotedDialog& operator=(const NotedDialog&) = delete;
};

}  // namespace morvenline::framework::task_dialog
