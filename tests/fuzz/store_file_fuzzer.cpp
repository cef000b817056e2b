// The store file reader over any file content: a JSON object within the nesting limit is read as
// the plain parser reads it, and renders to a text that reads back the same; anything else is an
// error naming the file. The file lies in a folder of this process (in /dev/shm where there is
// one).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/core/json_limits.hpp"
#include "framework/plugins/store/store_file.hpp"
#include "fuzz_support.hpp"

namespace {

using morvenline::fuzz::check;
using nlohmann::json;
namespace fs = std::filesystem;
namespace fw = morvenline::framework;

struct Folder {
  fs::path path;
  fs::path file;
  Folder() {
    // Memory-backed where the machine has it: a file is rewritten for every input.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = (base / "store_file_fuzzer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) morvenline::fuzz::broken("mkdtemp failed");
    path = pattern;
    file = path / "settings.json";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void write(const std::uint8_t* data, std::size_t size) const {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "the input file opens");
    check(::write(fd, data, size) == static_cast<ssize_t>(size), "the input file is written");
    ::close(fd);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  folder.write(data, size);
  auto read = fw::store::read_store_file(folder.path, folder.file);

  const json reference = json::parse(reinterpret_cast<const char*>(data),
                                     reinterpret_cast<const char*>(data) + size, nullptr, false);
  const bool readable =
      !reference.is_discarded() && reference.is_object() && fw::json_depth_within(reference);
  if (!readable) {
    check(!read.ok() && read.error().find(folder.file.string()) != std::string::npos,
          "a file that is no JSON object within the limit is an error naming the file");
    return 0;
  }
  check(read.ok() && read.value() == reference, "a store file reads as its JSON object");
  auto text = fw::store::render_store(read.value());
  check(text.ok(), "entries that were read render");
  auto back = fw::parse_json_limited(text.value());
  check(back.ok() && back.value() == read.value(), "the rendered text reads back the same");
  return 0;
}
