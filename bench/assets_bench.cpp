// The local scheme's cost on the shipping app's packaged pages and security settings:
// the whole answer for "norva://localhost/", one lookup + decompression, and an unknown path.
#include <benchmark/benchmark.h>

#include "desktop/config.hpp"
#include "norva/core/local_scheme.hpp"

namespace {

// Built once, as the app does at start-up.
const norva::Context& shipping() {
  static const norva::Context context = pictavo::build_context();
  return context;
}

void serve_placeholder(benchmark::State& state) {
  const auto& context = shipping();
  for (auto _ : state) {
    auto response = norva::serve_local(context.assets, context.config.app.security, "/");
    if (response.status != 200) state.SkipWithError("the placeholder is missing");
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(serve_placeholder);

void lookup_and_decompress(benchmark::State& state) {
  const auto& assets = shipping().assets;
  for (auto _ : state) {
    auto body = assets.get("/index.html");
    if (!body) state.SkipWithError("the placeholder is missing");
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(lookup_and_decompress);

// An unknown path misses three candidate keys before it falls back to the placeholder.
void serve_unknown_path(benchmark::State& state) {
  const auto& context = shipping();
  for (auto _ : state) {
    auto response = norva::serve_local(context.assets, context.config.app.security, "/no/such/page.js");
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(serve_unknown_path);

}  // namespace

BENCHMARK_MAIN();
