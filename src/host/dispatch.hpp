#pragma once
// The handler of the application's own commands (names without the "plugin:" prefix).
#include <string_view>

#include "framework/core/invoke.hpp"
#include "printing/commands.hpp"

namespace morvenline::host {

using NativeCommand = CommandReply (*)(const CommandArgs&);

// The command of exactly this name, or nullptr: one length test, then one byte comparison.
NativeCommand match_command(std::string_view name);

// Starts the named command as a task of its own and gives true; gives false, without replying,
// for any other name (the framework then answers "Command <name> not found").
bool dispatch_command(framework::InvokeRequest&& request);

}  // namespace morvenline::host
