// THE CALCULATOR on a library of 100,000 rows, as a build's start makes it on the message
// thread: every top, drum and percussion loop with a measured groove, every FX sample with a
// measured shape, 3,000 heard loops that could lead, and pitched rows with sample maps ranked
// by their FIT against a bed that stays on the strips. The whole text must stay well under a
// second, since the window waits for it.
#include "jorv/library/SlotCandidates.h"
#include "jorv/pick/tests/PickFixtures.h"
#include "services/ai/CalculatorFacts.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using jorv::library::Kind;
using jorv::library::Source;

constexpr int kRows = 100000;

struct Library {
    jorv::library::TagStore store;
    std::vector<jorv::library::SampleTags> heard;
    std::array<std::pair<int, int>, 18> heardCounts {};
    jorv::library::FitContext fit;
    jorv::library::Target target;

    Library()
    {
        static const std::array<const char*, 6> kRoots {"A", "C", "D", "E", "F#", "G"};
        std::vector<jorv::library::SampleTags> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            jorv::library::SampleTags row;
            const int instrument = i % 18;
            row.path = "/samples/pack " + std::to_string(i % 97) + "/" + std::to_string(instrument) + "/row "
                + std::to_string(i) + ".wav";
            row.instrument.set(instrument, 0.9f, Source::Folder);
            if (i % 7 != 0)
                row.kind.set(i % 3 == 0 ? Kind::OneShot : Kind::Loop, 0.9f, Source::Folder);
            if (instrument >= 10)
                row.root.set(kRoots[static_cast<std::size_t>(i % 6)], 0.8f, Source::Filename);
            row.bpm.set(120 + i % 10, 0.8f, Source::Filename);
            row.genre.set(i % 2 == 0 ? "house" : "techno", 0.8f, Source::Folder);
            if (instrument >= 10 && instrument <= 15 && i % 33 == 1) {
                row.kind.set(Kind::Loop, 0.9f, Source::Folder);
                row.voicing.set(
                    i % 2 == 0 ? jorv::library::Voicing::Poly : jorv::library::Voicing::Mono, 0.9f, Source::Audio);
                heard.push_back(row);
            }
            rows.push_back(std::move(row));
        }
        store.merge(std::move(rows));
        for (int i = 0; i < 18; ++i)
            heardCounts[static_cast<std::size_t>(i)]
                = {jorv::library::heardLoops(store, i, jorv::library::Voicing::Poly),
                    jorv::library::heardLoops(store, i, jorv::library::Voicing::Mono)};
        fit = jorv::library::test::fitContext({}, {{jorv::library::test::aMinorBed(), 1.0, "bed"}}, 0.6);
        fit.mapOf = [sits = jorv::library::test::inKey("/heard/sits.wav")](const std::string&) { return sits; };
        target = jorv::library::parseTarget("dark house 124 bpm in A minor");
    }
};

void BM_CalculatorFacts100k(benchmark::State& state)
{
    static const Library library;
    jorv::ui::calcfacts::Inputs in;
    in.target = &library.target;
    in.seed = 7;
    in.fit = &library.fit;
    in.grooveOf = [](const std::string&) {
        jorv::groove::Groove g;
        g.bpm = 124;
        g.confidence = 0.9;
        return std::optional<jorv::groove::Groove>(g);
    };
    in.fxOf = [](const std::string&) {
        jorv::fx::FxShape s;
        s.shape = jorv::fx::Kind::rise;
        s.seconds = 4.0;
        s.peakSeconds = 3.9;
        return std::optional<jorv::fx::FxShape>(s);
    };
    in.heardRows = &library.heard;
    in.heardLoopCounts = &library.heardCounts;
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<jorv::ui::reply::ShownPick> shown;
        const std::string text = jorv::ui::calcfacts::facts(in, library.store, shown);
        benchmark::DoNotOptimize(text.data());
        lines = shown.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CalculatorFacts100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
