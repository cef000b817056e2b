/*
 * Asks a question in a task dialog found at run time, or in a message box when comctl32 has no
 * TaskDialogIndirect. Either way a NotedDialog counts it as an open dialog for the whole modal
 * loop.
 */
#include "task_dialog_windows.hpp"

// After windows.h:
#include <commctrl.h>

#include <vector>

#include "modal_dialogs.hpp"
#include "text_windows.hpp"

namespace morvenline::framework::task_dialog {

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectFunction task_dialog_function() {
  // Looked up once, on the first call; the module is not freed, so the cached pointer stays valid.
  static const TaskDialogIndirectFunction function = [] {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    return controls ? reinterpret_cast<TaskDialogIndirectFunction>(
                          reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                    : nullptr;
  }();
  return function;
}

Outcome<bool> ask_task_dialog(TaskDialogIndirectFunction function, const Question& question) {
  std::vector<TASKDIALOG_BUTTON> buttons;
  buttons.push_back({IDOK, question.ok_label.c_str()});
  // Cancel appears only with a label, and only then can it be the default button.
  if (!question.cancel_label.empty()) buttons.push_back({IDCANCEL, question.cancel_label.c_str()});
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof config;
  config.hwndParent = question.parent;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = question.title.c_str();
  config.pszMainIcon = question.icon;
  config.pszContent = question.message.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton =
      question.cancel_is_default && !question.cancel_label.empty() ? IDCANCEL : IDOK;
  int chosen = 0;
  const HRESULT result = function(&config, &chosen, nullptr, nullptr);
  if (FAILED(result)) {
    return failure<bool>("failed to show the dialog: " +
                         windows_text::error_text(static_cast<unsigned long>(result)));
  }
  // Esc or the close box answers IDCANCEL, giving false.
  return success(chosen == IDOK);
}

Outcome<bool> ask_message_box(const Question& question) {
  const UINT type =
      question.message_box_type | (question.cancel_is_default ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  const int chosen =
      MessageBoxW(question.parent, question.message.c_str(), question.title.c_str(), type);
  // MessageBoxW returns 0 only when it fails.
  if (chosen == 0) {
    return failure<bool>("failed to show the dialog: " + windows_text::error_text(GetLastError()));
  }
  // IDYES counts as OK for message box types with Yes and No.
  return success(chosen == IDOK || chosen == IDYES);
}

}  // namespace

Outcome<bool> ask(const Question& question) {
  // Lives until ask returns, so the dialog is counted open while either modal loop runs.
  NotedDialog open;
  if (TaskDialogIndirectFunction function = task_dialog_function()) {
    return ask_task_dialog(function, question);
  }
  return ask_message_box(question);
}

NotedDialog::NotedDialog() {
  note_dialog_opened();
}

NotedDialog::~NotedDialog() {
  note_dialog_closed();
}

}  // namespace morvenline::framework::task_dialog
