// The "dialog" plugin on Windows: message, ask and confirm as task dialogs (Common Controls 6,
// which the program's manifest asks for), open and save as the shell's file dialogs, each modal to
// the calling window. A dialog runs its own modal loop, which must not run inside the engine's
// message handler the command is called from: the command posts the dialog to the main loop and
// returns; the reply goes out when the dialog closes. Without Common Controls 6 the questions fall
// back to a message box, whose buttons keep their standard labels.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shobjidl.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/app_services.hpp"
#include "dialog_requests.hpp"
#include "plugins/common/plugins.hpp"
#include "plugins/common/task_dialog_windows.hpp"
#include "plugins/common/text_windows.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;
using windows_text::utf8;
using windows_text::wide;

// The calling window is looked up by label and checked with IsWindow, so a closed window yields a
// null parent rather than a stale handle.
HWND parent_of(App* app, const std::string& window_label) {
  if (!app) return nullptr;
  auto* window = static_cast<HWND>(native_window(*app, window_label));
  return window && IsWindow(window) ? window : nullptr;
}

std::string default_title(App* app, HWND parent) {
  if (parent) {
    // The buffer has room for the terminating null; GetWindowTextW returns the count copied
    // without it, and the resize trims to that count.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(parent)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(parent, title.data(), static_cast<int>(title.size()))));
    if (!title.empty()) return utf8(title);
  }
  if (app) return app_context(*app).config.product_name;
  return "";
}

// Runs `show` from the main loop, once the command (and the engine's handler that called it) has
// returned: the calling window is looked up then, as it may have gone meanwhile.
void show_later(PluginCall& call, std::function<void(HWND parent)> show) {
  App* app = call.app;
  auto run = [app, window_label = call.window_label, show = std::move(show)] {
    show(parent_of(app, window_label));
  };
  // Without an app there is no main loop to post to, so the dialog is shown at once.
  if (app) {
    post_to_main(*app, std::move(run));
  } else {
    run();
  }
}

// Fills both the task dialog's fields and a message box style for the fallback: confirm with kind
// "warning", for instance, gives MB_OKCANCEL | MB_ICONWARNING.
task_dialog::Question question_of(HWND parent, const std::wstring& title, dialog::Question question,
                                  const dialog::MessageRequest& request) {
  task_dialog::Question shown;
  shown.parent = parent;
  shown.title = title;
  shown.message = wide(request.message);
  shown.icon = request.kind == dialog::Kind::kError     ? TD_ERROR_ICON
               : request.kind == dialog::Kind::kWarning ? TD_WARNING_ICON
                                                        : TD_INFORMATION_ICON;
  shown.ok_label = wide(request.ok_label);
  shown.cancel_label = wide(request.cancel_label);
  shown.cancel_is_default = request.cancel_is_default;
  UINT type = question == dialog::Question::kAsk       ? MB_YESNO
              : question == dialog::Question::kConfirm ? MB_OKCANCEL
                                                       : MB_OK;
  type |= request.kind == dialog::Kind::kError     ? MB_ICONERROR
          : request.kind == dialog::Kind::kWarning ? MB_ICONWARNING
                                                   : MB_ICONINFORMATION;
  shown.message_box_type = type;
  return shown;
}

void show_message(PluginCall& call, dialog::Question question) {
  auto request = dialog::read_message(call.args, call.command, question);
  if (!request.ok()) {
    respond(call.responder, failure<json>(request.error()));
    return;
  }
  // The responder is moved out here so that the posted lambda, which runs after the command has
  // returned, can still reply.
  Responder responder = std::move(call.responder);
  App* app = call.app;
  show_later(call, [app, question, request = std::move(request.value()),
                    responder](HWND parent) mutable {
    // The title is resolved at show time, from the parent as it is then.
    const std::wstring title = wide(request.title.value_or(default_title(app, parent)));
    const Outcome<bool> chosen = task_dialog::ask(question_of(parent, title, question, request));
    if (!chosen.ok()) {
      respond(responder, failure<json>(chosen.error()));
      return;
    }
    respond(responder, success(dialog::answer(question, chosen.value())));
  });
}

// Owns one COM reference and releases it on destruction; out() hands the empty slot to a COM call
// that fills it.
template <typename T>
struct ComPointer {
  T* pointer = nullptr;
  ~ComPointer() {
    if (pointer) pointer->Release();
  }
  T* operator->() const { return pointer; }
  T** out() { return &pointer; }
};

Outcome<std::string> path_of(IShellItem* item) {
  wchar_t* path = nullptr;
  // SIGDN_FILESYSPATH fails for items with no file-system path; the string it returns is freed
  // with CoTaskMemFree after conversion.
  const HRESULT result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(result)) {
    return failure<std::string>("failed to read the chosen path: " +
                                windows_text::error_text(static_cast<unsigned long>(result)));
  }
  std::string text = utf8(path);
  CoTaskMemFree(path);
  return success(std::move(text));
}

void set_folder(IFileDialog* chooser, const std::wstring& folder) {
  ComPointer<IShellItem> item;
  // A folder that cannot be parsed into a shell item is left out, and the dialog keeps its own
  // starting folder.
  if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(item.out())))) {
    chooser->SetFolder(item.pointer);
  }
}

