/*
 * Renders a printer error as its kind followed by its quoted message, for example Io("connection
 * timed out").
 */
#include "printer_error.hpp"

#include "json_rendering.hpp"

namespace morvenline {

std::string render_printer_error(const PrinterError& error) {
  return error.kind + "(" + quote_text(error.message) + ")";
}

}  // namespace morvenline
