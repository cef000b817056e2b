// The "http" plugin: fetch for the pages, limited to the URL scopes granted with each
// command, with a cookie jar kept in the application data folder.
#include <cstdio>
#include <memory>

#include "core/app_services.hpp"
#include "http_client.hpp"
#include "plugins/common/plugins.hpp"

namespace morvenline::framework {

Plugin make_http_plugin() {
  std::shared_ptr<http::HttpClient> client = http::make_http_client();
  Plugin plugin;
  plugin.name = "http";
  plugin.setup = [client](App& app) -> Outcome<Done> {
    return http::open_cookie_jar(*client, app_data_dir(app));
  };
  for (const char* name : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}) {
    plugin.commands[name] = [client, command = std::string(name)](PluginCall& call) {
      auto responder = std::make_shared<Responder>(std::move(call.responder));
      http::run_http_command(
          client, command, call.args, call.scope_allow, call.scope_deny,
          [responder](Outcome<nlohmann::json> reply) { respond(*responder, std::move(reply)); });
    };
  }
  plugin.on_exit = [client](App&) {
    auto saved = http::save_cookie_jar(*client);
    if (!saved.ok())
      std::fprintf(stderr, "http: saving cookies failed: %s\n", saved.error().c_str());
  };
  return plugin;
}

}  // namespace morvenline::framework
