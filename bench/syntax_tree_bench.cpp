// A graph of 300 node types declared, played and released by the engine, against
// a plain topological sort and run of the same graph over std::vector.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "kovo/functional/syntax_tree.h"

namespace {

// Ten chains of 30 node types; every node also needs one shared setting node,
// as the nodes of a process share their settings and working folder.
constexpr int LAYER_COUNT = 30;
constexpr int LAYER_WIDTH = 10;
constexpr int NODE_COUNT = LAYER_COUNT * LAYER_WIDTH + 1;

struct Shared {
  __int64 mValue = 0;
  explicit Shared (Kovo::SyntaxTree &tree) {
    tree.then (Kovo::Function<void ()> ([this] () { mValue = 1; }));
  }
};

template <int L, int I>
struct Step {
  __int64 mValue = 0;
  explicit Step (Kovo::SyntaxTree &tree) {
    const auto &shared = tree.stack (Kovo::TYPE_TAG<Shared>);
    if constexpr (L + 1 < LAYER_COUNT) {
      const auto &next = tree.stack (Kovo::TYPE_TAG<Step<L + 1, I>>);
      tree.then (Kovo::Function<void ()> ([this, &shared, &next] () { mValue = shared.mValue + next.mValue; }));
    } else {
      tree.then (Kovo::Function<void ()> ([this, &shared] () { mValue = shared.mValue; }));
    }
  }
};

// The root asks for the top layer; the constructors declare the rest, top down.
template <int... I>
__int64 play_all (std::integer_sequence<int, I...>) {
  Kovo::SyntaxTree tree;
  const __int64 *top[] = {&tree.stack (Kovo::TYPE_TAG<Step<0, I>>).mValue...};
  tree.clean ();
  tree.play ();
  return *top[0];
}

void BM_KovoSyntaxTree300 (benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize (play_all (std::make_integer_sequence<int, LAYER_WIDTH> ()));
}
BENCHMARK (BM_KovoSyntaxTree300)->Unit (benchmark::kMicrosecond);

void BM_PlainTopologicalSort300 (benchmark::State &state) {
  for (auto _ : state) {
    // Node n = L * LAYER_WIDTH + I, the shared node last, with the same inputs as above.
    constexpr int shared = NODE_COUNT - 1;
    std::vector<std::vector<int>> inputs (NODE_COUNT);
    for (int n = 0; n < shared; n++)
      inputs[std::size_t (n)] =
          n + LAYER_WIDTH < shared ? std::vector<int> {shared, n + LAYER_WIDTH} : std::vector<int> {shared};
    std::vector<int> order;
    std::vector<char> seen (NODE_COUNT, 0);
    std::vector<std::pair<int, std::size_t>> stack;
    for (int n = 0; n < LAYER_WIDTH; n++) {
      seen[std::size_t (n)] = 1;
      stack.push_back ({n, 0});
    }
    while (!stack.empty ()) {
      auto &[n, next] = stack.back ();
      if (next < inputs[std::size_t (n)].size ()) {
        const int k = inputs[std::size_t (n)][next++];
        if (!seen[std::size_t (k)]) {
          seen[std::size_t (k)] = 1;
          stack.push_back ({k, 0});
        }
        continue;
      }
      order.push_back (n);
      stack.pop_back ();
    }
    std::vector<__int64> value (NODE_COUNT, 0);
    for (const int n : order) {
      __int64 v = inputs[std::size_t (n)].empty () ? 1 : 0;
      for (const int k : inputs[std::size_t (n)])
        v += value[std::size_t (k)];
      value[std::size_t (n)] = v;
    }
    benchmark::DoNotOptimize (value[0]);
  }
}
BENCHMARK (BM_PlainTopologicalSort300)->Unit (benchmark::kMicrosecond);

}  // namespace
