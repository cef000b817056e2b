#pragma once
// One finished job on disk: <n>.bin (the raw bytes), <n>.txt (the transcript) and <n>.png (the
// paper) in the output folder, and the line that announces it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "glyph_font.hpp"

namespace morvenline::vprinter {

struct JobReport {
  std::string name;  // "3" for connection 3
  std::size_t bytes = 0;
  std::size_t unknown = 0;  // unknown byte sequences in the job
  std::string bin_path, txt_path, png_path;
  std::string error;  // empty when every file was written
  std::string note;   // something a reader of the files should know, e.g. a shortened picture
};

// Writes <dir>/<name>.txt and <dir>/<name>.png from `bytes`; the .bin is the caller's (the server
// appends to it while bytes arrive). `bin_path` is only recorded in the report.
JobReport write_job_files(const std::string& dir, const std::string& name,
                          std::span<const std::uint8_t> bytes, GlyphFont& font);

// The number the next job in `dir` gets: one more than the highest job whose files (<n>.bin,
// <n>.txt or <n>.png) are already there, 1 in an empty or missing folder. A restarted printer so
// goes on after the jobs it printed before instead of writing over them.
int next_job_number(const std::string& dir);

// "job 3: 812 bytes, 0 unknown: out/3.bin out/3.txt out/3.png"
std::string job_line(const JobReport& job);

}  // namespace morvenline::vprinter
