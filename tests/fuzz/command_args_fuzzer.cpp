// The command-argument decoders and the found-value texts of their errors, over any JSON text a
// page can send as a call's arguments: every key of the four commands read as its type, and the
// records decoded from any value in the arguments. The first input byte chooses a raw-bytes call.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command_args.hpp"
#include "fuzz_support.hpp"
#include "json_rendering.hpp"

namespace {

using morvenline::CommandArgs;
using morvenline::Outcome;
using morvenline::fuzz::check;
using nlohmann::json;

template <typename T>
Outcome<T> read_checked(const CommandArgs& args, std::string_view command, std::string_view key) {
  auto read = morvenline::read_command_argument<T>(command, args, key);
  if (!read.ok()) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    check(
        read.error().size() > prefix.size() && read.error().compare(0, prefix.size(), prefix) == 0,
        "an argument error starts with the key and the command");
  }
  check(!(args.raw_bytes && read.ok()), "a raw-bytes call has no arguments to read");
  return read;
}

// The found-value text of every value in `value` (breadth first, without recursion).
void render_all(const json& value) {
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    const std::string text = morvenline::render_found_value(*v);
    check(!text.empty(), "a found value is never rendered empty");
    if (v->is_string())
      check(text == "string " + morvenline::quote_text(v->get_ref<const std::string&>()),
            "a string is rendered quoted");
    if (v->is_structured())
      for (const auto& child : *v) pending.push_back(&child);
  }
}

// Every record decoder over `value` and the values right inside it.
void decode_records(const json& value) {
  auto all = [](const json& v) {
    (void)morvenline::parse_bill_data(v);
    (void)morvenline::parse_order_item(v);
    (void)morvenline::parse_daily_report_data(v);
  };
  all(value);
  if (value.is_structured())
    for (const auto& child : value) all(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CommandArgs args;
  args.raw_bytes = data[0] == 'R';
  json parsed = json::parse(data + 1, data + size, nullptr, false);
  if (parsed.is_discarded()) return 0;
  args.value = std::move(parsed);

  auto image = read_checked<std::string>(args, "print_image_bill", "base64Image");
  if (image.ok())
    check(args.value.is_object() && args.value["base64Image"] == image.value(),
          "a text argument is the JSON string");
  auto ip = read_checked<std::string>(args, "ping_printer", "ip");
  auto port = read_checked<std::uint16_t>(args, "ping_printer", "port");
  if (port.ok()) check(args.value["port"] == port.value(), "a u16 argument is the JSON number");
  auto width = read_checked<std::uint32_t>(args, "print_image_bill", "width");
  if (width.ok()) check(args.value["width"] == width.value(), "a u32 argument is the JSON number");
  (void)read_checked<morvenline::BillData>(args, "print_restaurant_bill", "billData");
  (void)read_checked<morvenline::DailyReportData>(args, "print_daily_report", "reportData");

  render_all(args.value);
  decode_records(args.value);
  if (args.value.is_object())
    for (const auto& [key, member] : args.value.items()) decode_records(member);
  return 0;
}
