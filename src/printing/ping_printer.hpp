#pragma once
// The reachability check with its output lines going to a stream of the caller's choice;
// ping_printer (commands.hpp) writes them to standard output.
#include <ostream>

#include "commands.hpp"

namespace morvenline {

CommandReply ping_printer_to(const CommandArgs& args, std::ostream& out);

}  // namespace morvenline
