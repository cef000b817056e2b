#pragma once
// A test engine in the loader's place: the two entry points the backend takes from it.
#include "webview2/engine_loader.hpp"

namespace morvenline::engine_kit {

inline Outcome<framework::webview2::Engine> engine_of(
    framework::webview2::CreateEnvironmentFn create_environment,
    framework::webview2::BrowserVersionFn browser_version) {
  framework::webview2::Engine engine;
  engine.create_environment = create_environment;
  engine.browser_version = browser_version;
  return success<framework::webview2::Engine>(std::move(engine));
}

}  // namespace morvenline::engine_kit
