// The object model's hot paths: own and inherited property reads, assignments to existing
// properties, and the number/text conversions; beside them strtod and printf("%.15g"),
// which bound what the script conversions can reach.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "script/number_format.h"
#include "script/script_runtime.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the program asked for (its red zones left out).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vesper {
namespace {

struct Fixture {
  Fixture() {
    rt.SetRunningVersion(6);
    ScriptValue proto;
    for (int level = 0; level < 5; ++level) {
      ScriptValue o = ScriptValue::Object(rt.NewObject());
      if (level == 0) rt.SetNumber(o.object(), "inherited", 1);
      if (!proto.IsUndefined()) rt.SetPrototype(o.object(), proto);
      proto = o;
      chain.push_back(o);
    }
    for (int i = 0; i < 32; ++i) rt.SetNumber(leaf(), "field" + std::to_string(i), i);
  }
  ScriptObject* leaf() { return chain.back().object(); }
  ScriptRuntime rt;
  std::vector<ScriptValue> chain;
};

void BM_GetOwnProperty(benchmark::State& state) {
  Fixture f;
  ScriptValue out;
  const char* names[] = {"field3", "field17", "FIELD30", "field9"};
  size_t i = 0;
  for (auto _ : state) {
    f.rt.GetMember(f.leaf(), names[i++ & 3], out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetOwnProperty);

void BM_GetInheritedFiveLevels(benchmark::State& state) {
  Fixture f;
  ScriptValue out;
  for (auto _ : state) {
    f.rt.GetMember(f.leaf(), "inherited", out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GetInheritedFiveLevels);

void BM_SetExistingProperty(benchmark::State& state) {
  Fixture f;
  ScriptValue v = ScriptValue::Number(2);
  for (auto _ : state) f.rt.SetMember(f.leaf(), "field5", v);
}
BENCHMARK(BM_SetExistingProperty);

std::vector<double> SampleNumbers() {
  std::mt19937_64 rng(7);
  std::vector<double> v;
  for (int i = 0; i < 1024; ++i) {
    double mant = std::uniform_real_distribution<double>(1, 10)(rng);
    int exp = int(rng() % 41) - 20;
    v.push_back(mant * std::pow(10.0, exp));
  }
  return v;
}

void BM_NumberToString(benchmark::State& state) {
  auto numbers = SampleNumbers();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(NumberToString(numbers[i++ & 1023]));
}
BENCHMARK(BM_NumberToString);

void BM_Printf15g(benchmark::State& state) {
  auto numbers = SampleNumbers();
  size_t i = 0;
  char buf[40];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%.15g", numbers[i++ & 1023]);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_Printf15g);

void BM_StringToNumber(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double d : SampleNumbers()) texts.push_back(NumberToString(d));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(StringToNumber(texts[i++ & 1023], true));
}
BENCHMARK(BM_StringToNumber);

void BM_Strtod(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double d : SampleNumbers()) texts.push_back(NumberToString(d));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(texts[i++ & 1023].c_str(), nullptr));
}
BENCHMARK(BM_Strtod);

// Heap bytes in use by the process: the sanitizer allocator's count in sanitizer builds,
// else glibc's.
size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What one object of the literal {a: 1, b: 2, c: 3} costs: the object with its prototype
// link and three number properties, its registry entry and its share of the property
// table. Reported as the counter bytes_per_object.
void BM_PlainObjectWithThreeProperties(benchmark::State& state) {
  constexpr int kObjects = 20000;
  double bytesPerObject = 0;
  for (auto _ : state) {
    ScriptRuntime rt;
    rt.SetRunningVersion(6);
    ScriptValue proto = ScriptValue::Object(rt.NewObject());
    std::vector<ScriptValue> keep;
    keep.reserve(kObjects);
    size_t before = HeapBytesInUse();
    for (int i = 0; i < kObjects; ++i) {
      ScriptValue o = ScriptValue::Object(rt.NewObject());
      rt.SetPrototype(o.object(), proto);
      rt.SetNumber(o.object(), "a", 1);
      rt.SetNumber(o.object(), "b", 2);
      rt.SetNumber(o.object(), "c", 3);
      keep.push_back(std::move(o));
    }
    bytesPerObject = double(HeapBytesInUse() - before) / kObjects;
  }
  state.counters["bytes_per_object"] = bytesPerObject;
}
BENCHMARK(BM_PlainObjectWithThreeProperties)->Iterations(3);
}  // namespace
}  // namespace vesper


BENCHMARK_MAIN();
