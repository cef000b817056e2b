#pragma once
// The key-value store's file: where a store name lives, reading it, and replacing it atomically.
// No GUI dependency, so the rules are testable on their own.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace morvenline::framework::store {

// The file a store name stands for: a relative name below `data_dir`, never outside it.
// An empty name, an absolute path, a ".." component or a name that does not end in a file
// name is refused.
Outcome<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir,
                                                  std::string_view name);

// The entries of a store file below `data_dir`: a JSON object. A missing file is an empty store; a
// file that is not a JSON object, or nests deeper than the bridge's limit, is an error, and the
// file is not touched. A symbolic link below `data_dir` is refused, not followed.
Outcome<nlohmann::json> read_store_file(const std::filesystem::path& data_dir,
                                        const std::filesystem::path& file);
// The same with the file's own folder as `data_dir`.
Outcome<nlohmann::json> read_store_file(const std::filesystem::path& file);

// The file's text: the entries as JSON indented with two spaces.
Outcome<std::string> render_store(const nlohmann::json& entries);

// Writes the entries through a temporary file in the same folder (write, flush to disk, rename),
// so the file holds either its old or its new content, never a part of one. Creates the folder.
Outcome<Done> write_store_file(const std::filesystem::path& file, const nlohmann::json& entries);

}  // namespace morvenline::framework::store
