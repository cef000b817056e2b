#pragma once
// The four native commands. Each takes the call's arguments and gives the JSON reply or one
// error text; none needs a window.
#include <nlohmann/json.hpp>

#include "../base/outcome.hpp"
#include "command_args.hpp"

namespace morvenline {

using CommandReply = Outcome<nlohmann::json>;

CommandReply ping_printer(const CommandArgs& args);
CommandReply print_restaurant_bill(const CommandArgs& args);
CommandReply print_daily_report(const CommandArgs& args);
CommandReply print_image_bill(const CommandArgs& args);

}  // namespace morvenline
