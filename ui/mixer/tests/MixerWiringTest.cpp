// A mixer strip's controls against the engine's own player states: each row writes its
// smoothed parameter's target by its law (EQ bands, the two-sided filter, a synth's cut-off,
// sends, pan, volume, pitch) and the 40 ms poll brings the rows, the volume readout, mute,
// solo and the silenced look back from the state; Option on S solos one channel alone and
// every shown strip shows it at once; a cued player's launch pill blinks every four polls
// and is steady once playing; a playing sample moves the playhead; the insert slots follow
// the rack through its order, toggle in their first 12 pixels and open an editor elsewhere;
// and the input rows write the input matrix's row (and nothing without a matrix), follow
// its gain, LIVE, level and clip marks, and fill the source menu from the main window.
#include "app/tests/UiTestSupport.h"
#include "jorv/state/synth/SynthParams.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/mixer/tests/MixerRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;
using jorv::fx::Effect;
using Row = MixerStrip::Row;

class MixerWiringTest : public jorv::ui::test::MixerRig {
protected:
    void SetUp() override
    {
        makePanel(1200, 700);
        for (int id : {0, 2, 5})
            use(id);
        panel->refreshChannels();
    }
    void TearDown() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
    jorv::PlayerState& state(int id) { return *panel->stateOf(id); }
    MixerStrip& strip(int id) { return *panel->stripOf(id); }
    HFader& row(int id, Row r) { return *strip(id).rows[static_cast<std::size_t>(r)]; }
    void withExtra(int id)
    {
        matrix.channel[static_cast<std::size_t>(id)] = true;
        panel->setInputs(&matrix);
        panel->refreshChannels();
    }
};

TEST_F(MixerWiringTest, EqBandsWriteByTheirLawAndPollBack)
{
    struct Case {
        float v;
        float db;
        const char* text;
    };
    const Case cases[] = {{0.25f, -20.0f, "-20.0"}, {0.75f, 3.0f, "+3.0"}, {0.0f, -40.0f, "KILL"}, {0.5f, 0.0f, "0.0"}};
    for (const Row r : {Row::high, Row::mid, Row::low}) {
        auto& band = row(0, r);
        auto& target = r == Row::high ? state(0).eq.highGainDb : r == Row::mid ? state(0).eq.midGainDb : state(0).eq.lowGainDb;
        for (const auto& c : cases) {
            band.value = c.v;
            band.onChange(c.v);
            EXPECT_FLOAT_EQ(target.get(), c.db) << c.v;
            EXPECT_EQ(band.valueText(), c.text) << c.v;
        }
        target.set(-20.0f);
        panel->pollStrip(0);
        EXPECT_FLOAT_EQ(band.value, 0.25f);
        band.value = 0.9f;
        band.onDoubleClick(); // the reset: 0 dB
        EXPECT_EQ(band.value, 0.5f);
        EXPECT_FLOAT_EQ(target.get(), 0.0f);
    }
}

TEST_F(MixerWiringTest, FilterRowIsTwoSidedForSamplesAndACutoffForSynths)
{
    auto& filter = row(2, Row::filter);
    auto& s = state(2);
    filter.onChange(0.25f);
    EXPECT_NEAR(s.eq.lpFreq.get(), 1264.9f, 0.1f);
    EXPECT_FLOAT_EQ(s.eq.hpFreq.get(), 20.0f);
    EXPECT_EQ(filter.format(0.25f), "LP 1.3k");
    EXPECT_EQ(filter.format(0.5f), "OFF");
    filter.onChange(1.0f);
    EXPECT_FLOAT_EQ(s.eq.lpFreq.get(), 20000.0f);
    EXPECT_NEAR(s.eq.hpFreq.get(), 8000.0f, 0.01f);
    EXPECT_EQ(filter.format(1.0f), "HP 8.0k");
    s.eq.hpFreq.set(20.0f);
    s.eq.lpFreq.set(80.0f);
    panel->pollStrip(2);
    EXPECT_NEAR(filter.value, 0.0f, 1e-5f);
    EXPECT_EQ(filter.label, "FILTER");
    EXPECT_EQ(filter.centred, 1);

    // A synth: the row is its cut-off, not centred, and its reset opens it to 20 kHz.
    s.mode.set(3);
    panel->pollStrip(2);
    EXPECT_EQ(filter.label, "CUTOFF");
    EXPECT_EQ(filter.centred, 0);
    filter.onChange(0.5f);
    EXPECT_NEAR(s.synth.effective(jorv::synth::FltCutoff), 632.46f, 0.5f);
    EXPECT_NEAR(s.eq.lpFreq.get(), 80.0f, 1e-3f); // the channel's own filter is left alone
    filter.onDoubleClick();
    EXPECT_EQ(filter.value, 1.0f);
    EXPECT_NEAR(s.synth.effective(jorv::synth::FltCutoff), 20000.0f, 1.0f);
    panel->pollStrip(2);
    EXPECT_NEAR(filter.value, 1.0f, 1e-4f);
    s.mode.set(0);
    panel->pollStrip(2);
    EXPECT_EQ(filter.label, "FILTER");

    // An extra channel's FILTER row writes its own state.
    withExtra(30);
    row(30, Row::filter).onChange(0.25f);
    EXPECT_NEAR(engine.extraStates[6]->eq.lpFreq.get(), 1264.9f, 0.1f);
    EXPECT_NEAR(s.eq.lpFreq.get(), 80.0f, 1e-3f);
}

