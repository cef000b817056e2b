#pragma once
// The open key-value stores of the running application and the store commands on them.
// Stores are shared by every window: opening a file that is already open gives the same store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/outcome.hpp"

namespace morvenline::framework::store {

struct Store {
  std::uint64_t rid = 0;
  std::filesystem::path file;
  nlohmann::json entries = nlohmann::json::object();
  bool auto_save = true;
  bool save_pending = false;  // an automatic save has been asked for and not yet run
};

struct Registry {
  std::filesystem::path data_dir;
  std::map<std::uint64_t, Store> stores;
  std::uint64_t next_rid = 1;
  // Asks for an automatic save of store `rid` a little later (the caller debounces); empty in
  // tests that call autosave_due themselves.
  std::function<void(std::uint64_t rid)> schedule_save;
};

// Runs one store command ("load", "get", "set", ...) with the page's arguments.
Outcome<nlohmann::json> run_store_command(Registry& registry, const std::string& command,
                                          const nlohmann::json& args);

// The command names run_store_command takes.
const std::vector<std::string>& store_command_names();

// Writes a store whose automatic save is due.
Outcome<Done> autosave_due(Registry& registry, std::uint64_t rid);

// Writes every open store back to its file (at exit). Gives one text per store that failed.
std::vector<std::string> save_all(Registry& registry);

}  // namespace morvenline::framework::store
