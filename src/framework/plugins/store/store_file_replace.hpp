#pragma once
// The store's temporary file and its one-step replacement of the store file: the few file
// operations that differ between Linux and Windows.
#include <filesystem>

#include "base/outcome.hpp"

namespace morvenline::framework::store {

// Creates a new empty file ".<target's name>.tmp-XXXXXX" beside `target`, open for writing in
// binary mode (mkstemp; on Windows _wopen with _O_CREAT | _O_EXCL on the wide path). Gives the
// descriptor and sets `temp`, or -1 with errno set.
int create_temp_beside(const std::filesystem::path& target, std::filesystem::path& temp);

// Flushes a written descriptor to the disk (fsync; _commit on Windows). 0, or -1 with errno set.
int flush_to_disk(int fd);

// Moves `temp` over `target` (same folder) so that a reader, or a crash at any moment, finds the
// old file or the new one, never a part of either: rename() on Linux; on Windows MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (the C runtime's rename refuses an existing
// target). The error is the system's description.
Outcome<Done> replace_file(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace morvenline::framework::store
