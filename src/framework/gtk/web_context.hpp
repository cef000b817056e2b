#pragma once
// The one web context every web view of the application shares: website data in the per-user
// folders, the local-origin scheme served from the asset table.
#include "app.hpp"

namespace morvenline::framework {

void set_up_web_context(App& app);

}  // namespace morvenline::framework
