// The "store" plugin.
#include "plugins.hpp"

namespace morvenline::framework {

Plugin make_store_plugin() {
  Plugin plugin;
  plugin.name = "store";
  return plugin;
}

}  // namespace morvenline::framework
