#pragma once
// The dialog of a machine without the WebView2 runtime. Called by run_application
// (run_application.cpp) when find_engine() fails or the engine's environment cannot be created for
// want of a runtime, before it gives up with a failure (the start-up then reports it on standard
// error and ends with exit code 101). No application window is open at that point.
#include <string>

namespace morvenline::framework::webview2 {

// The runtime's download page, which the dialog links to.
inline constexpr const wchar_t* runtime_download_page =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Shows a modal dialog titled "Error" that says the WebView2 runtime could not be found and links
// to its download page (a click on the link opens it in the default browser). Returns when the
// user has dismissed it. `product_name` is the name the text gives the program ("Morvenline").
// Main thread only; COM may or may not be initialised.
void show_missing_runtime_dialog(const std::string& product_name);

}  // namespace morvenline::framework::webview2
