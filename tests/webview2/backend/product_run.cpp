/*
 * Runs the application the way the product starts it, from inside a test process. build_context
 * runs host::build_app_context on a new thread with a reserved 8 MiB stack and returns the outcome
 * through a local struct, which stays valid because the caller blocks until that thread ends.
 * add_product_plugins fills a Builder with three plugins and the host's command dispatch.
 * run_process starts a child that inherits handles, waits for it within a limit, and terminates it
 * when the limit runs out. read_file reads a whole file as bytes.
 */
#include "product_run.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/builder.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "host/dispatch.hpp"

namespace morvenline::webview2_test {

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

}  // namespace

Outcome<framework::AppContext> build_context() {
  struct Build {
    std::optional<Outcome<framework::AppContext>> result;
  } build;
  // STACK_SIZE_PARAM_IS_A_RESERVATION makes the size the reserved stack, not the committed one;
  // the lambda captures nothing, so it converts to a plain thread routine.
  HANDLE thread = CreateThread(
      nullptr, context_thread_stack,
      [](void* data) -> DWORD {
        static_cast<Build*>(data)->result = host::build_app_context();
        return 0;
      },
      &build, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    return failure<framework::AppContext, std::string>("no thread for the application context");
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // The result stays empty only if the thread never got as far as assigning it.
  if (!build.result) return failure<framework::AppContext, std::string>("no context was built");
  return std::move(*build.result);
}

void add_product_plugins(framework::Builder& builder) {
  builder.plugins.push_back(framework::make_global_shortcut_plugin());
  builder.plugins.push_back(framework::make_store_plugin());
  builder.plugins.push_back(framework::make_dialog_plugin());
  builder.command_handler = [](framework::InvokeRequest&& request) {
    return host::dispatch_command(std::move(request));
  };
}

ProcessEnd run_process(const wchar_t* program, std::wstring command, STARTUPINFOW& startup,
                       DWORD time_limit_ms) {
  ProcessEnd end;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return end;
  end.started = true;
  // On timeout the child is terminated and given up to 10 s to end before its exit code is read.
  end.ended = WaitForSingleObject(process.hProcess, time_limit_ms) == WAIT_OBJECT_0;
  if (!end.ended) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
  }
  GetExitCodeProcess(process.hProcess, &end.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return end;
}

std::optional<std::string> read_file(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace morvenline::webview2_test
