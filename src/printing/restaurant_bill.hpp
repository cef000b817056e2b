#pragma once
// The restaurant bill, printed as ESC/POS text in immediate mode.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../base/outcome.hpp"
#include "escpos_writer.hpp"
#include "printer_error.hpp"
#include "records.hpp"

namespace morvenline {

// "Failed to " + step + ": " + the printer-layer error's rendering.
std::string bill_step_error(std::string_view step, const PrinterError& error);

// n empty text lines; the first failure gives "Failed to print newline: ...".
Outcome<Done> print_blank_lines(EscPosWriter& writer, int n);

// Prints a decoded bill on its target printer: the progress line, connect, every operation written
// at once, the cut, close. Gives null or the error text naming the failed step.
Outcome<nlohmann::json> print_bill(const BillData& bill);

}  // namespace morvenline
