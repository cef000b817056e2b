/*
 * Replays decoded commands against a model of printer state to produce paper events in order.
 * Setting commands change PrinterState, and some also log a setting event. Text collects in a line
 * buffer of runs that share one style. A feed, QR print, raster image or cut flushes that buffer
 * first as one line event, so the line lands on the paper before them. initialise discards the
 * buffer as unprinted and restores default state, and interpret does the same for text left at the
 * end. Each event records the justification, print width and line spacing current at its command.
 */
#include "paper_events.hpp"

#include <utility>

namespace morvenline::vprinter {
namespace {

// These defaults are also the state after initialise, which assigns a fresh PrinterState.
struct PrinterState {
  Justification justify = Justification::left;
  bool bold = false;
  int width = 1;
  int height = 1;
  int font = 0;
  int print_width = kHeadWidthDots;
  int line_spacing = kDefaultLineSpacing;
  int qr_model_n1 = 0x32, qr_model_n2 = 0x00;
  int qr_module_size = 3;
  int qr_level = 0x30;
  std::string qr_payload;
};

struct Interpreter {
  PrinterState s;
  // The line buffer: text received and not yet printed.
  std::vector<TextRun> buffer;
  // The justification and offset of the buffer's first text, fixed when the buffer was empty. A
  // later ESC a does not change a line already begun.
  Justification buffer_justify = Justification::left;
  std::size_t buffer_offset = 0;
  std::vector<PaperEvent> events;

  PaperEvent event(EventKind kind, std::size_t offset) const {
    PaperEvent e;
    e.kind = kind;
    e.offset = offset;
    e.justify = s.justify;
    e.print_width = s.print_width;
    e.line_spacing = s.line_spacing;
    return e;
  }

  void setting(std::size_t offset, std::string label) {
    PaperEvent e = event(EventKind::setting, offset);
    e.label = std::move(label);
    events.push_back(std::move(e));
  }

  // A new run starts only when bold, size or font differ from the last run. Example: plain "A",
  // bold "B", plain "C" make three runs, while two plain texts in a row merge into one.
  void add_text(const Command& c) {
    if (buffer.empty()) {
      buffer_justify = s.justify;
      buffer_offset = c.offset;
    }
    if (!buffer.empty()) {
      TextRun& last = buffer.back();
      if (last.bold == s.bold && last.width == s.width && last.height == s.height &&
          last.font == s.font) {
        last.text += c.data;
        return;
      }
    }
    buffer.push_back(TextRun{c.data, s.bold, s.width, s.height, s.font});
  }

  // Prints the line buffer, if it holds anything. Returns whether a line was printed.
  bool flush(EventKind kind = EventKind::line) {
    if (buffer.empty()) return false;
    PaperEvent e = event(kind, buffer_offset);
    e.justify = buffer_justify;
    e.runs = std::move(buffer);
    // A moved-from vector is in an unspecified state, so clear makes the buffer reliably empty for
    // the next line.
    buffer.clear();
    events.push_back(std::move(e));
    return true;
  }

  void run(const Command& c) {
    switch (c.kind) {
      case CommandKind::text:
        add_text(c);
        break;
      case CommandKind::initialise:
        flush(EventKind::unprinted);  // initialise clears the line buffer unprinted
        s = PrinterState{};
        setting(c.offset, "initialise");
        break;
      case CommandKind::reset:
        setting(c.offset, "reset");
        break;
      case CommandKind::print_width:
        s.print_width = static_cast<int>(c.a);
        setting(c.offset, "print-width " + std::to_string(c.a));
        break;
      case CommandKind::line_spacing:
        s.line_spacing = static_cast<int>(c.a);
        setting(c.offset, "line-spacing " + std::to_string(c.a));
        break;
      case CommandKind::font:
        s.font = static_cast<int>(c.a);
        setting(c.offset, "font " + std::to_string(c.a));
        break;
      case CommandKind::justify:
        // The new justification applies from the next line begun, not to text already buffered.
        s.justify = static_cast<Justification>(c.a);
        break;
      case CommandKind::emphasis:
        s.bold = c.a != 0;
        break;
      case CommandKind::size:
        s.width = static_cast<int>(c.a);
        s.height = static_cast<int>(c.b);
        break;
      case CommandKind::feed: {
        const bool printed = flush();
        // A one-line feed right after printed text is that line's own end and adds no event. Any
        // other count, or a feed with nothing buffered, becomes a feed event, and after_line tells
        // whether a line came just before. Example: text then ESC d 3 gives a line, then a 3-line
        // feed with after_line set.
        if (!printed || c.a != 1) {
          PaperEvent e = event(EventKind::feed, c.offset);
          e.lines = static_cast<int>(c.a);
          e.after_line = printed;
          events.push_back(std::move(e));
        }
        break;
      }
      case CommandKind::qr_model:
        s.qr_model_n1 = static_cast<int>(c.a);
        s.qr_model_n2 = static_cast<int>(c.b);
        break;
      case CommandKind::qr_module_size:
        s.qr_module_size = static_cast<int>(c.a);
        break;
      case CommandKind::qr_error_level:
        s.qr_level = static_cast<int>(c.a);
        break;
      case CommandKind::qr_store:
        // The payload stays until replaced or initialised, so a second QR print without a new
        // store prints it again.
        s.qr_payload = c.data;
        break;
      case CommandKind::qr_print: {
        flush();
        PaperEvent e = event(EventKind::qr, c.offset);
        e.payload = s.qr_payload;
        e.qr_model_n1 = s.qr_model_n1;
        e.qr_model_n2 = s.qr_model_n2;
        e.qr_module_size = s.qr_module_size;
        e.qr_level = s.qr_level;
        events.push_back(std::move(e));
        break;
      }
      case CommandKind::cancel:
        setting(c.offset, "cancel");
        break;
      case CommandKind::raster: {
        flush();
        PaperEvent e = event(EventKind::raster, c.offset);
        e.width_bytes = static_cast<int>(c.a);
        e.rows = static_cast<int>(c.b);
        e.dots = c.data;
        events.push_back(std::move(e));
        break;
      }
      case CommandKind::cut:
      case CommandKind::cut_after_feed: {
        flush();
        PaperEvent e = event(EventKind::cut, c.offset);
        // cut_feed -1 marks a cut with no feed amount, distinguishing GS V 00 from GS V 41 00.
        e.cut_feed = c.kind == CommandKind::cut ? -1 : static_cast<int>(c.a);
        events.push_back(std::move(e));
        break;
      }
      case CommandKind::unknown: {
        // Unknown bytes leave the line buffer as it is, so text before and after them can share
        // one line.
        PaperEvent e = event(EventKind::unknown, c.offset);
        e.label = c.note;
        e.bytes = c.data;
        events.push_back(std::move(e));
        break;
      }
    }
  }
};

}  // namespace

std::vector<PaperEvent> interpret(const std::vector<Command>& commands) {
  Interpreter in;
  for (const Command& c : commands) in.run(c);
  // Text still buffered at the end was never printed by a command, so it becomes an unprinted
  // event.
  in.flush(EventKind::unprinted);
  return std::move(in.events);
}

}  // namespace morvenline::vprinter
