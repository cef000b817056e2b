#include "script_dialogs.hpp"

// After windows.h:
#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_services.hpp"
#include "core/dialog_text.hpp"
#include "core/event_listeners.hpp"
#include "plugins/common/task_dialog_windows.hpp"
#include "plugins/common/text_windows.hpp"
#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

// One dialog the page opened. The engine waits for its answer through the deferral, completed
// once the dialog has closed.
struct PendingDialog {
  ComRef<ICoreWebView2ScriptDialogOpeningEventArgs> args;
  ComRef<ICoreWebView2Deferral> deferral;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  std::wstring message;
  std::wstring default_text;
  std::string page;  // the address of the page that asks
};

// The prompt: its message, a text field and OK / Cancel, as a dialog template in memory (a task
// dialog has no text field).
constexpr WORD prompt_text_id = 100;
constexpr WORD prompt_field_id = 101;

class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short width, short height, WORD items) {
    add_dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    add_dword(0);
    add_word(items);
    for (short value : {short(0), short(0), width, height}) add_word(static_cast<WORD>(value));
    add_word(0);  // no menu
    add_word(0);  // the standard dialog class
    add_text(title);
    add_word(9);
    add_text(L"MS Shell Dlg");
  }
  // `kind` is the atom of a system class: 0x80 button, 0x81 edit, 0x82 static.
  void add_item(DWORD style, short x, short y, short width, short height, WORD id, WORD kind,
                const std::wstring& text) {
    while (words_.size() % 2 != 0) words_.push_back(0);  // items start on a DWORD
    add_dword(style | WS_CHILD | WS_VISIBLE);
    add_dword(0);
    for (short value : {x, y, width, height}) add_word(static_cast<WORD>(value));
    add_word(id);
    add_word(0xFFFF);
    add_word(kind);
    add_text(text);
    add_word(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void add_word(WORD value) { words_.push_back(value); }
  void add_dword(DWORD value) {
    add_word(LOWORD(value));
    add_word(HIWORD(value));
  }
  void add_text(const std::wstring& text) {
    for (wchar_t c : text) add_word(static_cast<WORD>(c));
    add_word(0);
  }
  std::vector<WORD> words_;
};

struct PromptState {
  std::wstring text;
};

INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      HWND field = GetDlgItem(dialog, prompt_field_id);
      SetWindowTextW(field, reinterpret_cast<PromptState*>(lparam)->text.c_str());
      SendMessageW(field, EM_SETSEL, 0, -1);
      SetFocus(field);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = GetDlgItem(dialog, prompt_field_id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        state->text = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The text entered, or nothing for Cancel (Esc, the close box).
Outcome<std::optional<std::wstring>> ask_text(HWND parent, const std::wstring& title,
                                              const std::wstring& message,
                                              const std::wstring& default_text) {
  DialogTemplate shape(title, 240, 92, 4);
  shape.add_item(SS_LEFT | SS_NOPREFIX, 8, 8, 224, 36, prompt_text_id, 0x82, message);
  shape.add_item(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 48, 224, 14, prompt_field_id,
                 0x81, L"");
  shape.add_item(BS_DEFPUSHBUTTON | WS_TABSTOP, 128, 70, 50, 14, IDOK, 0x80, L"OK");
  shape.add_item(BS_PUSHBUTTON | WS_TABSTOP, 182, 70, 50, 14, IDCANCEL, 0x80, L"Cancel");
  PromptState state{default_text};
  task_dialog::NotedDialog open;
  const INT_PTR chosen =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), shape.get(), parent, prompt_procedure,
                              reinterpret_cast<LPARAM>(&state));
  if (chosen == -1 || chosen == 0) {
    return failure<std::optional<std::wstring>>("failed to show the dialog: " +
                                                windows_text::error_text(GetLastError()));
  }
  if (chosen != IDOK) return success(std::optional<std::wstring>());
  return success(std::optional<std::wstring>(std::move(state.text)));
}

