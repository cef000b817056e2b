#pragma once
// A test engine of WebView2 behind the loader's two entry points, on a real Chromium driven over
// the DevTools protocol: COM classes of ours implementing the interfaces the backend uses, with
// the runtime's documented behaviour (creation completed later from the message loop, every event
// and completion on the UI thread, one handler at a time, document scripts before the page's own,
// window.chrome.webview in the top document, requests answered from a stream read on another
// thread, deferrals). engine_seam.cpp hands it to the backend in place of WebView2Loader.dll.
//
// Environment: MORVENLINE_CHROMIUM (the browser, default /usr/bin/chromium),
// MORVENLINE_CHROMIUM_HEADLESS=1 (no windows on the display). Chromium runs on the user data
// folder the environment was given, with --remote-debugging-port=0; its DevToolsActivePort file
// there names the port, for a second DevTools client too.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace morvenline::chromium_engine {

HRESULT STDAPICALLTYPE create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
HRESULT STDAPICALLTYPE browser_version(PCWSTR browser_folder, LPWSTR* version);

// The rules of the runtime the backend broke so far in this process (rules.hpp).
std::vector<std::string> broken_rules();

// What the engine kept of a web view of its own: every settings put in order, inspector openings.
struct WebViewRecord {
  std::vector<std::pair<std::string, bool>> settings_puts;
  int inspector_opened = 0;
};
WebViewRecord record_of(ICoreWebView2* view);

// The thread that read the last response's stream, the reads and the bytes it took.
struct StreamRead {
  DWORD thread = 0;
  int reads = 0;
  std::size_t bytes = 0;
};
StreamRead last_stream_read();

}  // namespace morvenline::chromium_engine
