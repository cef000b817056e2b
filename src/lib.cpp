#include "lib.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "framework/core/builder.hpp"
#include "framework/plugins/common/plugins.hpp"
#include "host/app_context.hpp"
#include "host/dispatch.hpp"

namespace morvenline {

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;
constexpr int startup_failure_exit = 101;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "fatal: %s\n", text.c_str());
  std::fflush(stderr);
  std::exit(startup_failure_exit);
}

struct ContextBuild {
  std::optional<Outcome<framework::AppContext>> result;
};

void* build_context_thread(void* data) {
  auto& build = *static_cast<ContextBuild*>(data);
  try {
    build.result = host::build_app_context();
  } catch (const std::exception& e) {
    build.result = failure<framework::AppContext, std::string>(e.what());
  } catch (...) {
    build.result = failure<framework::AppContext, std::string>("unknown failure");
  }
  return nullptr;
}

// The context is one long straight-line construction of static data: it gets a thread with a large
// stack of its own, and the main thread waits for it.
framework::AppContext build_context_on_large_stack() {
  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &build);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  }
  pthread_join(thread, nullptr);
  if (!build.result || !build.result->ok()) {
    std::fputs("the generated application context failed during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(startup_failure_exit);
  }
  return std::move(build.result->value());
}

}  // namespace

void run() {
  // A write to a pipe whose reader is gone (standard output piped into a program that has ended)
  // must fail with EPIPE where it happens, not end the process.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif

  framework::Builder builder;
  builder.plugins.push_back(framework::make_global_shortcut_plugin());
  builder.plugins.push_back(framework::make_store_plugin());
  builder.plugins.push_back(framework::make_dialog_plugin());
  builder.command_handler = [](framework::InvokeRequest&& request) {
    return host::dispatch_command(std::move(request));
  };
  builder.plugins.push_back(framework::make_http_plugin());
  builder.setup_hook = [](framework::App&) { return success<Done>(Done{}); };

  framework::AppContext context = build_context_on_large_stack();

  auto ran = framework::run_application(std::move(builder), std::move(context));
  if (!ran.ok()) fatal("error while running the application: " + ran.error());
  std::exit(0);
}

}  // namespace morvenline
