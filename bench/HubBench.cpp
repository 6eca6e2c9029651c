// The main window's interface timer: the slow poll (every fifth tick, 40 ms apart) and the
// plain 8 ms tick, on a window that is built but not shown, over a rig with no device; and
// the slow poll with the mixer open on all 24 players and 8 live-input channels whose
// meters, play positions and rows move between polls.
//
// BM_HubSlowPollFollowing times the slow poll with a master and eight followers over a master
// chord progression: the master poll's watch and the follow pass of a band that has nothing to
// re-render.
//
// "us_mean" and "us_p99" are microseconds per poll (mean and 99th percentile), "rt_mean" and
// "rt_p99" the same as a share of the poll's period (40 ms for the slow poll, 8 ms for the
// tick), "us_max" the slowest poll.
//
// BM_HubAutosave is the autosave period's write of that band's project, as if it had changed.
//
// BM_HearingPollRound is the hearing poll's round (every 120th slow poll) on a library of
// 100,000 rows that the hearing pass has all looked at: the count of waiting rows it makes
// on the message thread before it would start the pass.
#include "BlockTimes.h"

#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A synth master playing chords and eight synth followers with a line each, over four chords.
void setUpBand(MainComponent& main)
{
    const auto note = [](double start, int semi) { return jorv::Note {start, 1.0, semi, 0.8f}; };
    for (int p = 0; p < 9; ++p) {
        main.engine.players[static_cast<std::size_t>(p)]->mode.set(3);
        main.book.family[static_cast<std::size_t>(p)] = 6;
        main.book.notes[static_cast<std::size_t>(p)] = {note(0.0, 0), note(1.0, 4), note(2.0, 7), note(3.0, 11)};
    }
    main.book.notes[0] = {note(0.0, 0), note(0.0, 4), note(0.0, 7), note(4.0, 5), note(4.0, 9), note(4.0, 12)};
    main.masterSection->setMaster(0);
    jorv::SessionData::Progression p;
    p.source = 3;
    jorv::harmony::ChordTrack track;
    for (int root : {0, 5, 7, 0}) {
        jorv::harmony::ChordSpan span;
        span.start = track.length;
        span.length = 4.0;
        span.root = root;
        span.quality = "M";
        track.spans.push_back(span);
        track.length += 4.0;
    }
    track.key.tonic = 0;
    track.key.minor = 0;
    p.options.push_back({"sheet", "THE BRIEF'S", track, 1.0f, ""});
    main.masterSection->mcp.setProgression(p, "the benchmark");
    main.slowPoll(); // everything rendered and sent once
}

void runPolls(benchmark::State& state, bool slow, bool mixer = false, bool band = false)
{
    ::setenv("DISPLAY", ":65534", 0); // never a real X server
    jorv::test::GuiTest env; // a home of its own, the GUI framework, no update check
    jorv::test::TestRig rig;
    {
        MainComponent main(rig);
        main.stopTimer();
        main.setSize(1420, 900);
        if (mixer) {
            auto sample = std::make_shared<jorv::SampleData>();
            sample->left.assign(48000, 0.25f);
            sample->frames = 48000;
            sample->peak = 0.25f;
            for (int p = 0; p < MainComponent::kPlayers; ++p)
                main.book.samples[static_cast<std::size_t>(p)] = sample;
            main.inputMatrix.setDeviceInputCount(8);
            for (int k = 0; k < 8; ++k)
                main.mixer->addInputChannel();
            main.mixer->open();
        }
        if (band)
            setUpBand(main);
        jorv::bench::BlockTimes times;
        int round = 0;
        double worst = 0.0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            if (mixer) { // what the audio thread would have moved since the last poll
                ++round;
                for (int p = 0; p < MainComponent::kPlayers; ++p) {
                    auto& s = *rig.engine.players[static_cast<std::size_t>(p)];
                    s.outLevel.set(static_cast<float>((round + p) % 10) * 0.1f);
                    s.playState.set(2);
                    s.playHead.set((round * 1920 + p * 97) % 48000);
                    s.pan.set(static_cast<float>(round % 3) * 0.1f);
                }
                for (int k = 24; k < 32; ++k)
                    main.inputMatrix.meter[static_cast<std::size_t>(k)].set(static_cast<float>(round % 7) * 0.1f);
            }
            times.time([&] {
                if (slow)
                    main.slowPoll();
                else
                    main.timerCallback();
            });
            worst = std::max(
                worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        times.report(state, slow ? 40 : 8, 1000.0);
        state.counters["us_max"] = worst;
    }
}

void BM_HubSlowPoll(benchmark::State& state)
{
    runPolls(state, true);
}

void BM_HubTick(benchmark::State& state)
{
    runPolls(state, false);
}

// Rows of every kind the pass looks at, all settled: heard, mapped, measured and shaped.
void BM_HearingPollRound(benchmark::State& state)
{
    jorv::test::ScopedHome home;
    jorv::ui::TagLibrary library;
    jorv::ui::HearPass pass;
    std::vector<jorv::library::SampleTags> rows(100000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        row.path = "/home/user/Samples/pack " + std::to_string(i / 100) + "/sample " + std::to_string(i) + ".wav";
        row.kind.set(i % 3 == 0 ? jorv::library::Kind::OneShot : jorv::library::Kind::Loop, 0.9f,
            jorv::library::Source::Filename);
        row.instrument.set(static_cast<int>(i % 18), 0.9f, jorv::library::Source::Filename);
        row.heard = 1;
        pass.mapped.insert(row.path);
        pass.measured.insert(row.path);
        pass.shaped.insert(row.path);
    }
    library.store.merge(std::move(rows));
    int waiting = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(waiting = pass.waiting(library));
    state.counters["waiting"] = waiting;
}

// The autosave period's write of a band's project (a master with chords, eight followers),
// each time as if the work had changed since the last one: the capture, the text and the
// file. "bytes" is the project text's size.
void BM_HubAutosave(benchmark::State& state)
{
    ::setenv("DISPLAY", ":65534", 0);
    jorv::test::GuiTest env;
    jorv::test::TestRig rig;
    MainComponent main(rig);
    main.stopTimer();
    setUpBand(main);
    for (auto _ : state) {
        main.project->autosave.last = juce::String();
        main.project->maybeAutosave();
    }
    state.counters["bytes"] = static_cast<double>(main.project->autosave.last.getNumBytesAsUTF8());
}

void BM_HubSlowPollMixerOpen(benchmark::State& state)
{
    runPolls(state, true, true);
}

void BM_HubSlowPollFollowing(benchmark::State& state)
{
    runPolls(state, true, false, true);
}

BENCHMARK(BM_HubSlowPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubSlowPollFollowing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HearingPollRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubSlowPollMixerOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubAutosave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
