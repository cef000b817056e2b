/*
 * Converts text between the framework's UTF-8 and the UTF-16 of Win32 and the engine, and moves
 * engine strings in and out of COM task memory, which each side frees after taking it.
 */
#include "text.hpp"

#include <cstdio>
#include <cstring>

namespace morvenline::framework::webview2 {

std::wstring widen(std::string_view text) {
  // Measures first, then converts into a buffer of that size; empty input returns early because a
  // zero-length conversion call fails.
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string take_engine_text(LPWSTR text) {
  if (text == nullptr) return {};
  // The pointer is freed here, so the caller must neither use nor free it afterwards.
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

HRESULT give_engine_text(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Counts the terminating NUL too: "ab" takes (2 + 1) × 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

std::string failed_step(const std::string& step, HRESULT result) {
  char code[16];
  // A 32-bit code fills ten characters with "0x", within the 16 of `code`.
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return "failed to " + step + ": " + code;
}

}  // namespace morvenline::framework::webview2
