/*
 * Converts text between UTF-8 and the UTF-16 wide strings of the Windows API, and turns a system
 * error code into one line of message text. Each conversion calls the system twice: once with no
 * buffer to learn the length, then again to fill a string of exactly that size.
 */
#include "text_windows.hpp"

#include <windows.h>

namespace morvenline::framework::windows_text {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // With no output buffer the call returns the number of wide characters needed; a result of 0
  // leaves the returned string empty.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // WinHTTP's codes are described by its own module.
  HMODULE winhttp = code >= 12000 && code < 12200 ? GetModuleHandleW(L"winhttp.dll") : nullptr;
  DWORD length = FormatMessageW(flags | (winhttp ? FORMAT_MESSAGE_FROM_HMODULE : 0), winhttp, code,
                                0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? utf8(std::wstring_view(buffer, length)) : std::string();
  if (buffer) LocalFree(buffer);
  // Trailing line breaks, spaces and the final period are dropped, so "Access is denied.\r\n"
  // becomes "Access is denied".
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace morvenline::framework::windows_text