TEST_F(MixerWiringTest, SendsPanPitchAndVolume)
{
    auto& s = state(5);
    EXPECT_EQ(strip(5).volumeFader.label, "VOL"); // until the first poll
    const std::pair<Row, jorv::Param<float>*> sends[]
        = {{Row::delay, &s.delaySend}, {Row::reverb, &s.reverbSend}, {Row::drv, &s.drive}, {Row::sidechain, &s.sidechainAmount}};
    for (const auto& [r, target] : sends) {
        row(5, r).onChange(0.35f);
        EXPECT_FLOAT_EQ(target->get(), 0.35f);
        EXPECT_EQ(row(5, r).format(0.35f), "35%");
        target->set(1.7f); // beyond the row: shown at its end
        panel->pollStrip(5);
        EXPECT_EQ(row(5, r).value, 1.0f);
        row(5, r).onDoubleClick();
        EXPECT_FLOAT_EQ(target->get(), 0.0f);
    }
    row(5, Row::pan).onChange(0.25f);
    EXPECT_FLOAT_EQ(s.pan.get(), -0.5f);
    s.pan.set(1.0f);
    panel->pollStrip(5);
    EXPECT_EQ(row(5, Row::pan).value, 1.0f);

    strip(5).pitchField.onChange(3.5f);
    EXPECT_FLOAT_EQ(s.pitchSemitones.get(), 3.5f);
    s.pitchSemitones.set(30.0f);
    panel->pollStrip(5);
    EXPECT_EQ(strip(5).pitchField.value, 24.0f);

    auto& fader = strip(5).volumeFader;
    struct Vol {
        float v;
        const char* readout;
    };
    for (const auto& c : {Vol {2.0f / 3.0f, "0.0dB"}, Vol {1.0f, "+3.5dB"}, Vol {0.0f, "-inf"}}) {
        fader.onChange(c.v);
        EXPECT_FLOAT_EQ(s.volume.get(), 1.5f * c.v);
        panel->pollStrip(5);
        EXPECT_EQ(fader.label, c.readout);
        EXPECT_NEAR(fader.value, c.v, 1e-6f);
    }
}

TEST_F(MixerWiringTest, MuteSoloAndOptionSoloAlone)
{
    withExtra(30);
    auto& solo2 = strip(2).soloPill;
    solo2.onClick();
    strip(5).soloPill.onClick();
    EXPECT_TRUE(state(2).solo.get());
    EXPECT_TRUE(state(5).solo.get());
    EXPECT_TRUE(solo2.on);
    EXPECT_EQ(strip(0).wave.state, 2); // another channel soloed: silenced, shown at once

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    strip(30).soloPill.onClick();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_TRUE(state(30).solo.get());
    EXPECT_FALSE(state(2).solo.get());
    EXPECT_FALSE(state(5).solo.get());
    EXPECT_FALSE(solo2.on); // every shown strip polled at once
    EXPECT_EQ(strip(2).wave.state, 2);
    EXPECT_TRUE(panel->silenced(2));
    EXPECT_FALSE(panel->silenced(30));

    strip(30).soloPill.onClick(); // off again
    strip(2).mutePill.onClick();
    EXPECT_TRUE(state(2).mute.get());
    EXPECT_TRUE(strip(2).mutePill.on);
    EXPECT_TRUE(panel->silenced(2));
    EXPECT_FALSE(panel->silenced(5));
    state(2).outLevel.set(0.8f);
    panel->pollStrip(2);
    EXPECT_EQ(strip(2).volumeFader.level, 0.0f); // a silenced channel's meter shows nothing
    strip(2).mutePill.onClick();
    panel->pollStrip(2);
    EXPECT_FLOAT_EQ(strip(2).volumeFader.level, 0.8f);
}

