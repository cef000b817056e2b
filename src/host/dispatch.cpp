/*
 * Turns an invoke request into a call of one of the four printing commands. match_command maps the
 * name to a function pointer, and dispatch_command runs that function on a task of its own and
 * sends its reply through the request's responder. The request is moved into the task only after
 * its name has matched, so on an unknown name the caller's request is left as it was.
 */
#include "dispatch.hpp"

#include <exception>
#include <string>

#include "framework/core/task_runtime.hpp"

namespace morvenline::host {

NativeCommand match_command(std::string_view name) {
  std::string_view expected;
  NativeCommand command = nullptr;
  // The four names have four different lengths, so the switch leaves at most one candidate and a
  // single comparison settles it. For example, "ping_printes" has length 12 but fails that
  // comparison and gives nullptr.
  switch (name.size()) {
    case 12:
      expected = "ping_printer";
      command = &ping_printer;
      break;
    case 16:
      expected = "print_image_bill";
      command = &print_image_bill;
      break;
    case 18:
      expected = "print_daily_report";
      command = &print_daily_report;
      break;
    case 21:
      expected = "print_restaurant_bill";
      command = &print_restaurant_bill;
      break;
    default:
      return nullptr;
  }
  return name == expected ? command : nullptr;
}

bool dispatch_command(framework::InvokeRequest&& request) {
  const NativeCommand command = match_command(request.name);
  if (!command) return false;
  // `mutable` lets the task move the arguments out of its own copy of the request. The task owns
  // that copy, so the caller's request may end before the command runs.
  framework::spawn_task([command, owned = std::move(request)]() mutable {
    CommandArgs args{std::move(owned.args), owned.raw_bytes};
    CommandReply reply = [&]() -> CommandReply {
      // Every exception, including one that is not a std::exception, becomes a failure reply
      // naming the command, so the responder is always answered once.
      try {
        return command(args);
      } catch (const std::exception& fault) {
        return failure<nlohmann::json, std::string>("Command " + owned.name +
                                                    " failed: " + fault.what());
      } catch (...) {
        return failure<nlohmann::json, std::string>("Command " + owned.name + " failed");
      }
    }();
    framework::respond(owned.responder, std::move(reply));
  });
  return true;
}

}  // namespace morvenline::host
