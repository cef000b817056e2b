#include "lib.hpp"

#ifdef MORVENLINE_TEST_SEAMS
#include "host/test_seams/environment_seams.hpp"
#endif
#ifdef _WIN32
#include <cstdio>

#include "host/windows/app_user_model_id.hpp"
#endif

int main() {
#ifdef MORVENLINE_TEST_SEAMS
  // Test and benchmark executables only: their hooks come from the environment.
  morvenline::framework::set_test_seams(morvenline::host::test_seams_from_environment());
#endif
#ifdef _WIN32
  // Before the first window: the taskbar groups the program's windows by it.
  if (auto set = morvenline::host::set_app_user_model_id(); !set.ok()) {
    std::fprintf(stderr, "%s\n", set.error().c_str());
  }
#endif
  morvenline::run();
}
