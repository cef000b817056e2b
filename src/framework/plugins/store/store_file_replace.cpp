/*
 * Holds the platform-specific file steps behind the store's atomic writes: creating a uniquely
 * named temporary file beside the target, flushing it to disk, and moving it over the target. The
 * Windows branch uses wide paths and Win32 calls; the POSIX branch uses mkstemp, fsync and rename.
 */
#include "store_file_replace.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#else
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace morvenline::framework::store {

#ifdef _WIN32

int create_temp_beside(const std::filesystem::path& target, std::filesystem::path& temp) {
  static constexpr wchar_t letters[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  // std::size(letters) counts the closing null, so the upper bound of size minus 2 picks only from
  // the 62 letters and digits.
  std::uniform_int_distribution<std::size_t> letter(0, std::size(letters) - 2);
  const std::wstring stem = L"." + target.filename().wstring() + L".tmp-";
  // A name that exists already (EEXIST) is retried with new random letters, up to 100 times; any
  // other error ends at once with errno as _wopen left it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = stem;
    for (int i = 0; i < 6; ++i) name += letters[letter(pick)];
    std::filesystem::path candidate = target.parent_path() / name;
    int fd = ::_wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      temp = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  // After 100 collisions errno is set to EEXIST, so the caller still gets a meaningful error text.
  errno = EEXIST;
  return -1;
}

int flush_to_disk(int fd) {
  return ::_commit(fd);
}

Outcome<Done> replace_file(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // A Win32 code: its text is in the system category.
    return failure<Done>(std::system_category().message(static_cast<int>(::GetLastError())));
  }
  return success(Done{});
}

#else

int create_temp_beside(const std::filesystem::path& target, std::filesystem::path& temp) {
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp rewrites the XXXXXX in place, so it needs a writable null-terminated buffer, whose
  // final text then becomes `temp`.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd >= 0) temp = std::filesystem::path(name.data());
  return fd;
}

int flush_to_disk(int fd) {
  return ::fsync(fd);
}

Outcome<Done> replace_file(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (std::rename(temp.c_str(), target.c_str()) != 0)
    return failure<Done>(std::generic_category().message(errno));
  return success(Done{});
}

#endif

}  // namespace morvenline::framework::store
