#pragma once
// The asset table compiled into an executable. Each executable links exactly one generated
// table library (the web interface, or a test build) that defines this function.
#include "app_context.hpp"

namespace morvenline::framework {

AssetTable embedded_asset_table();

}  // namespace morvenline::framework
