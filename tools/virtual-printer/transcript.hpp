#pragma once
// The text form of a job: one line per paper event, for people and for tests to read.
//   text centre bold 2x2 "Morvenline Cafe"
//   feed 6
//   qr centre model=00,31 module=255 level=M "upi://pay?..."
//   raster centre 544x300 dots
//   cut feed=0
//   unknown @123 unknown ESC command: 1B 7A
#include <string>
#include <string_view>
#include <vector>

#include "paper_events.hpp"

namespace morvenline::vprinter {

std::string transcript_line(const PaperEvent& event);
std::string transcript(const std::vector<PaperEvent>& events);  // lines, each ending in '\n'

// Text in double quotes: quote, backslash, control bytes and bytes that are not valid UTF-8 are
// escaped (\" \\ \xNN); valid UTF-8 is kept.
std::string quote_text(std::string_view text);

std::size_t count_unknown(const std::vector<PaperEvent>& events);

}  // namespace morvenline::vprinter
