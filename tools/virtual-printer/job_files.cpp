/*
 * Turns one job's bytes into its transcript and picture files, and finds the next free job number
 * in a folder. write_job_files runs the whole pipeline in order: decode, interpret into paper
 * events, write the transcript, then render and write the PNG. It gathers failures into the report
 * instead of stopping, so a failed transcript still leaves the picture attempted. job_line formats
 * the report as one line.
 */
#include "job_files.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "escpos_decoder.hpp"
#include "paper_events.hpp"
#include "paper_renderer.hpp"
#include "transcript.hpp"

namespace morvenline::vprinter {

JobReport write_job_files(const std::string& dir, const std::string& name,
                          std::span<const std::uint8_t> bytes, GlyphFont& font) {
  const std::filesystem::path base = std::filesystem::path(dir) / name;
  JobReport job;
  job.name = name;
  job.bytes = bytes.size();
  job.bin_path = base.string() + ".bin";
  job.txt_path = base.string() + ".txt";
  job.png_path = base.string() + ".png";

  const std::vector<PaperEvent> events = interpret(decode_escpos(bytes));
  job.unknown = count_unknown(events);

  std::ofstream txt(job.txt_path, std::ios::binary | std::ios::trunc);
  txt << transcript(events);
  txt.close();
  // The stream is checked after close, so a failed open, write or flush all show up as this one
  // error.
  if (!txt) job.error = "cannot write " + job.txt_path;

  const PaperImage paper = render_paper(events, font);
  if (paper.cut_short) {
    job.note = "picture ends after " + std::to_string(kMaxPaperRows) + " rows of paper";
  }
  auto png = write_png(paper, job.png_path);
  // Errors from both files are joined with "; ".
  if (!png.ok()) job.error += (job.error.empty() ? "" : "; ") + png.error();
  return job;
}

int next_job_number(const std::string& dir) {
  int highest = 0;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop at once, giving 1. increment(ec) does
  // the same for errors during the listing.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    const std::string ext = path.extension().string();
    if (ext != ".bin" && ext != ".txt" && ext != ".png") continue;
    const std::string stem = path.stem().string();
    int number = 0;
    const auto [last, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    // Only stems that are entirely a decimal number count. "12.png" gives 12, while "12a.txt",
    // "job.bin" or a number too big for int are skipped.
    if (error != std::errc{} || last != stem.data() + stem.size()) continue;
    highest = std::max(highest, number);
  }
  return highest + 1;
}

std::string job_line(const JobReport& job) {
  std::string line = "job " + job.name + ": " + std::to_string(job.bytes) + " bytes, " +
                     std::to_string(job.unknown) + " unknown: " + job.bin_path + " " +
                     job.txt_path + " " + job.png_path;
  if (!job.note.empty()) line += " (" + job.note + ")";
  if (!job.error.empty()) line += " (error: " + job.error + ")";
  return line;
}

}  // namespace morvenline::vprinter
