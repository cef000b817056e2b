// embed-assets: generates the embedded asset table of a folder of web files.
//   embed-assets --dir <folder> --source <out.cpp> --blob <out.bin> --symbol <name>
//                [--quality <0-11>] [--depfile <out.d>]
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "asset_bundle.hpp"

namespace fs = std::filesystem;
using namespace morvenline::embed;

namespace {

// Truncates any earlier content; closing before the check makes a failed final flush count as a
// write failure.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Make-style dependency path: blanks, '#' and '$' escaped.
std::string depfile_path(const fs::path& path) {
  std::string out;
  for (char c : path.generic_string()) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  // Arguments are read as flag and value pairs: a lone last argument is ignored, and a repeated
  // flag keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--dir", "--source", "--blob", "--symbol"}) {
    if (!args.count(required)) {
      std::cerr << "embed-assets: missing " << required << "\n"
                << "usage: embed-assets --dir <folder> --source <out.cpp> --blob <out.bin> "
                   "--symbol <name> [--quality <0-11>] [--depfile <out.d>]\n";
      // Exit code 2 means bad usage; errors during generation exit with 1 below.
      return 2;
    }
  }
  try {
    const fs::path dir = fs::absolute(args["--dir"]);
    if (!fs::is_directory(dir)) throw std::runtime_error("not a folder: " + dir.string());
    const FolderListing listing = list_folder(dir);

    TableOptions options;
    options.symbol = args["--symbol"];
    options.blob_path = fs::absolute(args["--blob"]);
    options.origin_note = dir.filename().string() + "/";
    // A non-numeric quality makes std::stoi throw, which the catch turns into exit code 1.
    if (args.count("--quality")) options.quality = std::stoi(args["--quality"]);
    const GeneratedTable table = generate_table(listing.files, options);

    // The blob is written before the source that pulls it in with .incbin.
    write_file(options.blob_path, table.blob);
    write_file(args["--source"], table.source);
    if (args.count("--depfile")) {
      // The folders are listed too: adding or removing a file changes its folder.
      std::string deps = depfile_path(fs::absolute(args["--source"])) + ":";
      for (const auto& folder : listing.folders) deps += " \\\n  " + depfile_path(folder);
      for (const auto& file : listing.files) deps += " \\\n  " + depfile_path(file.path);
      write_file(args["--depfile"], deps + "\n");
    }
    std::cout << "embed-assets: " << listing.files.size() << " paths, " << table.distinct_streams
              << " streams, " << table.blob.size() << " compressed bytes from " << dir.string()
              << "\n";
  } catch (const std::exception& error) {
    std::cerr << "embed-assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
