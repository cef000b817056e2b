// Cost of decoding a 40-item BillData (object form) next to the JSON parse of the same text.
//   parse_only:       nlohmann::json::parse of the argument text
//   decode_only:      parse_bill_data on the already parsed value
//   parse_and_decode: both, as a command call does them
#include <benchmark/benchmark.h>

#include "printing/command_args.hpp"
#include "support/sample_records.hpp"

namespace {

const std::string& bill_text() {
  static const std::string text =
      morvenline::testkit::sample_bill("192.168.0.200", 9100, 40).dump();
  return text;
}

void parse_only(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(bill_text());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bill_text().size()));
}

void decode_only(benchmark::State& state) {
  const auto value = nlohmann::json::parse(bill_text());
  for (auto _ : state) {
    auto bill = morvenline::parse_bill_data(value);
    benchmark::DoNotOptimize(bill);
  }
}

void parse_and_decode(benchmark::State& state) {
  for (auto _ : state) {
    auto bill = morvenline::parse_bill_data(nlohmann::json::parse(bill_text()));
    benchmark::DoNotOptimize(bill);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bill_text().size()));
}

}  // namespace

BENCHMARK(parse_only);
BENCHMARK(decode_only);
BENCHMARK(parse_and_decode);
BENCHMARK_MAIN();
