// The Chromium-backed test engine where the product loads WebView2Loader.dll: for
// morvenline-chromium.exe and the engine's own tests only.
#include "chromium_engine.hpp"
#include "webview2/engine_loader.hpp"

namespace morvenline::framework::webview2 {

Outcome<Engine> find_engine() {
  Engine engine;
  engine.create_environment = &chromium_engine::create_environment;
  engine.browser_version = &chromium_engine::browser_version;
  return success<Engine>(std::move(engine));
}

}  // namespace morvenline::framework::webview2
