/*
 * Turns a page's store name into a file below the data folder, reads a store file into a JSON
 * object, and writes a store back. Reading goes through open_store_for_reading, reads the whole
 * file, parses it under the shared depth limit and requires an object at the top. Writing renders
 * the JSON, writes it into a mkstemp temporary beside the target, syncs it and renames it over the
 * target, so the name always points at a complete file. The temporary's name has the form that
 * is_store_temporary recognizes, so temporaries left behind by an interrupted write can be removed
 * later.
 */
#include "store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "../json_limits.hpp"
#include "store_path.hpp"

namespace morvenline::framework::store {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
  return std::generic_category().message(err);
}

// Loops until every byte is written, because write may write fewer bytes than asked. A call
// interrupted by a signal is retried.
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

// Syncing the folder makes the rename itself durable. Failures are ignored, because the file is
// already in place.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Example: with data folder /d, "a/b.json" gives /d/a/b.json, while "/etc/x", "../x",
// "a/../b.json", "." and "a/" are all refused.
Outcome<fs::path> resolve_store_path(const fs::path& data_dir, std::string_view name) {
  auto refused = [&] {
    return failure<fs::path>("store path must name a file inside the application data folder: " +
                             std::string(name));
  };
  // A NUL byte would cut the path short once it is passed to the system as a C string.
  if (name.empty() || name.find('\0') != std::string_view::npos) return refused();
  fs::path relative(name);
  // has_root_path also catches Windows forms such as "\x" or "C:x", which are not absolute.
  if (relative.is_absolute() || relative.has_root_path()) return refused();
  for (const auto& part : relative) {
    // Any ".." is refused, even one that would stay inside the folder.
    if (part == "..") return refused();
  }
  fs::path file = (data_dir / relative).lexically_normal();
  if (!file.has_filename() || file.filename() == "." || file == data_dir.lexically_normal()) {
    return refused();
  }
  return success(file);
}

// The file's own folder serves as the data folder here, so only the final name is checked for a
// link.
Outcome<nlohmann::json> read_store_file(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  return read_store_file(folder, folder / file.filename());
}

Outcome<nlohmann::json> read_store_file(const fs::path& data_dir, const fs::path& file) {
  auto opened = open_store_for_reading(data_dir, file);
  if (!opened.ok()) return failure<nlohmann::json>(opened.error());
  // A missing file or folder reads as an empty store.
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
    // The depth refusal keeps its own text; any other parse error gets a generic message.
    if (entries.error() == json_too_deep_text()) {
      return failure<nlohmann::json>("store file " + file.string() +
                                     " is refused: " + entries.error());
    }
    return failure<nlohmann::json>("store file " + file.string() + " is not valid JSON");
  }
  // A top-level array, string or number is refused, because stores are key-value objects.
  if (!entries.value().is_object()) {
    return failure<nlohmann::json>("store file " + file.string() + " does not hold a JSON object");
  }
  return success(std::move(entries.value()));
}

// dump throws on strings that are not valid UTF-8, and that case is turned into a failure here.
Outcome<std::string> render_store(const nlohmann::json& entries) {
  try {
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
  // Missing folders are created. check_no_links accepts missing folders, so they are created only
  // at write time.
  fs::create_directories(folder, ec);
  if (ec) return failure<Done>("failed to create folder " + folder.string() + ": " + ec.message());

  auto failed = [&](const std::string& why) {
    return failure<Done>("failed to write store " + file.string() + ": " + why);
  };

  // mkstemp fills in the six X. The temporary sits in the same folder as the target, so rename can
  // replace the target in one step.
  std::string pattern = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp rewrites the name in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');
  int fd = ::mkstemp(temp_name.data());
  if (fd < 0) return failed(errno_text(errno));
  const fs::path temp(temp_name.data());

  // Keep the mode of the file being replaced; a new file gets the usual 0644.
  struct stat old_stat {};
  // mkstemp creates the temporary with mode 0600, so without this fchmod every save would narrow
  // the file's permissions. The mask 07777 keeps the permission and special bits.
  mode_t mode = (::stat(file.c_str(), &old_stat) == 0) ? (old_stat.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);

  auto written = write_all(fd, text.value());
  // The data is synced before the rename, so the name never points at content that has not reached
  // the disk.
  if (written.ok() && ::fsync(fd) != 0) written = failure<Done>(errno_text(errno));
  // close always runs. Its error is reported only when nothing failed before it.
  if (::close(fd) != 0 && written.ok()) written = failure<Done>(errno_text(errno));
  if (written.ok() && ::rename(temp.c_str(), file.c_str()) != 0) {
    written = failure<Done>(errno_text(errno));
  }
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return failed(written.error());
  }
  sync_folder(folder);
  return success(Done{});
}

}  // namespace morvenline::framework::store
