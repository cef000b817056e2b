#include "shortcut_registry.hpp"

#include <cstdio>

#include "core/app_services.hpp"
#include "plugins/common/modal_dialogs.hpp"

namespace morvenline::framework::shortcut {

namespace {

using nlohmann::json;

void drain(Registry& registry) {
  if (registry.grabber.drain) registry.grabber.drain();
}

Registration* find(Registry& registry, const Shortcut& shortcut) {
  for (Registration& reg : registry.registrations) {
    if (reg.key.shortcut == shortcut) return &reg;
  }
  return nullptr;
}

void let_go(Registry& registry, Registration& reg) {
  if (reg.held) registry.grabber.let_go(reg);
  reg.held = false;
  reg.pressed = false;
}

Outcome<Done> take(Registry& registry, Registration& reg) {
  auto taken = registry.grabber.grab(reg);
  if (taken.ok()) reg.held = true;
  return taken;
}

Outcome<json> do_register(Registry& registry, PluginCall& call) {
  auto request = read_register(
      call.args, [&](const Shortcut& shortcut) { return find(registry, shortcut) != nullptr; });
  if (!request.ok()) return failure<json>(request.error());
  std::vector<Registration> wanted;
  for (const WantedShortcut& key : request.value().shortcuts) {
    auto platform = registry.grabber.key_of(key);
    if (!platform.ok()) return failure<json>(platform.error());
    Registration reg;
    reg.key = key;
    reg.platform = platform.value();
    reg.app = call.app;
    reg.webview_label = call.webview_label;
    reg.document = call.document;
    reg.channel = request.value().channel;
    wanted.push_back(std::move(reg));
  }
  auto opened = registry.grabber.open();
  if (!opened.ok()) return failure<json>(opened.error());
  for (Registration& reg : wanted) reg.id = registry.next_id++;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto taken = take(registry, wanted[i]);
    if (!taken.ok()) {
      for (std::size_t j = 0; j < i; ++j) let_go(registry, wanted[j]);
      return failure<json>(taken.error());
    }
  }
  // While a dialog is open the key is only checked: it is taken once the dialog closes.
  if (registry.held_back) {
    for (Registration& reg : wanted) let_go(registry, reg);
  }
  for (Registration& reg : wanted) registry.registrations.push_back(std::move(reg));
  drain(registry);
  return success(json(nullptr));
}

void remove_registration(Registry& registry, const Shortcut& shortcut) {
  for (auto it = registry.registrations.begin(); it != registry.registrations.end(); ++it) {
    if (it->key.shortcut == shortcut) {
      let_go(registry, *it);
      registry.registrations.erase(it);
      return;
    }
  }
}

Outcome<json> do_unregister(Registry& registry, PluginCall& call) {
  auto shortcuts = read_unregister(call.args);
  if (!shortcuts.ok()) return failure<json>(shortcuts.error());
  for (const Shortcut& shortcut : shortcuts.value()) remove_registration(registry, shortcut);
  drain(registry);
  return success(json(nullptr));
}

void unregister_everything(Registry& registry) {
  while (!registry.registrations.empty()) {
    remove_registration(registry, registry.registrations.front().key.shortcut);
  }
  drain(registry);
}

Outcome<json> do_is_registered(Registry& registry, PluginCall& call) {
  auto shortcut = read_is_registered(call.args);
  if (!shortcut.ok()) return failure<json>(shortcut.error());
  return success(json(find(registry, shortcut.value()) != nullptr));
}

// A dialog of the program opened: its keys go to it. A key whose press a page has seen gets its
// release now, so that no page waits for one; what was queued meanwhile is dropped.
void hold_back(Registry& registry) {
  if (registry.held_back) return;
  registry.held_back = true;
  if (registry.grabber.hold_back) registry.grabber.hold_back();
  // The page's reaction may change the registrations: index, and look each one up again.
  for (std::size_t i = 0; i < registry.registrations.size(); ++i) {
    Registration& reg = registry.registrations[i];
    const bool pressed = reg.pressed;
    let_go(registry, reg);
    if (pressed) send_event(reg, false);
  }
  drain(registry);
}

// The last dialog closed: the keys are taken again. One that another program took meanwhile stays
// registered for the page but delivers nothing; that is reported.
void take_back(Registry& registry) {
  if (!registry.held_back) return;
  drain(registry);
  registry.held_back = false;
  for (Registration& reg : registry.registrations) {
    if (reg.held) continue;
    auto taken = take(registry, reg);
    if (!taken.ok()) {
      std::fprintf(stderr, "global shortcut: after a dialog closed, %s\n", taken.error().c_str());
    }
  }
}

}  // namespace

void send_event(const Registration& reg, bool pressed) {
  // The page's reaction may change the registrations: copy what the send needs first.
  App* app = reg.app;
  const std::string webview = reg.webview_label;
  const std::string document = reg.document;
  const std::uint64_t channel = reg.channel;
  const json payload = shortcut_event(reg.key, pressed);
  send_to_channel(*app, webview, channel, payload, document);
}

Plugin make_shortcut_plugin(std::shared_ptr<Registry> registry) {
  // The watcher outlives no plugin: it holds the registry weakly and is dropped on exit.
  std::weak_ptr<Registry> weak = registry;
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
  plugin.commands["register"] = [registry](PluginCall& call) {
    respond(call.responder, do_register(*registry, call));
  };
  plugin.commands["unregister"] = [registry](PluginCall& call) {
    respond(call.responder, do_unregister(*registry, call));
  };
  plugin.commands["unregister_all"] = [registry](PluginCall& call) {
    unregister_everything(*registry);
    respond(call.responder, success(json(nullptr)));
  };
  plugin.commands["is_registered"] = [registry](PluginCall& call) {
    respond(call.responder, do_is_registered(*registry, call));
  };
  plugin.on_exit = [registry](App&) {
    watch_dialogs(nullptr);
    unregister_everything(*registry);
    if (registry->grabber.close) registry->grabber.close();
  };
  return plugin;
}

}  // namespace morvenline::framework::shortcut
