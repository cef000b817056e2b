#pragma once
// The application's local origin on GTK: the custom scheme "morvenline" with the host "localhost"
// (the engine serves no application pages of its own under http:). The URL rules are the core's
// (page_origin.hpp).
#include "core/page_origin.hpp"

namespace morvenline::framework {

inline constexpr const char* local_scheme = "morvenline";
inline constexpr const char* local_origin = "morvenline://localhost";

}  // namespace morvenline::framework
