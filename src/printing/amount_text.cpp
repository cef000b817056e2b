#include "amount_text.hpp"

#include <cmath>
#include <cstdio>

namespace morvenline {

std::string format_amount(double amount) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount < 0 ? "-inf" : "inf";
  // printf rounds the exact binary value correctly, ties to even.
  int length = std::snprintf(nullptr, 0, "%.2f", amount);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.2f", amount);
  return text;
}

}  // namespace morvenline
