// The "global-shortcut" plugin: system-wide keys on X11. Each shortcut is a passive grab of its
// key on the root window, taken on a connection of the plugin's own, whose events the GLib main
// loop watches. Presses and releases go to the page that registered the key. While one of the
// program's own dialogs is open the keys are the dialog's: the grabs are let go and taken again
// once it closes.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "../app_services.hpp"
#include "modal_dialogs.hpp"
#include "plugins.hpp"
#include "shortcut_requests.hpp"
#include "shortcut_text.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace morvenline::framework {

namespace {

using nlohmann::json;
using shortcut::Shortcut;

struct Registration {
  Shortcut shortcut;
  std::string text;  // as the page wrote it; events carry it back
  KeyCode keycode = 0;
  unsigned int mask = 0;  // X modifier mask of the shortcut
  App* app = nullptr;
  std::string webview_label;
  std::uint64_t channel = 0;
  bool pressed = false;
};

struct ShortcutState {
  Display* display = nullptr;
  guint watch = 0;
  unsigned int numlock_mask = Mod2Mask;
  bool detectable_repeat = false;
  // A dialog of the program is open: no key is grabbed and nothing is delivered.
  bool held_back = false;
  std::vector<Registration> registrations;
};

// The X error seen while a grab is being checked; X reports errors through one handler per process.
Display* g_checked_display = nullptr;
int g_grab_error = 0;
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (display == g_checked_display) {
    if (g_grab_error == 0) g_grab_error = error->error_code;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

unsigned int x_mask(std::uint32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & shortcut::kShift) mask |= ShiftMask;
  if (modifiers & shortcut::kControl) mask |= ControlMask;
  if (modifiers & shortcut::kAlt) mask |= Mod1Mask;
  if (modifiers & shortcut::kSuper) mask |= Mod4Mask;
  return mask;
}

unsigned int find_numlock_mask(Display* display) {
  unsigned int mask = 0;
  KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map && numlock != 0) {
    for (int mod = 0; mod < 8; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
      }
    }
  }
  if (map) XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

std::vector<unsigned int> lock_variants(const ShortcutState& state) {
  return {0u, LockMask, state.numlock_mask, LockMask | state.numlock_mask};
}

void send_state(Registration& reg, const char* what) {
  const json payload =
      shortcut::shortcut_event({reg.shortcut, reg.text}, std::string_view(what) == "Pressed");
  // The page's reaction may change the registrations: copy what the send needs first.
  App* app = reg.app;
  std::string webview = reg.webview_label;
  std::uint64_t channel = reg.channel;
  send_to_channel(*app, webview, channel, payload);
}

void handle_event(ShortcutState& state, const XEvent& event) {
  if (event.type != KeyPress && event.type != KeyRelease) return;
  if (state.held_back) return;
  const XKeyEvent& key = event.xkey;
  const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
  for (Registration& reg : state.registrations) {
    if (reg.keycode != key.keycode) continue;
    const char* what = nullptr;
    if (event.type == KeyPress) {
      if ((key.state & relevant) != reg.mask) continue;
      if (reg.pressed) return;  // a repeat of a key held down
      reg.pressed = true;
      what = "Pressed";
    } else {
      if (!reg.pressed) continue;
      reg.pressed = false;
      what = "Released";
    }
    send_state(reg, what);
    return;
  }
}

void drain(ShortcutState& state) {
  if (!state.display) return;
  while (XPending(state.display) > 0) {
    XEvent event;
    XNextEvent(state.display, &event);
    // Without detectable auto-repeat a held key arrives as release/press pairs with one time
    // stamp: such a pair is no release and no new press.
    if (!state.detectable_repeat && event.type == KeyRelease && XPending(state.display) > 0) {
      XEvent next;
      XPeekEvent(state.display, &next);
      if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
          next.xkey.time == event.xkey.time) {
        XNextEvent(state.display, &next);
        continue;
      }
    }
    handle_event(state, event);
  }
}

gboolean on_x_readable(gint, GIOCondition, gpointer data) {
  drain(*static_cast<ShortcutState*>(data));
  return G_SOURCE_CONTINUE;
}