// Shows the dialog and gives the engine its answer; an error when it could not be shown (the page
// then gets Cancel).
Outcome<Done> answer(App& app, const std::string& window_label, PendingDialog& pending) {
  auto* parent = static_cast<HWND>(native_window(app, window_label));
  if (parent != nullptr && !IsWindow(parent)) parent = nullptr;
  const std::wstring title =
      widen(script_dialog_title(app.origin, app.context.config.product_name, pending.page));
  ICoreWebView2ScriptDialogOpeningEventArgs* args = pending.args.get();
  if (pending.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) {
    auto text = ask_text(parent, title, pending.message, pending.default_text);
    if (!text.ok()) return failure<Done>(text.error());
    if (text.value()) {
      args->put_ResultText(text.value()->c_str());
      args->Accept();
    }
    return success(Done{});
  }
  const bool alert = pending.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  task_dialog::Question question;
  question.parent = parent;
  question.title = title;
  question.message = pending.message;
  question.icon = alert ? TD_INFORMATION_ICON : nullptr;
  question.ok_label = L"OK";
  if (!alert) question.cancel_label = L"Cancel";
  question.message_box_type = alert ? MB_OK | MB_ICONINFORMATION : MB_OKCANCEL | MB_ICONQUESTION;
  auto chosen = task_dialog::ask(question);
  if (!chosen.ok()) return failure<Done>(chosen.error());
  if (chosen.value() && !alert) args->Accept();
  return success(Done{});
}

void answer_and_complete(App& app, const std::string& label, const std::string& window_label,
                         PendingDialog& pending) {
  auto shown = answer(app, window_label, pending);
  if (pending.deferral) pending.deferral->Complete();
  if (!shown.ok()) {
    std::fprintf(stderr, "web view %s: %s\n", label.c_str(), shown.error().c_str());
    emit_event(app, event_error, shown.error(), label);
  }
}

// A text of the event, taken over from the engine; empty when it has none.
std::wstring engine_text(HRESULT got, LPWSTR text) {
  std::string taken = take_engine_text(text);
  return SUCCEEDED(got) ? widen(taken) : std::wstring();
}

}  // namespace

HRESULT attach_script_dialogs(App& app, ICoreWebView2* view, const std::string& label,
                              const std::string& window_label) {
  // The engine hands the dialog's message over NUL-terminated: the page's texts reach it with each
  // NUL made visible, in every document from its start.
  const std::wstring page_script = widen(dialog_text_page_script());
  HRESULT added = with_handler(
      new ScriptAdded([](HRESULT, LPCWSTR) { return S_OK; }), [&](ScriptAdded* handler) {
        return view->AddScriptToExecuteOnDocumentCreated(page_script.c_str(), handler);
      });
  if (FAILED(added)) return added;
  EventRegistrationToken token{};
  return with_handler(
      new ScriptDialogOpening([&app, label, window_label](
                                  ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        if (args == nullptr) return E_POINTER;
        auto pending = std::make_shared<PendingDialog>();
        pending->args = ComRef<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args);
        if (FAILED(args->get_Kind(&pending->kind))) return E_INVALIDARG;
        LPWSTR text = nullptr;
        HRESULT got = args->get_Message(&text);
        // Bounded and cleaned: a page may pass megabytes, or bytes no dialog should show.
        pending->message = widen(bounded_dialog_text(narrow(engine_text(got, text))));
        text = nullptr;
        got = args->get_DefaultText(&text);
        pending->default_text = engine_text(got, text);
        text = nullptr;
        got = args->get_Uri(&text);
        pending->page = narrow(engine_text(got, text));
        // The dialog runs its modal loop from the message loop, not inside the engine's event:
        // the engine waits for the deferral. Without one, the event waits for the dialog.
        if (FAILED(args->GetDeferral(pending->deferral.put())) || !pending->deferral) {
          pending->deferral.reset();
          answer_and_complete(app, label, window_label, *pending);
          return S_OK;
        }
        post_to_main(app, [&app, label, window_label, pending] {
          answer_and_complete(app, label, window_label, *pending);
        });
        return S_OK;
      }),
      [&](ScriptDialogOpening* handler) { return view->add_ScriptDialogOpening(handler, &token); });
}

}  // namespace morvenline::framework::webview2
