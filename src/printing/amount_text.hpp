#pragma once
// Money amounts as receipts print them.
#include <string>

namespace morvenline {

// Exactly two decimals, rounded to the nearest hundredth of the double value (an exact tie goes to
// the even digit); not-a-number prints as "NaN", infinities as "inf" and "-inf".
std::string format_amount(double amount);

}  // namespace morvenline
