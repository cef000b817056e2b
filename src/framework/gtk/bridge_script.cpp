#include "bridge_script.hpp"

namespace morvenline::framework {

namespace {

// Calls go to the relay in the bridge's own script world through events on this document; the
// relay posts them with the frame's origin and hands the answer back the same way.
constexpr const char* transport_text = R"JS(  var doc = document;
  var CallEvent = CustomEvent;
  var parse = JSON.parse;
  var waiting = new Map();
  var nextCall = 1;
  doc.addEventListener(
    "morvenline:reply",
    function (event) {
      var reply;
      try {
        reply = parse(event.detail);
      } catch (e) {
        return;
      }
      var entry = reply && waiting.get(reply.id);
      if (!entry) return;
      waiting.delete(reply.id);
      if (typeof reply.error === "string") entry.reject(reply.error);
      else entry.resolve(reply.text);
    },
    true
  );
  function post(text) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      waiting.set(id, { resolve: resolve, reject: reject });
      doc.dispatchEvent(new CallEvent("morvenline:call", { detail: id + " " + text }));
    });
  }
)JS";

// Runs in the bridge's own script world in every frame. The page's scripts cannot reach this world,
// so the origin it reports is the one the engine gives the frame's document.
constexpr const char* relay_script_text = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.morvenline;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var doc = document;
  function answer(reply) {
    doc.dispatchEvent(new CustomEvent("morvenline:reply", { detail: JSON.stringify(reply) }));
  }
  doc.addEventListener(
    "morvenline:call",
    function (event) {
      var detail = event.detail;
      if (typeof detail !== "string") return;
      var space = detail.indexOf(" ");
      if (space < 0) return;
      var id = Number(detail.slice(0, space));
      // The native side answers with the reply's JSON text as the message's error text (it
      // opens with a brace), or refuses the message with a plain text.
      post([String(self.origin), detail.slice(space + 1)]).then(
        function (text) {
          answer({ id: id, text: text });
        },
        function (e) {
          var text = e && typeof e.message === "string" ? e.message : String(e);
          if (text.charAt(0) === "{") answer({ id: id, text: text });
          else answer({ id: id, error: text });
        }
      );
    },
    true
  );
})();
)JS";

}  // namespace

std::string bridge_relay_script() {
  return relay_script_text;
}

std::string bridge_transport_script() {
  return transport_text;
}

}  // namespace morvenline::framework
