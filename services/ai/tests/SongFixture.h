// What the tests of the producer's later calls share: a producer whose song sheet has landed
// (SongFixture) and small helpers for texts and replies.
#pragma once

#include "app/JsonRead.h"
#include "app/tests/TestHome.h"
#include "services/ai/AiProducer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace jorv::ui::songtest {

inline juce::String songText(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}

inline bool holds(const juce::String& text, const std::string& part)
{
    return text.contains(songText(part));
}

inline juce::var songJson(const std::string& text)
{
    juce::var v;
    juce::String error;
    EXPECT_TRUE(readJson(songText(text), v, error)) << text << error;
    return v;
}

inline library::SongSection songSection(
    library::SectionType type, const char* name, int bars, int energy, std::initializer_list<int> plays)
{
    library::SongSection s;
    s.type = type;
    s.name = name;
    s.bars = bars;
    s.energy = energy;
    for (const int strip : plays)
        s.plays[static_cast<std::size_t>(strip)] = true;
    return s;
}

// A song build whose sheet has landed and whose writers have written the anchor (the chorus,
// named "hook"): a kit (kick, snare, clap) and a top loop for the drums, a bass, a chords
// master with an ARP beside it, a lead, an FX strip and an empty strip. A minor, Am F C G.
struct SongFixture {
    test::ScopedHome home;
    AiProducer producer;
    AiProducer::Sheet& sheet = producer.sheet;

    SongFixture()
    {
        sheet.recipe.target.bpm = 122;
        sheet.recipe.target.root = "A";
        sheet.recipe.target.scale = "minor";
        sheet.progression = {{0, "m", 4, -1}, {8, "M", 4, -1}, {3, "M", 4, -1}, {10, "M", 4, -1}};
        const auto strip = [this](int i, int instrument, int writer, band::Role role) {
            const auto si = static_cast<std::size_t>(i);
            sheet.recipe.slots[si].instrument = instrument;
            sheet.sectionOf[si] = writer;
            sheet.role[si] = role;
        };
        strip(0, 0, 0, band::Role::drumKit);
        sheet.engine[0] = AiProducer::kKit;
        sheet.kit[0].padMask = 0x07;
        strip(1, 11, 1, band::Role::bass);
        strip(2, 13, 2, band::Role::chords);
        strip(3, 14, 3, band::Role::mainMelody);
        strip(4, 8, 0, band::Role::topLoop);
        strip(5, 12, 2, band::Role::arp);
        strip(6, 17, 4, band::Role::fx);
        sheet.master = 2;
        sheet.hero2 = 3;
        sheet.anchor = library::Anchor::chordProgression;

        library::SongSheet& song = sheet.song;
        song.sections = {songSection(library::SectionType::intro, "intro", 8, 1, {0, 2, 4}),
            songSection(library::SectionType::verse, "verse", 16, 3, {0, 1, 2, 4}),
            songSection(library::SectionType::chorus, "hook", 16, 5, {0, 1, 2, 3, 4, 5, 6}),
            songSection(library::SectionType::bridge, "bridge", 8, 5, {0, 2, 3})};
        song.sections[1].intents[1] = "roots only";
        song.sections[3].progression = {{5, "M", 4, -1}, {7, "M", 4, -1}};
        song.anchor = 2;
        song.order = {0, 1, 2, 1, 2, 3};
        sheet.form.transitions
            = {{library::SectionType::intro, library::SectionType::verse, library::TransitionKind::cut},
                {library::SectionType::verse, library::SectionType::chorus, library::TransitionKind::crash}};

        producer.fillBand = {true, true, false, false, true, false, false, false};
        producer.fillCount = 2;
        {
            std::lock_guard<std::mutex> lock(producer.partsMutex);
            AiProducer::Part kick;
            kick.lengthBeats = 4.0;
            kick.notes = {{0.0, 0.25, 0, 0.9f}, {1.0, 0.25, 1, 0.9f}};
            producer.writtenParts[0] = kick;
            AiProducer::Part bass;
            bass.lengthBeats = 8.0;
            bass.notes = {{0.0, 1.0, -12, 0.8f}};
            producer.writtenParts[1] = bass;
            producer.writtenParts[4].lengthBeats = 16.0; // the top loop grooves
        }
    }
};

} // namespace jorv::ui::songtest
