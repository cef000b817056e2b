#pragma once
// Turning a folder of web files into the sources of an embedded asset table: every file is
// Brotli-compressed into one blob (identical files share their stream), and a C++ source lists
// the entries in perfect-hash order, pulls the blob in with .incbin and defines the lookup.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvenline::embed {

struct SourceFile {
  std::string key;  // absolute URL path: "/" + the path under the folder, "/"-separated
  std::filesystem::path path;
};

// Every regular file under `dir` (symbolic links followed), sorted by key. Also gives the folders
// visited, so a build can notice files being added or removed.
struct FolderListing {
  std::vector<SourceFile> files;
  std::vector<std::filesystem::path> folders;
};
FolderListing list_folder(const std::filesystem::path& dir);

// One raw Brotli stream (no container) of `data`.
std::string brotli_compress(const std::string& data, int quality);

struct TableOptions {
  std::string symbol;               // linker name of the blob, unique per table
  std::filesystem::path blob_path;  // where the blob will be, as the assembler will open it
  std::string origin_note;          // what the table was made from, for the header comment
  int quality = 11;
};

struct GeneratedTable {
  std::string source;  // the C++ translation unit
  std::string blob;    // the concatenated compressed streams
  std::size_t distinct_streams = 0;
};

// Throws std::runtime_error with a readable text when a file cannot be read or compressed.
GeneratedTable generate_table(const std::vector<SourceFile>& files, const TableOptions& options);

// The C++ string literal of `text`: printable ASCII as is, everything else as octal escapes.
std::string cpp_string_literal(std::string_view text);

}  // namespace morvenline::embed
