#include "lib.hpp"

int main() {
  morvenline::run();
}
