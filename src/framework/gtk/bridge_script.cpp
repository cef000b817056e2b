#include "bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace morvenline::framework {

namespace {

// Placeholders: __ORIGIN__, __TOKEN__, __WINDOW__, __WEBVIEW__ (each replaced by a JSON string).
constexpr const char* script_template = R"JS((function () {
  "use strict";
  var origin = __ORIGIN__;
  if (window.location.origin !== origin) return;
  if (Object.prototype.hasOwnProperty.call(window, "__MORVENLINE__")) return;
  var doc = document;
  var CallEvent = CustomEvent;
  var parse = JSON.parse;
  var token = __TOKEN__;
  // Calls go to the relay in the bridge's own script world through events on this document; the
  // relay posts them with the frame's origin and hands the answer back the same way.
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
  var callbacks = new Map();
  var nextChannel = 1;

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }

  function invoke(cmd, args) {
    var text;
    try {
      text = JSON.stringify({ t: token, c: String(cmd), a: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(text).then(
      function (text) {
        var reply = typeof text === "string" ? JSON.parse(text) : null;
        if (reply && reply.ok === true) return reply.v;
        throw reply && typeof reply.e === "string" ? reply.e : "invalid reply";
      },
      function (e) {
        throw errorText(e);
      }
    );
  }

  function transformCallback(fn, once) {
    var id = nextChannel++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(payload);
    } catch (e) {
      setTimeout(function () {
        throw e;
      });
    }
  }

  Object.defineProperty(window, "__MORVENLINE__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      deliver: deliver,
      metadata: Object.freeze({ windowLabel: __WINDOW__, webviewLabel: __WEBVIEW__ }),
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";

void replace_all(std::string& text, const std::string& placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

std::string js_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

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

std::string bridge_script(const std::string& origin, const std::string& token,
                          const std::string& window_label, const std::string& webview_label) {
  std::string script = script_template;
  replace_all(script, "__ORIGIN__", js_string(origin));
  replace_all(script, "__TOKEN__", js_string(token));
  replace_all(script, "__WINDOW__", js_string(window_label));
  replace_all(script, "__WEBVIEW__", js_string(webview_label));
  return script;
}

}  // namespace morvenline::framework
