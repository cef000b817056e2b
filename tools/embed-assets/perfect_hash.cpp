/*
 * Builds a minimal perfect hash mapping n distinct keys onto slots 0 to n-1. Keys are grouped into
 * buckets of about five by their bucket hash; buckets are handled largest first, and each gets the
 * first displacement pair (d1, d2) that puts all of its keys in slots no earlier bucket took. If
 * any bucket finds no pair, the whole search restarts with the next hash key from a fixed seed
 * sequence, for at most 64 keys. probe_slot repeats the same key_hashes and displace steps at run
 * time and must be given the same table size n.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

#include "asset_hash.hpp"

namespace morvenline::embed {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr int kSeedAttempts = 64;

// Tries one hash key; gives nothing when some bucket finds no displacement.
std::optional<PerfectHash> try_hash_key(const std::vector<std::string>& keys,
                                        std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  const std::size_t buckets = bucket_count(n);
  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (const auto& key : keys) hashes.push_back(key_hashes(key, hash_key));

  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < n; ++i) members[hashes[i].bucket % buckets].push_back(i);
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are placed while most slots are still free; the stable sort keeps ties in bucket
  // order so the result is reproducible.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return members[a].size() > members[b].size();
  });

  PerfectHash result;
  result.hash_key = hash_key;
  result.displacements.assign(buckets, {0, 0});
  result.slot_of_key.assign(n, 0);
  std::vector<bool> taken(n, false);
  // try_generation[slot] == generation marks a slot claimed by the pair being tried.
  std::vector<std::uint64_t> try_generation(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;

  for (std::size_t bucket : order) {
    const auto& keys_in_bucket = members[bucket];
    if (keys_in_bucket.empty()) continue;
    bool placed = false;
    // Each of d1 and d2 runs below n, so a bucket tries at most n² pairs before the hash key is
    // abandoned.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        slots.clear();
        bool fits = true;
        for (std::size_t k : keys_in_bucket) {
          const std::size_t slot = displace(hashes[k].f1, hashes[k].f2, d1, d2) % n;
          // A slot fails if an earlier bucket owns it or another key of this bucket claimed it
          // under the same pair; bumping the generation clears those claims without resetting the
          // vector.
          if (taken[slot] || try_generation[slot] == generation) {
            fits = false;
            break;
          }
          try_generation[slot] = generation;
          slots.push_back(slot);
        }
        if (!fits) continue;
        result.displacements[bucket] = {d1, d2};
        for (std::size_t j = 0; j < keys_in_bucket.size(); ++j) {
          taken[slots[j]] = true;
          result.slot_of_key[keys_in_bucket[j]] = slots[j];
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

std::size_t bucket_count(std::size_t key_count) {
  // Rounds up, so 12 keys give 3 buckets; the floor of 1 keeps the bucket modulo well-defined for
  // an empty key list.
  return std::max<std::size_t>(1, (key_count + kKeysPerBucket - 1) / kKeysPerBucket);
}

std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  // Two equal keys always hash alike and would need the same slot, so duplicates are refused
  // before any search.
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
  std::uint64_t seed = 0x4d6f7276656e6c69ULL;  // fixed start: reproducible builds
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
    seed = mix64(seed + 0x9e3779b97f4a7c15ULL);
    if (auto found = try_hash_key(keys, seed)) return found;
  }
  return std::nullopt;
}

std::size_t probe_slot(const PerfectHash& hash, std::size_t table_size, std::string_view key) {
  const KeyHashes h = key_hashes(key, hash.hash_key);
  const auto& d = hash.displacements[h.bucket % hash.displacements.size()];
  // A key outside the built set still yields some slot in range, so this result alone does not
  // tell whether the key belongs.
  return displace(h.f1, h.f2, d.first, d.second) % table_size;
}

}  // namespace morvenline::embed
