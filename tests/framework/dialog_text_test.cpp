// The message a page's alert, confirm or prompt shows: cleaned and bounded, whatever the page
// passed.
#include "framework/core/dialog_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvenline::framework {
namespace {

using namespace std::string_literals;

const std::string ellipsis = "\u2026";
const std::string fffd = "\uFFFD";

// Valid UTF-8: well-formed sequences, no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const std::size_t n = c < 0x80                 ? 0
                          : c >= 0xC2 && c <= 0xDF ? 1
                          : c >= 0xE0 && c <= 0xEF ? 2
                          : c >= 0xF0 && c <= 0xF4 ? 3
                                                   : 9;
    if (n == 9 || i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const unsigned char second = n > 0 ? s[i + 1] : 0;
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
      return false;
    i += n + 1;
  }
  return true;
}

std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(DialogText, CleansWhatCannotBeShown) {
  struct Case {
    const char* what;
    std::string given;
    std::string shown;
  } cases[] = {
      {"plain text", "The printer is not reachable.", "The printer is not reachable."},
      {"Tamil and emoji", "\u0BAE\u0BCB\u0BB0\u0BCD \U0001F35B",
       "\u0BAE\u0BCB\u0BB0\u0BCD \U0001F35B"},
      {"a NUL does not end the text", "before\0after"s, "before" + fffd + "after"},
      {"NUL at both ends", "\0x\0"s, fffd + "x" + fffd},
      {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
      {"CR LF and a lone CR are line feeds", "a\r\nb\rc", "a\nb\nc"},
      {"Unicode line and paragraph separators", "a\u2028b\u2029c", "a\nb\nc"},
      {"other C0, DEL and C1 controls", "a\x01\x1b[2J\x7f\u0085z",
       "a" + fffd + fffd + "[2J" + fffd + fffd + "z"},
      {"a stray continuation byte", "a\x80z", "a" + fffd + "z"},
      {"an overlong form", "a\xC0\xAFz", "a" + fffd + fffd + "z"},
      {"an encoded surrogate", "a\xED\xA0\x80z", "a" + fffd + fffd + fffd + "z"},
      {"above U+10FFFF", "a\xF4\x90\x80\x80z", "a" + fffd + fffd + fffd + fffd + "z"},
      {"a sequence cut at the end", "ab\xE0\xAE", "ab" + fffd + fffd},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_dialog_text(c.given), c.shown) << c.what;
  }
}

TEST(DialogText, CutsWithAnEllipsisBeyondItsLimits) {
  const DialogTextLimits small{10, 3};
  struct Case {
    const char* what;
    std::string given;
    std::string shown;
  } cases[] = {
      {"at the limit: whole", "0123456789", "0123456789"},
      {"one character more", "0123456789A", "0123456789" + ellipsis},
      {"counted in characters, not bytes", std::string(20, 'x').replace(0, 0, "\u0BA4\u0BAE"),
       "\u0BA4\u0BAE" + std::string(8, 'x') + ellipsis},
      {"blanks before the cut dropped", "abc      \n  defgh", "abc" + ellipsis},
      {"three lines whole", "a\nb\nc", "a\nb\nc"},
      {"a fourth line cut", "a\nb\nc\nd", "a\nb\nc" + ellipsis},
      {"a last line feed is no fourth line", "a\nb\nc\n", "a\nb\nc"},
      {"empty lines count", "\n\n\n\nx", ellipsis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_dialog_text(c.given, small), c.shown) << c.what;
  }
}

TEST(DialogText, HostileSizesGiveABoundedValidMessage) {
  const DialogTextLimits limits;
  const std::string word(10 * 1024 * 1024, 'W');  // 10 MB, one unbroken word
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "line\n";
  std::string garbage;
  for (int i = 0; i < 1 << 20; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  for (const std::string* given :
       std::initializer_list<const std::string*>{&word, &lines, &garbage}) {
    const std::string shown = bounded_dialog_text(*given);
    EXPECT_TRUE(valid_utf8(shown));
    EXPECT_LE(code_points(shown), limits.characters + 1);
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(shown.find('\0'), std::string::npos);
  }
  EXPECT_EQ(bounded_dialog_text(word), std::string(limits.characters, 'W') + ellipsis);
  std::string forty;
  for (std::size_t i = 0; i < limits.lines; ++i) forty += "line\n";
  forty.pop_back();
  EXPECT_EQ(bounded_dialog_text(lines), forty + ellipsis);
}

TEST(DialogText, TitleNamesTheProgramOnlyOnItsOwnPages) {
  const struct {
    const char* url;
    const char* title;
  } cases[] = {
      {"http://morvenline.localhost/", "Morvenline"},
      {"http://morvenline.localhost/dash/demo/cashier/home?x=1", "Morvenline"},
      {"http://morvenline.localhost.example.com/", "http://morvenline.localhost.example.com"},
      {"https://Elsewhere.Example:8443/login#top", "https://elsewhere.example:8443"},
      {"http://morvenline.localhost@evil.example/x", "http://evil.example"},
      {"http://user:secret@127.0.0.1:9/", "http://127.0.0.1:9"},
      {"data:text/html,<script>prompt('Password')</script>", "data:"},
      {"about:blank", "about:"},
      {"file:///home/cashier/page.html", "file://"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_dialog_title("http://morvenline.localhost", "Morvenline", c.url), c.title)
        << c.url;
  }
  const std::string long_host = "https://" + std::string(5000, 'h') + ".example/";
  EXPECT_LE(script_dialog_title("http://morvenline.localhost", "Morvenline", long_host).size(),
            200u + 3u);
}

}  // namespace
}  // namespace morvenline::framework
