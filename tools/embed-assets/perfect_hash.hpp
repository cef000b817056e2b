#pragma once
// Build-time construction of a perfect hash over a set of distinct keys (hash and displace):
// keys are spread over buckets of about five, and each bucket, largest first, gets the first
// displacement pair that sends all its keys to free slots.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvenline::embed {

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;  // one per bucket
  std::vector<std::size_t> slot_of_key;  // slot_of_key[i]: where keys[i] lives in the table
};

// The bucket count for n keys.
std::size_t bucket_count(std::size_t key_count);

// Gives nothing when the keys are not distinct. Deterministic: the same keys give the same result.
std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

// The slot a key probes; for a key of the set this is its own slot.
std::size_t probe_slot(const PerfectHash& hash, std::size_t table_size, std::string_view key);

}  // namespace morvenline::embed
