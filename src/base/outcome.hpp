#pragma once
// A value or an error, carried back to the caller. Plain record, no exceptions across command bodies.
#include <string>
#include <utility>
#include <variant>

namespace morvenline {

// The value type of operations that give nothing back on success.
using Done = std::monostate;

template <typename T, typename E = std::string>
struct Outcome {
  std::variant<T, E> state;

  bool ok() const { return state.index() == 0; }
  T& value() { return std::get<0>(state); }
  const T& value() const { return std::get<0>(state); }
  E& error() { return std::get<1>(state); }
  const E& error() const { return std::get<1>(state); }
};

template <typename T, typename E = std::string>
Outcome<T, E> success(T value) {
  return Outcome<T, E>{std::variant<T, E>(std::in_place_index<0>, std::move(value))};
}

template <typename T, typename E>
Outcome<T, E> failure(E error) {
  return Outcome<T, E>{std::variant<T, E>(std::in_place_index<1>, std::move(error))};
}

}  // namespace morvenline
