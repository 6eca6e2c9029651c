// Producer results and a leader writer for the create flow's tests, shared by the flow's own
// tests (on the fake host) and the window's (on the whole window): a sheet in A minor with four
// chords, a three-section song, a writer's section for some strips, a rising line of notes, a
// leader plan, and a writer the tests answer by hand.
#pragma once

#include "services/ai/AiProducer.h"
#include "ui/create/LeaderWriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace jorv::ui::test {

// A sheet in A minor at 128 with four chords and no song.
inline AiProducer::Sheet minorSheet()
{
    AiProducer::Sheet s;
    s.recipe.target.bpm = 128;
    s.recipe.target.root = "A";
    s.recipe.target.scale = "minor";
    s.progression = {{0, "", 4, -1}, {5, "", 4, -1}, {2, "", 4, -1}, {4, "", 4, -1}};
    s.seed = 77;
    return s;
}
// Intro, verse and chorus, played intro verse chorus verse chorus.
inline void threeSectionSong(AiProducer::Sheet& s)
{
    s.song.anchor = 1;
    for (const char* name : {"intro", "verse", "chorus"}) {
        library::SongSection section;
        section.name = name;
        s.song.sections.push_back(section);
    }
    s.song.order = {0, 1, 2, 1, 2};
}
// Writer `writer`'s answer for these strips, with no notes yet.
inline AiProducer::SectionResult sectionFor(int writer, const std::vector<int>& strips)
{
    AiProducer::SectionResult r;
    r.section = writer;
    for (int i : strips)
        r.mine[static_cast<std::size_t>(i)] = true;
    return r;
}
// `count` notes rising from A3, one every `step` beats.
inline std::vector<Note> risingLine(int count, double step = 1.0)
{
    std::vector<Note> notes;
    for (int k = 0; k < count; ++k)
        notes.push_back({k * step, step * 0.5, 57 + k, 0.8f});
    return notes;
}

inline AiProducer::LeaderPlan leaderPlan(library::Anchor anchor, int slot, const std::string& why = "a test")
{
    AiProducer::LeaderPlan p;
    p.anchor = anchor;
    p.slot = slot;
    p.why = why;
    return p;
}

// A writer the tests answer by hand.
struct FakeWriter final : LeaderWriter {
    bool busy() const override { return isBusy; }
    int modelCalls() const override { return calls; }
    bool writeLeader(
        const AiProducer::LeaderPlan& plan, std::function<void(AiProducer::SectionResult)> done) override
    {
        if (isBusy)
            return false;
        plans.push_back(plan);
        waiting.push_back(std::move(done));
        return true;
    }
    void answer(const AiProducer::SectionResult& r)
    {
        ASSERT_FALSE(waiting.empty());
        auto done = std::move(waiting.front());
        waiting.pop_front();
        done(r);
    }

    bool isBusy = false;
    int calls = 2;
    std::vector<AiProducer::LeaderPlan> plans;
    std::deque<std::function<void(AiProducer::SectionResult)>> waiting;
};

} // namespace jorv::ui::test
