// The backend's test executables find the stand-in engine where the product loads
// WebView2Loader.dll.
#include "stand_in_engine.hpp"
#include "webview2/engine_loader.hpp"

namespace morvenline::framework::webview2 {

Outcome<Engine> find_engine() {
  Engine engine;
  engine.create_environment = &stand_in::create_environment;
  engine.browser_version = &stand_in::browser_version;
  return success<Engine>(std::move(engine));
}

}  // namespace morvenline::framework::webview2
