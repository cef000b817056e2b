#pragma once
// The content type of a served file: by file signature, else by extension.
#include <optional>
#include <string>
#include <string_view>

namespace morvenline::framework {

// The type a recognised file signature at the start of `bytes` names, or nothing.
std::optional<std::string> sniff_content_type(std::string_view bytes);

// The type of the text after the last "." of `path`: "text/html" for an unknown extension,
// "application/octet-stream" when `path` has no ".".
std::string content_type_by_extension(std::string_view path);

// ".svg" paths by extension; otherwise a recognised signature other than "text/plain"; otherwise
// by extension.
std::string content_type_of(std::string_view path, std::string_view bytes);

}  // namespace morvenline::framework
