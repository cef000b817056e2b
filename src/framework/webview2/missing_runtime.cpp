// The missing-runtime dialog: a task dialog with a link (Common Controls 6, which the executable's
// manifest asks for); a message box with a yes/no question in its place where there is no task
// dialog.
#include "missing_runtime.hpp"

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shellapi.h>

#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

void open_download_page() {
  ShellExecuteW(nullptr, L"open", runtime_download_page, nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  // The dialog has one link, the download page's.
  if (notification == TDN_HYPERLINK_CLICKED) open_download_page();
  return S_OK;
}

// TaskDialogIndirect exists only in version 6 of the Common Controls: looked up, not linked, so
// that a program without it still starts and shows the message box.
TaskDialogIndirectFn task_dialog() {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

void show_missing_runtime_dialog(const std::string& product_name) {
  const std::wstring product = widen(product_name);
  const std::wstring page = runtime_download_page;
  const wchar_t* title = L"Error";
  const std::wstring heading = L"The WebView2 runtime could not be found.";

  if (auto show = task_dialog()) {
    const std::wstring content = product +
                                 L" needs the Microsoft Edge WebView2 runtime to show its pages. "
                                 L"Download and install it from <a href=\"" +
                                 page + L"\">" + page + L"</a>, then start " + product + L" again.";
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = heading.c_str();
    config.pszContent = content.c_str();
    config.pfCallback = on_notification;
    int button = 0;
    if (SUCCEEDED(show(&config, &button, nullptr, nullptr))) return;
  }

  const std::wstring text = heading + L"\n\n" + product +
                            L" needs the Microsoft Edge WebView2 runtime to show its pages. "
                            L"It can be downloaded from " +
                            page + L"\n\nOpen the download page now?";
  if (MessageBoxW(nullptr, text.c_str(), title, MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND) ==
      IDYES)
    open_download_page();
}

}  // namespace morvenline::framework::webview2
