#pragma once
// The framework's plugins, as the start-up routine registers them.
#include "core/plugin.hpp"

namespace morvenline::framework {

Plugin make_global_shortcut_plugin();  // "global-shortcut": system-wide keys
Plugin make_store_plugin();            // "store": JSON key-value stores in the app data folder
Plugin make_dialog_plugin();           // "dialog": message, ask, confirm, open, save
Plugin make_http_plugin();             // "http": fetch with URL scopes and a cookie jar

}  // namespace morvenline::framework