void set_default_path(IFileDialog* chooser, const std::string& text, bool saving) {
  const std::wstring path = wide(text);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    set_folder(chooser, path);
    return;
  }
  // Splits at the last backslash or slash, so "C:\docs\a.txt" gives the folder "C:\docs" and the
  // name "a.txt"; a bare "a.txt" sets no folder.
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (slash != std::wstring::npos) set_folder(chooser, path.substr(0, slash));
  // The name is prefilled for saving, but for opening only when the path names something that
  // exists.
  if (saving || attributes != INVALID_FILE_ATTRIBUTES) chooser->SetFileName(name.c_str());
}

Outcome<json> choose(HWND parent, const dialog::ChooserRequest& request) {
  ComPointer<IFileDialog> chooser;
  // Both dialog classes derive from IFileDialog, so one pointer serves either, as long as the
  // requested interface matches the class.
  HRESULT result = CoCreateInstance(request.saving ? CLSID_FileSaveDialog : CLSID_FileOpenDialog,
                                    nullptr, CLSCTX_INPROC_SERVER,
                                    request.saving ? IID_IFileSaveDialog : IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(chooser.out()));
  if (FAILED(result)) {
    return failure<json>("failed to show the file dialog: " +
                         windows_text::error_text(static_cast<unsigned long>(result)));
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's own options are kept and extended; FOS_FORCEFILESYSTEM limits choices to
  // file-system items, which path_of needs.
  chooser->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM;
  if (request.saving) options |= FOS_OVERWRITEPROMPT;
  if (request.directory) options |= FOS_PICKFOLDERS;
  if (request.multiple) options |= FOS_ALLOWMULTISELECT;
  chooser->SetOptions(options);
  chooser->SetTitle(wide(request.title).c_str());
  std::vector<std::wstring> names, patterns;
  for (const dialog::FileFilter& filter : request.filters) {
    std::wstring pattern;
    for (const std::string& ext : filter.extensions) {
      if (!pattern.empty()) pattern += L";";
      // Extensions join with semicolons: ["jpg", "png"] gives "*.jpg;*.png", "*" gives "*.*", and
      // a filter with no extensions matches "*.*".
      pattern += ext == "*" ? L"*.*" : L"*." + wide(ext);
    }
    names.push_back(wide(filter.name));
    patterns.push_back(pattern.empty() ? L"*.*" : pattern);
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs point into names and patterns, so they are built only after both vectors have
  // stopped growing; pointers taken during the first loop would dangle after a reallocation.
  for (std::size_t i = 0; i < names.size(); ++i)
    specs.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!specs.empty()) chooser->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  if (request.default_path)
    set_default_path(chooser.pointer, *request.default_path, request.saving);

  {
    task_dialog::NotedDialog open;
    // Show runs its own modal loop and returns only when the dialog is closed; the block ends the
    // lifetime of open right after.
    result = chooser->Show(parent);
  }
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return success(json(nullptr));
  if (FAILED(result)) {
    return failure<json>("failed to show the file dialog: " +
                         windows_text::error_text(static_cast<unsigned long>(result)));
  }
  if (!request.multiple) {
    ComPointer<IShellItem> item;
    // A result that cannot be fetched is answered with null, as if nothing was chosen.
    if (FAILED(chooser->GetResult(item.out()))) return success(json(nullptr));
    auto path = path_of(item.pointer);
    if (!path.ok()) return failure<json>(path.error());
    return success(json(path.value()));
  }
  // Only the open dialog can return several items, so it is queried for the interface that has
  // GetResults.
  ComPointer<IFileOpenDialog> opener;
  ComPointer<IShellItemArray> items;
  if (FAILED(
          chooser->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(opener.out()))) ||
      FAILED(opener->GetResults(items.out()))) {
    return success(json(nullptr));
  }
  DWORD count = 0;
  items->GetCount(&count);
  json paths = json::array();
  for (DWORD i = 0; i < count; ++i) {
    ComPointer<IShellItem> item;
    // An item that cannot be fetched is skipped, but one without a readable path fails the whole
    // reply.
    if (FAILED(items->GetItemAt(i, item.out()))) continue;
    auto path = path_of(item.pointer);
    if (!path.ok()) return failure<json>(path.error());
    paths.push_back(path.value());
  }
  return success(std::move(paths));
}

void show_chooser(PluginCall& call, bool saving) {
  Responder responder = std::move(call.responder);
  // The options are read now, while call.args is still valid, and the request is carried into the
  // posted lambda by value.
  show_later(call, [request = dialog::read_chooser(call.args, saving),
                    responder](HWND parent) mutable {
    // The shell's dialogs need COM on this thread; the backend has usually started it already.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Outcome<json> chosen = choose(parent, request);
    // S_FALSE means COM was already started on this thread; it still counts as success and needs
    // its own CoUninitialize. A failure, such as a different apartment mode, is not balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    respond(responder, std::move(chosen));
  });
}

}  // namespace

// Registers the same five commands as the GTK build, with the same replies: null for a message, a
// boolean for a question, and null, a path or an array of paths for a chooser.
Plugin make_dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.commands["message"] = [](PluginCall& call) {
    show_message(call, dialog::Question::kMessage);
  };
  plugin.commands["ask"] = [](PluginCall& call) { show_message(call, dialog::Question::kAsk); };
  plugin.commands["confirm"] = [](PluginCall& call) {
    show_message(call, dialog::Question::kConfirm);
  };
  plugin.commands["open"] = [](PluginCall& call) { show_chooser(call, false); };
  plugin.commands["save"] = [](PluginCall& call) { show_chooser(call, true); };
  return plugin;
}

}  // namespace morvenline::framework
