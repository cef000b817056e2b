/*
 * Builds the bridge script for one web view by filling a fixed template. The template returns
 * early unless the document's origin matches and window.__MORVENLINE__ is not yet an own property,
 * because the property is defined as non-configurable and a second definition would throw. invoke
 * serialises {t, c, a}, hands the text to the transport's post, and resolves with "v" of an ok
 * reply or rejects with its "e". Callback channels are numbered from 1, and a once channel is
 * dropped on its first delivery. A callback that throws is rethrown from a timer, so the error
 * does not reach deliver's caller but is still reported.
 */
#include "bridge_script.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace morvenline::framework {

namespace {

// Placeholders: __ORIGIN__, __TOKEN__, __WINDOW__, __WEBVIEW__ (each replaced by a JSON string)
// and __TRANSPORT__ (the backend's part, which defines `post`).
constexpr const char* script_template = R"JS((function () {
  "use strict";
  var origin = __ORIGIN__;
  if (window.location.origin !== origin) return;
  if (Object.prototype.hasOwnProperty.call(window, "__MORVENLINE__")) return;
  var token = __TOKEN__;
__TRANSPORT__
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

// One name to look for in the text, and the text that takes its place.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// Puts the values in, in one pass: a value's own text is never searched again, so a label that
// reads like a placeholder stays as it is.
std::string fill_in(std::string_view text, const std::vector<Placeholder>& placeholders) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const Placeholder* found = nullptr;
    for (const auto& p : placeholders) {
      // When several names match at the same spot, the last one listed wins; none of the names
      // used here is a prefix of another.
      if (text.substr(at, p.name.size()) == p.name) found = &p;
    }
    if (found != nullptr) {
      out += found->value;
      at += found->name.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

std::string js_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(const std::string& origin, const std::string& token,
                          const std::string& window_label, const std::string& webview_label,
                          const std::string& transport) {
  // The transport goes in first and may use the other placeholders itself.
  const std::string script = fill_in(script_template, {{"__TRANSPORT__", transport}});
  // A second pass over the filled script, so placeholders written inside the transport are filled
  // as well, while the inserted values are never searched.
  return fill_in(script, {{"__ORIGIN__", js_string(origin)},
                          {"__TOKEN__", js_string(token)},
                          {"__WINDOW__", js_string(window_label)},
                          {"__WEBVIEW__", js_string(webview_label)}});
}

}  // namespace morvenline::framework
