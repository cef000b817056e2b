// Windows: no openat there, so each component below the data folder is looked at without following
// it (a symbolic link or any other reparse point is refused) before the file is opened by its wide
// path. A link made between that look and the open is not caught here, as it is on POSIX.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "store_path.hpp"

namespace morvenline::framework::store {

namespace fs = std::filesystem;

namespace {

// What is at `path`, not following it.
enum class Entry { missing, link, folder, file, other };

// GetFileAttributesW reports the entry itself, so a link shows its reparse flag. Any failure of
// the call, not only a missing entry, counts as missing.
Entry entry_at(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::missing;
  // The reparse check comes first, so a folder that is also a reparse point, such as a junction,
  // is taken as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Entry::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Entry::folder;
  // A device entry is neither a folder nor a regular file.
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Entry::other;
  return Entry::file;
}

// Unlike the POSIX walk, this walk keeps the folder as a path, not as an open descriptor.
struct FolderWalk {
  fs::path folder;       // the file's folder, when every folder on the way is there
  bool missing = false;  // a folder on the way is not there
  std::string name;      // the file's own name
};

// The components are found as in the POSIX version: an empty list or a leading ".." means the file
// is not inside the data folder.
Outcome<FolderWalk> walk_to_folder_of(const fs::path& data_dir, const fs::path& file) {
  std::vector<fs::path> parts;
  const fs::path relative = file.lexically_normal().lexically_relative(data_dir.lexically_normal());
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  if (parts.empty() || parts.front() == "..") {
    return failure<FolderWalk, std::string>("store path " + file.string() +
                                            " is not inside the application data folder");
  }
  FolderWalk walk;
  walk.name = parts.back().string();
  fs::path at = data_dir;
  // The data folder is only tested for existence, so it may be reached through a link, as the
  // header allows.
  if (entry_at(at) == Entry::missing) {
    walk.missing = true;
    return success(std::move(walk));
  }
  // Example: for the parts {"a", "b.json"}, only data_dir\a is looked at, and it must be a plain
  // folder.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    switch (entry_at(at)) {
      case Entry::missing:
        walk.missing = true;
        return success(std::move(walk));
      case Entry::link:
        return failure<FolderWalk, std::string>(link_refused(file));
      case Entry::folder:
        break;
      // A file or device where a folder is expected is reported with the ENOTDIR text.
      default:
        return failure<FolderWalk, std::string>("failed to open store " + file.string() + ": " +
                                                errno_text(ENOTDIR));
    }
  }
  walk.folder = at;
  return success(std::move(walk));
}

}  // namespace

Outcome<std::optional<OpenFile>> open_store_for_reading(const fs::path& data_dir,
                                                        const fs::path& file) {
  using Result = std::optional<OpenFile>;
  auto walk = walk_to_folder_of(data_dir, file);
  if (!walk.ok()) return failure<Result, std::string>(walk.error());
  if (walk.value().missing) return success(Result{});
  // The path is rebuilt from the walked folder plus the file name converted from UTF-8.
  const fs::path path = walk.value().folder / fs::u8path(walk.value().name);
  switch (entry_at(path)) {
    case Entry::missing:
      return success(Result{});
    case Entry::link:
      return failure<Result, std::string>(link_refused(file));
    case Entry::file:
      break;
    // Folders and devices are refused here.
    default:
      return failure<Result, std::string>("store file " + file.string() + " is not a regular file");
  }
  // _O_BINARY reads the bytes unchanged, with no CR/LF translation, and _O_NOINHERIT keeps the
  // descriptor out of child processes.
  OpenFile opened(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
  if (opened.fd < 0) {
    const int err = errno;
    // A file that vanished between the look and the open reads as missing.
    if (err == ENOENT) return success(Result{});
    return failure<Result, std::string>("failed to read store " + file.string() + ": " +
                                        errno_text(err));
  }
  return success(Result{std::move(opened)});
}

Outcome<Done> check_no_links(const fs::path& data_dir, const fs::path& file) {
  auto walk = walk_to_folder_of(data_dir, file);
  if (!walk.ok()) return failure<Done, std::string>(walk.error());
  if (walk.value().missing) return success(Done{});
  // A missing file is not a link, so it passes.
  if (entry_at(walk.value().folder / fs::u8path(walk.value().name)) == Entry::link) {
    return failure<Done, std::string>(link_refused(file));
  }
  return success(Done{});
}

Outcome<std::size_t> remove_stale_temporaries(const fs::path& data_dir, const fs::path& file) {
  auto walk = walk_to_folder_of(data_dir, file);
  if (!walk.ok()) return failure<std::size_t, std::string>(walk.error());
  if (walk.value().missing) return success(std::size_t{0});
  std::error_code ec;
  std::vector<fs::path> stale;
  // The loop stops at the first listing error. That error then fails the whole call before
  // anything is removed.
  for (fs::directory_iterator it(walk.value().folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (is_store_temporary(it->path().filename().string(), walk.value().name)) {
      stale.push_back(it->path());
    }
  }
  if (ec) {
    return failure<std::size_t, std::string>("failed to list the folder of " + file.string() +
                                             ": " + ec.message());
  }
  std::size_t removed = 0;
  std::string failed;
  for (const auto& path : stale) {
    std::error_code removal;
    // fs::remove returns false without an error for an entry that is already gone, so such an
    // entry is skipped, as ENOENT is on POSIX.
    if (fs::remove(path, removal)) {
      ++removed;
    } else if (removal && failed.empty()) {
      failed = "failed to remove " + path.filename().string() + ": " + removal.message();
    }
  }
  // As on POSIX, a removal failure hides the count of names that were removed.
  if (!failed.empty()) return failure<std::size_t, std::string>(failed);
  return success(removed);
}

}  // namespace morvenline::framework::store

#endif  // _WIN32
