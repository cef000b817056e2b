#pragma once
// Errors of the printer layer and their rendering: Kind("message").
#include <string>

namespace morvenline {

// kind is one of "Io", "Input", "Network", "Configuration", "InvalidResponse".
struct PrinterError {
  std::string kind;
  std::string message;
};

// Kind, "(", the message in double quotes with quote, backslash and control characters escaped, ")".
std::string render_printer_error(const PrinterError& error);

}  // namespace morvenline
