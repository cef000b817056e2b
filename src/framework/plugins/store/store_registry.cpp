/*
 * Runs the store commands against a Registry of open stores, each keyed by a resource id.
 * run_store_command sends "load" and "get_store", which name a store by path, to their own
 * handlers, and sends every other command to on_store, which finds the store by rid. load resolves
 * the path and returns the existing rid when that file is already open; otherwise it reads the
 * file, clears stale temporaries and registers a new store. Changes go through changed, which
 * marks a save pending and asks schedule_save for a later autosave_due; "save" and "reload" clear
 * the pending mark, and save_all writes every store at exit. Every write goes through write_store,
 * which checks for links first.
 */
#include "store_registry.hpp"

#include <cstdio>

#include "core/json_limits.hpp"
#include "store_file.hpp"
#include "store_path.hpp"

namespace morvenline::framework::store {

using nlohmann::json;

namespace {

using Reply = Outcome<json>;

Reply fail(std::string text) {
  return failure<json>(std::move(text));
}

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Arguments that are not a JSON object are reported as missing the key.
Outcome<std::string> string_arg(const json& args, const std::string& key,
                                const std::string& command) {
  if (!args.is_object() || !args.contains(key)) {
    return failure<std::string>(
        invalid_args(key, command, "command " + command + " missing required key " + key));
  }
  const json& value = args.at(key);
  if (!value.is_string()) {
    return failure<std::string>(invalid_args(key, command, "expected a string"));
  }
  return success(value.get<std::string>());
}

// Negative integers and non-integer numbers are refused as resource ids.
Outcome<std::uint64_t> rid_arg(const json& args, const std::string& command) {
  if (!args.is_object() || !args.contains("rid")) {
    return failure<std::uint64_t>(
        invalid_args("rid", command, "command " + command + " missing required key rid"));
  }
  const json& value = args.at("rid");
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
    return failure<std::uint64_t>(invalid_args("rid", command, "expected a resource id"));
  }
  return success(value.get<std::uint64_t>());
}

std::string invalid_rid(std::uint64_t rid) {
  return "resource id " + std::to_string(rid) + " is invalid";
}

// This is a linear scan with an exact path comparison. It finds the same store for differently
// spelled names because resolve_store_path normalizes them: "./a.json" and "a.json" both become
// data_dir/a.json.
Store* find_by_file(Registry& registry, const std::filesystem::path& file) {
  for (auto& [rid, store] : registry.stores) {
    if (store.file == file) return &store;
  }
  return nullptr;
}

// Writes a store's file, refusing a path that a symbolic link below the data folder would lead
// elsewhere.
Outcome<Done> write_store(const Registry& registry, const Store& store) {
  // write_store_file opens the file by path, and the check runs just before it.
  auto checked = check_no_links(registry.data_dir, store.file);
  if (!checked.ok()) return checked;
  return write_store_file(store.file, store.entries);
}

// With auto_save off nothing is marked. The change stays in memory until "save", or until save_all
// writes it at exit.
void changed(Registry& registry, Store& store) {
  if (!store.auto_save) return;
  store.save_pending = true;
  if (registry.schedule_save) registry.schedule_save(store.rid);
}

Reply load(Registry& registry, const json& args) {
  auto name = string_arg(args, "path", "load");
  if (!name.ok()) return fail(name.error());
  // Without options, or with "autoSave": null, the store saves automatically.
  bool auto_save = true;
  if (args.contains("options") && args.at("options").is_object()) {
    const json& options = args.at("options");
    if (options.contains("autoSave") && !options.at("autoSave").is_null()) {
      const json& flag = options.at("autoSave");
      // A number is a debounce time in milliseconds; the store saves automatically then too.
      if (flag.is_boolean()) {
        auto_save = flag.get<bool>();
      } else if (flag.is_number()) {
        auto_save = true;
      } else {
        return fail(invalid_args("options", "load", "autoSave must be a boolean"));
      }
    }
  }
  auto file = resolve_store_path(registry.data_dir, name.value());
  if (!file.ok()) return fail(file.error());
  // A second load of an open file returns the existing rid, and its options are ignored: the store
  // keeps its first auto_save setting.
  if (Store* open = find_by_file(registry, file.value())) return success(json(open->rid));

  // A missing file gives an empty object, so loading a new name makes an empty store.
  auto entries = read_store_file(registry.data_dir, file.value());
  if (!entries.ok()) return fail(entries.error());
  // Temporaries of writes that an ended process left half done are of no use to anyone.
  auto cleared = remove_stale_temporaries(registry.data_dir, file.value());
  // Failing to clear temporaries is only printed; the load still succeeds.
  if (!cleared.ok()) {
    std::fprintf(stderr, "store %s: %s\n", name.value().c_str(), cleared.error().c_str());
  }
  Store store;
  // Resource ids only grow, so an id is never reused while the application runs.
  store.rid = registry.next_rid++;
  store.file = file.value();
  store.entries = std::move(entries.value());
  store.auto_save = auto_save;
  const std::uint64_t rid = store.rid;
  registry.stores.emplace(rid, std::move(store));
  return success(json(rid));
}

Reply get_store(Registry& registry, const json& args) {
  auto name = string_arg(args, "path", "get_store");
  if (!name.ok()) return fail(name.error());
  auto file = resolve_store_path(registry.data_dir, name.value());
  if (!file.ok()) return fail(file.error());
  Store* open = find_by_file(registry, file.value());
  // Gives null when the file is not open; it never opens the file.
  return success(open ? json(open->rid) : json(nullptr));
}

Reply on_store(Registry& registry, const std::string& command, const json& args) {
  auto rid = rid_arg(args, command);
  if (!rid.ok()) return fail(rid.error());
  auto found = registry.stores.find(rid.value());
  if (found == registry.stores.end()) return fail(invalid_rid(rid.value()));
  Store& store = found->second;
  json& entries = store.entries;

  auto key_arg = [&]() { return string_arg(args, "key", command); };

  if (command == "get") {
    auto key = key_arg();
    if (!key.ok()) return fail(key.error());
    auto it = entries.find(key.value());
    // The pair [value, found] tells a stored null ([null, true]) apart from an absent key ([null,
    // false]).
    if (it == entries.end()) return success(json::array({nullptr, false}));
    return success(json::array({*it, true}));
  }
  if (command == "set") {
    auto key = key_arg();
    if (!key.ok()) return fail(key.error());
    if (!args.contains("value")) {
      return fail(invalid_args("value", command, "command set missing required key value"));
    }
    // The file holds the value one level down: keep it readable under the same limit.
    if (!json_depth_within(args.at("value"), kMaxJsonDepth - 1)) {
      return fail(invalid_args("value", command, json_too_deep_text(kMaxJsonDepth - 1)));
    }
    entries[key.value()] = args.at("value");
    changed(registry, store);
    return success(json(nullptr));
  }
  if (command == "has") {
    auto key = key_arg();
    if (!key.ok()) return fail(key.error());
    return success(json(entries.contains(key.value())));
  }
  if (command == "delete") {
    auto key = key_arg();
    if (!key.ok()) return fail(key.error());
    // erase returns the number of keys removed, 0 or 1, and only a real removal marks the store
    // changed.
    bool removed = entries.erase(key.value()) > 0;
    if (removed) changed(registry, store);
    return success(json(removed));
  }
  if (command == "clear" || command == "reset") {
    // "clear" and "reset" both empty the store, and they mark it changed even when it was already
    // empty.
    entries = json::object();
    changed(registry, store);
    return success(json(nullptr));
  }
  if (command == "keys" || command == "values" || command == "entries") {
    json list = json::array();
    // The entries are listed in the object's key order, which is sorted for nlohmann::json's
    // default object type.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (command == "keys") {
        list.push_back(it.key());
      } else if (command == "values") {
        list.push_back(it.value());
      } else {
        list.push_back(json::array({it.key(), it.value()}));
      }
    }
    return success(std::move(list));
  }
  if (command == "length") return success(json(entries.size()));
  if (command == "reload") {
    // Unsaved changes in memory are discarded, and a missing file gives an empty store. Clearing
    // save_pending makes a timer that is still running write nothing.
    auto fresh = read_store_file(registry.data_dir, store.file);
    if (!fresh.ok()) return fail(fresh.error());
    entries = std::move(fresh.value());
    store.save_pending = false;
    return success(json(nullptr));
  }
  if (command == "save") {
    // An explicit save writes even with auto_save off. The pending mark is cleared only when the
    // write succeeds.
    auto written = write_store(registry, store);
    if (!written.ok()) return fail(written.error());
    store.save_pending = false;
    return success(json(nullptr));
  }
  return fail("Command " + command + " not found");
}

}  // namespace

