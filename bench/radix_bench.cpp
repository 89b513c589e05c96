// The radix formatters and parsers beside std::to_chars / std::from_chars and
// snprintf / strtoul(strtol) on the same values in the same run.
//
// Names are <operation>/b<base>/<short|full>/<implementation>. Short values
// are 0 to 255; full values have bit 31 set, so they take the whole width of
// the base (32 binary digits, 11 octal, 10 decimal, 8 hexadecimal). Each
// benchmark cycles through a pool of 1024 pseudo-random values. snprintf has
// no binary conversion, so base 2 has no snprintf row. bench/ratios.py turns
// the output into ratios of ours to the others.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "radix/radix.h"
#include "shortstr/counted_string.h"

namespace zorvik {
namespace {

// Both the length of each pool and the divisor in the loops' i++ % kPool, so an index stays below
// the pool's size however many iterations the library asks for.
constexpr std::size_t kPool = 1024;

// The same seed gives the same values in every run: the standard fixes the output sequence of
// mt19937, and the raw output is used without a distribution, whose algorithm would differ between
// standard libraries.
std::vector<uint32_t> MakeValues(bool full, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> values(kPool);
  for (uint32_t& v : values) {
    // With bit 31 set the smallest full value is 2147483648, which is 20000000000 in octal and so
    // already has all 11 digits. The remainder leaves 0 to 255 for short values, whose texts vary
    // in length: 7 has one decimal digit, 255 has three.
    v = full ? (static_cast<uint32_t>(rng()) | 0x80000000u) : static_cast<uint32_t>(rng() % 256);
  }
  return values;
}

// Each pool is built on the first call of this function and then shared, so competing
// implementations work on identical values in the same order. The returned reference stays valid
// until the program ends.
const std::vector<uint32_t>& Values(bool full) {
  static const std::vector<uint32_t> short_values = MakeValues(false, 1);
  static const std::vector<uint32_t> full_values = MakeValues(true, 2);
  return full ? full_values : short_values;
}

// Signed values: short ones from -128 to 127, full ones spread over the
// whole range with 10 digits.
const std::vector<int32_t>& SignedValues(bool full) {
  // Derived from the short unsigned pool by a shift of 128: 0 becomes -128, 128 becomes 0 and 255
  // becomes 127.
  static const std::vector<int32_t> short_values = [] {
    std::vector<int32_t> v;
    for (uint32_t u : Values(false)) {
      v.push_back(static_cast<int32_t>(u) - 128);
    }
    return v;
  }();
  static const std::vector<int32_t> full_values = [] {
    std::vector<int32_t> v;
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < kPool; ++i) {
      // The remainder is at most 1147483646, so the magnitude runs from 1000000000 to 2147483646.
      // That is 10 digits throughout, and both the value and its negation fit in int32_t.
      const auto magnitude = static_cast<int32_t>(1000000000u + rng() % 1147483647u);
      // Even indexes stay positive and odd ones turn negative, so exactly 512 of the 1024 values
      // carry a minus sign.
      v.push_back(i % 2 == 0 ? magnitude : -magnitude);
    }
    return v;
  }();
  return full ? full_values : short_values;
}

// The number of digits of a value with bit 31 set. The default branch stands for base 16, the one
// other base that RegisterAll passes; a new base there needs its own case here.
int FullWidth(int base) {
  switch (base) {
    case 2:
      return 32;
    case 8:
      return 11;
    case 10:
      return 10;
    default:
      return 8;
  }
}

// printf has a separate conversion for each base, so the base selects the format string. Base 2
// would land in the hexadecimal default, which is why RegisterAll leaves that combination out.
int Snprintf(char* buffer, std::size_t size, uint32_t v, int base) {
  switch (base) {
    case 8:
      return std::snprintf(buffer, size, "%o", v);
    case 10:
      return std::snprintf(buffer, size, "%u", v);
    default:
      return std::snprintf(buffer, size, "%X", v);
  }
}

// ---------------------------------------------------------------- formatting

void FormatUnsignedBench(benchmark::State& state, int base, bool full) {
  // Fetched before the timed loop, so the cost of building the pool on first use stays out of the
  // measurement. The other benchmarks do the same with their values and texts.
  const std::vector<uint32_t>& values = Values(full);
  CountedString text;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The cast hands over the same 32 bits as a signed number: 4294967295 goes in as -1. Full
    // values therefore all arrive negative.
    FormatUnsigned(static_cast<int32_t>(values[i++ % kPool]), text, static_cast<int16_t>(base));
    // Makes the compiler treat the text as used; otherwise it could drop formatting work whose
    // result nobody reads.
    benchmark::DoNotOptimize(text);
  }
}

