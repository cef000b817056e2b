#pragma once
// The WebView2 engine as the backend reaches it: the two entry points of the loader. The product
// takes them from WebView2Loader.dll beside the executable (engine_loader.cpp); the backend's test
// executables link a stand-in engine of their own in its place, so the shipped program holds no
// seam.
#include <windows.h>

#include "WebView2.h"
#include "base/outcome.hpp"

namespace morvenline::framework::webview2 {

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using BrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

struct Engine {
  CreateEnvironmentFn create_environment = nullptr;
  BrowserVersionFn browser_version = nullptr;
};

// The engine when its loader is there and a runtime is installed; otherwise an error text that
// says what is missing (the caller shows the missing-runtime dialog).
Outcome<Engine> find_engine();

}  // namespace morvenline::framework::webview2
