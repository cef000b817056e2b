/*
 * Turns a redirect's Location into an absolute URL. has_scheme decides whether the reference
 * already is one. resolve_reference splits the base into origin, path and query and merges the
 * reference into them. remove_dot_segments then normalises the resulting path. Fragments are cut
 * from both inputs first.
 */
#include "url_resolve.hpp"

#include <cctype>
#include <vector>

namespace morvenline::framework::http {

namespace {

// True for "https:x" or "mailto:x": only letters, digits, '+', '-' or '.' may come before the
// first colon, and the first must be a letter. "a/b:c" and "1x:y" are not schemes, so they resolve
// as paths.
bool has_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    if (i == 0 && !std::isalpha(c)) return false;
  }
  return true;
}

}  // namespace

// Expects a path that starts with "/", since its first character is skipped. "/a/./b/../c" keeps
// a, drops b for "..", then keeps c, giving "/a/c". A ".." at the root pops nothing, so "/../a"
// gives "/a".
std::string remove_dot_segments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  bool trailing = false;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string segment =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    trailing = segment == "." || segment == "..";
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    out.push_back('/');
    out.append(segment);
  }
  // A path ending in "." or ".." keeps its final slash ("/a/b/.." gives "/a/"), and an empty
  // result becomes "/".
  if (trailing || out.empty()) out += "/";
  return out;
}

std::string resolve_reference(std::string_view base_text, std::string_view reference_text) {
  std::string reference(reference_text.substr(0, reference_text.find('#')));
  std::string base(base_text.substr(0, base_text.find('#')));
  if (has_scheme(reference)) return reference;
  const std::size_t scheme_end = base.find("://");
  // Without "://" in the base there is nothing to resolve against, so the reference is returned as
  // it is.
  if (scheme_end == std::string::npos) return reference;
  const std::string scheme = base.substr(0, scheme_end + 1);  // "http:"
  if (reference.rfind("//", 0) == 0) return scheme + reference;
  const std::size_t path_start = base.find_first_of("/?", scheme_end + 3);
  const std::string origin = base.substr(0, path_start);
  std::string base_path = path_start == std::string::npos ? "/" : base.substr(path_start);
  const std::size_t query = base_path.find('?');
  const std::string base_query = query == std::string::npos ? "" : base_path.substr(query);
  base_path = base_path.substr(0, query);
  if (base_path.empty()) base_path.push_back('/');
  if (reference.empty()) return origin + base_path + base_query;
  if (reference[0] == '?') return origin + base_path + reference;
  const std::size_t ref_query = reference.find('?');
  const std::string ref_path = reference.substr(0, ref_query);
  const std::string ref_rest = ref_query == std::string::npos ? "" : reference.substr(ref_query);
  // ref_path is never empty here: the reference is non-empty and does not start with '?'.
  if (ref_path[0] == '/') return origin + remove_dot_segments(ref_path) + ref_rest;
  const std::string merged = base_path.substr(0, base_path.rfind('/') + 1) + ref_path;
  return origin + remove_dot_segments(merged) + ref_rest;
}

}  // namespace morvenline::framework::http
