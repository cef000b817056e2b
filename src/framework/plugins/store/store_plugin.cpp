// The "store" plugin: JSON key-value stores in the application data folder, shared by every
// window. Automatic saves run on the main loop shortly after the last change; at exit every open
// store is written back.
#include <cstdio>
#include <memory>

#include "core/app_services.hpp"
#include "main_loop_timer.hpp"
#include "plugins/common/plugins.hpp"
#include "store_registry.hpp"

namespace morvenline::framework {

namespace {

// Each change restarts this delay, so a save runs 100 ms after the last of a burst of changes.
constexpr unsigned int kAutoSaveDelayMs = 100;

// The registry and the pending timers are shared by setup, every command, the exit hook and the
// timer callbacks.
struct StorePluginState {
  store::Registry registry;
  std::map<std::uint64_t, std::uint64_t> timers;  // pending automatic saves by store
};

// The timer holds only a weak pointer, so a timer that fires after the state is gone does nothing.
void run_autosave(const std::weak_ptr<StorePluginState>& weak, std::uint64_t rid) {
  auto state = weak.lock();
  if (!state) return;
  // The entry is erased first, so the map never names a timer that has already fired and a later
  // schedule does not cancel it.
  state->timers.erase(rid);
  auto written = store::autosave_due(state->registry, rid);
  if (!written.ok())
    std::fprintf(stderr, "store: automatic save failed: %s\n", written.error().c_str());
}

// The store's running timer is cancelled and a fresh one is started. Example: three sets 40 ms
// apart give one write, 100 ms after the third.
void schedule(const std::shared_ptr<StorePluginState>& state, std::uint64_t rid) {
  auto found = state->timers.find(rid);
  if (found != state->timers.end()) cancel_timer(found->second);
  std::weak_ptr<StorePluginState> weak = state;
  state->timers[rid] = start_timer(kAutoSaveDelayMs, [weak, rid] { run_autosave(weak, rid); });
}

}  // namespace

Plugin make_store_plugin() {
  auto state = std::make_shared<StorePluginState>();
  // schedule_save lives inside the state, so capturing a shared_ptr here would make the state own
  // itself and never be freed.
  std::weak_ptr<StorePluginState> weak = state;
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
      // Fills in the data folder on the first command if setup has not set it yet.
      if (state->registry.data_dir.empty() && call.app) {
        state->registry.data_dir = app_data_dir(*call.app);
      }
      respond(call.responder, store::run_store_command(state->registry, name, call.args));
    };
  }
  plugin.on_exit = [state](App&) {
    // The timers are cancelled before the final write, so none fires after save_all.
    for (auto& [rid, timer] : state->timers) cancel_timer(timer);
    state->timers.clear();
    for (const std::string& error : store::save_all(state->registry)) {
      std::fprintf(stderr, "store: saving at exit failed: %s\n", error.c_str());
    }
  };
  return plugin;
}

}  // namespace morvenline::framework
