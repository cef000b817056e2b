/*
 * Splits an absolute URL into scheme, authority and path as views into the caller's text, so that
 * text must outlive the result.
 */
#include "url_split.hpp"

namespace morvenline::framework {

std::optional<SplitUrl> split_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  SplitUrl pieces;
  pieces.scheme = url.substr(0, colon);
  // Without "://" after the colon, as in "about:blank", only the scheme is set and the authority
  // and path stay empty.
  if (url.substr(colon, 3) != "://") return pieces;
  pieces.has_authority = true;
  std::string_view rest = url.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // User info is not part of the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  pieces.authority = authority;
  if (end != std::string_view::npos) {
    const std::string_view path = rest.substr(end);
    pieces.path = path.substr(0, path.find_first_of("?#"));
  }
  return pieces;
}

}  // namespace morvenline::framework
