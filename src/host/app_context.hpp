#pragma once
// The static application context: identity, the window `main`, the permission list, the embedded
// web interface and the window icon. Built once at start-up from constants.
#include "../base/outcome.hpp"
#include "framework/core/app_context.hpp"

namespace morvenline::host {

inline constexpr const char* kProductName = "Morvenline";
inline constexpr const char* kVersion = "1.0.1";
inline constexpr const char* kIdentifier = "com.morvenline.pc";

// The configuration of the one window the framework opens at start-up.
framework::WindowSettings main_window_settings();

// The whole context, with the asset table of the executable (framework::embedded_asset_table()).
// Fails only through the test seam: when a test executable sets `fail_app_context`
// (MORVENLINE_TEST_FAIL_APP_CONTEXT=1 there; used by the start-up tests to provoke a failed start;
// not a user setting).
Outcome<framework::AppContext> build_app_context();

}  // namespace morvenline::host
