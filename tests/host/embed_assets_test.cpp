// The asset table generator: the perfect hash, the folder listing and the generated source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "asset_bundle.hpp"
#include "perfect_hash.hpp"
#include "script_hash.hpp"

namespace morvenline::embed {
namespace {

namespace fs = std::filesystem;

// Returns `count` distinct, sorted paths ending in ".js" with names of 1 to 30 random lowercase
// letters; the set drops repeats, so the loop runs until enough distinct paths exist, and the seed
// makes the result repeatable.
std::vector<std::string> random_paths(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter('a', 'z'), length(1, 30);
  std::set<std::string> paths;
  while (paths.size() < count) {
    std::string path = "/_app/immutable/chunks/";
    for (int i = length(random); i > 0; --i) path += static_cast<char>(letter(random));
    paths.insert(path + ".js");
  }
  return {paths.begin(), paths.end()};
}

// Each key's probed slot must equal the slot recorded when the hash was built, and as many
// distinct slots as keys proves no two keys collide.
void expect_perfect(const std::vector<std::string>& keys) {
  const auto hash = build_perfect_hash(keys);
  ASSERT_TRUE(hash.has_value()) << keys.size() << " keys";
  EXPECT_EQ(hash->displacements.size(), bucket_count(keys.size()));
  std::set<std::size_t> slots;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t slot = probe_slot(*hash, keys.size(), keys[i]);
    EXPECT_EQ(slot, hash->slot_of_key[i]) << keys[i];
    slots.insert(slot);
  }
  EXPECT_EQ(slots.size(), keys.size()) << "two keys share a slot";
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  expect_perfect({"/index.html"});
  expect_perfect({"/a", "/b"});
  expect_perfect(random_paths(89, 1));
  expect_perfect(random_paths(1000, 2));
  expect_perfect(random_paths(20000, 3));
}

TEST(PerfectHash, EightyNineKeysUseEighteenBucketsAndTheResultIsReproducible) {
  const auto keys = random_paths(89, 4);
  EXPECT_EQ(bucket_count(89), 18u);
  // Two builds from the same keys must agree in every field, so the build uses no source of
  // randomness that changes between runs.
  const auto a = build_perfect_hash(keys), b = build_perfect_hash(keys);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hash_key, b->hash_key);
  EXPECT_EQ(a->displacements, b->displacements);
  EXPECT_EQ(a->slot_of_key, b->slot_of_key);
}

TEST(PerfectHash, RefusesRepeatedKeys) {
  // A repeated key cannot get its own slot, so building returns no hash.
  EXPECT_FALSE(build_perfect_hash({"/a", "/b", "/a"}).has_value());
}

TEST(Generator, ListsEveryFileUnderItsUrlPathAndTheFolders) {
  // The process id in the folder name keeps parallel runs apart, and the first `remove_all` clears
  // anything a crashed run left.
  const fs::path dir =
      fs::temp_directory_path() / ("embed-assets-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "a" / "b");
  fs::create_directories(dir / "empty");
  // Each file holds its own name as content, so all three contents differ and give three distinct
  // streams.
  for (const char* name : {"index.html", "a/x.js", "a/b/y z.css"})
    std::ofstream(dir / name) << name;
  const FolderListing listing = list_folder(dir);
  std::vector<std::string> keys;
  for (const auto& f : listing.files) keys.push_back(f.key);
  // Keys are sorted, start with "/", and keep a blank as it is.
  EXPECT_EQ(keys, (std::vector<std::string>{"/a/b/y z.css", "/a/x.js", "/index.html"}));
  // Folders are counted even when empty, and the root folder is one of them.
  EXPECT_EQ(listing.folders.size(), 4u);  // the folder itself, a, a/b, empty

  TableOptions options;
  options.symbol = "test_blob";
  options.blob_path = dir / "assets.bin";
  options.origin_note = "test";
  const GeneratedTable table = generate_table(listing.files, options);
  EXPECT_EQ(table.distinct_streams, 3u);
  // The generated source holds the `.incbin` directive inside a C++ string literal, so its quotes
  // appear escaped with backslashes.
  EXPECT_NE(table.source.find(".incbin \\\"" + options.blob_path.generic_string() + "\\\""),
            std::string::npos);
  EXPECT_NE(table.source.find("\"/a/b/y z.css\""), std::string::npos);
  EXPECT_NE(table.source.find("embedded_asset_table()"), std::string::npos);

  // With no files there is no blob, and the generated lookup returns nullptr.
  const GeneratedTable empty = generate_table({}, options);
  EXPECT_TRUE(empty.blob.empty());
  EXPECT_NE(empty.source.find("return nullptr"), std::string::npos);
  fs::remove_all(dir);
}

// Anything outside plain ASCII, and the quote, backslash and question mark, become three-digit
// octal escapes: '"' gives \042, '\\' gives \134, '?' gives \077.
TEST(Generator, StringLiteralsEscapeEverythingButPlainAscii) {
  EXPECT_EQ(cpp_string_literal("/a b.js"), "\"/a b.js\"");
  EXPECT_EQ(cpp_string_literal("\"\\?"), "\"\\042\\134\\077\"");
  // The input literal is split because a C++ hex escape takes every hex digit after it, so "\xa9"
  // directly followed by "1" would read as one escape; the output's octal escape stops after three
  // digits, so "\2511" is \251 then '1'.
  EXPECT_EQ(cpp_string_literal("caf\xc3\xa9"
                               "1"),
            "\"caf\\303\\2511\"");
}

TEST(ScriptHashes, Sha256AndBase64MatchTheStandardVectors) {
  const struct {
    std::string input, digest_base64;
  } vectors[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two tail blocks
       "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
  };
  for (const auto& v : vectors) {
    const auto digest = sha256(v.input);
    EXPECT_EQ(base64(digest.data(), digest.size()), v.digest_base64) << v.input.size() << " bytes";
  }
  // The digest is written as 'sha256-' plus base64 inside single quotes, the form a
  // Content-Security-Policy script hash takes.
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  const std::uint8_t one[] = {'M'}, two[] = {'M', 'a'};
  // One input byte encodes to two characters and "==", two bytes to three characters and "=".
  EXPECT_EQ(base64(one, 1), "TQ==");
  EXPECT_EQ(base64(two, 2), "TWE=");
}

}  // namespace
}  // namespace morvenline::embed
