// The backend's test executables find the stand-in engine where the product loads
// WebView2Loader.dll.
#include "engine_kit/engine_seam.hpp"

#include "stand_in_engine.hpp"

namespace morvenline::framework::webview2 {

Outcome<Engine> find_engine() {
  return engine_kit::engine_of(&stand_in::create_environment, &stand_in::browser_version);
}

}  // namespace morvenline::framework::webview2
