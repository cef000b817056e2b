#pragma once
// The test executables' hooks, read from their environment. Linked into the test and benchmark
// executables only (morvenline-test-app, morvenline-e2e), never into the shipped `morvenline`.
//   MORVENLINE_AUTOMATION=1 together with WEBKIT_INSPECTOR_SERVER (set by WebKitWebDriver)
//   MORVENLINE_TEST_START_PATH=/page.html?...
//   MORVENLINE_BENCH_BARE_HANDLER (any value)
//   MORVENLINE_TEST_FAIL_APP_CONTEXT=1
#include "framework/core/test_seams.hpp"

namespace morvenline::host {

framework::TestSeams test_seams_from_environment();

}  // namespace morvenline::host
