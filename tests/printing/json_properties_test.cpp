// The properties of the JSON reader that argument decoding relies on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// items() visits keys in byte order: uppercase before '_', lowercase after it, and the UTF-8 bytes
// of é after all ASCII.
TEST(JsonReader, ObjectMembersAreVisitedInByteOrderOfKeys) {
  json object = json::parse(R"({"total_amount":1,"address":2,"Zeta":3,"_x":4,"é":5,"a":6,"ab":7})");
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Zeta", "_x", "a", "ab", "address", "total_amount", "é"}));
}

// Parsing keeps one member per key, the one seen last.
TEST(JsonReader, RepeatedKeyKeepsItsLastValue) {
  json object = json::parse(R"({"port":9100,"ip":"a","port":"late","ip":null})");
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(object["port"], "late");
  EXPECT_TRUE(object["ip"].is_null());
}

// A number with no fraction or exponent is unsigned when it is not negative and signed when it is
// negative. A fraction, an exponent, or an integer outside the uint64 or int64 range becomes a
// float.
TEST(JsonReader, IntegersAndFloatsAreKeptApart) {
  const struct {
    const char* text;
    json::value_t type;
  } cases[] = {
      {"9100", json::value_t::number_unsigned},
      {"0", json::value_t::number_unsigned},
      {"18446744073709551615", json::value_t::number_unsigned},
      {"-5", json::value_t::number_integer},
      {"-9223372036854775808", json::value_t::number_integer},
      {"9100.0", json::value_t::number_float},
      {"1e2", json::value_t::number_float},
      {"1E0", json::value_t::number_float},
      {"18446744073709551616", json::value_t::number_float},
      {"-9223372036854775809", json::value_t::number_float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json::parse(c.text).type(), c.type);
  }
}

}  // namespace
