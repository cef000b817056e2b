#pragma once
// Hooks for the test and benchmark executables. The application has no configuration of its own:
// the shipped executable never sets these, so every hook stays off there. The test executables set
// them once from their environment before start-up (src/host/test_seams/).
#include <string>

namespace morvenline::framework {

struct TestSeams {
  bool automation = false;        // allow WebDriver sessions (WebKitWebDriver's automation)
  std::string start_path;         // window `main` opens this path of the local origin instead
  bool bare_handler = false;      // a script message handler that answers null, for benchmarks
  bool fail_app_context = false;  // building the application context fails (start-up exits 101)
};

// All off unless set.
const TestSeams& test_seams();

// Called once, before start-up, by the test executables only.
void set_test_seams(TestSeams seams);

}  // namespace morvenline::framework
