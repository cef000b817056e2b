#pragma once
// The hash behind the generated asset lookup. Shared by the generator, which searches the
// displacements at build time, and by the generated lookup, which probes them at run time: both
// sides must compute exactly the same values.
#include <cstdint>
#include <string_view>

namespace morvenline::embed {

struct KeyHashes {
  std::uint32_t bucket;  // selects the displacement pair
  std::uint32_t f1, f2;  // combined with the pair into the slot
};

constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

constexpr KeyHashes key_hashes(std::string_view key, std::uint64_t hash_key_seed) {
  std::uint64_t h = mix64(hash_key_seed ^ (key.size() * 0x9e3779b97f4a7c15ULL));
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix64(h);
  const std::uint64_t b = mix64(a ^ hash_key_seed ^ 0x6a09e667f3bcc909ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

// The slot of a key before reduction modulo the table size (wrapping arithmetic).
constexpr std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1,
                                 std::uint32_t d2) {
  return d2 + f1 * d1 + f2;
}

}  // namespace morvenline::embed
