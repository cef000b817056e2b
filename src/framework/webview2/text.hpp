#pragma once
// Texts between the framework (UTF-8) and the engine and Win32 (UTF-16), and the error text of a
// failed step.
#include <windows.h>

#include <string>
#include <string_view>

namespace morvenline::framework::webview2 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A text the engine handed over in memory of CoTaskMemAlloc, which it frees; empty for nullptr.
std::string take_engine_text(LPWSTR text);

// Hands `text` over in memory of CoTaskMemAlloc, which the receiver frees with CoTaskMemFree.
HRESULT give_engine_text(const std::wstring& text, LPWSTR* out);

// "failed to <step>: 0x80004005".
std::string failed_step(const std::string& step, HRESULT result);

}  // namespace morvenline::framework::webview2
