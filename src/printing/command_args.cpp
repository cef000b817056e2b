// Strict decoding of command arguments and of the records BillData, OrderItem and DailyReportData.
// A record comes as an object (members visited in ascending byte order of their keys, which is the
// order nlohmann::json keeps them in) or as an array of all its fields in declaration order.
#include "command_args.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "json_rendering.hpp"

namespace morvenline {
namespace {

using nlohmann::json;

// Decoding status: no value on success, else the reason text.
using Reason = std::optional<std::string>;

// The found value is rendered into the message, giving for example "invalid type: integer `5`,
// expected a string".
Reason invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + render_found_value(found) + ", expected " + std::string(expected);
}

Reason invalid_value(const json& found, std::string_view expected) {
  return "invalid value: " + render_found_value(found) + ", expected " + std::string(expected);
}

// Marks std::optional members. field() uses this to make every other member a required field.
template <typename T>
struct Optionality : std::false_type {};
template <typename T>
struct Optionality<std::optional<T>> : std::true_type {};

// ---- value types -------------------------------------------------------------------------------

Reason decode(const json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get_ref<const std::string&>();
  return std::nullopt;
}

Reason decode(const json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

template <typename Unsigned>
Reason decode_unsigned(const json& v, Unsigned& out, std::string_view expected) {
  constexpr std::uint64_t max = std::numeric_limits<Unsigned>::max();
  // An integer of either signedness is accepted only when it fits the target type. For example,
  // 70000 for a u16 is an invalid value, and a float or string is an invalid type.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return invalid_value(v, expected);
    out = static_cast<Unsigned>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {  // a signed integer (negative when it comes from parsed text)
    auto n = v.get<std::int64_t>();
    // The cast to unsigned happens only after the negative case has been ruled out, so it cannot
    // wrap.
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return invalid_value(v, expected);
    out = static_cast<Unsigned>(n);
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

Reason decode(const json& v, std::uint16_t& out) {
  return decode_unsigned(v, out, "u16");
}
Reason decode(const json& v, std::uint32_t& out) {
  return decode_unsigned(v, out, "u32");
}

Reason decode(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  // `out` is cleared first. On a failing element the entries before it stay in `out`, but the
  // caller only sees the reason.
  out.clear();
  out.reserve(v.size());
  for (const auto& element : v) {
    if (!element.is_string()) return invalid_type(element, "a string");
    out.push_back(element.get_ref<const std::string&>());
  }
  return std::nullopt;
}

Reason decode(const json& v, std::vector<OrderItem>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const auto& element : v) {
    // The first element that fails ends the loop, and its reason is returned as it stands.
    auto item = parse_order_item(element);
    if (!item.ok()) return std::move(item.error());
    out.push_back(std::move(item.value()));
  }
  return std::nullopt;
}

template <typename T>
Reason decode(const json& v, std::optional<T>& out) {
  // A null clears the optional. Any other value must decode as the inner type.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (auto reason = decode(v, value)) return reason;
  out = std::move(value);
  return std::nullopt;
}

// ---- records -----------------------------------------------------------------------------------

template <typename Record>
struct Field {
  // The key has to match the object member's key byte for byte.
  std::string_view key;
  // A required field that is absent from an object fails with "missing field". An optional field
  // that is absent stays unset.
  bool required;
  Reason (*decode)(const json&, Record&);
};

// Pulls the record type and member type out of a pointer-to-member template argument, so that
// field() needs only the member and its key.
template <auto Member>
struct MemberOf;
template <typename Record, typename T, T Record::*Member>
struct MemberOf<Member> {
  using record = Record;
  using type = T;
};

template <auto Member>
constexpr auto field(std::string_view key) {
  using Record = typename MemberOf<Member>::record;
  using T = typename MemberOf<Member>::type;
  // The lambda captures nothing, so it converts to the plain function pointer that Field stores.
  return Field<Record>{key, !Optionality<T>::value,
                       [](const json& v, Record& r) { return decode(v, r.*Member); }};
}

// Fields in declaration order, and the description of the record for its error texts.
template <typename Record>
struct Layout;

template <>
struct Layout<OrderItem> {
  // `name` goes into the invalid-type error, and `length` into the error for a short array. The
  // count in `length` must match the number of entries in `fields`.
  static constexpr std::string_view name = "struct OrderItem";
  static constexpr std::string_view length = "struct OrderItem with 9 elements";
  static constexpr std::array fields = {
      field<&OrderItem::product_id>("product_id"),
      field<&OrderItem::product_name>("product_name"),
      field<&OrderItem::product_name_unicode>("product_name_unicode"),
      field<&OrderItem::quantity>("quantity"),
      field<&OrderItem::unit_price>("unit_price"),
      field<&OrderItem::gst_amount>("gst_amount"),
      field<&OrderItem::total_price>("total_price"),
      field<&OrderItem::item_status>("item_status"),
      field<&OrderItem::notes>("notes"),
  };
};

template <>
struct Layout<BillData> {
  static constexpr std::string_view name = "struct BillData";
  static constexpr std::string_view length = "struct BillData with 37 elements";
  static constexpr std::array fields = {
      field<&BillData::shop_name>("shop_name"),
      field<&BillData::address>("address"),
      field<&BillData::upi_id>("upi_id"),
      field<&BillData::default_print_lang>("default_print_lang"),
      field<&BillData::target_printer_ip>("target_printer_ip"),
      field<&BillData::target_printer_port>("target_printer_port"),
      field<&BillData::order_number>("order_number"),
      field<&BillData::order_type>("order_type"),
      field<&BillData::order_source>("order_source"),
      field<&BillData::seating_table_id>("seating_table_id"),
      field<&BillData::client_id>("client_id"),
      field<&BillData::waiter_id>("waiter_id"),
      field<&BillData::cashier_id>("cashier_id"),
      field<&BillData::customer_name>("customer_name"),
      field<&BillData::customer_phone>("customer_phone"),
      field<&BillData::third_party_name>("third_party_name"),
      field<&BillData::subtotal>("subtotal"),
      field<&BillData::tax_amount>("tax_amount"),
      field<&BillData::discount_amount>("discount_amount"),
      field<&BillData::total_amount>("total_amount"),
      field<&BillData::payment_method>("payment_method"),
      field<&BillData::qr_data>("qr_data"),
      field<&BillData::payment_status>("payment_status"),
      field<&BillData::order_status>("order_status"),
      field<&BillData::created_at>("created_at"),
      field<&BillData::table_name>("table_name"),
      field<&BillData::waiter_name>("waiter_name"),
      field<&BillData::cashier_name>("cashier_name"),
      field<&BillData::is_reprint>("is_reprint"),
      field<&BillData::order_items>("order_items"),
      field<&BillData::main_printer_ip>("main_printer_ip"),
      field<&BillData::main_printer_port>("main_printer_port"),
      field<&BillData::parcel_printer_ip>("parcel_printer_ip"),
      field<&BillData::parcel_printer_port>("parcel_printer_port"),
      field<&BillData::kitchen_printer_ip>("kitchen_printer_ip"),
      field<&BillData::kitchen_printer_port>("kitchen_printer_port"),
      field<&BillData::id>("id"),
  };
};

template <>
struct Layout<DailyReportData> {
  static constexpr std::string_view name = "struct DailyReportData";
  static constexpr std::string_view length = "struct DailyReportData with 8 elements";
  static constexpr std::array fields = {
      field<&DailyReportData::shop_name>("shop_name"),
      field<&DailyReportData::report_date>("report_date"),
      field<&DailyReportData::cashier_name>("cashier_name"),
      field<&DailyReportData::total_sales>("total_sales"),
      field<&DailyReportData::total_cash>("total_cash"),
      field<&DailyReportData::total_upi>("total_upi"),
      field<&DailyReportData::total_pg>("total_pg"),
      field<&DailyReportData::total_pending>("total_pending"),
  };
};

// Field indices sorted by key in byte order, so that an object's sorted members can be matched to
// the fields in one merge pass.
template <typename Record>
constexpr auto sorted_field_indices() {
  constexpr auto& fields = Layout<Record>::fields;
  // Single-byte indices are enough, because the static_assert in decode_object keeps records to 64
  // fields.
  std::array<std::uint8_t, fields.size()> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
  // Sorting in a constant expression needs a constexpr std::sort, and the order is computed once
  // per record type at compile time.
  std::sort(order.begin(), order.end(),
            [&](std::uint8_t a, std::uint8_t b) { return fields[a].key < fields[b].key; });
  return order;
}

template <typename Record>
Outcome<Record> decode_object(const json::object_t& members) {
  static constexpr auto& fields = Layout<Record>::fields;
  static constexpr auto order = sorted_field_indices<Record>();
  // Each field owns one bit of the 64-bit `met` mask.
  static_assert(fields.size() <= 64);
  Record record{};
  std::uint64_t met = 0;
  std::size_t next = 0;  // position in `order`
  for (const auto& [key, value] : members) {
    // Members come in ascending key order; skip the fields whose keys sort before this one.
    while (next < order.size() && fields[order[next]].key < key) ++next;
    // Once every key is behind the walk, the remaining members sort after all of the fields and
    // cannot match any of them.
    if (next == order.size()) break;
    const auto& f = fields[order[next]];
    // Unknown members are skipped without error, and `next` stays put so a later member can still
    // match this field.
    if (f.key != key) continue;  // a member that names no field
    // Decoding errors are reported in the order the members come in, by key. Missing fields are
    // reported by declaration order in the loop below.
    if (auto reason = f.decode(value, record)) return failure<Record>(std::move(*reason));
    // Keys are unique in an object, so each field is met at most once.
    met |= std::uint64_t{1} << order[next];
    ++next;
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !(met & (std::uint64_t{1} << i)))
      return failure<Record>("missing field `" + std::string(fields[i].key) + "`");
  return success(std::move(record));
}

template <typename Record>
Outcome<Record> decode_array(const json::array_t& elements) {
  static constexpr auto& fields = Layout<Record>::fields;
  Record record{};
  // Elements are decoded before the length is checked, so a wrong type in an early element is
  // reported in place of a length error.
  std::size_t count = std::min(elements.size(), fields.size());
  for (std::size_t i = 0; i < count; ++i)
    if (auto reason = fields[i].decode(elements[i], record))
      return failure<Record>(std::move(*reason));
  // Optional fields still take a position in the array form, so for example three elements of an
  // OrderItem give "invalid length 3, expected struct OrderItem with 9 elements".
  if (elements.size() < fields.size())
    return failure<Record>("invalid length " + std::to_string(elements.size()) + ", expected " +
                           std::string(Layout<Record>::length));
  // Extra elements are checked only after all the fields have decoded.
  if (elements.size() > fields.size())
    return failure<Record>("invalid length " + std::to_string(elements.size()) +
                           ", expected fewer elements in array");
  return success(std::move(record));
}

template <typename Record>
Outcome<Record> decode_record(const json& value) {
  // An object takes the keyed path, and an array takes the positional path in declaration order.
  if (value.is_object()) return decode_object<Record>(value.get_ref<const json::object_t&>());
  if (value.is_array()) return decode_array<Record>(value.get_ref<const json::array_t&>());
  // invalid_type always returns a reason, so dereferencing it is valid.
  return failure<Record>(*invalid_type(value, Layout<Record>::name));
}

template <typename T>
Reason decode_argument(const json& v, T& out) {
  // Top-level records go through decode_record, and every other argument type goes to the decode
  // overloads.
  if constexpr (std::is_same_v<T, BillData> || std::is_same_v<T, DailyReportData>) {
    auto record = decode_record<T>(v);
    if (!record.ok()) return std::move(record.error());
    out = std::move(record.value());
    return std::nullopt;
  } else {
    return decode(v, out);
  }
}

}  // namespace

Outcome<BillData> parse_bill_data(const json& value) {
  return decode_record<BillData>(value);
}
Outcome<OrderItem> parse_order_item(const json& value) {
  return decode_record<OrderItem>(value);
}
Outcome<DailyReportData> parse_daily_report_data(const json& value) {
  return decode_record<DailyReportData>(value);
}

template <typename T>
Outcome<T> read_command_argument(std::string_view command, const CommandArgs& args,
                                 std::string_view key) {
  auto fail = [&](const std::string& reason) {
    return failure<T>("invalid args `" + std::string(key) + "` for command `" +
                      std::string(command) + "`: " + reason);
  };
  // A bytes payload is refused before any key is looked up, whatever the key.
  if (args.raw_bytes)
    return fail("command " + std::string(command) + " expected a value for key " +
                std::string(key) + " but the IPC call used a bytes payload");
  const json* found = nullptr;
  // Arguments that are not an object are treated as having no keys, so they fail with "missing
  // required key".
  if (args.value.is_object()) {
    const auto& members = args.value.get_ref<const json::object_t&>();
    auto it = members.find(key);
    if (it != members.end()) found = &it->second;
  }
  if (!found)
    return fail("command " + std::string(command) + " missing required key " + std::string(key));
  T value{};
  // The record or value error is wrapped in the prefix naming the key and the command.
  if (auto reason = decode_argument(*found, value)) return fail(*reason);
  return success(std::move(value));
}

// These five explicit instantiations are the only argument types that other files can read.
template Outcome<std::string> read_command_argument<std::string>(std::string_view,
                                                                 const CommandArgs&,
                                                                 std::string_view);
template Outcome<std::uint16_t> read_command_argument<std::uint16_t>(std::string_view,
                                                                     const CommandArgs&,
                                                                     std::string_view);
template Outcome<std::uint32_t> read_command_argument<std::uint32_t>(std::string_view,
                                                                     const CommandArgs&,
                                                                     std::string_view);
template Outcome<BillData> read_command_argument<BillData>(std::string_view, const CommandArgs&,
                                                           std::string_view);
template Outcome<DailyReportData> read_command_argument<DailyReportData>(std::string_view,
                                                                         const CommandArgs&,
                                                                         std::string_view);

}  // namespace morvenline
