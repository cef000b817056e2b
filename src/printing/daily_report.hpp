#pragma once
// The daily sales report: 48 columns, built in buffered mode and sent at the cut.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../base/outcome.hpp"
#include "records.hpp"

namespace morvenline {

// Label padded to 28, then "Rs" and the amount right-aligned in 9, with the gap that makes the line
// end in column 48 (no gap when the parts are longer).
std::string format_report_line(std::string_view label, double amount);

// Prints a decoded report on ip:port. Gives null or "Daily report print failed: " + the error.
Outcome<nlohmann::json> print_report(const DailyReportData& report, const std::string& ip,
                                     std::uint16_t port);

}  // namespace morvenline
