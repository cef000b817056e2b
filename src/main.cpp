#include "lib.hpp"

#ifdef MORVENLINE_TEST_SEAMS
#include "host/test_seams/environment_seams.hpp"
#endif

int main() {
#ifdef MORVENLINE_TEST_SEAMS
  // Test and benchmark executables only: their hooks come from the environment.
  morvenline::framework::set_test_seams(morvenline::host::test_seams_from_environment());
#endif
  morvenline::run();
}
