#pragma once
// Reaching a store's file below the data folder without following symbolic links: a link planted
// in the data folder cannot make a store read or write a file outside it. The data folder itself
// may be reached through links; nothing below it may be one.
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/outcome.hpp"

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

// The refusal of a store path that passes through a symbolic link (or, on Windows, any other
// reparse point).
std::string link_refused(const std::filesystem::path& file);

// The system's text for an errno value.
std::string errno_text(int err);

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

// True for the name of a temporary of the store file named `file_name`: the writer's pattern, "."
// + file name + ".tmp-" + six letters or digits.
inline bool is_store_temporary(const std::string& name, const std::string& file_name) {
  const std::string prefix = "." + file_name + ".tmp-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace morvenline::framework::store
