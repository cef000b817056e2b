/*
 * Lays out the text of the restaurant bill. Widths are counted in code points so that UTF-8 item
 * names line up. The padding helpers never cut text. A strict date reader rewrites a creation time
 * in 12-hour form and leaves anything else unchanged. Fixed-width rows for items, discount and
 * grand total are built on format_amount.
 */
#include "bill_layout.hpp"

#include <cstdio>

#include "amount_text.hpp"

namespace morvenline {

bool equals_lowercased(std::string_view text, std::string_view lower_word) {
  // The words compared against are ASCII. No character outside ASCII lower-cases to one of their
  // letters, so folding the ASCII letters alone gives the same answer as full Unicode lower case.
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

namespace {

bool is_continuation_byte(char c) {
  // In UTF-8, continuation bytes have the form 10xxxxxx, and every other byte starts a code point.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t code_point_count(std::string_view text) {
  // For valid UTF-8 this counts code points. A malformed byte that is not a continuation byte
  // counts as one.
  std::size_t count = 0;
  for (char c : text)
    if (!is_continuation_byte(c)) ++count;
  return count;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t length = code_point_count(text);
  // When the text is at or over the width, it is returned as it is, with no truncation.
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  std::size_t length = code_point_count(text);
  std::string out;
  if (length < width) out.assign(width - length, ' ');
  out += text;
  return out;
}

namespace {

// Reads 1 to `max_digits` decimal digits at `pos`.
bool read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                 std::size_t max_digits, int& value) {
  std::size_t start = pos;
  value = 0;
  // The digit limit also keeps `value` from overflowing, because at most four digits are
  // accumulated. A shorter run than `min_digits` fails even when digits were read.
  while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos - start >= min_digits;
}

bool read_char(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This is the Gregorian leap rule, so 2000 is a leap year and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::string format_created_at(std::string_view created_at) {
  // Year in four digits; month, day, hour, minute and second in one or two digits.
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool matches = read_number(created_at, pos, 4, 4, year) && read_char(created_at, pos, '-') &&
                 read_number(created_at, pos, 1, 2, month) && read_char(created_at, pos, '-') &&
                 read_number(created_at, pos, 1, 2, day) && read_char(created_at, pos, ' ') &&
                 read_number(created_at, pos, 1, 2, hour) && read_char(created_at, pos, ':') &&
                 read_number(created_at, pos, 1, 2, minute) && read_char(created_at, pos, ':') &&
                 read_number(created_at, pos, 1, 2, second) && pos == created_at.size();
  // `days_in_month` is called only after the month has passed its 1 to 12 check, through
  // short-circuit evaluation, so the table index stays in range. "2023-02-29 10:00:00" is returned
  // unchanged.
  if (!matches || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return std::string(created_at);
  // Hour 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 1 PM. For example, "2025-1-5 0:07:09"
  // gives "2025-01-05 12:07:09 AM".
  int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  // The output has 22 characters plus the NUL, well within 32.
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d %s", year, month, day, hour12,
                minute, second, hour < 12 ? "AM" : "PM");
  return out;
}

std::string_view bill_item_name(const OrderItem& item, bool uni) {
  if (uni && item.product_name_unicode && !item.product_name_unicode->empty())
    return *item.product_name_unicode;
  return item.product_name;
}

std::string shorten_item_name(std::string_view name) {
  constexpr std::size_t limit = 20;
  if (name.size() <= limit) return std::string(name);
  // The cut backs off any continuation byte at position 20, so the prefix ends before a split
  // character. With 19 ASCII bytes followed by a 2-byte character, the cut is 19 and the result is
  // those bytes plus "...".
  std::size_t cut = limit;
  while (cut > 0 && is_continuation_byte(name[cut])) --cut;
  std::string out(name.substr(0, cut));
  out += "...";
  return out;
}

std::string format_item_row(std::string_view name, std::uint32_t quantity, double unit_price,
                            double line_total) {
  // The fields fill 20 + 1 + 3 + 3 + 8 + 3 + 7 = 45 columns when no value overflows its width.
  std::string row = pad_right(shorten_item_name(name), 20);
  row += ' ';
  row += pad_left(std::to_string(quantity), 3);
  row += " x ";
  row += pad_right(format_amount(unit_price), 8);
  row += " Rs";
  row += pad_left(format_amount(line_total), 7);
  return row;
}

std::string format_order_line(std::string_view order_number, std::string_view date) {
  std::string line = "Order #: ";
  line += order_number;
  line += " | ";
  line += date;
  return line;
}

std::string format_discount_line(double discount) {
  // The label, 33 spaces and " Rs" take 44 columns before the amount.
  return "Discount" + std::string(33, ' ') + " Rs" + format_amount(discount);
}

std::string format_grand_total_line(double total) {
  // The label, 25 spaces and " Rs" take 39 columns before the amount.
  return "GRAND TOTAL" + std::string(25, ' ') + " Rs" + format_amount(total);
}

}  // namespace morvenline
