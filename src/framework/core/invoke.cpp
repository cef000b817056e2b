#include "invoke.hpp"

#include <mutex>

namespace morvenline::framework {

void respond(Responder& responder, Outcome<nlohmann::json> reply) {
  if (!responder.deliver) return;
  // Copies of a responder share the delivery function: the first reply takes it out, so every
  // later reply, on any copy and from any thread, finds it empty.
  static std::mutex taking;
  std::function<void(Outcome<nlohmann::json>)> deliver;
  {
    std::lock_guard lock(taking);
    deliver = std::move(*responder.deliver);
    *responder.deliver = nullptr;
  }
  if (deliver) deliver(std::move(reply));
}

}  // namespace morvenline::framework
