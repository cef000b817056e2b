/*
 * Widens the application identifier to the wide string that Windows takes and registers it as this
 * process's user model ID. A failed HRESULT becomes an error text carrying the code in eight
 * hexadecimal digits.
 */
#include "app_user_model_id.hpp"

#include <windows.h>
// After windows.h:
#include <shobjidl.h>

#include <cstdio>

#include "host/app_context.hpp"

namespace morvenline::host {

std::wstring app_user_model_id() {
  const std::string identifier = kIdentifier;
  // Widening byte by byte gives the right characters only because the identifier is ASCII.
  return std::wstring(identifier.begin(), identifier.end());  // plain ASCII
}

Outcome<Done> set_app_user_model_id() {
  const HRESULT result = SetCurrentProcessExplicitAppUserModelID(app_user_model_id().c_str());
  if (FAILED(result)) {
    char code[16];
    // "0x", eight hex digits and the terminating NUL fit the 16-byte buffer.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return failure<Done>(std::string("failed to set the application user model ID: error ") + code);
  }
  return success(Done{});
}

}  // namespace morvenline::host
