// The "global-shortcut" plugin.
#include "plugins.hpp"

namespace morvenline::framework {

Plugin make_global_shortcut_plugin() {
  Plugin plugin;
  plugin.name = "global-shortcut";
  return plugin;
}

}  // namespace morvenline::framework
