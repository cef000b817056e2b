/*
 * Builds the test seams from environment variables. Automation needs MORVENLINE_AUTOMATION to be
 * exactly "1" and WEBKIT_INSPECTOR_SERVER to be set. The start path and the bare handler take any
 * value that is set, even an empty one.
 */
#include "environment_seams.hpp"

#include <cstdlib>
#include <string_view>

namespace morvenline::host {

namespace {
bool is_one(const char* value) {
  return value != nullptr && std::string_view(value) == "1";
}
}  // namespace

framework::TestSeams test_seams_from_environment() {
  framework::TestSeams seams;
  seams.automation =
      is_one(std::getenv("MORVENLINE_AUTOMATION")) && std::getenv("WEBKIT_INSPECTOR_SERVER");
  if (const char* path = std::getenv("MORVENLINE_TEST_START_PATH")) seams.start_path = path;
  seams.bare_handler = std::getenv("MORVENLINE_BENCH_BARE_HANDLER") != nullptr;
  seams.fail_app_context = is_one(std::getenv("MORVENLINE_TEST_FAIL_APP_CONTEXT"));
  return seams;
}

}  // namespace morvenline::host
