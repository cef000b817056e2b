#pragma once
// The records the pages hand to the printing commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvenline {

// One bill line.
struct OrderItem {
  std::optional<std::string> product_id;
  std::string product_name;
  std::optional<std::string> product_name_unicode;
  std::uint32_t quantity = 0;
  std::string unit_price;   // amount text
  std::string gst_amount;   // amount text
  std::string total_price;  // amount text
  std::string item_status;
  std::optional<std::string> notes;
};

// One bill, 37 fields in declaration order (the order of the array form).
struct BillData {
  std::string shop_name;
  std::vector<std::string> address;
  std::optional<std::string> upi_id;
  std::string default_print_lang;
  std::string target_printer_ip;
  std::uint16_t target_printer_port = 0;
  std::string order_number;
  std::string order_type;
  std::string order_source;
  std::optional<std::string> seating_table_id;
  std::optional<std::string> client_id;
  std::optional<std::string> waiter_id;
  std::string cashier_id;
  std::string customer_name;
  std::string customer_phone;
  std::string third_party_name;
  std::string subtotal;         // amount text
  std::string tax_amount;       // amount text
  std::string discount_amount;  // amount text
  std::string total_amount;     // amount text
  std::string payment_method;
  std::string qr_data;
  std::string payment_status;
  std::string order_status;
  std::string created_at;
  std::string table_name;
  std::string waiter_name;
  std::string cashier_name;
  bool is_reprint = false;
  std::vector<OrderItem> order_items;
  std::optional<std::string> main_printer_ip;
  std::optional<std::uint16_t> main_printer_port;
  std::optional<std::string> parcel_printer_ip;
  std::optional<std::uint16_t> parcel_printer_port;
  std::optional<std::string> kitchen_printer_ip;
  std::optional<std::uint16_t> kitchen_printer_port;
  std::optional<std::string> id;
};

// The day's sales summary; every field is text, the totals are amount texts.
struct DailyReportData {
  std::string shop_name;
  std::string report_date;
  std::string cashier_name;
  std::string total_sales;
  std::string total_cash;
  std::string total_upi;
  std::string total_pg;
  std::string total_pending;
};

}  // namespace morvenline
