// The "global-shortcut" plugin on Windows: each shortcut is a hot key registered on a
// message-only window of the plugin's own, so the application's message loop delivers its
// WM_HOTKEY like any other message. A press sends "Pressed"; a timer then watches the key and
// sends "Released" when it goes up. While one of the program's dialogs is open the hot keys are
// let go (a hot key takes its key from every window, the dialog's too) and taken again after.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "../app_services.hpp"
#include "modal_dialogs.hpp"
#include "plugins.hpp"
#include "shortcut_requests.hpp"
#include "shortcut_virtual_key_windows.hpp"
#include "text_windows.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;
using shortcut::HotKey;
using shortcut::Shortcut;
using shortcut::WantedShortcut;

constexpr UINT_PTR kReleaseTimer = 1;
constexpr UINT kReleasePollMs = 15;
constexpr wchar_t kWindowClass[] = L"MorvenlineGlobalShortcuts";

struct Registration {
  WantedShortcut key;
  HotKey hot_key;
  int id = 0;         // the hot key's id on the plugin's window
  bool held = false;  // registered with the system right now
  App* app = nullptr;
  std::string webview_label;
  std::uint64_t channel = 0;
  bool pressed = false;
};

struct ShortcutState {
  HWND window = nullptr;
  int next_id = 1;
  bool dialog_open = false;
  std::vector<Registration> registrations;
};

Registration* find(ShortcutState& state, const Shortcut& shortcut) {
  for (Registration& reg : state.registrations) {
    if (reg.key.shortcut == shortcut) return &reg;
  }
  return nullptr;
}

void send(const Registration& reg, bool pressed) {
  // The page's reaction may change the registrations: copy what the send needs first.
  App* app = reg.app;
  const std::string webview = reg.webview_label;
  const std::uint64_t channel = reg.channel;
  const json payload = shortcut::shortcut_event(reg.key, pressed);
  send_to_channel(*app, webview, channel, payload);
}

void on_hot_key(ShortcutState& state, int id) {
  for (Registration& reg : state.registrations) {
    if (reg.id != id) continue;
    if (reg.pressed || state.dialog_open) return;  // a repeat of a key held down
    reg.pressed = true;
    SetTimer(state.window, kReleaseTimer, kReleasePollMs, nullptr);
    send(reg, true);
    return;
  }
}

