#pragma once
// A COM handler of any WebView2 handler interface that runs a function: what a backend hands the
// engine for a completion or an event, for the stand-in's own check.
#include <functional>

#include "com_object.hpp"

namespace morvenline::stand_in {

template <typename Handler, typename A, typename B>
class Callback final : public ComObject<Handler> {
 public:
  explicit Callback(std::function<HRESULT(A, B)> run) : run_(std::move(run)) {}
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return run_(a, b); }

 private:
  std::function<HRESULT(A, B)> run_;
};

}  // namespace morvenline::stand_in
