// Serving the local origin from an embedded table: path rules, fallbacks, decompression and
// content types. The table is the fixture table, generated like the product's.
#include "framework/core/asset_serving.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "asset_bundle.hpp"
#include "framework/core/embedded_assets.hpp"
#include "script_hash.hpp"

namespace morvenline::framework {
namespace {

namespace fs = std::filesystem;

// Reads a fixture file as raw bytes; `u8path` makes a non-ASCII name such as "docs/café.txt"
// decode as UTF-8 on every platform.
std::string fixture(const std::string& relative) {
  std::ifstream in(fs::path(MORVENLINE_FIXTURE_ASSETS) / fs::u8path(relative), std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// Copied once into a function-local static on first use, then shared by every test in this file.
const AssetTable& table() {
  static const AssetTable t = embedded_asset_table();
  return t;
}

// One request, the fixture file whose exact bytes must come back, and the content type expected
// with them.
struct Case {
  std::string request;
  std::string served_file;  // fixture file whose bytes come back
  std::string content_type;
};

// Lookups try the cleaned key, then key + ".html", then key + "/index.html", and finally the start
// page: "/login" finds "/login.html", "/reports" finds "/reports/index.html", and a route such as
// "/cashier/dashboard" matches nothing and gets "index.html".
TEST(AssetServing, PathRulesFallbacksAndContentTypes) {
  const Case cases[] = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index.html/", "index.html", "text/html"},  // one trailing "/" removed
      {"/login", "login.html", "text/html"},        // key + ".html"
      {"/splashscreen", "splashscreen.html", "text/html"},
      {"/reports", "reports/index.html", "text/html"},  // key + "/index.html"
      {"/reports/", "reports/index.html", "text/html"},
      {"/cashier/dashboard", "index.html", "text/html"},  // a route: the start page
      {"/admin/products/edit/7", "index.html", "text/html"},
      {"/INDEX.HTML", "index.html", "text/html"},  // case differs: fallbacks, start page
      {"/_app/ENV.js", "index.html", "text/html"},
      {"/_app/immutable/chunks/missing.js", "index.html", "text/html"},  // not run as a script
      {"/_app/version.json", "_app/version.json", "application/json"},
      {"/_app/env.js", "_app/env.js", "text/javascript"},
      {"/_app/immutable/entry/start.4f2a.js", "_app/immutable/entry/start.4f2a.js",
       "text/javascript"},
      {"/fonts/NotoSansNabataean-Regular.ttf", "fonts/NotoSansNabataean-Regular.ttf",
       "application/font-sfnt"},
      {"/fonts/NotoSansNabataean%2DRegular.ttf", "fonts/NotoSansNabataean-Regular.ttf",
       "application/font-sfnt"},
      {"/fonts/NotoSansNabataean%2dRegular.ttf", "fonts/NotoSansNabataean-Regular.ttf",
       "application/font-sfnt"},
      {"/morvenline.png", "morvenline.png", "image/png"},
      {"/bg.jpg", "bg.jpg", "image/jpeg"},
      {"/logo.svg", "logo.svg", "image/svg+xml"},  // by extension although it opens "<?xml"
      {"/docs/notes.txt", "docs/notes.txt", "text/plain"},
      {"/docs/LICENSE", "docs/LICENSE", "application/octet-stream"},
      {"/docs/data.xyz", "docs/data.xyz", "text/html"},  // unknown extension
      {"/docs/caf%C3%A9.txt", "docs/café.txt", "text/plain"},
      {"/_app\\env.js", "_app/env.js", "text/javascript"},  // a backslash separates too
      {"//_app//./env.js", "_app/env.js", "text/javascript"},
      {"/_app/env.js?v=2", "_app/env.js", "text/javascript"},
      // The type follows the requested path, not the file served in its place.
      {"/missing.css", "index.html", "text/html"},
      {"/missing.json", "index.html", "text/html"},
      // Nothing outside the table is reachable.
      {"/../../../../etc/passwd", "index.html", "text/html"},
      {"/%2e%2e/%2e%2e/etc/hostname", "index.html", "text/html"},
      {"/..\\..\\windows\\win.ini", "index.html", "text/html"},
      {"/%00", "index.html", "text/html"},
      {"/%FF%FE", "index.html", "text/html"},
  };
  for (const Case& c : cases) {
    const Outcome<ServedAsset> served = serve_asset(table(), c.request);
    // An ASSERT so the first request that fails stops the loop, instead of reading `value()` of an
    // error.
    ASSERT_TRUE(served.ok()) << c.request << ": " << served.error();
    EXPECT_EQ(served.value().bytes, fixture(c.served_file)) << c.request;
    EXPECT_EQ(served.value().content_type, c.content_type) << c.request;
  }
}

// Walks the fixture folder: each regular file's key is "/" plus its relative path with forward
// slashes, so "fonts/X.ttf" becomes "/fonts/X.ttf".
TEST(AssetServing, GeneratedTableHoldsEveryFixtureFileUnderItsPath) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(MORVENLINE_FIXTURE_ASSETS)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key =
        "/" + fs::relative(item.path(), MORVENLINE_FIXTURE_ASSETS).generic_string();
    const AssetEntry* entry = table().find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->path, key);
  }
  // Equal counts together with every lookup above succeeding means the table holds no entry that
  // is not a fixture file.
  EXPECT_EQ(table().count, files);
  // A lookup by each entry's own path must return that very entry, not just an entry with an equal
  // path.
  for (std::size_t i = 0; i < table().count; ++i)
    EXPECT_EQ(table().find(table().entries[i].path), &table().entries[i]);
  // `find` matches exact keys only, with no cleaning, case folding or trailing-slash removal, and
  // folders have no entries; "" and "/" miss here even though `serve_asset` answers them with the
  // start page.
  for (std::string absent :
       {"", "/", "index.html", "/Index.html", "/index.htm", "/index.html/", "/_app", "/fonts/"})
    EXPECT_EQ(table().find(absent), nullptr) << absent;
  // Identical files share one stored stream.
  EXPECT_EQ(table().find("/login.html")->data, table().find("/splashscreen.html")->data);
}

