#pragma once
// Outside text (an order id, a printer address, a payment text, a path) inside a progress or
// warning line. Each line must stay one line of a sensible length, whatever a page sends: a line
// break in an order id would forge a second line, and a 10 MB address would write 10 MB.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvenline {

// Longest value a log line shows, in bytes of its shown form.
inline constexpr std::size_t log_value_limit = 200;

// `value` as a log line shows it: line feed, carriage return and tab as \n, \r and \t, every other
// C0 control byte and DEL as \xNN (two upper-case hex digits), a C1 control character (U+0080 to
// U+009F) as \u{NN}; every other byte unchanged (UTF-8 included). When the shown form would pass
// `log_value_limit` bytes, it ends at the last whole character or escape within the limit, followed
// by "... (<n> bytes)" with n the length of the whole value.
std::string log_value(std::string_view value);

}  // namespace morvenline