void FormatFixedWidthBench(benchmark::State& state, int base, bool full) {
  const std::vector<uint32_t>& values = Values(full);
  // The width depends on the base alone, so short values are also formatted at full width: 255 in
  // base 2 is asked for with width 32, although it has 8 digits of its own.
  const auto width = static_cast<int16_t>(FullWidth(base));
  CountedString text;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    FormatFixedWidth(static_cast<int32_t>(values[i++ % kPool]), text, static_cast<int16_t>(base),
                     width);
    benchmark::DoNotOptimize(text);
  }
}

void ToCharsBench(benchmark::State& state, int base, bool full) {
  const std::vector<uint32_t>& values = Values(full);
  // Room for the longest text, 32 binary digits. to_chars writes no terminating NUL, so the end of
  // the text is known only from result.ptr.
  std::array<char, 40> buffer{};
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), values[i++ % kPool], base);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::DoNotOptimize(buffer);
  }
}

void SnprintfBench(benchmark::State& state, int base, bool full) {
  const std::vector<uint32_t>& values = Values(full);
  std::array<char, 40> buffer{};
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Unlike to_chars, snprintf also parses a format string and writes a NUL, and that work is
    // part of the measured time. The longest text here is 11 octal digits plus the NUL.
    const int n = Snprintf(buffer.data(), buffer.size(), values[i++ % kPool], base);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}

void FormatSignedBench(benchmark::State& state, bool full) {
  const std::vector<int32_t>& values = SignedValues(full);
  CountedString text;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    FormatSigned(values[i++ % kPool], text);
    benchmark::DoNotOptimize(text);
  }
}

void ToCharsSignedBench(benchmark::State& state, bool full) {
  const std::vector<int32_t>& values = SignedValues(full);
  // The longest signed text has 11 characters, a minus and 10 digits, so 16 bytes suffice, also
  // for the NUL that snprintf adds in the benchmark below.
  std::array<char, 16> buffer{};
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), values[i++ % kPool]);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::DoNotOptimize(buffer);
  }
}

void SnprintfSignedBench(benchmark::State& state, bool full) {
  const std::vector<int32_t>& values = SignedValues(full);
  std::array<char, 16> buffer{};
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const int n = std::snprintf(buffer.data(), buffer.size(), "%d", values[i++ % kPool]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}

// ---------------------------------------------------------------- parsing

// The same texts twice: as counted strings for our parsers and as
// NUL-terminated strings for the others.
struct Texts {
  std::vector<CountedString> counted;
  std::vector<std::string> plain;
};

// Keeps the two lists in step: counted[i] and plain[i] come from the same text, so parsers of
// either kind see the same sequence of inputs.
Texts MakeTexts(const std::vector<std::string>& plain) {
  Texts texts;
  texts.plain = plain;
  for (const std::string& s : plain) {
    texts.counted.push_back(FromView(s));
  }
  return texts;
}

const Texts& UnsignedTexts(int base, bool full) {
  // Indexed directly by the base, hence 37 slots for indexes 0 to 36, and by size. The array never
  // grows, so references returned earlier stay valid when another slot is filled.
  static std::array<std::array<Texts, 2>, 37> cache;
  Texts& texts = cache[base][full ? 1 : 0];
  // An empty list marks a slot not built yet. A built one holds kPool texts, so it is never built
  // twice.
  if (texts.plain.empty()) {
    std::vector<std::string> plain;
    for (uint32_t v : Values(full)) {
      std::array<char, 40> buffer{};
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, base);
      // The text is taken from the start of the buffer up to result.ptr. It has no prefix and no
      // leading zeros, and hexadecimal letters are lower case: 255 in base 16 gives "ff".
      plain.emplace_back(buffer.data(), result.ptr);
    }
    texts = MakeTexts(plain);
  }
  return texts;
}

// Works like UnsignedTexts, with decimal texts that carry a minus for negative values and no plus
// for the others.
const Texts& SignedTexts(bool full) {
  static std::array<Texts, 2> cache;
  Texts& texts = cache[full ? 1 : 0];
  if (texts.plain.empty()) {
    std::vector<std::string> plain;
    for (int32_t v : SignedValues(full)) {
      plain.push_back(std::to_string(v));
    }
    texts = MakeTexts(plain);
  }
  return texts;
}