// The hashes are expected for both script files in this order, so the generator's ordering is part
// of what is checked.
TEST(AssetServing, GeneratedTableCarriesAHashOfEveryScript) {
  const std::vector<std::string> expected = {
      embed::script_hash(fixture("_app/env.js")),
      embed::script_hash(fixture("_app/immutable/entry/start.4f2a.js"))};
  EXPECT_EQ(table().script_hashes, expected);
}

// A table made in the test, with a stream that does not decompress.
using Files = std::vector<std::pair<std::string, std::string>>;
// Builds a table from literal (path, compressed stream) pairs, so a test can include streams the
// generator would never emit; `current` lets the lookup function reach the entries.
struct HandMadeTable {
  std::vector<std::string> paths, streams;
  std::vector<AssetEntry> entries;
  static inline const HandMadeTable* current = nullptr;

  explicit HandMadeTable(const std::vector<std::pair<std::string, std::string>>& files) {
    // Both vectors are filled completely before any pointer is taken, because a later `push_back`
    // could reallocate and move short strings' bytes, leaving earlier pointers dangling.
    for (const auto& [path, stream] : files) {
      paths.push_back(path);
      streams.push_back(stream);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      entries.push_back(AssetEntry{
          paths[i], reinterpret_cast<const std::uint8_t*>(streams[i].data()), streams[i].size()});
  }
  // The returned table points into this object and finds entries through `current`, so it is
  // usable only while this object lives and until another `as_table` call replaces `current`.
  AssetTable as_table() const {
    current = this;
    AssetTable t;
    t.entries = entries.data();
    t.count = entries.size();
    // The lambda captures nothing, so it reaches the entries through the static `current`; it
    // searches linearly for an exact path match.
    t.find = [](std::string_view key) -> const AssetEntry* {
      for (const auto& e : current->entries)
        if (e.path == key) return &e;
      return nullptr;
    };
    return t;
  }
};

TEST(AssetServing, AStreamThatDoesNotDecompressCountsAsMissing) {
  const std::string start = "<!doctype html><html><body>start</body></html>";
  const std::string good = embed::brotli_compress(start, 5);
  // A stream the decompressor rejects.
  const std::string broken = "\x1b\x2c\x00\xf8\xff\xff\x00";
  // Dropping the last two bytes cuts the stream short, and appending bytes after a complete stream
  // leaves data past its end; both count as a failed stream.
  const std::string truncated = good.substr(0, good.size() - 2);
  const std::string trailing = good + "garbage";
  HandMadeTable files(Files{{"/index.html", good},
                            {"/broken.js", broken},
                            {"/cut.js", truncated},
                            {"/tail.js", trailing},
                            {"/login", broken},
                            {"/login.html", embed::brotli_compress("<p>login</p>", 5)}});
  const AssetTable t = files.as_table();
  // A script whose stream fails is handled like a missing file: the start page comes back with
  // "text/html".
  for (std::string request : {"/broken.js", "/cut.js", "/tail.js"}) {
    const auto served = serve_asset(t, request);
    ASSERT_TRUE(served.ok()) << request;
    EXPECT_EQ(served.value().bytes, start) << request;
    EXPECT_EQ(served.value().content_type, "text/html") << request;
  }
  // The next fallback is tried, not only the start page.
  const auto login = serve_asset(t, "/login");
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login.value().bytes, "<p>login</p>");
  EXPECT_EQ(login.value().content_type, "text/html");
}

