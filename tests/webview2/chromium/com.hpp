#pragma once
// The COM plumbing of the engine's classes: the engines' shared plumbing (engine_kit/com.hpp).
#include <windows.h>

#include "WebView2.h"
#include "engine_kit/com.hpp"

namespace morvenline::chromium_engine {

using engine_kit::Com;
using engine_kit::give_engine_text;
using engine_kit::Handlers;
using engine_kit::Ref;
using engine_kit::utf16;
using engine_kit::utf8;

}  // namespace morvenline::chromium_engine
