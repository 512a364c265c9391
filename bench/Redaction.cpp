#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Foundation/Redaction.h"

namespace {

std::string repeated(std::string_view piece, std::size_t length) {
  std::string out;
  out.reserve(length + piece.size());
  while (out.size() < length) out += piece;
  out.resize(length);
  return out;
}

// Texts of state.range(0) characters built from one repeated piece. The first four are the
// shapes that make a pattern try again from every position of one long run: an e-mail
// local part without "@", a name without ".eth", a number without a fraction, a host in
// brackets that never closes. The last is an ordinary problem text.
void redact(benchmark::State& state, std::string_view piece) {
  std::string text = repeated(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = qx::Redact::text(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK_CAPTURE(redact, emailRunWithoutAt, std::string_view("a.b_"))->Arg(10'000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK_CAPTURE(redact, nameRunWithoutSuffix, std::string_view("ab-"))->Arg(10'000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK_CAPTURE(redact, numberRunWithoutFraction, std::string_view("12,"))->Arg(10'000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK_CAPTURE(redact, openBracketHosts, std::string_view("https://[a"))->Arg(10'000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK_CAPTURE(redact, problemMessages,
                  std::string_view("read https://api.example.com/v2/api?apikey=ABCDEF failed for 0x52908400098527886E0F7030069857D2E4169EE7 "
                                   "after -$1,234.5k at 1.25, mail a.b@c.io, id 123e4567-e89b-12d3-a456-426614174000; "))
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

}  // namespace
