// POSIX: every component below the data folder is opened relative to its parent with O_NOFOLLOW.
// Windows has its own version in store_path_windows.cpp.
#ifndef _WIN32
#include "store_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

namespace morvenline::framework::store {

namespace fs = std::filesystem;

namespace {

// The components of `file` below `data_dir`.
std::vector<std::string> components_below(const fs::path& data_dir, const fs::path& file) {
  std::vector<std::string> parts;
  const fs::path relative = file.lexically_normal().lexically_relative(data_dir.lexically_normal());
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part.string());
  }
  return parts;
}

// Callers use this after an O_NOFOLLOW open has failed. It tells a link apart from other errors by
// looking at the entry itself rather than at errno. A name that is not there gives false.
bool is_link_at(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Where a walk down the folders of a store path ended.
struct FolderWalk {
  OpenFile folder;       // the file's folder, when every folder on the way is there
  bool missing = false;  // a folder on the way is not there
  std::string name;      // the file's own name
};

// Only the data folder is opened by path, and links may lead to it. Each folder below it is opened
// with openat relative to the folder before, using O_NOFOLLOW. A link is therefore refused at the
// moment it would be entered, with no gap between a check and an open.
Outcome<FolderWalk> open_folder_of(const fs::path& data_dir, const fs::path& file) {
  const auto parts = components_below(data_dir, file);
  // An empty list means `file` is the data folder itself; a leading ".." means it lies outside the
  // data folder.
  if (parts.empty() || parts.front() == "..") {
    return failure<FolderWalk, std::string>("store path " + file.string() +
                                            " is not inside the application data folder");
  }
  FolderWalk walk;
  walk.name = parts.back();
  OpenFile dir(::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    // A missing data folder counts as a missing store, not as an error, so reading it gives an
    // empty store.
    if (errno == ENOENT) {
      walk.missing = true;
      return success(std::move(walk));
    }
    return failure<FolderWalk, std::string>("failed to open folder " + data_dir.string() + ": " +
                                            errno_text(errno));
  }
  // Opens every part except the last, which is the file's own name. For {"a", "b.json"}, only "a"
  // is opened.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    OpenFile next(
        ::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      // The errno is kept here because fstatat in is_link_at may overwrite it.
      const int err = errno;
      // A link is refused whatever errno the open gave, and this is tested before ENOENT is.
      if (is_link_at(dir.fd, parts[i])) return failure<FolderWalk, std::string>(link_refused(file));
      if (err == ENOENT) {
        walk.missing = true;
        return success(std::move(walk));
      }
      return failure<FolderWalk, std::string>("failed to open store " + file.string() + ": " +
                                              errno_text(err));
    }
    dir = std::move(next);
  }
  // The caller opens `name` relative to this folder descriptor, so the file is reached through the
  // same checked chain of folders.
  walk.folder = std::move(dir);
  return success(std::move(walk));
}

}  // namespace

Outcome<std::optional<OpenFile>> open_store_for_reading(const fs::path& data_dir,
                                                        const fs::path& file) {
  using Result = std::optional<OpenFile>;
  auto walk = open_folder_of(data_dir, file);
  if (!walk.ok()) return failure<Result, std::string>(walk.error());
  if (walk.value().missing) return success(Result{});
  const int dir = walk.value().folder.fd;
  const std::string& name = walk.value().name;
  // Non-blocking, so that a planted FIFO does not hang the open; a regular file reads as usual.
  OpenFile opened(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // The errno is saved before is_link_at runs, for the same reason as in the walk.
  if (opened.fd < 0) {
    const int err = errno;
    if (err == ENOENT) return success(Result{});
    if (is_link_at(dir, name)) return failure<Result, std::string>(link_refused(file));
    return failure<Result, std::string>("failed to read store " + file.string() + ": " +
                                        errno_text(err));
  }
  struct stat st {};
  // fstat checks the object that was actually opened, not whatever the name points to later.
  // Directories, devices and FIFOs are refused here.
  if (::fstat(opened.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return failure<Result, std::string>("store file " + file.string() + " is not a regular file");
  }
  // O_NONBLOCK is cleared once the open has passed. If F_GETFL fails, the descriptor stays
  // non-blocking.
  const int flags = ::fcntl(opened.fd, F_GETFL);
  if (flags >= 0) ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK);
  return success(Result{std::move(opened)});
}

// Only the folders on the way and the final name are checked; the file itself is not opened. A
// missing folder or file passes.
Outcome<Done> check_no_links(const fs::path& data_dir, const fs::path& file) {
  auto walk = open_folder_of(data_dir, file);
  if (!walk.ok()) return failure<Done, std::string>(walk.error());
  if (walk.value().missing) return success(Done{});
  if (is_link_at(walk.value().folder.fd, walk.value().name)) {
    return failure<Done, std::string>(link_refused(file));
  }
  return success(Done{});
}

Outcome<std::size_t> remove_stale_temporaries(const fs::path& data_dir, const fs::path& file) {
  auto walk = open_folder_of(data_dir, file);
  if (!walk.ok()) return failure<std::size_t, std::string>(walk.error());
  if (walk.value().missing) return success(std::size_t{0});
  const int dir = walk.value().folder.fd;
  // fdopendir takes over a descriptor of its own.
  const int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) {
    return failure<std::size_t, std::string>("failed to list the folder of " + file.string() +
                                             ": " + errno_text(errno));
  }
  // On success, the DIR takes over listing_fd and closedir closes it. On failure it is still ours,
  // hence the close.
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int err = errno;
    ::close(listing_fd);
    return failure<std::size_t, std::string>("failed to list the folder of " + file.string() +
                                             ": " + errno_text(err));
  }
  // All matching names are collected first and removed only after the listing is closed, so no
  // entries are removed from the folder while it is being read.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_store_temporary(entry->d_name, walk.value().name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  std::size_t removed = 0;
  std::string failed;
  for (const auto& name : stale) {
    // unlinkat works relative to the walked folder's descriptor, so each name is removed inside
    // that folder.
    if (::unlinkat(dir, name.c_str(), 0) == 0) {
      ++removed;
    } else if (errno != ENOENT && failed.empty()) {
      failed = "failed to remove " + name + ": " + errno_text(errno);
    }
  }
  // Any failure makes the whole call fail, and the count of the names that were removed is then
  // not returned.
  if (!failed.empty()) return failure<std::size_t, std::string>(failed);
  return success(removed);
}

}  // namespace morvenline::framework::store

#endif  // !_WIN32
