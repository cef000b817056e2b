/*
 * Checks decode_base64 as a strict decoder of padded standard-alphabet base64. Canonical text
 * decodes to its bytes, and anything else fails with an error naming its kind and, where the case
 * gives them, the offset and value of the offending byte. decoded_or_error folds both outcomes
 * into one string so each table row is a single comparison. base64_payload is checked for keeping
 * only the text after the last comma.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

#include <string>

#include "printing/png_fixtures.hpp"

namespace morvenline {
namespace {

// Failures come back as "error " plus the rendered error, so a row's expected text also says which
// outcome it wants.
std::string decoded_or_error(std::string_view text) {
  auto result = decode_base64(text);
  if (!result.ok()) return "error " + render_base64_error(result.error());
  return std::string(result.value().begin(), result.value().end());
}

TEST(Base64Decode, AcceptsCanonicalText) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded_or_error(c.text), c.bytes) << c.text;
}

TEST(Base64Decode, RoundTripsEveryByteValueAndLength) {
  std::vector<std::uint8_t> bytes;
  // Each pass encodes before it pushes, so lengths 0 to 299 are covered, including the empty input
  // and every remainder mod 3. Since 7 is odd, i * 7 + 3 wraps through all 256 byte values within
  // the first 256 pushes.
  for (int i = 0; i < 300; ++i) {
    auto result = decode_base64(testkit::base64_encode(bytes));
    ASSERT_TRUE(result.ok()) << i;
    EXPECT_EQ(result.value(), bytes);
    bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  }
}

// InvalidByte gives the offset, then the byte value in decimal: in "QU JD" the space, 32, stands
// at offset 2. An "=" (61) counts as an invalid byte wherever padding may not stand.
TEST(Base64Decode, RefusesEverythingElseWithKindAndOffset) {
  struct Case {
    std::string text, error;
  } cases[] = {
      // Characters outside the standard alphabet, wherever they stand.
      {"QU JD", "InvalidByte(2, 32)"},
      {"QUJD\nQUJD", "InvalidByte(4, 10)"},
      {"QUJD QUJD", "InvalidByte(4, 32)"},
      {"QU-D", "InvalidByte(2, 45)"},
      {"QU_D", "InvalidByte(2, 95)"},
      {"QUJDQUJ\x80", "InvalidByte(7, 128)"},
      // A lone trailing line break is reported before an earlier fault.
      {"Q JDQ\n", "InvalidByte(1, 32)"},
      {"Q JDQUJD\n", "InvalidByte(8, 10)"},
      {"QUJD\n", "InvalidByte(4, 10)"},
      // Length: one symbol over a whole number of quads.
      {"Q", "InvalidLength(1)"},
      {"QUJDQ", "InvalidLength(5)"},
      // Padding missing, short, misplaced or overlong.
      {"QQ", "InvalidPadding"},
      {"QQ=", "InvalidPadding"},
      {"QUI", "InvalidPadding"},
      {"QUJDQQ", "InvalidPadding"},
      {"=QQQ", "InvalidByte(0, 61)"},
      {"Q===", "InvalidByte(1, 61)"},
      {"QQ=A", "InvalidByte(2, 61)"},
      {"QQ==QUJD", "InvalidByte(2, 61)"},
      {"QUJD=", "InvalidByte(4, 61)"},
      {"QQ===", "InvalidByte(2, 61)"},
      // Unused low bits of the last symbol must be zero.
      {"QR==", "InvalidLastSymbol(1, 82)"},
      {"QUJ=", "InvalidLastSymbol(2, 74)"},
      {"QUJDQUJ=", "InvalidLastSymbol(6, 74)"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded_or_error(c.text), "error " + c.error) << c.text;
}

TEST(Base64Payload, TakesTheTextAfterTheLastComma) {
  EXPECT_EQ(base64_payload("data:image/png;base64,QUJD"), "QUJD");
  EXPECT_EQ(base64_payload("a,b,QUJD"), "QUJD");
  EXPECT_EQ(base64_payload("QUJD"), "QUJD");
  EXPECT_EQ(base64_payload("QUJD,"), "");
}

}  // namespace
}  // namespace morvenline
