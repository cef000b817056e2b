#pragma once
// UTF-8 texts of the pages and the plugins as the wide texts of the Windows API, and back.
#include <string>
#include <string_view>

namespace morvenline::framework::windows_text {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

// The system's own description of an error code (GetLastError and the like), one line.
std::string error_text(unsigned long code);

}  // namespace morvenline::framework::windows_text