TEST_F(MixerWiringTest, LaunchPillBlinksWhileCuedAndPlayheadFollowsPlay)
{
    auto& s = state(0);
    auto& pill = strip(0).playPill;
    pill.onClick();
    EXPECT_EQ(s.launchCommand.load(), 1);
    s.playState.set(1);
    std::vector<bool> marks;
    for (int k = 0; k < 9; ++k) {
        panel->pollStrip(0);
        marks.push_back(pill.accent);
        EXPECT_FALSE(pill.on);
    }
    EXPECT_EQ(marks, (std::vector<bool> {false, false, false, true, true, true, true, false, false}));
    s.playState.set(2);
    panel->pollStrip(0);
    EXPECT_TRUE(pill.on);
    EXPECT_FALSE(pill.accent);
    EXPECT_EQ(strip(0).wave.state, 0);
    pill.onClick();
    EXPECT_EQ(s.launchCommand.load(), 2);

    // A playing sample: the playhead at its place on the picture's columns.
    auto sample = std::make_shared<jorv::SampleData>();
    sample->left.assign(1000, 0.1f);
    sample->frames = 1000;
    sample->peak = 0.1f;
    records[0].sample = sample;
    panel->refreshChannels();
    auto& wave = strip(0).wave;
    const int w = wave.getWidth();
    ASSERT_GE(w, 2);
    s.playHead.set(500);
    panel->pollStrip(0);
    EXPECT_FLOAT_EQ(wave.playhead, std::nearbyint(0.5f * static_cast<float>(w - 1)) / static_cast<float>(w - 1));
    s.playState.set(0);
    panel->pollStrip(0);
    EXPECT_EQ(wave.playhead, -1.0f);
    EXPECT_EQ(wave.state, 1);

    // A synth's trace takes the meter's level; a kit's pads their own.
    s.mode.set(3);
    s.outLevel.set(0.6f);
    panel->pollStrip(0);
    EXPECT_FLOAT_EQ(wave.trace.back(), 0.6f);
    s.mode.set(4);
    s.kit.padPeak[2].set(1.4f);
    panel->pollStrip(0);
    EXPECT_EQ(wave.pads[2], 1.0f);
}

TEST_F(MixerWiringTest, InsertSlotsFollowTheRackOrderAndAct)
{
    auto& rack = state(2).rack;
    rack.setKind(0, Effect::comp);
    rack.setKind(1, Effect::tune);
    rack.at(1)->bypass.set(true);
    rack.setKind(3, Effect::eq8);
    rack.move(3, 0); // EQ8 first: the slots show the running order
    panel->pollStrip(2);
    auto& slots = strip(2).slots;
    ASSERT_EQ(strip(2).visibleSlots, 6);
    const std::pair<int, const char*> shown[] = {{1, "EQ8"}, {1, "COMP"}, {2, "TUNE"}, {0, ""}, {0, ""}, {0, ""}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(slots[static_cast<std::size_t>(k)]->state, shown[k].first) << k;
        EXPECT_EQ(slots[static_cast<std::size_t>(k)]->name, shown[k].second) << k;
        EXPECT_EQ(slots[static_cast<std::size_t>(k)]->firstEmpty, k == 3) << k;
    }

    ui::click(*slots[2], {5, 8}); // the toggle zone: TUNE on again
    EXPECT_FALSE(rack.at(2)->bypass.get());
    EXPECT_EQ(slots[2]->state, 1);

    std::vector<std::pair<int, int>> opened;
    juce::Rectangle<int> where;
    panel->onOpenInsert = [&](int id, int slot, juce::Rectangle<int> screen) {
        opened.emplace_back(id, slot);
        where = screen;
    };
    ui::click(*slots[1], {40, 8});
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>> {{2, 1}}));
    EXPECT_EQ(where, slots[1]->getScreenBounds());

    panel->openInsert = [] { return std::pair<int, int> {2, 1}; };
    panel->pollStrip(2);
    panel->pollStrip(5);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(slots[static_cast<std::size_t>(k)]->selected, k == 1) << k;
        EXPECT_FALSE(strip(5).slots[static_cast<std::size_t>(k)]->selected);
    }
    rack.setKind(1, Effect::empty); // emptied elsewhere: the next poll shows it
    panel->pollStrip(2);
    EXPECT_EQ(slots[1]->state, 0);
    EXPECT_TRUE(slots[1]->firstEmpty);
    EXPECT_FALSE(slots[3]->firstEmpty);
}

