// The Chromium-backed test engine where the product loads WebView2Loader.dll: for
// morvenline-chromium.exe and the engine's own tests only.
#include "engine_kit/engine_seam.hpp"

#include "chromium_engine.hpp"

namespace morvenline::framework::webview2 {

Outcome<Engine> find_engine() {
  return engine_kit::engine_of(&chromium_engine::create_environment,
                               &chromium_engine::browser_version);
}

}  // namespace morvenline::framework::webview2