Outcome<Done> open_display(ShortcutState& state) {
  if (state.display) return success(Done{});
  const char* name = nullptr;
#ifdef GDK_WINDOWING_X11
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk && GDK_IS_X11_DISPLAY(gdk)) name = gdk_display_get_name(gdk);
#endif
  state.display = XOpenDisplay(name);
  if (!state.display) {
    return failure<Done>(std::string("global shortcuts need an X11 display; cannot open ") +
                         (name ? name : (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")));
  }
  Bool supported = False;
  XkbSetDetectableAutoRepeat(state.display, True, &supported);
  state.detectable_repeat = supported == True;
  state.numlock_mask = find_numlock_mask(state.display);
  state.watch = g_unix_fd_add(ConnectionNumber(state.display), G_IO_IN, on_x_readable, &state);
  return success(Done{});
}

void ungrab(ShortcutState& state, KeyCode keycode, unsigned int mask) {
  Window root = DefaultRootWindow(state.display);
  for (unsigned int extra : lock_variants(state)) {
    XUngrabKey(state.display, keycode, mask | extra, root);
  }
  XSync(state.display, False);
}

Outcome<Done> grab(ShortcutState& state, const Registration& reg) {
  Window root = DefaultRootWindow(state.display);
  XSync(state.display, False);
  g_checked_display = state.display;
  g_grab_error = 0;
  g_previous_handler = XSetErrorHandler(on_x_error);
  for (unsigned int extra : lock_variants(state)) {
    XGrabKey(state.display, reg.keycode, reg.mask | extra, root, False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(state.display, False);
  XSetErrorHandler(g_previous_handler);
  const int error = g_grab_error;
  g_checked_display = nullptr;
  g_previous_handler = nullptr;
  if (error == 0) return success(Done{});
  ungrab(state, reg.keycode, reg.mask);
  if (error == BadAccess) {
    return failure<Done>("shortcut " + reg.text + " is already taken by another application");
  }
  char text[256] = {0};
  XGetErrorText(state.display, error, text, sizeof text);
  return failure<Done>("failed to register shortcut " + reg.text + ": " + text);
}

Registration* find(ShortcutState& state, const Shortcut& shortcut) {
  for (Registration& reg : state.registrations) {
    if (reg.shortcut == shortcut) return &reg;
  }
  return nullptr;
}

Outcome<json> do_register(ShortcutState& state, PluginCall& call) {
  auto request = shortcut::read_register(
      call.args, [&](const Shortcut& shortcut) { return find(state, shortcut) != nullptr; });
  if (!request.ok()) return failure<json>(request.error());
  std::vector<Registration> wanted;
  for (const shortcut::WantedShortcut& key : request.value().shortcuts) {
    Registration reg;
    reg.shortcut = key.shortcut;
    reg.text = key.text;
    reg.mask = x_mask(reg.shortcut.modifiers);
    reg.app = call.app;
    reg.webview_label = call.webview_label;
    reg.channel = request.value().channel;
    wanted.push_back(std::move(reg));
  }
  auto opened = open_display(state);
  if (!opened.ok()) return failure<json>(opened.error());
  std::vector<Registration> grabbed;
  for (Registration& reg : wanted) {
    reg.keycode = XKeysymToKeycode(state.display, reg.shortcut.keysym);
    Outcome<Done> taken = reg.keycode == 0
                              ? failure<Done>("no key on this keyboard for shortcut " + reg.text)
                              : grab(state, reg);
    if (!taken.ok()) {
      for (const Registration& done : grabbed) ungrab(state, done.keycode, done.mask);
      return failure<json>(taken.error());
    }
    grabbed.push_back(reg);
  }
  // While a dialog is open the key is only checked: it is taken once the dialog closes.
  if (state.held_back) {
    for (const Registration& reg : grabbed) ungrab(state, reg.keycode, reg.mask);
  }
  for (Registration& reg : grabbed) state.registrations.push_back(std::move(reg));
  drain(state);
  return success(json(nullptr));
}

void remove_registration(ShortcutState& state, const Shortcut& shortcut) {
  for (auto it = state.registrations.begin(); it != state.registrations.end(); ++it) {
    if (it->shortcut == shortcut) {
      ungrab(state, it->keycode, it->mask);
      state.registrations.erase(it);
      return;
    }
  }
}

Outcome<json> do_unregister(ShortcutState& state, PluginCall& call) {
  auto parsed = shortcut::read_unregister(call.args);
  if (!parsed.ok()) return failure<json>(parsed.error());
  for (const Shortcut& shortcut : parsed.value()) remove_registration(state, shortcut);
  drain(state);
  return success(json(nullptr));
}

// A dialog of the program opened: its keys go to it. A key whose press a page has seen gets its
// release now, so that no page waits for one; what was queued meanwhile is dropped.
void hold_back(ShortcutState& state) {
  if (state.held_back) return;
  state.held_back = true;
  for (std::size_t i = 0; i < state.registrations.size(); ++i) {
    Registration& reg = state.registrations[i];
    if (!reg.pressed) continue;
    reg.pressed = false;
    send_state(reg, "Released");
  }
  if (!state.display) return;
  for (const Registration& reg : state.registrations) ungrab(state, reg.keycode, reg.mask);
  drain(state);
}

// The last dialog closed: the keys are taken again. One that another program took meanwhile stays
// registered for the page but delivers nothing; that is reported.
void take_back(ShortcutState& state) {
  if (!state.held_back) return;
  drain(state);
  state.held_back = false;
  if (!state.display) return;
  for (Registration& reg : state.registrations) {
    reg.pressed = false;
    auto taken = grab(state, reg);
    if (!taken.ok()) {
      std::fprintf(stderr, "global shortcut: after a dialog closed, %s\n", taken.error().c_str());
    }
  }
}

void unregister_everything(ShortcutState& state) {
  while (!state.registrations.empty()) {
    remove_registration(state, state.registrations.front().shortcut);
  }
  drain(state);
}

Outcome<json> do_is_registered(ShortcutState& state, PluginCall& call) {
  auto parsed = shortcut::read_is_registered(call.args);
  if (!parsed.ok()) return failure<json>(parsed.error());
  return success(json(find(state, parsed.value()) != nullptr));
}

}  // namespace

Plugin make_global_shortcut_plugin() {
  auto state = std::make_shared<ShortcutState>();
  watch_dialogs([state](bool open) {
    if (open) {
      hold_back(*state);
    } else {
      take_back(*state);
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
    if (!state->display) return;
    unregister_everything(*state);
    if (state->watch) g_source_remove(state->watch);
    state->watch = 0;
    XCloseDisplay(state->display);
    state->display = nullptr;
  };
  return plugin;
}

}  // namespace morvenline::framework
