#pragma once
// An absolute URL taken apart at its scheme and authority, the way the engines and the transfers
// read it. What a URL's origin is made of: the HTTP plugin's checks and the title of a page's
// dialog both start from these pieces.
#include <optional>
#include <string_view>

namespace morvenline::framework {

struct SplitUrl {
  std::string_view scheme;     // before the first ":", as written
  bool has_authority = false;  // "//" follows that ":"
  std::string_view authority;  // up to the first "/", "?" or "#", without the user info ("u:p@")
  std::string_view path;       // what follows the authority, up to a "?" or "#"
};

// The pieces of `url`, which they view; none for a text without ":".
std::optional<SplitUrl> split_url(std::string_view url);

}  // namespace morvenline::framework
