/*
 * Implements the store file rules: resolve_store_path keeps a page's store name inside the data
 * folder, read_store_file reads the whole file through open_store_for_reading and checks it holds
 * a JSON object, and write_store_file replaces the file through a temporary one beside it. Writing
 * renders the JSON first, then creates the folder, writes, flushes and closes the temporary file,
 * renames it over the target and syncs the folder, so a failure at any step leaves the old file in
 * place.
 */
#include "store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/json_limits.hpp"
#include "store_file_replace.hpp"
#include "store_path.hpp"

namespace morvenline::framework::store {

namespace fs = std::filesystem;

namespace {

// write may store fewer bytes than asked, so the loop advances by what was written and retries on
// EINTR until nothing is left.
Outcome<Done> write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure<Done>(errno_text(errno));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return success(Done{});
}

// Syncing the folder makes the rename itself durable on POSIX systems; a folder that cannot be
// opened skips the step without an error.
void sync_folder(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;  // MOVEFILE_WRITE_THROUGH has put the rename on the disk already
#else
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

}  // namespace

Outcome<fs::path> resolve_store_path(const fs::path& data_dir, std::string_view name) {
  auto refused = [&] {
    return failure<fs::path>("store path must name a file inside the application data folder: " +
                             std::string(name));
  };
  if (name.empty() || name.find('\0') != std::string_view::npos) return refused();
  fs::path relative(name);
  // has_root_path also catches Windows names such as "C:notes", which are not absolute but carry a
  // drive.
  if (relative.is_absolute() || relative.has_root_path()) return refused();
  for (const auto& part : relative) {
    if (part == "..") return refused();
  }
  fs::path file = (data_dir / relative).lexically_normal();
  // Normalising can leave no file name: "a/." becomes "<data_dir>/a/" and is refused here, as is a
  // name that comes back to the data folder itself.
  if (!file.has_filename() || file.filename() == "." || file == data_dir.lexically_normal()) {
    return refused();
  }
  return success(file);
}

Outcome<nlohmann::json> read_store_file(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  return read_store_file(folder, folder / file.filename());
}

Outcome<nlohmann::json> read_store_file(const fs::path& data_dir, const fs::path& file) {
  auto opened = open_store_for_reading(data_dir, file);
  if (!opened.ok()) return failure<nlohmann::json>(opened.error());
  // No opened file means an empty store, returned as an empty object.
  if (!opened.value()) return success(nlohmann::json::object());
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(opened.value()->fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure<nlohmann::json>("failed to read store " + file.string() + ": " +
                                     errno_text(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // The same nesting limit as every value from the pages: a deeper file is refused before any
  // tree is built, and left as it is.
  auto entries = parse_json_limited(text);
  if (!entries.ok()) {
    // Only the too-deep refusal keeps its own text; every other parse error is reported as plain
    // invalid JSON.
    if (entries.error() == json_too_deep_text()) {
      return failure<nlohmann::json>("store file " + file.string() +
                                     " is refused: " + entries.error());
    }
    return failure<nlohmann::json>("store file " + file.string() + " is not valid JSON");
  }
  if (!entries.value().is_object()) {
    return failure<nlohmann::json>("store file " + file.string() + " does not hold a JSON object");
  }
  return success(std::move(entries.value()));
}

Outcome<std::string> render_store(const nlohmann::json& entries) {
  try {
    // dump throws, for example, on strings that are not valid UTF-8; that becomes a failure
    // instead of an exception.
    return success(entries.dump(2));
  } catch (const nlohmann::json::exception& e) {
    return failure<std::string>(std::string("failed to serialize store: ") + e.what());
  }
}

Outcome<Done> write_store_file(const fs::path& file, const nlohmann::json& entries) {
  auto text = render_store(entries);
  if (!text.ok()) return failure<Done>(text.error());

  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure<Done>("failed to create folder " + folder.string() + ": " + ec.message());

  auto failed = [&](const std::string& why) {
    return failure<Done>("failed to write store " + file.string() + ": " + why);
  };

  fs::path temp;
  // The temporary file lies in the target's folder, so the final rename stays on one filesystem.
  int fd = create_temp_beside(folder / file.filename(), temp);
  if (fd < 0) return failed(errno_text(errno));

#ifndef _WIN32
  // Keep the mode of the file being replaced; a new file gets the usual 0644.
  struct stat old_stat {};
  mode_t mode = (::stat(file.c_str(), &old_stat) == 0) ? (old_stat.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
#endif

  auto written = write_all(fd, text.value());
  // Each step runs only while the earlier ones succeeded, so the first error is the one reported,
  // yet the descriptor is closed in every case.
  if (written.ok() && flush_to_disk(fd) != 0) written = failure<Done>(errno_text(errno));
  if (::close(fd) != 0 && written.ok()) written = failure<Done>(errno_text(errno));
  if (written.ok()) written = replace_file(temp, file);
  // On any failure the temporary file is removed and the target stays as it was.
  if (!written.ok()) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return failed(written.error());
  }
  sync_folder(folder);
  return success(Done{});
}

}  // namespace morvenline::framework::store
