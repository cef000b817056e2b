#include "temp_image_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "file_path.hpp"

namespace morvenline {

namespace {

// errno values are the C library's own numbers: their texts are in the generic category (on
// Windows the system category holds the Win32 codes, where 28 is "Out of paper", not ENOSPC).
std::string system_description(int error) {
  return std::generic_category().message(error);
}

}  // namespace

Outcome<std::filesystem::path> ensure_image_folder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return failure<std::filesystem::path, std::string>(error.message());
  std::filesystem::path folder = base / "Morvenline";
  std::filesystem::create_directories(folder, error);  // no error when it is there already
  if (error) return failure<std::filesystem::path, std::string>(error.message());
  return success(folder);
}

std::string image_file_name(std::int64_t unix_seconds, unsigned attempt) {
  std::string name = "bill_image_" + std::to_string(unix_seconds);
  if (attempt > 0) name += "_" + std::to_string(attempt + 1);
  return name + ".png";
}

std::int64_t current_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Outcome<std::filesystem::path> save_new_image_file(const std::filesystem::path& folder,
                                                   std::int64_t unix_seconds,
                                                   std::span<const std::uint8_t> bytes) {
  constexpr unsigned max_attempts = 10000;
  for (unsigned attempt = 0; attempt < max_attempts; ++attempt) {
    std::filesystem::path path = folder / image_file_name(unix_seconds, attempt);
    std::FILE* file = create_new_c_file(path);
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      return failure<std::filesystem::path, std::string>(system_description(errno));
    }
    std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    int write_error = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
    if (write_error != 0)
      return failure<std::filesystem::path, std::string>(system_description(write_error));
    return success(path);
  }
  return failure<std::filesystem::path, std::string>(system_description(EEXIST));
}

}  // namespace morvenline
