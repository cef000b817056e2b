#pragma once
// The web view's settings (engine_kit/settings.hpp): the web view reads the ones the engine acts
// on (scripts, web messages, the engine's own script dialogs).
#include "engine_kit/settings.hpp"

namespace morvenline::chromium_engine {

using engine_kit::Settings;

}  // namespace morvenline::chromium_engine
