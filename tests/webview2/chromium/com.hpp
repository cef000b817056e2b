#pragma once
// The COM plumbing of the engine's classes: the backend's reference counting and QueryInterface
// over the one interface a class implements, the stand-in's handler lists and texts.
#include <windows.h>

#include "WebView2.h"
#include "stand_in/com_object.hpp"
#include "webview2/com_handler.hpp"

namespace morvenline::chromium_engine {

// One COM object of the engine implementing `Interface`, known by `iid`.
template <typename Object, typename Interface, const IID& iid>
using Com = framework::webview2::ComObject<Object, Interface, iid>;

using framework::webview2::give_engine_text;
using stand_in::Handlers;
using stand_in::Ref;
using stand_in::utf16;
using stand_in::utf8;

}  // namespace morvenline::chromium_engine