// Here "index.html" is not a valid stream either, so every fallback fails; the error names the
// requested path without its leading slash, e.g. "/cashier/home" gives "cashier/home".
TEST(AssetServing, NothingFoundNamesThePath) {
  HandMadeTable files(Files{{"/index.html", "not brotli at all"}});
  const auto served = serve_asset(files.as_table(), "/cashier/home");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: cashier/home");

  // A default-constructed table finds nothing; "/" has already been turned into "index.html" when
  // the error is written.
  const auto empty = serve_asset(AssetTable{}, "/");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "asset not found: index.html");
}

// The response buffer starts at the compressed size and grows as the stream needs: within
// ordinary memory, from ordinary memory into a huge-page room, and within such rooms.
TEST(AssetServing, LargeFilesDecompressWhole) {
  // Three shapes of content: about 3 MB of digit text, bytes that barely compress, and one
  // repeated byte that compresses to a tiny stream.
  std::string numbers;
  // `int` times an `unsigned` constant is computed in unsigned arithmetic and wraps, so the
  // numbers keep changing instead of growing.
  for (int i = 0; numbers.size() < 3'000'000; ++i) numbers += std::to_string(i * 2654435761u) + ",";
  std::string noise(1'746'540, '\0');
  std::uint64_t state = 7;
  // Each step multiplies and adds one on a wrapping 64-bit state and keeps its top byte; the fixed
  // seed 7 makes the bytes the same on every run.
  for (auto& c : noise) c = static_cast<char>((state = state * 6364136223846793005u + 1) >> 56);
  const std::string repeated(2'500'000, 'a');
  const std::string* const files_of[] = {&numbers, &noise, &repeated};
  for (const std::string* big : files_of) {
    // "/index.html" is present, so a failed "/big.bin" would come back as "<html>" and fail the
    // size check below, rather than as an error.
    HandMadeTable files(Files{{"/index.html", embed::brotli_compress("<html>", 1)},
                              {"/big.bin", embed::brotli_compress(*big, 1)}});
    const auto served = serve_asset(files.as_table(), "/big.bin");
    ASSERT_TRUE(served.ok());
    // The size is checked first and the bytes with `EXPECT_TRUE`, so a mismatch prints lengths
    // instead of megabytes of content.
    EXPECT_EQ(served.value().bytes.size(), big->size());
    EXPECT_TRUE(served.value().bytes == *big);
    // A name without an extension gets "application/octet-stream", as "docs/LICENSE" does.
    EXPECT_EQ(served.value().content_type, "application/octet-stream");
  }
}

}  // namespace
}  // namespace morvenline::framework
