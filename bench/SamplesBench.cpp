// The sample browser's cost when NOW changes, on a library of 100,000 rows, against the main
// window's 40 ms poll that runs it.
//
// BM_MatchAndSort: the pure part: every row's key move settled and its fit scored against
// NOW, then the whole list ordered by MATCH (the largest sort the panel ever makes).
// BM_PanelRerank: the samples panel's own re-rank over the same library: facts, fits, the six
// cards' rankings, the filter pass and the sort of the shown list (here every row: BROWSE ALL),
// and the cards' texts.
// BM_PanelRefresh: the panel's refresh (entries rebuilt from the library's rows, their ranks,
// the chips' counts, then the re-rank), run when the view opens and when the rows change.
// BM_SortByName: the A–Z order of the whole list over ranked rows.
// BM_RankRows: ranking the rows' names and paths, done once whenever the library's rows change
// (not when NOW changes).
//
// "ms_mean" is milliseconds per run; "poll_share" the same as a share of the 40 ms poll.
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/SampleTags.h"
#include "services/library/SampleMatch.h"
#include "services/library/TagLibrary.h"
#include "ui/library/SamplesPanel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

namespace sm = jorv::ui::samplematch;
namespace lib = jorv::library;

constexpr int kRows = 100000;
constexpr double kPollMs = 40.0;

std::vector<lib::SampleTags> makeRows()
{
    static const char* const kRoots[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    std::mt19937 random(19);
    std::vector<lib::SampleTags> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        lib::SampleTags row;
        row.path = "/music/Pack " + std::to_string(i % 40) + "/Folder " + std::to_string(i % 7) + "/loop "
            + std::to_string(random() % 5000) + " take " + std::to_string(i) + ".wav";
        const int instrument = static_cast<int>(random() % 19) - 1;
        if (instrument >= 0)
            row.instrument.set(instrument, 0.9f, lib::Source::Filename);
        if (random() % 5 != 0)
            row.kind.set(random() % 3 == 0 ? lib::Kind::OneShot : lib::Kind::Loop, 0.9f, lib::Source::Filename);
        if (random() % 4 != 0)
            row.bpm.set(70 + static_cast<int>(random() % 110), 0.9f, lib::Source::Filename);
        if (random() % 3 != 0) {
            row.root.set(kRoots[random() % 12], 0.9f, lib::Source::Filename);
            row.scale.set(random() % 2 == 0 ? "minor" : "major", 0.9f, lib::Source::Filename);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

sm::Now nowAt(double bpm, int root)
{
    sm::Now n;
    n.bpm = bpm;
    n.root = root;
    return n;
}

void report(benchmark::State& state, const std::vector<double>& ms)
{
    double sum = 0.0;
    for (double m : ms)
        sum += m;
    const double mean = ms.empty() ? 0.0 : sum / static_cast<double>(ms.size());
    state.counters["ms_mean"] = mean;
    state.counters["poll_share"] = mean / kPollMs;
}

void BM_MatchAndSort(benchmark::State& state)
{
    const auto source = makeRows();
    std::vector<sm::Facts> base;
    std::vector<std::optional<jorv::harmony::calculator::MapKey>> keys;
    std::vector<sm::Row> rows;
    for (std::size_t i = 0; i < source.size(); ++i) {
        base.push_back(sm::factsOf(source[i]));
        keys.push_back(lib::keyForMove(source[i], nullptr));
        rows.push_back({"loop " + std::to_string(i % 5000), source[i].path, static_cast<int>(i)});
    }
    sm::rankRows(rows); // made when the library is read, not when NOW changes
    std::vector<int> ids(rows.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<int>(i);
    std::vector<sm::Facts> facts(base.size());
    std::vector<sm::Fit> fits(base.size());
    std::vector<double> ms;
    double scoring = 0.0;
    int turn = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const sm::Now now = nowAt(118.0 + (turn % 9), turn % 12);
        sm::MoveSettler settler(lib::projectKeyOf(now.root, now.scale));
        for (std::size_t h = 0; h < base.size(); ++h) {
            facts[h] = base[h];
            settler.settle(facts[h], keys[h]);
            sm::fitInto(facts[h], now, fits[h]);
        }
        scoring += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        auto ordered = sm::order(ids, rows, facts, fits, sm::Sort::match, true);
        benchmark::DoNotOptimize(ordered.data());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ++turn;
    }
    report(state, ms);
    state.counters["score_ms"] = turn > 0 ? scoring / turn : 0.0;
}

void BM_PanelRerank(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::ui::TagLibrary library(juce::File("/nonexistent/jorv-bench"));
    library.store.merge(makeRows());
    jorv::ui::SamplesPanel panel(library);
    panel.setSize(600, 800);
    panel.listChosen = true;
    std::vector<double> ms;
    int turn = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        panel.setNow(nowAt(118.0 + (turn % 9), turn % 12), "from the bar", {});
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ++turn;
    }
    state.counters["rows_shown"] = static_cast<double>(panel.shown.size());
    report(state, ms);
}

void BM_PanelRefresh(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::ui::TagLibrary library(juce::File("/nonexistent/jorv-bench"));
    library.store.merge(makeRows());
    jorv::ui::SamplesPanel panel(library);
    panel.setSize(600, 800);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        panel.refresh();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    report(state, ms);
}

void BM_SortByName(benchmark::State& state)
{
    const auto source = makeRows();
    std::vector<sm::Row> rows;
    std::vector<sm::Facts> facts(source.size());
    std::vector<sm::Fit> fits(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        rows.push_back(
            {"Loop " + std::to_string(i % 5000) + " Take " + std::to_string(i), source[i].path, static_cast<int>(i)});
    sm::rankRows(rows);
    std::vector<int> ids(rows.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<int>(i);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto ordered = sm::order(ids, rows, facts, fits, sm::Sort::name, true);
        benchmark::DoNotOptimize(ordered.data());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    report(state, ms);
}

void BM_RankRows(benchmark::State& state)
{
    const auto source = makeRows();
    std::vector<sm::Row> rows;
    for (std::size_t i = 0; i < source.size(); ++i)
        rows.push_back(
            {"Loop " + std::to_string(i % 5000) + " Take " + std::to_string(i), source[i].path, static_cast<int>(i)});
    std::vector<double> ms;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        sm::rankRows(rows);
        benchmark::DoNotOptimize(rows.data());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    report(state, ms);
}

} // namespace

BENCHMARK(BM_MatchAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRerank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
