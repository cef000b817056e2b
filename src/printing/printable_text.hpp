#pragma once
// Text on its way to the printer. Every text a receipt prints comes from data (the service or a
// page), and a printer takes any control byte inside it as the start of a command: ESC p opens the
// cash drawer, GS V cuts, ESC @ resets. So the writer sends such text only in its printable form.
#include <string>
#include <string_view>

namespace morvenline {

// `text` with every C0 control byte (00 to 1F) and DEL (7F) replaced by a space. Every other byte
// stays as it is (UTF-8 sequences never hold these bytes), so the text keeps its length in bytes
// and in characters, and the columns of a line stay where they were.
std::string printable_text(std::string_view text);

}  // namespace morvenline
