/*
 * Picks a served file's content type. Sniffing tests fixed byte signatures in order, then a loose
 * check for an opening HTML tag. content_type_of uses sniffing except for ".svg" paths and falls
 * back to the extension table.
 */
#include "content_type.hpp"

#include <array>
#include <cctype>

namespace morvenline::framework {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix, std::size_t at = 0) {
  // False when `bytes` is shorter than `at` plus the prefix, so a short file never matches a
  // longer signature.
  return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

// `upper_prefix` must already be upper case, because only the text side is upper-cased.
bool iequals_prefix(std::string_view text, std::string_view upper_prefix) {
  if (text.size() < upper_prefix.size()) return false;
  for (std::size_t i = 0; i < upper_prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper_prefix[i]) return false;
  return true;
}

// Markup that opens an HTML document: one of the usual first tags after optional white space,
// followed by a blank or ">".
bool looks_like_html(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                              bytes[i] == '\r' || bytes[i] == '\f'))
    ++i;
  const std::string_view rest = bytes.substr(i);
  static constexpr std::array<std::string_view, 17> tags = {"<!DOCTYPE HTML",
                                                            "<HTML",
                                                            "<HEAD",
                                                            "<SCRIPT",
                                                            "<IFRAME",
                                                            "<H1",
                                                            "<DIV",
                                                            "<FONT",
                                                            "<TABLE",
                                                            "<A",
                                                            "<STYLE",
                                                            "<TITLE",
                                                            "<B",
                                                            "<BODY",
                                                            "<BR",
                                                            "<P",
                                                            "<!--"};
  for (std::string_view tag : tags) {
    // A tag that is the whole rest of the text has nothing after it and is skipped. For example,
    // "<br>" fails "<B" because 'R' follows, passes "<BR", and "<!--x" fails.
    if (!iequals_prefix(rest, tag) || rest.size() == tag.size()) continue;
    const char after = rest[tag.size()];
    // Only a space or '>' counts, so "<p\tclass=x>" is not taken as HTML.
    if (after == ' ' || after == '>') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> sniff_content_type(std::string_view b) {
  using namespace std::string_view_literals;
  // Checked top to bottom, and the first signature that matches wins. The sv literals keep
  // embedded NUL bytes, where a plain C string would end.
  if (starts_with_bytes(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(b, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(b, "GIF87a"sv) || starts_with_bytes(b, "GIF89a"sv)) return "image/gif";
  if (starts_with_bytes(b, "RIFF"sv) && starts_with_bytes(b, "WEBP"sv, 8)) return "image/webp";
  if (starts_with_bytes(b, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(b, "\x00\x01\x00\x00\x00"sv) || starts_with_bytes(b, "OTTO"sv))
    return "application/font-sfnt";
  if (starts_with_bytes(b, "wOFF"sv) || starts_with_bytes(b, "wOF2"sv))
    return "application/font-woff";
  if (starts_with_bytes(b, "%PDF"sv)) return "application/pdf";
  // Split so that the NUL escape is not read together with the hex digit 'a' that follows it.
  if (starts_with_bytes(b,
                        "\x00"
                        "asm"sv))
    return "application/wasm";
  if (starts_with_bytes(b, "\x1f\x8b"sv)) return "application/gzip";
  if (starts_with_bytes(b, "PK\x03\x04"sv)) return "application/zip";
  // Four bytes at offset 4, like "WEBP" at 8 above; the bytes before them are not checked.
  if (starts_with_bytes(b, "ftyp"sv, 4)) return "video/mp4";
  if (starts_with_bytes(b, "<?xml"sv)) return "text/xml";
  if (looks_like_html(b)) return "text/html";
  return std::nullopt;
}

std::string content_type_by_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // For example, "LICENSE" gives "application/octet-stream".
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view ext = path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr std::array<Row, 16> table = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  // Matching is case-sensitive, so "STYLE.CSS" and "a." find no row and give "text/html".
  for (const Row& row : table)
    if (row.ext == ext) return std::string(row.type);
  return "text/html";
}

std::string content_type_of(std::string_view path, std::string_view bytes) {
  // Checked before sniffing, so an SVG opening with "<?xml" is served as "image/svg+xml" rather
  // than "text/xml"; the test is case-sensitive.
  if (path.size() >= 4 && path.substr(path.size() - 4) == ".svg")
    return content_type_by_extension(path);
  // A signature outranks the extension: PNG bytes under "logo.txt" give "image/png".
  if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain")
    return *sniffed;
  return content_type_by_extension(path);
}

}  // namespace morvenline::framework
