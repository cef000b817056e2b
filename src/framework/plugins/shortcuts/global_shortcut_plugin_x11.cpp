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

#include "plugins/common/plugins.hpp"
#include "shortcut_registry.hpp"
#include "shortcut_text.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace morvenline::framework {

namespace {

using shortcut::Registration;

struct ShortcutState {
  shortcut::Registry registry;
  Display* display = nullptr;
  guint watch = 0;
  unsigned int numlock_mask = Mod2Mask;
  bool detectable_repeat = false;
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

void handle_event(ShortcutState& state, const XEvent& event) {
  if (event.type != KeyPress && event.type != KeyRelease) return;
  if (state.registry.held_back) return;
  const XKeyEvent& key = event.xkey;
  const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
  for (Registration& reg : state.registry.registrations) {
    if (reg.platform.code != key.keycode) continue;
    if (event.type == KeyPress) {
      if ((key.state & relevant) != reg.platform.modifiers) continue;
      if (reg.pressed) return;  // a repeat of a key held down
      reg.pressed = true;
    } else {
      if (!reg.pressed) continue;
      reg.pressed = false;
    }
    shortcut::send_event(reg, event.type == KeyPress);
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

void ungrab(ShortcutState& state, const Registration& reg) {
  Window root = DefaultRootWindow(state.display);
  for (unsigned int extra : lock_variants(state)) {
    XUngrabKey(state.display, reg.platform.code, reg.platform.modifiers | extra, root);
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
    XGrabKey(state.display, reg.platform.code, reg.platform.modifiers | extra, root, False,
             GrabModeAsync, GrabModeAsync);
  }
  XSync(state.display, False);
  XSetErrorHandler(g_previous_handler);
  const int error = g_grab_error;
  g_checked_display = nullptr;
  g_previous_handler = nullptr;
  if (error == 0) return success(Done{});
  ungrab(state, reg);
  if (error == BadAccess) {
    return failure<Done>("shortcut " + reg.key.text + " is already taken by another application");
  }
  char text[256] = {0};
  XGetErrorText(state.display, error, text, sizeof text);
  return failure<Done>("failed to register shortcut " + reg.key.text + ": " + text);
}

// The display is opened by the first registration: the key codes are the display's.
Outcome<shortcut::PlatformKey> key_of(ShortcutState& state, const shortcut::WantedShortcut& key) {
  auto opened = open_display(state);
  if (!opened.ok()) return failure<shortcut::PlatformKey>(opened.error());
  const KeyCode keycode = XKeysymToKeycode(state.display, key.shortcut.keysym);
  if (keycode == 0) {
    return failure<shortcut::PlatformKey>("no key on this keyboard for shortcut " + key.text);
  }
  return success(shortcut::PlatformKey{keycode, x_mask(key.shortcut.modifiers)});
}

void close_display(ShortcutState& state) {
  if (!state.display) return;
  if (state.watch) g_source_remove(state.watch);
  state.watch = 0;
  XCloseDisplay(state.display);
  state.display = nullptr;
}

}  // namespace

Plugin make_global_shortcut_plugin() {
  auto state = std::make_shared<ShortcutState>();
  // The grabber lives in the state it points to.
  ShortcutState* self = state.get();
  shortcut::KeyGrabber& grabber = state->registry.grabber;
  grabber.key_of = [self](const shortcut::WantedShortcut& key) { return key_of(*self, key); };
  grabber.open = [self] { return open_display(*self); };
  grabber.grab = [self](const Registration& reg) { return grab(*self, reg); };
  grabber.let_go = [self](const Registration& reg) { ungrab(*self, reg); };
  grabber.drain = [self] { drain(*self); };
  grabber.close = [self] { close_display(*self); };
  return shortcut::make_shortcut_plugin(
      std::shared_ptr<shortcut::Registry>(state, &state->registry));
}

}  // namespace morvenline::framework