void on_release_timer(ShortcutState& state) {
  bool still_down = false;
  for (std::size_t i = 0; i < state.registrations.size(); ++i) {
    Registration& reg = state.registrations[i];
    if (!reg.pressed) continue;
    if (GetAsyncKeyState(static_cast<int>(reg.hot_key.virtual_key)) & 0x8000) {
      still_down = true;
      continue;
    }
    reg.pressed = false;
    send(reg, false);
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

Outcome<Done> take(ShortcutState& state, Registration& reg) {
  if (RegisterHotKey(state.window, reg.id, reg.hot_key.modifiers | MOD_NOREPEAT,
                     reg.hot_key.virtual_key)) {
    reg.held = true;
    return success(Done{});
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return failure<Done>("shortcut " + reg.key.text + " is already taken by another application");
  }
  return failure<Done>("failed to register shortcut " + reg.key.text + ": " +
                       windows_text::error_text(error));
}

void let_go(ShortcutState& state, Registration& reg) {
  if (reg.held) UnregisterHotKey(state.window, reg.id);
  reg.held = false;
  reg.pressed = false;
}

Outcome<json> do_register(ShortcutState& state, PluginCall& call) {
  auto request = shortcut::read_register(
      call.args, [&](const Shortcut& shortcut) { return find(state, shortcut) != nullptr; });
  if (!request.ok()) return failure<json>(request.error());
  std::vector<Registration> wanted;
  for (const WantedShortcut& key : request.value().shortcuts) {
    auto hot_key = shortcut::hot_key_of(key.shortcut);
    if (!hot_key) return failure<json>("no key on this keyboard for shortcut " + key.text);
    Registration reg;
    reg.key = key;
    reg.hot_key = *hot_key;
    reg.app = call.app;
    reg.webview_label = call.webview_label;
    reg.channel = request.value().channel;
    wanted.push_back(std::move(reg));
  }
  auto opened = open_window(state);
  if (!opened.ok()) return failure<json>(opened.error());
  for (Registration& reg : wanted) reg.id = state.next_id++;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto taken = take(state, wanted[i]);
    if (!taken.ok()) {
      for (std::size_t j = 0; j < i; ++j) let_go(state, wanted[j]);
      return failure<json>(taken.error());
    }
  }
  // While a dialog is open the key is only checked: it is taken once the dialog closes.
  if (state.dialog_open) {
    for (Registration& reg : wanted) let_go(state, reg);
  }
  for (Registration& reg : wanted) state.registrations.push_back(std::move(reg));
  return success(json(nullptr));
}

void remove_registration(ShortcutState& state, const Shortcut& shortcut) {
  for (auto it = state.registrations.begin(); it != state.registrations.end(); ++it) {
    if (it->key.shortcut == shortcut) {
      let_go(state, *it);
      state.registrations.erase(it);
      return;
    }
  }
}

Outcome<json> do_unregister(ShortcutState& state, PluginCall& call) {
  auto shortcuts = shortcut::read_unregister(call.args);
  if (!shortcuts.ok()) return failure<json>(shortcuts.error());
  for (const Shortcut& shortcut : shortcuts.value()) remove_registration(state, shortcut);
  return success(json(nullptr));
}

void unregister_everything(ShortcutState& state) {
  while (!state.registrations.empty()) {
    remove_registration(state, state.registrations.front().key.shortcut);
  }
}

Outcome<json> do_is_registered(ShortcutState& state, PluginCall& call) {
  auto shortcut = shortcut::read_is_registered(call.args);
  if (!shortcut.ok()) return failure<json>(shortcut.error());
  return success(json(find(state, shortcut.value()) != nullptr));
}

// A dialog of the program opened: its keys go to it. A key whose press a page has seen gets its
// release now, so that no page waits for one.
void hold_back(ShortcutState& state) {
  if (state.dialog_open) return;
  state.dialog_open = true;
  if (state.window) KillTimer(state.window, kReleaseTimer);
  for (std::size_t i = 0; i < state.registrations.size(); ++i) {
    Registration& reg = state.registrations[i];
    const bool pressed = reg.pressed;
    let_go(state, reg);
    if (pressed) send(reg, false);
  }
}

// The last dialog closed: the keys are taken again. One that another program took meanwhile stays
// registered for the page but delivers nothing; that is reported.
void take_back(ShortcutState& state) {
  if (!state.dialog_open) return;
  state.dialog_open = false;
  for (Registration& reg : state.registrations) {
    if (reg.held) continue;
    auto taken = take(state, reg);
    if (!taken.ok()) {
      std::fprintf(stderr, "global shortcut: after a dialog closed, %s\n", taken.error().c_str());
    }
  }
}

}  // namespace

Plugin make_global_shortcut_plugin() {
  auto state = std::make_shared<ShortcutState>();
  std::weak_ptr<ShortcutState> weak = state;
  watch_dialogs([weak](bool open) {
    auto locked = weak.lock();
    if (!locked) return;
    if (open) {
      hold_back(*locked);
    } else {
      take_back(*locked);
    }
  });
  Plugin plugin;
  plugin.name = "global-shortcut";
  plugin.commands["register"] = [state](PluginCall& call) {
    respond(call.responder, do_register(*state, call));
  };
  plugin.commands["unregister"] = [state](PluginCall& call) {
    respond(call.responder, do_unregister(*state, call));
  };
  plugin.commands["unregister_all"] = [state](PluginCall& call) {
    unregister_everything(*state);
    respond(call.responder, success(json(nullptr)));
  };
  plugin.commands["is_registered"] = [state](PluginCall& call) {
    respond(call.responder, do_is_registered(*state, call));
  };
  plugin.on_exit = [state](App&) {
    watch_dialogs(nullptr);
    unregister_everything(*state);
    if (state->window) DestroyWindow(state->window);
    state->window = nullptr;
  };
  return plugin;
}

}  // namespace morvenline::framework
