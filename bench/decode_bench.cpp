// Cost of decoding a 40-item BillData (object form) next to the JSON parse of the same text.
//   parse_only:       nlohmann::json::parse of the argument text
//   decode_only:      parse_bill_data on the already parsed value
//   parse_and_decode: both, as a command call does them
//   decode_vs_parse:  parse_and_decode timed beside parse_only in the same iterations;
//                     x_floor is the ratio of their medians
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void decode_vs_parse(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  std::vector<double> floor, whole;
  for (auto _ : state) {
    const auto start = clock::now();
    for (int i = 0; i < 20; ++i) {
      auto value = nlohmann::json::parse(bill_text());
      benchmark::DoNotOptimize(value);
    }
    const auto parsed = clock::now();
    for (int i = 0; i < 20; ++i) {
      auto bill = morvenline::parse_bill_data(nlohmann::json::parse(bill_text()));
      benchmark::DoNotOptimize(bill);
    }
    const auto decoded = clock::now();
    floor.push_back(std::chrono::duration<double, std::micro>(parsed - start).count() / 20);
    whole.push_back(std::chrono::duration<double, std::micro>(decoded - parsed).count() / 20);
    state.SetIterationTime(std::chrono::duration<double>(decoded - parsed).count() / 20);
  }
  state.counters["parse_us"] = median(floor);
  state.counters["decode_us"] = median(whole);
  state.counters["x_floor"] = median(whole) / median(floor);
}

}  // namespace

BENCHMARK(decode_vs_parse)->UseManualTime()->Iterations(500);
BENCHMARK(parse_only);
BENCHMARK(decode_only);
BENCHMARK(parse_and_decode);
BENCHMARK_MAIN();
