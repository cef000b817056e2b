#pragma once
// Text matchers that read the same on every platform. GoogleTest's regular expressions are POSIX
// extended ones on Linux but its own minimal kind on Windows (no [0-9], no groups, no
// alternation), so the tests spell out what they mean instead.
#include <gmock/gmock.h>

#include <string>
#include <string_view>

namespace morvenline::testkit {

inline bool is_decimal_number(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// `prefix`, one or more decimal digits, `suffix`: nothing before or after.
MATCHER_P2(IsNumberBetween, prefix, suffix,
           std::string(negation ? "is not " : "is ") + "\"" + std::string(prefix) + "<digits>" +
               std::string(suffix) + "\"") {
  const std::string_view text(arg);
  const std::string_view before(prefix), after(suffix);
  return text.size() > before.size() + after.size() && text.starts_with(before) &&
         text.ends_with(after) &&
         is_decimal_number(text.substr(before.size(), text.size() - before.size() - after.size()));
}

}  // namespace morvenline::testkit
