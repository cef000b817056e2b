#pragma once
// The printer layer's text of an operating-system socket error on the platform the test runs on:
// the system's description and " (os error <code>)" ("Connection refused (os error 111)" on
// Linux, the Winsock text and code 10061 on Windows).
#include <asio/error.hpp>
#include <string>
#include <system_error>

namespace morvenline::testkit {

inline std::string os_error_text(asio::error::basic_errors error) {
  const std::error_code code = asio::error::make_error_code(error);
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace morvenline::testkit
