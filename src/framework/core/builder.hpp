#pragma once
// The framework's builder and run loop.
#include <functional>
#include <vector>

#include "app_context.hpp"
#include "base/outcome.hpp"
#include "invoke.hpp"
#include "plugin.hpp"

namespace morvenline::framework {

struct Builder {
  std::vector<Plugin> plugins;     // set up in registration order
  CommandHandler command_handler;  // names without "plugin:"
  std::function<Outcome<Done>(App&)> setup_hook;
};

// Builds the application (plugins, hook, configured windows) and runs the event loop on the
// calling thread. Gives an error text when building fails; otherwise does not return: the
// process ends with the loop's exit code after every plugin's exit hook.
Outcome<Done> run_application(Builder builder, AppContext context);

}  // namespace morvenline::framework
