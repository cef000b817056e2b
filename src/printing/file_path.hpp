#pragma once
// File paths as the printing layer's texts: UTF-8 on every platform. On Windows the C file
// functions take the wide form of such a text, so that any name the file system holds opens.
#include <cstdio>
#include <filesystem>
#include <string>

namespace morvenline {

// The path as UTF-8 text (on Linux: the path's own bytes).
std::string path_text(const std::filesystem::path& path);

// The path a UTF-8 text names (on Linux: the bytes as they are).
std::filesystem::path path_from_text(const std::string& text);

// std::fopen of the path a UTF-8 text names (_wfopen on Windows); errno on failure.
std::FILE* open_c_file(const std::string& text, const char* mode);

// Creates `path` exclusively for writing in binary mode: nullptr with errno EEXIST when a file (or
// a link) is already there, so a name once claimed is never opened twice.
std::FILE* create_new_c_file(const std::filesystem::path& path);

}  // namespace morvenline
