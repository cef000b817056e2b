#pragma once
// What the backend's tests on either engine do to run the application as the product does, in a
// process of their own (the test executable again): the application's context, the product's
// plugins and command handler, and the process started and waited for.
#include <windows.h>

#include <optional>
#include <string>

#include "host/app_context.hpp"

namespace morvenline::framework {
struct Builder;
}

namespace morvenline::webview2_test {

// The application's context is one long construction of static data: a thread with a large stack
// builds it, as the product's start-up does.
Outcome<framework::AppContext> build_context();

// The product's global-shortcut, store and dialog plugins and its command handler.
void add_product_plugins(framework::Builder& builder);

struct ProcessEnd {
  bool started = false;
  bool ended = false;  // within the time limit (else it was ended, with 99)
  DWORD exit_code = 0;
};

// Starts `program` with `command` and `startup` (the handles marked inheritable are inherited),
// and waits up to `time_limit_ms` for its end.
ProcessEnd run_process(const wchar_t* program, std::wstring command, STARTUPINFOW& startup,
                       DWORD time_limit_ms);

// The bytes of the file at `path`, or nothing when there is none to read.
std::optional<std::string> read_file(const std::wstring& path);

}  // namespace morvenline::webview2_test
