/*
 * Keeps one TestSeams in a function-local static, which test_seams reads and set_test_seams
 * replaces whole.
 */
#include "test_seams.hpp"

namespace morvenline::framework {

namespace {
TestSeams& seams() {
  static TestSeams value;
  return value;
}
}  // namespace

const TestSeams& test_seams() {
  return seams();
}

void set_test_seams(TestSeams value) {
  seams() = std::move(value);
}

}  // namespace morvenline::framework
