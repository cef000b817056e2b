#pragma once
// A redirect's Location read against the URL that sent it, as an absolute URL (RFC 3986, 5.2).
#include <string>
#include <string_view>

namespace morvenline::framework::http {

// `base` is an absolute URL; `reference` may be absolute, scheme-relative ("//host/p"),
// absolute-path ("/p"), relative ("p", "../p") or a query ("?q"). The fragment is dropped.
std::string resolve_reference(std::string_view base, std::string_view reference);

// "/a/./b/../c" as "/a/c", the way the request line will carry a path.
std::string remove_dot_segments(const std::string& path);

}  // namespace morvenline::framework::http
