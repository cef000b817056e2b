// The "global-shortcut" plugin: system-wide keys on X11. Each shortcut is a passive grab of its
// key on the root window, taken on a connection of the plugin's own, whose events the GLib main
// loop watches. Presses and releases go to the page that registered the key.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <glib-unix.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "../app_services.hpp"
#include "plugins.hpp"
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

void handle_event(ShortcutState& state, const XEvent& event) {
  if (event.type != KeyPress && event.type != KeyRelease) return;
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
    json payload = {
        {"shortcut", reg.text}, {"id", shortcut::shortcut_id(reg.shortcut)}, {"state", what}};
    // The page's reaction may change the registrations: copy what the send needs first.
    App* app = reg.app;
    std::string webview = reg.webview_label;
    std::uint64_t channel = reg.channel;
    send_to_channel(*app, webview, channel, payload);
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

Outcome<std::vector<std::string>> shortcut_list(const json& args, const std::string& command) {
  auto invalid = [&](const std::string& reason) {
    return failure<std::vector<std::string>>("invalid args `shortcuts` for command `" + command +
                                             "`: " + reason);
  };
  if (!args.is_object() || !args.contains("shortcuts")) {
    return invalid("command " + command + " missing required key shortcuts");
  }
  const json& list = args.at("shortcuts");
  if (list.is_string()) return success(std::vector<std::string>{list.get<std::string>()});
  if (!list.is_array()) return invalid("expected a list of shortcut texts");
  std::vector<std::string> texts;
  for (const json& item : list) {
    if (!item.is_string()) return invalid("expected a list of shortcut texts");
    texts.push_back(item.get<std::string>());
  }
  return success(std::move(texts));
}

Outcome<json> do_register(ShortcutState& state, PluginCall& call) {
  auto texts = shortcut_list(call.args, "register");
  if (!texts.ok()) return failure<json>(texts.error());
  const json* handler = call.args.contains("handler") ? &call.args.at("handler") : nullptr;
  if (!handler || !handler->is_number_integer() || handler->get<std::int64_t>() <= 0) {
    return failure<json, std::string>(
        "invalid args `handler` for command `register`: expected a callback channel");
  }
  std::vector<Registration> wanted;
  for (const std::string& text : texts.value()) {
    auto parsed = shortcut::parse_shortcut(text);
    if (!parsed.ok()) return failure<json>(parsed.error());
    bool twice = false;
    for (const auto& other : wanted) twice = twice || other.shortcut == parsed.value();
    if (find(state, parsed.value()) || twice) {
      return failure<json>("shortcut " + text + " is already registered");
    }
    Registration reg;
    reg.shortcut = parsed.value();
    reg.text = text;
    reg.mask = x_mask(reg.shortcut.modifiers);
    reg.app = call.app;
    reg.webview_label = call.webview_label;
    reg.channel = handler->get<std::uint64_t>();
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
  auto texts = shortcut_list(call.args, "unregister");
  if (!texts.ok()) return failure<json>(texts.error());
  std::vector<Shortcut> parsed;
  for (const std::string& text : texts.value()) {
    auto one = shortcut::parse_shortcut(text);
    if (!one.ok()) return failure<json>(one.error());
    parsed.push_back(one.value());
  }
  for (const Shortcut& shortcut : parsed) remove_registration(state, shortcut);
  drain(state);
  return success(json(nullptr));
}

void unregister_everything(ShortcutState& state) {
  while (!state.registrations.empty()) {
    remove_registration(state, state.registrations.front().shortcut);
  }
  drain(state);
}

Outcome<json> do_is_registered(ShortcutState& state, PluginCall& call) {
  if (!call.args.is_object() || !call.args.contains("shortcut") ||
      !call.args.at("shortcut").is_string()) {
    return failure<json, std::string>(
        "invalid args `shortcut` for command `is_registered`: expected a shortcut text");
  }
  auto parsed = shortcut::parse_shortcut(call.args.at("shortcut").get<std::string>());
  if (!parsed.ok()) return failure<json>(parsed.error());
  return success(json(find(state, parsed.value()) != nullptr));
}

}  // namespace

Plugin make_global_shortcut_plugin() {
  auto state = std::make_shared<ShortcutState>();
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