void ParseInBaseBench(benchmark::State& state, int base, bool full) {
  const Texts& texts = UnsignedTexts(base, full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const int32_t v = ParseInBase(texts.counted[i++ % kPool], static_cast<int16_t>(base));
    benchmark::DoNotOptimize(v);
  }
}

void FromCharsBench(benchmark::State& state, int base, bool full) {
  const Texts& texts = UnsignedTexts(base, full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const std::string& s = texts.plain[i++ % kPool];
    // Starts afresh in each iteration, since from_chars leaves its target unchanged when it fails.
    uint32_t v = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v, base);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(result.ptr);
  }
}

void StrtoulBench(benchmark::State& state, int base, bool full) {
  const Texts& texts = UnsignedTexts(base, full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // strtoul finds the end of the text by its NUL, whereas from_chars is given both ends.
    // unsigned long has at least 32 bits, so the largest full value, 4294967295 at most, fits.
    const unsigned long v = std::strtoul(texts.plain[i++ % kPool].c_str(), nullptr, base);
    benchmark::DoNotOptimize(v);
  }
}

void ParseSignedDecimalBench(benchmark::State& state, bool full) {
  const Texts& texts = SignedTexts(full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const int32_t v = ParseSignedDecimal(texts.counted[i++ % kPool]);
    benchmark::DoNotOptimize(v);
  }
}

void FromCharsSignedBench(benchmark::State& state, bool full) {
  const Texts& texts = SignedTexts(full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const std::string& s = texts.plain[i++ % kPool];
    int32_t v = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(result.ptr);
  }
}

void StrtolBench(benchmark::State& state, bool full) {
  const Texts& texts = SignedTexts(full);
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const long v = std::strtol(texts.plain[i++ % kPool].c_str(), nullptr, 10);
    benchmark::DoNotOptimize(v);
  }
}

// Registers 66 benchmarks: seven for each base and size, less the two snprintf rows of base 2, and
// six for each size of signed decimals. The arguments after the function are passed on to it after
// the state when it runs.
void RegisterAll() {
  for (int base : {2, 8, 10, 16}) {
    for (bool full : {false, true}) {
      const std::string group = "/b" + std::to_string(base) + (full ? "/full/" : "/short/");
      benchmark::RegisterBenchmark(("format" + group + "FormatUnsigned").c_str(),
                                   FormatUnsignedBench, base, full);
      benchmark::RegisterBenchmark(("format" + group + "FormatFixedWidth").c_str(),
                                   FormatFixedWidthBench, base, full);
      benchmark::RegisterBenchmark(("format" + group + "to_chars").c_str(), ToCharsBench, base,
                                   full);
      if (base != 2) {
        benchmark::RegisterBenchmark(("format" + group + "snprintf").c_str(), SnprintfBench, base,
                                     full);
      }
      benchmark::RegisterBenchmark(("parse" + group + "ParseInBase").c_str(), ParseInBaseBench,
                                   base, full);
      benchmark::RegisterBenchmark(("parse" + group + "from_chars").c_str(), FromCharsBench, base,
                                   full);
      benchmark::RegisterBenchmark(("parse" + group + "strtoul").c_str(), StrtoulBench, base, full);
    }
  }
  for (bool full : {false, true}) {
    // The "s" keeps the signed rows apart from the unsigned base 10 rows, which would otherwise
    // share names such as format/b10/full/to_chars.
    const std::string group = std::string("/b10s") + (full ? "/full/" : "/short/");
    benchmark::RegisterBenchmark(("format" + group + "FormatSigned").c_str(), FormatSignedBench,
                                 full);
    benchmark::RegisterBenchmark(("format" + group + "to_chars").c_str(), ToCharsSignedBench, full);
    benchmark::RegisterBenchmark(("format" + group + "snprintf").c_str(), SnprintfSignedBench,
                                 full);
    benchmark::RegisterBenchmark(("parse" + group + "ParseSignedDecimal").c_str(),
                                 ParseSignedDecimalBench, full);
    benchmark::RegisterBenchmark(("parse" + group + "from_chars").c_str(), FromCharsSignedBench,
                                 full);
    benchmark::RegisterBenchmark(("parse" + group + "strtol").c_str(), StrtolBench, full);
  }
}

}  // namespace
}  // namespace zorvik

// Registration must come before the run, which picks from the registered benchmarks. Initialize
// removes the flags it knows from argv; anything left over is reported and ends the program with 1
// before a benchmark starts.
int main(int argc, char** argv) {
  zorvik::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
