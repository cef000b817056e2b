#pragma once
// The text of a page's alert, confirm or prompt as the program's own dialogs show it, on every
// platform. A page may pass anything: megabytes of one unbroken word, thousands of lines, bytes
// that are not UTF-8, control characters. The dialog shows a bounded, readable message at once.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvenline::framework {

struct DialogTextLimits {
  std::size_t characters = 3000;  // Unicode code points kept, the ellipsis not counted
  std::size_t lines = 40;         // lines kept (line feeds and the Unicode separators)
};

// The message to show for `text` (UTF-8 as the engine gives it):
//  - a byte that is not part of valid UTF-8 shows as U+FFFD;
//  - NUL and the other control characters (C0 but tab and line feed, DEL, C1) show as U+FFFD; a
//    carriage return, CR LF, and U+2028 / U+2029 are one line feed;
//  - beyond `limits` the text is cut (at a character, trailing blanks dropped) and ends in "…".
// The result is valid UTF-8 of at most characters + 1 code points.
std::string bounded_dialog_text(std::string_view text, const DialogTextLimits& limits = {});

// The title of a page's alert, confirm or prompt: the product's name for a page of the application
// (`app_origin`), otherwise the origin of the page that asks ("https://example.com:8443", its
// scheme alone for a page without a host, such as "data:"), as browsers name it: a page of another
// origin must not speak as the program. A user name and password in the URL are left out; the
// title is one bounded line.
std::string script_dialog_title(std::string_view app_origin, std::string_view product_name,
                                std::string_view page_url);

// A script for the main world of every frame, run at document start, that hands the page's alert,
// confirm and prompt their texts with each NUL as U+FFFD: the engines give the program a
// dialog's message as a NUL-terminated string, so without it the text after a NUL would never
// reach the dialog. Everything else about the calls stays as the page made them.
const char* dialog_text_page_script();

}  // namespace morvenline::framework