TEST_F(MixerWiringTest, SelectedPlayerAndStripGestures)
{
    panel->selectedPlayer = [] { return 5; };
    panel->pollStrip(5);
    panel->pollStrip(2);
    EXPECT_TRUE(strip(5).current);
    EXPECT_FALSE(strip(2).current);
    std::vector<int> selected, gone, instruments;
    std::vector<std::pair<int, int>> steps;
    panel->onSelectPlayer = [&](int id) { selected.push_back(id); };
    panel->onGoToPlayer = [&](int id) { gone.push_back(id); };
    panel->onInstrument = [&](int id, InstrumentButton& b) {
        instruments.push_back(id);
        EXPECT_EQ(&b, &strip(id).instrument);
    };
    int refreshes = 0;
    panel->onStepSample = [&](int id, int d) {
        steps.emplace_back(id, d);
        records[static_cast<std::size_t>(id)].word = "NEXT";
        ++refreshes;
    };
    strip(2).onSelect();
    strip(2).onOpen();
    strip(2).instrument.onClick();
    strip(2).stepper.onStep(1);
    EXPECT_EQ(selected, std::vector<int> {2});
    EXPECT_EQ(gone, std::vector<int> {2});
    EXPECT_EQ(instruments, std::vector<int> {2});
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>> {{2, 1}}));
    EXPECT_EQ(strip(2).instrument.label, "NEXT"); // the records are read again after a step
    // Every callback may be empty.
    panel->onSelectPlayer = nullptr;
    panel->onStepSample = nullptr;
    strip(2).onSelect();
    strip(2).stepper.onStep(-1);
}

TEST_F(MixerWiringTest, InputRowsWriteAndFollowTheMatrixRow)
{
    // Without a matrix the input controls change and call nothing.
    int edits = 0;
    panel->onInputEdited = [&](int, bool) { ++edits; };
    strip(2).onGain(6.0f);
    strip(2).onLive(true);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(matrix.gainDb[2], 0.0f);

    withExtra(24);
    std::vector<std::pair<int, bool>> saves;
    panel->onInputEdited = [&](int id, bool now) { saves.emplace_back(id, now); };
    int changes = 0;
    matrix.onChange = [&] { ++changes; };
    auto& extra = strip(24);
    extra.gainFader.onChange(0.625f);
    EXPECT_FLOAT_EQ(matrix.gainDb[24], 6.0f);
    EXPECT_NEAR(matrix.gain[24].get(), 1.9953f, 1e-4f);
    extra.onGain(40.0f); // clamped to the trim's range
    EXPECT_FLOAT_EQ(matrix.gainDb[24], 24.0f);
    extra.livePill.onClick();
    EXPECT_TRUE(matrix.live[24].get());
    EXPECT_TRUE(extra.liveOn);
    EXPECT_TRUE(extra.livePill.on);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(saves, (std::vector<std::pair<int, bool>> {{24, false}, {24, false}, {24, true}}));

    matrix.gainDb[24] = -12.0f;
    matrix.meter[24].set(0.5f);
    matrix.tooHot[24].set(true);
    panel->pollInput(24);
    EXPECT_FLOAT_EQ(extra.gainFader.value, 0.25f);
    EXPECT_FLOAT_EQ(extra.lamp.level, 0.5f);
    EXPECT_TRUE(extra.lamp.hotHeld);
    EXPECT_FALSE(extra.lamp.clipHeld);
    EXPECT_TRUE(extra.removable); // an extra that is on carries its remove box
    extra.lamp.onClick();
    EXPECT_FALSE(matrix.tooHot[24].get());
    EXPECT_FALSE(extra.lamp.hotHeld);

    // The extra's picture: a trace of its input level, active while monitored.
    panel->pollStrip(24);
    EXPECT_EQ(extra.wave.state, 0);
    EXPECT_FLOAT_EQ(extra.wave.trace.back(), 0.5f);
    matrix.live[24].set(false);
    panel->pollStrip(24);
    EXPECT_EQ(extra.wave.state, 1);

    // A player carries a remove box only while it is listed live and its row is on.
    records[2].live = true;
    panel->refreshChannels();
    panel->pollInput(2);
    EXPECT_FALSE(strip(2).removable);
    matrix.channel[2] = true;
    panel->pollInput(2);
    EXPECT_TRUE(strip(2).removable);
}

TEST_F(MixerWiringTest, SourceMenusComeFromTheMainWindow)
{
    withExtra(26);
    std::vector<int> asked;
    panel->inputItems = [&](int id, int& chosen) {
        asked.push_back(id);
        chosen = id == 26 ? 3 : 0;
        return juce::StringArray {"\xe2\x80\x94 default \xe2\x80\x94", "\xe2\x80\x94 none \xe2\x80\x94", "IN 1", "IN 2"};
    };
    panel->refreshInputs();
    EXPECT_EQ(asked, (std::vector<int> {0, 2, 5, 26}));
    EXPECT_EQ(strip(26).sourceField.items.size(), 4);
    EXPECT_EQ(strip(26).sourceField.index, 3);
    EXPECT_EQ(strip(26).sourceNames[3], "IN 2");
    std::vector<std::pair<int, int>> picks;
    panel->onPickInput = [&](int id, int item) { picks.emplace_back(id, item); };
    strip(26).sourceField.onChange(1);
    EXPECT_EQ(picks, (std::vector<std::pair<int, int>> {{26, 1}}));
}

} // namespace
} // namespace jorv::ui
