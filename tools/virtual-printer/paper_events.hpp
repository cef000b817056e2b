#pragma once
// What the printer does with the decoded commands: the events on its paper, each carrying the
// settings in force for it. Text is collected into a line buffer and printed by ESC d (print and
// feed); a line takes the justification in force when its first character arrives, each
// character the emphasis and size in force when it arrives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "escpos_decoder.hpp"

namespace morvenline::vprinter {

// Printable width of the head (80 mm paper) and the line spacing after initialise, in dots.
inline constexpr int kHeadWidthDots = 576;
inline constexpr int kDefaultLineSpacing = 30;

enum class Justification { left = 0, centre = 1, right = 2 };

struct TextRun {
  std::string text;  // UTF-8 as received
  bool bold = false;
  int width = 1;  // character size factors, 1..8
  int height = 1;
  int font = 0;  // 0 = font A (12 x 24), 1 = font B (9 x 17)
};

enum class EventKind {
  setting,    // initialise, reset, print width, line spacing, font, cancel: `label` says which
  line,       // a printed text line: `runs`
  feed,       // ESC d n: `lines`; when it printed a line, that line event comes just before it
  qr,         // a printed QR symbol: `payload` and the QR settings
  raster,     // a printed raster image: `width_bytes` x `rows`, `dots`
  cut,        // `cut_feed` < 0 for GS V 00, else the n of GS V 41 n
  unprinted,  // text still in the line buffer when the connection ended: `runs`
  unknown,    // `label` = the note, `bytes` = what was received
};

struct PaperEvent {
  EventKind kind = EventKind::setting;
  std::size_t offset = 0;  // byte offset of the command behind the event
  std::string label;
  std::string bytes;
  // Settings in force.
  Justification justify = Justification::left;
  int print_width = kHeadWidthDots;  // as last set (may exceed the head)
  int line_spacing = kDefaultLineSpacing;
  // line, unprinted
  std::vector<TextRun> runs;
  // feed
  int lines = 0;
  bool after_line = false;  // the same ESC d printed the line event just before it
  // qr
  std::string payload;
  int qr_model_n1 = 0x32, qr_model_n2 = 0x00;
  int qr_module_size = 3;
  int qr_level = 0x30;  // 30 L, 31 M, 32 Q, 33 H
  // raster
  int width_bytes = 0;
  int rows = 0;
  std::string dots;
  // cut
  int cut_feed = -1;
};

std::vector<PaperEvent> interpret(const std::vector<Command>& commands);

}  // namespace morvenline::vprinter
