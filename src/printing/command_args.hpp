#pragma once
// Strict decoding of the printing commands' arguments and records.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../base/outcome.hpp"
#include "records.hpp"

namespace morvenline {

// The arguments of one command call: a JSON object, or raw bytes when the bridge carried those.
struct CommandArgs {
  nlohmann::json value;
  bool raw_bytes = false;
};

// Reads the argument under `key`, decoded as T (std::string, std::uint16_t, std::uint32_t,
// BillData, DailyReportData). On failure the error is the complete reply text: "invalid args
// `<key>` for command `<command>`: <reason>".
template <typename T>
Outcome<T> read_command_argument(std::string_view command, const CommandArgs& args,
                                 std::string_view key);

// Record decoders: object or array form. On failure the error is the reason text only.
Outcome<BillData> parse_bill_data(const nlohmann::json& value);
Outcome<OrderItem> parse_order_item(const nlohmann::json& value);
Outcome<DailyReportData> parse_daily_report_data(const nlohmann::json& value);

// The whole text must be a decimal literal (or inf/infinity/nan after an optional sign); else 0.
double parse_amount(std::string_view text);

}  // namespace morvenline
