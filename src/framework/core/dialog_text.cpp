/*
 * Makes page-supplied text fit for a native dialog and picks the dialog's title. The text is
 * decoded one code point at a time, line ends are normalised, invalid bytes and controls become
 * U+FFFD, and it is cut with an ellipsis at a character or line limit. Titles name the product for
 * the app's own pages and otherwise show a lower-cased origin.
 */
#include "dialog_text.hpp"

#include <cstdint>

#include "page_origin.hpp"
#include "url_split.hpp"

namespace morvenline::framework {

namespace {

constexpr char32_t replacement = 0xFFFD;
// Lies above the Unicode range, so it cannot collide with a decoded character.
constexpr char32_t no_character = 0xFFFFFFFF;

// The code point that starts at text[at], and how many bytes it takes; an invalid sequence is
// one byte that decodes to `no_character`.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3, value = lead & 0x07, lowest = 0x10000;
  } else {
    return no_character;
  }
  // The last continuation byte sits at at + count, which must lie inside the text.
  if (at + count >= text.size()) return no_character;
  for (std::size_t i = 1; i <= count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return no_character;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example, E2 82 AC builds
  // 0x20AC, which is at least 0x800, so it is kept with length 3.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return no_character;
  length = count + 1;
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_control(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Drops the blanks (spaces, tabs, line feeds) at the end of `out`, which holds ASCII there.
void trim_end(std::string& out) {
  // Pops only single-byte blanks, which never occur inside a multi-byte sequence, so no character
  // is split.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n'))
    out.pop_back();
}

}  // namespace

std::string bounded_dialog_text(std::string_view text, const DialogTextLimits& limits) {
  std::string out;
  out.reserve(text.size() < 4 * limits.characters ? text.size() : 4 * limits.characters);
  std::size_t characters = 0;
  std::size_t lines = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    char32_t c = decode(text, at, length);
    at += length;
    if (c == '\r') {
      // "\r\n" and a lone "\r" each become one line feed.
      if (at < text.size() && text[at] == '\n') ++at;
      c = '\n';
    } else if (c == 0x2028 || c == 0x2029) {
      c = '\n';
    } else if (c == no_character || (is_control(c) && c != '\t' && c != '\n')) {
      c = replacement;
    }
    // Checked before appending, so a text of exactly the limit is kept whole; with limits {200,
    // 1}, "a\nb" gives "a…".
    const bool more = characters == limits.characters || (c == '\n' && lines == limits.lines);
    if (more) {
      // For example, "a\n" gives "a": a final line end alone is dropped and not marked as a cut.
      if (c == '\n' && at == text.size()) return out;  // only the last line's end: nothing cut
      trim_end(out);
      out += "\u2026";
      return out;
    }
    if (c == '\n') ++lines;
    append_utf8(out, c);
    ++characters;
  }
  return out;
}

std::string script_dialog_title(std::string_view app_origin, std::string_view product_name,
                                std::string_view page_url) {
  if (is_app_origin(app_origin, page_url)) return std::string(product_name);
  const auto pieces = split_url(page_url);
  if (!pieces) return bounded_dialog_text(page_url, {200, 1});
  std::string origin(pieces->scheme);
  origin += pieces->has_authority ? "://" + std::string(pieces->authority) : ":";
  for (char& c : origin) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return bounded_dialog_text(origin, {200, 1});
}

const char* dialog_text_page_script() {
  // map and replaceAll are captured when the script runs, so later changes to the prototypes leave
  // the wrappers alone. undefined is passed through, so prompt keeps no default, and a bare call,
  // which has an undefined `this` in strict mode, is applied to window.
  return R"JS((function () {
  "use strict";
  var map = Array.prototype.map;
  var replaceAll = String.prototype.replaceAll;
  ["alert", "confirm", "prompt"].forEach(function (name) {
    var original = window[name];
    if (typeof original !== "function") return;
    var calls = {
      [name]: function () {
        // The texts as the engine would convert them, then with each NUL made visible.
        var texts = map.call(arguments, function (value) {
          return value === undefined ? value : replaceAll.call(`${value}`, "\0", "\uFFFD");
        });
        return original.apply(this === undefined ? window : this, texts);
      },
    };
    window[name] = calls[name];
  });
})();
)JS";
}

}  // namespace morvenline::framework
