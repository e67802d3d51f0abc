// A figure is a pair of benchmarks run in the same program: the subject,
// "<figure>/subject", and its plain reference (memcpy or the naive
// algorithm), "<figure>/reference". scripts/bench turns each pair into
// "RATIO <figure> <reference time / subject time>".
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

using Benchmark = benchmark::internal::Benchmark;

// The two registered halves of a figure, for their settings.
struct Figure {
    Benchmark* subject;
    Benchmark* reference;

    // Applies `set` to both halves.
    template <class Set>
    Figure& Both(Set set) {
        set(subject);
        set(reference);
        return *this;
    }
    Figure& Unit(benchmark::TimeUnit unit) {
        return Both([unit](Benchmark* b) { b->Unit(unit); });
    }
};

// Registers `run(state, true)` as the subject of `figure` and
// `run(state, false)` as its reference.
template <class Run>
Figure RegisterFigure(const std::string& figure, Run run) {
    return {
        benchmark::RegisterBenchmark((figure + "/subject").c_str(), [run](benchmark::State& s) { run(s, true); }),
        benchmark::RegisterBenchmark((figure + "/reference").c_str(), [run](benchmark::State& s) { run(s, false); })};
}

// One figure per row of a table whose rows name it in `figure`:
// `run(state, row, subject)`.
template <class Row, size_t N, class Run>
std::vector<Figure> RegisterFigures(const Row (&rows)[N], Run run) {
    std::vector<Figure> figures;
    for (const Row& row : rows)
        figures.push_back(
            RegisterFigure(row.figure, [&row, run](benchmark::State& s, bool subject) { run(s, row, subject); }));
    return figures;
}

}  // namespace bench
