// The "dialog" plugin.
#include "plugins.hpp"

namespace morvenline::framework {

Plugin make_dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  return plugin;
}

}  // namespace morvenline::framework
