/*
 * Converts between std::filesystem::path and UTF-8 text and opens C FILE streams from them. The
 * Windows build goes through the wide-character C runtime, while other platforms pass the bytes
 * through unchanged.
 */
#include "file_path.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace morvenline {

#ifdef _WIN32

std::string path_text(const std::filesystem::path& path) {
  // u8string gives UTF-8 code units, copied byte for byte into a std::string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_text(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::FILE* open_c_file(const std::string& text, const char* mode) {
  // Widens each byte of the mode on its own, which is enough for ASCII mode strings such as "wb".
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path_from_text(text).c_str(), wide_mode.c_str());
}

std::FILE* create_new_c_file(const std::filesystem::path& path) {
  // The C runtime ignores fopen's "x": only _O_EXCL claims a name.
  int fd = ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    // Saves errno from the failed _fdopen so closing the descriptor cannot overwrite it for the
    // caller.
    int error = errno;
    ::_close(fd);
    errno = error;
  }
  return file;
}

#else

std::string path_text(const std::filesystem::path& path) {
  return path.string();
}

std::filesystem::path path_from_text(const std::string& text) {
  return std::filesystem::path(text);
}

std::FILE* open_c_file(const std::string& text, const char* mode) {
  return std::fopen(text.c_str(), mode);
}

std::FILE* create_new_c_file(const std::filesystem::path& path) {
  // "x": create exclusively; an existing file (or a link in its place) is never opened.
  return std::fopen(path.c_str(), "wbx");
}

#endif

}  // namespace morvenline
