#pragma once
// Reaching a store's file below the data folder without following symbolic links: a link planted
// in the data folder cannot make a store read or write a file outside it. The data folder itself
// may be reached through links; nothing below it may be one.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "../../base/outcome.hpp"

namespace morvenline::framework::store {

// An open descriptor, closed when the record goes.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(OpenFile&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
};

// Opens `file` (below `data_dir`) for reading, one component at a time, refusing a symbolic link
// anywhere below `data_dir` and anything that is not a regular file. No value when the file or a
// folder on the way is not there.
Outcome<std::optional<OpenFile>> open_store_for_reading(const std::filesystem::path& data_dir,
                                                        const std::filesystem::path& file);

// Refuses when a component of `file` below `data_dir` that is there is a symbolic link (the folders
// on the way and the file itself); components that are not there yet are fine.
Outcome<Done> check_no_links(const std::filesystem::path& data_dir,
                             const std::filesystem::path& file);

// Removes the temporaries an interrupted write of `file` left beside it (".<name>.tmp-XXXXXX").
// Gives how many were removed.
Outcome<std::size_t> remove_stale_temporaries(const std::filesystem::path& data_dir,
                                              const std::filesystem::path& file);

// True for the name of a temporary of the store file named `file_name`.
bool is_store_temporary(const std::string& name, const std::string& file_name);

}  // namespace morvenline::framework::store