// The plugin registers one command for each of these names.
const std::vector<std::string>& store_command_names() {
  static const std::vector<std::string> names = {"clear", "delete", "entries", "get",   "get_store",
                                                 "has",   "keys",   "length",  "load",  "reload",
                                                 "reset", "save",   "set",     "values"};
  return names;
}

Outcome<json> run_store_command(Registry& registry, const std::string& command, const json& args) {
  if (command == "load") return load(registry, args);
  if (command == "get_store") return get_store(registry, args);
  return on_store(registry, command, args);
}

// Nothing is written when the store is gone or no save is pending. The mark is cleared before the
// write, so a failed write is not retried here until another change marks the store again.
Outcome<Done> autosave_due(Registry& registry, std::uint64_t rid) {
  auto found = registry.stores.find(rid);
  if (found == registry.stores.end() || !found->second.save_pending) return success(Done{});
  Store& store = found->second;
  store.save_pending = false;
  return write_store(registry, store);
}

// Every open store is written, including stores that are unchanged or have auto_save off. A
// failure is collected, and the loop goes on with the rest.
std::vector<std::string> save_all(Registry& registry) {
  std::vector<std::string> errors;
  for (auto& [rid, store] : registry.stores) {
    auto written = write_store(registry, store);
    store.save_pending = false;
    if (!written.ok()) errors.push_back(written.error());
  }
  return errors;
}

}  // namespace morvenline::framework::store
