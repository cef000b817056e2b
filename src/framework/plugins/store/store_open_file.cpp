// What the POSIX and the Windows readers of store paths share: the descriptor record and the
// texts of their refusals.
#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "store_path.hpp"

namespace morvenline::framework::store {

namespace {

void close_descriptor(int fd) {
  if (fd < 0) return;
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close_descriptor(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

OpenFile::~OpenFile() {
  close_descriptor(fd);
}

std::string link_refused(const std::filesystem::path& file) {
  return "store path " + file.string() + " passes through a symbolic link";
}

std::string errno_text(int err) {
  return std::generic_category().message(err);
}

}  // namespace morvenline::framework::store
