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
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.morvenline;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var token = __TOKEN__;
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

}  // namespace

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
