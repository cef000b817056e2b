// The "store" plugin: JSON key-value stores in the application data folder, shared by every
// window. Automatic saves run on the main loop shortly after the last change; at exit every open
// store is written back.
#include <glib.h>

#include <cstdio>
#include <memory>

#include "../app_services.hpp"
#include "plugins.hpp"
#include "store_registry.hpp"

namespace morvenline::framework {

namespace {

// Delay after the latest change before a store is saved; a change inside it restarts the wait.
constexpr guint kAutoSaveDelayMs = 100;

// Shared by the setup, command and exit closures; timers reach it only weakly.
struct StorePluginState {
  store::Registry registry;
  std::map<std::uint64_t, guint> timers;  // pending automatic saves by store
};

// Timer payload; the weak pointer keeps a pending timer from holding the plugin alive, and the
// destroy notify deletes it.
struct AutoSave {
  std::weak_ptr<StorePluginState> state;
  std::uint64_t rid;
};

gboolean run_autosave(gpointer data) {
  auto* job = static_cast<AutoSave*>(data);
  if (auto state = job->state.lock()) {
    // The source ends once this returns G_SOURCE_REMOVE, so its entry goes first and a later
    // schedule never removes a dead source.
    state->timers.erase(job->rid);
    auto written = store::autosave_due(state->registry, job->rid);
    if (!written.ok())
      std::fprintf(stderr, "store: automatic save failed: %s\n", written.error().c_str());
  }
  return G_SOURCE_REMOVE;
}

// Debounce: an existing timer is removed (its destroy notify frees the old job) and replaced.
// Changes at 0 and 60 ms give one save near 160 ms.
void schedule(const std::shared_ptr<StorePluginState>& state, std::uint64_t rid) {
  auto found = state->timers.find(rid);
  if (found != state->timers.end()) g_source_remove(found->second);
  auto* job = new AutoSave{state, rid};
  state->timers[rid] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, kAutoSaveDelayMs, run_autosave, job,
                         [](gpointer data) { delete static_cast<AutoSave*>(data); });
}

}  // namespace

Plugin make_store_plugin() {
  auto state = std::make_shared<StorePluginState>();
  std::weak_ptr<StorePluginState> weak = state;
  // Weak capture avoids a cycle from state through its registry back to state.
  state->registry.schedule_save = [weak](std::uint64_t rid) {
    if (auto locked = weak.lock()) schedule(locked, rid);
  };

  Plugin plugin;
  plugin.name = "store";
  plugin.setup = [state](App& app) -> Outcome<Done> {
    state->registry.data_dir = app_data_dir(app);
    return success(Done{});
  };
  for (const std::string& name : store::store_command_names()) {
    plugin.commands[name] = [state, name](PluginCall& call) {
      // A command reaching the plugin before setup filled data_dir takes it from the call's app,
      // when there is one.
      if (state->registry.data_dir.empty() && call.app) {
        state->registry.data_dir = app_data_dir(*call.app);
      }
      respond(call.responder, store::run_store_command(state->registry, name, call.args));
    };
  }
  plugin.on_exit = [state](App&) {
    // Pending timers go first so none fires during or after the final save_all.
    for (auto& [rid, timer] : state->timers) g_source_remove(timer);
    state->timers.clear();
    for (const std::string& error : store::save_all(state->registry)) {
      std::fprintf(stderr, "store: saving at exit failed: %s\n", error.c_str());
    }
  };
  return plugin;
}

}  // namespace morvenline::framework
