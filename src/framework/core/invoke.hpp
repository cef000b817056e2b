#pragma once
// One page request on its way through the framework, and its one-shot reply channel.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/outcome.hpp"

namespace morvenline::framework {

// Delivers exactly one reply to the waiting page: a JSON value, or a rejection text.
// May be called from any thread; the framework marshals the reply to the main loop.
// A responder dropped without replying rejects the call.
struct Responder {
  std::shared_ptr<std::function<void(Outcome<nlohmann::json>)>> deliver;
};
void respond(Responder& responder, Outcome<nlohmann::json> reply);

struct InvokeRequest {
  std::string name;     // exactly as the page passed it
  nlohmann::json args;  // the argument object (an empty object when none)
  bool raw_bytes = false;
  Responder responder;
  std::string window_label;
  std::string webview_label;
};

// The handler of names without the "plugin:" prefix. Gives false when the name is not handled;
// the framework then rejects the call with "Command <name> not found".
using CommandHandler = std::function<bool(InvokeRequest&&)>;

}  // namespace morvenline::framework
