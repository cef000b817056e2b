// The "global-shortcut" plugin on Windows: each shortcut is a hot key registered on a
// message-only window of the plugin's own, so the application's message loop delivers its
// WM_HOTKEY like any other message. A press sends "Pressed"; a timer then watches the key and
// sends "Released" when it goes up. While one of the program's dialogs is open the hot keys are
// let go (a hot key takes its key from every window, the dialog's too) and taken again after.
#include <windows.h>

#include <memory>
#include <vector>

#include "plugins/common/plugins.hpp"
#include "plugins/common/text_windows.hpp"
#include "shortcut_registry.hpp"
#include "shortcut_virtual_key_windows.hpp"

namespace morvenline::framework {

namespace {

using shortcut::Registration;
using shortcut::WantedShortcut;

constexpr UINT_PTR kReleaseTimer = 1;
constexpr UINT kReleasePollMs = 15;
constexpr wchar_t kWindowClass[] = L"MorvenlineGlobalShortcuts";

struct ShortcutState {
  shortcut::Registry registry;
  HWND window = nullptr;
};

void on_hot_key(ShortcutState& state, int id) {
  for (Registration& reg : state.registry.registrations) {
    if (reg.id != id) continue;
    if (reg.pressed || state.registry.held_back) return;  // a repeat of a key held down
    reg.pressed = true;
    SetTimer(state.window, kReleaseTimer, kReleasePollMs, nullptr);
    shortcut::send_event(reg, true);
    return;
  }
}

void on_release_timer(ShortcutState& state) {
  bool still_down = false;
  for (std::size_t i = 0; i < state.registry.registrations.size(); ++i) {
    Registration& reg = state.registry.registrations[i];
    if (!reg.pressed) continue;
    if (GetAsyncKeyState(static_cast<int>(reg.platform.code)) & 0x8000) {
      still_down = true;
      continue;
    }
    reg.pressed = false;
    shortcut::send_event(reg, false);
    // The page may have removed registrations: look again from the start on the next tick.
    still_down = true;
    break;
  }
  if (!still_down) KillTimer(state.window, kReleaseTimer);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<ShortcutState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state && message == WM_HOTKEY) {
    on_hot_key(*state, static_cast<int>(wparam));
    return 0;
  }
  if (state && message == WM_TIMER && wparam == kReleaseTimer) {
    on_release_timer(*state);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Outcome<Done> open_window(ShortcutState& state) {
  if (state.window) return success(Done{});
  WNDCLASSEXW type = {};
  type.cbSize = sizeof type;
  type.lpfnWndProc = window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return failure<Done>("global shortcuts need a message window: " +
                         windows_text::error_text(GetLastError()));
  }
  state.window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 type.hInstance, nullptr);
  if (!state.window) {
    return failure<Done>("global shortcuts need a message window: " +
                         windows_text::error_text(GetLastError()));
  }
  SetWindowLongPtrW(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  return success(Done{});
}

Outcome<Done> take(ShortcutState& state, const Registration& reg) {
  if (RegisterHotKey(state.window, reg.id, reg.platform.modifiers | MOD_NOREPEAT,
                     reg.platform.code)) {
    return success(Done{});
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return failure<Done>("shortcut " + reg.key.text + " is already taken by another application");
  }
  return failure<Done>("failed to register shortcut " + reg.key.text + ": " +
                       windows_text::error_text(error));
}

Outcome<shortcut::PlatformKey> key_of(const WantedShortcut& key) {
  auto hot_key = shortcut::hot_key_of(key.shortcut);
  if (!hot_key) {
    return failure<shortcut::PlatformKey>("no key on this keyboard for shortcut " + key.text);
  }
  return success(shortcut::PlatformKey{hot_key->virtual_key, hot_key->modifiers});
}

}  // namespace

Plugin make_global_shortcut_plugin() {
  auto state = std::make_shared<ShortcutState>();
  // The grabber lives in the state it points to.
  ShortcutState* self = state.get();
  shortcut::KeyGrabber& grabber = state->registry.grabber;
  grabber.key_of = key_of;
  grabber.open = [self] { return open_window(*self); };
  grabber.grab = [self](const Registration& reg) { return take(*self, reg); };
  grabber.let_go = [self](const Registration& reg) { UnregisterHotKey(self->window, reg.id); };
  grabber.hold_back = [self] {
    if (self->window) KillTimer(self->window, kReleaseTimer);
  };
  grabber.close = [self] {
    if (self->window) DestroyWindow(self->window);
    self->window = nullptr;
  };
  return shortcut::make_shortcut_plugin(
      std::shared_ptr<shortcut::Registry>(state, &state->registry));
}

}  // namespace morvenline::framework
