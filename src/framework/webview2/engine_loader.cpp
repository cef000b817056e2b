// The engine of the shipped program: WebView2Loader.dll from the executable's own folder, never
// from the search path (a loader of another program found there is not ours to run).
#include "engine_loader.hpp"

#include <cstdio>
#include <string>

#include "text.hpp"

namespace morvenline::framework::webview2 {

namespace {

constexpr const wchar_t* loader_name = L"WebView2Loader.dll";

// The system's description of an error code, and the code: "The specified module could not be
// found. (0x8007007E)".
std::string error_text(HRESULT code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length ? std::wstring(message, length) : std::wstring();
  if (message) LocalFree(message);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return text.empty() ? std::string(hex) : narrow(text) + " (" + hex + ")";
}

// The folder of the running executable, with its trailing backslash.
std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

template <typename Fn>
Fn entry_point(HMODULE module, const char* name) {
  // GetProcAddress gives every entry point the one type FARPROC; the loader's are cast to theirs.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Outcome<Engine> find_engine() {
  const std::wstring path = own_folder() + loader_name;
  // Loaded once for the process's life: the engine's environment keeps running code of it.
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loader) {
    return failure<Engine, std::string>(
        "the WebView2 loader " + narrow(path) +
        " could not be loaded: " + error_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  Engine engine;
  engine.create_environment =
      entry_point<CreateEnvironmentFn>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  engine.browser_version =
      entry_point<BrowserVersionFn>(loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (!engine.create_environment || !engine.browser_version) {
    return failure<Engine, std::string>(
        "the WebView2 loader " + narrow(path) + " has no entry point " +
        (engine.create_environment ? "GetAvailableCoreWebView2BrowserVersionString"
                                   : "CreateCoreWebView2EnvironmentWithOptions"));
  }
  LPWSTR version = nullptr;
  const HRESULT asked = engine.browser_version(nullptr, &version);
  const std::string version_text = take_engine_text(version);
  if (FAILED(asked)) {
    if (asked == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
      return failure<Engine, std::string>("no WebView2 runtime is installed (" + error_text(asked) +
                                          ")");
    return failure<Engine, std::string>("the WebView2 runtime's version could not be read: " +
                                        error_text(asked));
  }
  if (version_text.empty())
    return failure<Engine, std::string>("no WebView2 runtime is installed (it gives no version)");
  return success<Engine>(engine);
}

}  // namespace morvenline::framework::webview2
