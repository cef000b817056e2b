#pragma once
// The text lines of the restaurant bill (580 dots, lines of 44 or 45 characters). Widths count
// Unicode code points; a value longer than its field is kept whole and pushes the line on.
#include <cstdint>
#include <string>
#include <string_view>

#include "records.hpp"

namespace morvenline {

inline constexpr std::string_view bill_border = "--------------------------------------------";
inline constexpr std::string_view bill_item_header =
    "Item              Qty & Price           Total";

// True when `text`, lower-cased, equals the ASCII word `lower_word` byte for byte (nothing
// trimmed).
bool equals_lowercased(std::string_view text, std::string_view lower_word);

// Number of Unicode code points of a UTF-8 text.
std::size_t code_point_count(std::string_view text);
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);

// "2025-01-15 14:05:09" -> "2025-01-15 02:05:09 PM"; any text that is not such a date and time
// (a real calendar moment) is given back unchanged.
std::string format_created_at(std::string_view created_at);

// The name an item prints under: the local-script name when `uni` and that name is not empty.
std::string_view bill_item_name(const OrderItem& item, bool uni);

// At most 20 bytes unchanged; else the longest beginning of at most 20 bytes that ends on a
// character boundary, followed by "...".
std::string shorten_item_name(std::string_view name);

// Name in 20, space, quantity right in 3, " x ", unit price left in 8, " Rs", line total right
// in 7.
std::string format_item_row(std::string_view name, std::uint32_t quantity, double unit_price,
                            double line_total);

std::string format_order_line(std::string_view order_number, std::string_view date);
std::string format_discount_line(double discount);
std::string format_grand_total_line(double total);

}  // namespace morvenline
