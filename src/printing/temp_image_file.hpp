#pragma once
// The temporary picture file of one image bill: "bill_image_<Unix seconds>[_<n>].png" in the folder
// "Morvenline" of the system temporary directory. The name is claimed by creating the file
// exclusively, so no two calls (threads or processes) ever share, overwrite or delete one file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "../base/outcome.hpp"

namespace morvenline {

// The folder, created with its parents when missing. Error: the system's description.
Outcome<std::filesystem::path> ensure_image_folder();

// "bill_image_<seconds>.png" for attempt 0, "bill_image_<seconds>_<attempt + 1>.png" after that.
std::string image_file_name(std::int64_t unix_seconds, unsigned attempt);

// The current time as whole seconds since 1970-01-01 00:00 UTC.
std::int64_t current_unix_seconds();

// Creates a new file next to `first_choice` (that name, or the same stem with "_2", "_3"... when
// it is taken) holding `bytes`. Gives the path written, or the system's description of the failure
// (a partly written file stays where it is).
Outcome<std::filesystem::path> save_new_image_file(const std::filesystem::path& folder,
                                                   std::int64_t unix_seconds,
                                                   std::span<const std::uint8_t> bytes);

}  // namespace morvenline
