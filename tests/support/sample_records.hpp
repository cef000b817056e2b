/*
 * Supplies sample argument records for tests in two shapes: JSON objects keyed by field name, and
 * arrays whose positions follow a fixed key list. Each key-list function returns a static vector
 * built on its first call, and as_array walks such a list to turn an object into its array form.
 * Every sample builder fills each key of its matching list, so converting a sample gives nulls
 * only where the sample itself holds null.
 */
#pragma once
// Well-formed argument records for tests, as the pages send them (object form), and their array
// form built from the declaration order of the fields.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvenline::testkit {

// Position in this vector is the array index of each field. A nlohmann::json object keeps its keys
// sorted rather than in the order they were written, so this list is what carries the declaration
// order.
inline const std::vector<std::string>& order_item_keys() {
  static const std::vector<std::string> keys = {
      "product_id", "product_name", "product_name_unicode", "quantity", "unit_price",
      "gst_amount", "total_price",  "item_status",          "notes"};
  return keys;
}

inline const std::vector<std::string>& bill_data_keys() {
  // order_items sits among the scalar fields, so in array form its slot holds the whole nested
  // array of item objects; as_array copies that value as it is and does not convert the items
  // themselves.
  static const std::vector<std::string> keys = {"shop_name",
                                                "address",
                                                "upi_id",
                                                "default_print_lang",
                                                "target_printer_ip",
                                                "target_printer_port",
                                                "order_number",
                                                "order_type",
                                                "order_source",
                                                "seating_table_id",
                                                "client_id",
                                                "waiter_id",
                                                "cashier_id",
                                                "customer_name",
                                                "customer_phone",
                                                "third_party_name",
                                                "subtotal",
                                                "tax_amount",
                                                "discount_amount",
                                                "total_amount",
                                                "payment_method",
                                                "qr_data",
                                                "payment_status",
                                                "order_status",
                                                "created_at",
                                                "table_name",
                                                "waiter_name",
                                                "cashier_name",
                                                "is_reprint",
                                                "order_items",
                                                "main_printer_ip",
                                                "main_printer_port",
                                                "parcel_printer_ip",
                                                "parcel_printer_port",
                                                "kitchen_printer_ip",
                                                "kitchen_printer_port",
                                                "id"};
  return keys;
}

inline const std::vector<std::string>& daily_report_keys() {
  static const std::vector<std::string> keys = {"shop_name",   "report_date",  "cashier_name",
                                                "total_sales", "total_cash",   "total_upi",
                                                "total_pg",    "total_pending"};
  return keys;
}

inline nlohmann::json sample_order_item(int n = 1) {
  // n changes only product_id and product_name, so the items of one bill stay distinguishable. The
  // prices are fixed and consistent with each other: quantity 2 × 80.00 = 160.00 total_price.
  return {{"product_id", "P" + std::to_string(n)},
          {"product_name", "Masala Dosa " + std::to_string(n)},
          {"product_name_unicode", "மசாலா தோசை"},
          {"quantity", 2},
          {"unit_price", "80.00"},
          {"gst_amount", "8.00"},
          {"total_price", "160.00"},
          {"item_status", "served"},
          {"notes", "less spicy"}};
}

inline nlohmann::json sample_bill(std::string ip = "127.0.0.1", unsigned port = 9100,
                                  int items = 2) {
  nlohmann::json order_items = nlohmann::json::array();
  // An items of 0 leaves order_items an empty array; item i gets product_id "P<i>", starting at
  // P1.
  for (int i = 1; i <= items; ++i) order_items.push_back(sample_order_item(i));
  // The money strings are constant and match the default of two items: subtotal 2 × 160.00 =
  // 320.00, plus tax 2 × 8.00 = 16.00, less discount 10.00, gives 326.00. Other item counts leave
  // them unchanged. client_id and both parcel printer fields are JSON null.
  return {{"shop_name", "Morvenline Cafe"},
          {"address", {"12 Harbour Road", "Chennai 600001"}},
          {"upi_id", "cafe@upi"},
          {"default_print_lang", "en"},
          {"target_printer_ip", ip},
          {"target_printer_port", port},
          {"order_number", "ORD-1042"},
          {"order_type", "dine_in"},
          {"order_source", "pos"},
          {"seating_table_id", "T4"},
          {"client_id", nullptr},
          {"waiter_id", "W2"},
          {"cashier_id", "C1"},
          {"customer_name", "Asha"},
          {"customer_phone", "9876543210"},
          {"third_party_name", ""},
          {"subtotal", "320.00"},
          {"tax_amount", "16.00"},
          {"discount_amount", "10.00"},
          {"total_amount", "326.00"},
          {"payment_method", "upi"},
          {"qr_data", "upi://pay?pa=cafe@upi&am=326.00"},
          {"payment_status", "paid"},
          {"order_status", "completed"},
          {"created_at", "2024-03-05T19:45:00"},
          {"table_name", "Table 4"},
          {"waiter_name", "Ravi"},
          {"cashier_name", "Meena"},
          {"is_reprint", false},
          {"order_items", order_items},
          {"main_printer_ip", "127.0.0.1"},
          {"main_printer_port", 9100},
          {"parcel_printer_ip", nullptr},
          {"parcel_printer_port", nullptr},
          {"kitchen_printer_ip", "127.0.0.1"},
          {"kitchen_printer_port", 9101},
          {"id", "66f1c0a7"}};
}

inline nlohmann::json sample_daily_report() {
  // The totals agree: 4500.00 cash + 6000.00 UPI + 1500.00 pg + 500.00 pending = 12500.00 sales.
  return {{"shop_name", "Morvenline Cafe"}, {"report_date", "2024-03-05"},
          {"cashier_name", "Meena"},        {"total_sales", "12500.00"},
          {"total_cash", "4500.00"},        {"total_upi", "6000.00"},
          {"total_pg", "1500.00"},          {"total_pending", "500.00"}};
}

// The array form of `object`: its values in the order of `keys` (absent keys as null).
inline nlohmann::json as_array(const nlohmann::json& object, const std::vector<std::string>& keys) {
  nlohmann::json array = nlohmann::json::array();
  // The contains check comes first because indexing a const json with a missing key is undefined
  // behaviour. Keys in the object but not in the list are dropped, so as_array({{"b",1},{"c",2}},
  // {"a","b"}) gives [null,1].
  for (const auto& key : keys) array.push_back(object.contains(key) ? object[key] : nullptr);
  return array;
}

}  // namespace morvenline::testkit
