// Costs of reading the registry hive as the readers' snapshot: a hive of
// 20,000 keys of other programs (2.4 MB, the session benchmark's large hive),
// read into its index, and a key's values read from it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/hive.h"

namespace {

std::string bigHive(int keys) {
  std::string text = "; Device registry.\n\n";
  char line[128];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\Software\\Vendor%03d\\Program%05d]\n", i % 200, i);
    text += line;
    std::snprintf(line, sizeof line, "\"Setting\"=dword:%08X\n", i);
    text += line;
    std::snprintf(line, sizeof line, "\"Path\"=sz:\"\\\\Program Files\\\\Program%05d\"\n\n", i);
    text += line;
  }
  return text;
}

void BM_SnapshotOfLargeHive(benchmark::State& state) {
  const std::string text = bigHive(20000);
  for (auto _ : state) {
    os::hive::Snapshot snapshot{std::string_view(text)};  // one copy, as the read makes
    benchmark::DoNotOptimize(&snapshot);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SnapshotOfLargeHive)->Unit(benchmark::kMillisecond);

// What a start asks of it: a key that exists, and one stated only by keys below it.
void BM_LookupsInLargeHive(benchmark::State& state) {
  const std::string text = bigHive(20000);
  const os::hive::Snapshot snapshot{std::string_view(text)};
  std::vector<os::hive::Value> values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(snapshot.values(u"HKEY_CURRENT_USER\\Software\\Vendor017\\Program10017", values));
    benchmark::DoNotOptimize(snapshot.hasKey(u"HKEY_CURRENT_USER\\Software\\Vendor017"));
  }
}
BENCHMARK(BM_LookupsInLargeHive);

}  // namespace

BENCHMARK_MAIN();
