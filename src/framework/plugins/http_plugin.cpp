// The "http" plugin.
#include "plugins.hpp"

namespace morvenline::framework {

Plugin make_http_plugin() {
  Plugin plugin;
  plugin.name = "http";
  return plugin;
}

}  // namespace morvenline::framework
