/*
 * Builds the framework's four built-in command groups (window, webview, event, app) as Plugin
 * tables whose commands are lambdas keyed by name. Each command reads its arguments with
 * read_member, and a false return ends the command without a reply of its own; missing required
 * keys are rejected here with bad_args. Window and webview creation answer null at once and report
 * the outcome later as an event posted to the main thread, while close and destroy check the
 * window, reply, then post the native work. core_command_groups hands the groups out and
 * core_plugin finds one by name so a backend can add its own commands.
 */
#include "core_commands.hpp"

#include <cctype>
#include <optional>
#include <stdexcept>

#include "core/app_core.hpp"
#include "core/app_services.hpp"
#include "core/command_args.hpp"
#include "core/event_listeners.hpp"
#include "window_services.hpp"

namespace morvenline::framework {

namespace {

using nlohmann::json;

// Reported as is by the app group's framework_version command.
constexpr const char* framework_version = "1.0.0";

// Reads every option in turn and stops at the first read that fails. Only label is required; the
// fallbacks give 800 by 600, with resizable, visible, focus and decorations on and center and
// maximized off. A false return means the call has already been answered, so callers only return.
bool read_window_options(PluginCall& call, const json& o, WindowOptions& out) {
  std::optional<std::string> label, title;
  std::optional<double> width, height, x, y;
  std::optional<bool> center, resizable, maximized, visible, focus, decorations;
  if (!read_member(call, o, "label", label) || !read_member(call, o, "title", title) ||
      !read_member(call, o, "width", width) || !read_member(call, o, "height", height) ||
      !read_member(call, o, "x", x) || !read_member(call, o, "y", y) ||
      !read_member(call, o, "center", center) || !read_member(call, o, "resizable", resizable) ||
      !read_member(call, o, "maximized", maximized) || !read_member(call, o, "visible", visible) ||
      !read_member(call, o, "focus", focus) || !read_member(call, o, "decorations", decorations)) {
    return false;
  }
  if (!label) {
    reject(call, bad_args(call, "label", "missing required key label"));
    return false;
  }
  out.label = *label;
  out.title = title.value_or("");
  out.width = width.value_or(800);
  out.height = height.value_or(600);
  // Unlike the other options, x and y keep their absence instead of taking a default.
  out.x = x;
  out.y = y;
  out.center = center.value_or(false);
  out.resizable = resizable.value_or(true);
  out.maximized = maximized.value_or(false);
  out.visible = visible.value_or(true);
  out.focus = focus.value_or(true);
  out.decorations = decorations.value_or(true);
  return true;
}

// The call answers null once the creation has been tried; how it went reaches the listeners of
// the new label as a created or an error event (a label in use, a window that is not there).
void finish_creation(PluginCall& call, const std::string& label, const Outcome<Done>& created) {
  App& app = *call.app;
  // The page's call resolves to null whether or not creation worked; only the events carry the
  // result.
  reply(call, nullptr);
  if (created.ok()) {
    // label and text are copied into the tasks because the tasks run after this call returns, when
    // the caller's options may already be gone. The event is sent with the new label as its
    // target, so it reaches listeners of that label.
    post_to_main(app, [&app, label] { emit_event(app, event_created, nullptr, label); });
  } else {
    auto text = created.error();
    post_to_main(app, [&app, label, text] { emit_event(app, event_error, text, label); });
  }
}

// A label counts as a window only when the backend has a native window for it; otherwise the call
// is rejected with "window not found: <label>".
bool window_exists(PluginCall& call, const std::string& label) {
  if (native_window(*call.app, label) != nullptr) return true;
  reject(call, "window not found: " + label);
  return false;
}

Plugin window_plugin() {
  Plugin plugin{"window", {}, {}, {}};
  auto& c = plugin.commands;
  c["create"] = [](PluginCall& call) {
    WindowOptions options;
    if (!read_window_options(call, options_arg(call.args), options)) return;
    finish_creation(call, options.label, create_bare_window(*call.app, options));
  };
  c["close"] = [](PluginCall& call) {
    const auto label = target_window(call);
    if (!window_exists(call, label)) return;
    reply(call, nullptr);
    App& app = *call.app;
    // The reply goes out before request_close runs on the main thread, so the page learns only
    // that the window existed, not whether it closed.
    post_to_main(app, [&app, label] { request_close(app, label); });
  };
  c["destroy"] = [](PluginCall& call) {
    const auto label = target_window(call);
    if (!window_exists(call, label)) return;
    reply(call, nullptr);
    App& app = *call.app;
    post_to_main(app, [&app, label] { destroy_window(app, label); });
  };
  c["get_all_windows"] = [](PluginCall& call) {
    json labels = json::array();
    for (const auto& label : window_labels(*call.app)) labels.push_back(label);
    reply(call, labels);
  };
  // The three queries register the same body: true for any existing window, a rejection otherwise.
  for (const char* name : {"is_closable", "is_maximizable", "is_minimizable"}) {
    c[name] = [](PluginCall& call) {
      if (window_exists(call, target_window(call))) reply(call, true);
    };
  }
  return plugin;
}

Plugin webview_plugin() {
  Plugin plugin{"webview", {}, {}, {}};
  auto& c = plugin.commands;
  c["create_webview"] = [](PluginCall& call) {
    std::optional<std::string> window_label, label, url;
    std::optional<double> x, y, width, height;
    const json& o = options_arg(call.args);
    // windowLabel is read from the top-level arguments, the rest from the options object. An
    // absent windowLabel means the caller's own window.
    if (!read_member(call, call.args, "windowLabel", window_label) ||
        !read_member(call, o, "label", label) || !read_member(call, o, "url", url) ||
        !read_member(call, o, "x", x) || !read_member(call, o, "y", y) ||
        !read_member(call, o, "width", width) || !read_member(call, o, "height", height)) {
      return;
    }
    if (!label) return reject(call, bad_args(call, "label", "missing required key label"));
    // Fallbacks: url "index.html", position 0,0, size 800 by 600.
    WebviewOptions options{*label,        url.value_or("index.html"), x.value_or(0),
                           y.value_or(0), width.value_or(800),        height.value_or(600),
                           false};
    finish_creation(
        call, *label,
        create_child_webview(*call.app, window_label.value_or(call.window_label), options));
  };
  c["create_webview_window"] = [](PluginCall& call) {
    WindowOptions options;
    const json& o = options_arg(call.args);
    std::optional<std::string> url;
    if (!read_window_options(call, o, options) || !read_member(call, o, "url", url)) return;
    finish_creation(call, options.label,
                    create_webview_window(*call.app, options, url.value_or("index.html")));
  };
  c["get_all_webviews"] = [](PluginCall& call) {
    json list = json::array();
    for (const auto& [label, window_label] : webview_labels(*call.app)) {
      list.push_back(json{{"label", label}, {"windowLabel", window_label}});
    }
    reply(call, list);
  };
  return plugin;
}

Plugin event_plugin() {
  Plugin plugin{"event", {}, {}, {}};
  auto& c = plugin.commands;
  c["listen"] = [](PluginCall& call) {
    std::optional<std::string> event;
    std::optional<std::uint64_t> handler;
    if (!read_member(call, call.args, "event", event) ||
        !read_member(call, call.args, "handler", handler)) {
      return;
    }
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    if (!handler) return reject(call, bad_args(call, "handler", "missing required key handler"));
    auto target = parse_event_target(call.args.value("target", json(nullptr)));
    if (!target) return reject(call, bad_args(call, "target", "unknown target kind"));
    // The handler becomes the listener's channel, and the listener records the calling web view
    // and document so events go back to that page. The reply is the id add_listener returns, which
    // unlisten takes as eventId.
    const auto id =
        add_listener(app_core(*call.app),
                     Listener{0, *event, *target, call.webview_label, *handler, call.document});
    reply(call, id);
  };
  c["unlisten"] = [](PluginCall& call) {
    std::optional<std::string> event;
    std::optional<std::uint64_t> id;
    if (!read_member(call, call.args, "event", event) ||
        !read_member(call, call.args, "eventId", id)) {
      return;
    }
    if (!id) return reject(call, bad_args(call, "eventId", "missing required key eventId"));
    // An absent event name is passed as an empty string; only eventId is required.
    remove_listener(app_core(*call.app), event.value_or(""), *id);
    reply(call, nullptr);
  };
  c["emit"] = [](PluginCall& call) {
    std::optional<std::string> event;
    if (!read_member(call, call.args, "event", event)) return;
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    const json payload = call.args.value("payload", json(nullptr));
    // The caller is answered before the event is emitted to its listeners.
    reply(call, nullptr);
    emit_event(*call.app, *event, payload);
  };
  c["emit_to"] = [](PluginCall& call) {
    std::optional<std::string> event;
    if (!read_member(call, call.args, "event", event)) return;
    if (!event) return reject(call, bad_args(call, "event", "missing required key event"));
    auto target = parse_event_target(call.args.value("target", json(nullptr)));
    if (!target) return reject(call, bad_args(call, "target", "unknown target kind"));
    const json payload = call.args.value("payload", json(nullptr));
    reply(call, nullptr);
    // An Any target sends with an empty label, which is also emit_event's default; for a Window or
    // Webview target only its label is passed on, not its kind.
    emit_event(*call.app, *event, payload, target->kind == TargetKind::Any ? "" : target->label);
  };
  return plugin;
}

Plugin app_plugin() {
  Plugin plugin{"app", {}, {}, {}};
  auto& c = plugin.commands;
  c["name"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.product_name); };
  c["version"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.version); };
  c["identifier"] = [](PluginCall& call) { reply(call, app_context(*call.app).config.identifier); };
  c["bundle_type"] = [](PluginCall& call) {
    std::string type = app_context(*call.app).config.bundle_type;
    // Lowercases byte by byte, so "MSI" becomes "msi"; the cast to unsigned char keeps
    // std::tolower's argument in range for bytes above 127.
    for (auto& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    reply(call, type);
  };
  c["framework_version"] = [](PluginCall& call) { reply(call, framework_version); };
  return plugin;
}

}  // namespace

// Built fresh on each call, in the order window, webview, event, app.
std::vector<Plugin> core_command_groups() {
  return {window_plugin(), webview_plugin(), event_plugin(), app_plugin()};
}

// The first group with that name wins; when none matches, std::logic_error is thrown with the
// name.
Plugin& core_plugin(std::vector<Plugin>& plugins, const std::string& name) {
  for (auto& plugin : plugins) {
    if (plugin.name == name) return plugin;
  }
  throw std::logic_error("no core command group " + name);
}

}  // namespace morvenline::framework
