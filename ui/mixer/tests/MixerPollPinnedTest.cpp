// The mixer's 40 ms poll, pinned to what it has always done: each case sets the channels up
// one way (players at rest; rows, pitch and volume moved from the state; a cued player that
// blinks and then plays with its playhead; a synth's trace and a kit's pads; mute and solo;
// inserts with one open and one bypassed; the selected player; extra channels monitored and
// not), runs the polls, and compares three 64-bit hashes with values recorded here: of what
// the strips asked to repaint while they polled, in order (their own repaints and their
// children's areas); of every field the poll writes; and of every pixel the panel paints. A
// changed value means a changed poll: change one only for a change that is meant, and say
// so in the commit. Text is drawn in the system's faces, so a machine with other fonts
// measures other picture values; to record new values, run
//   build/ui/jorv_ui_mixer_tests --gtest_filter='MixerPollPinned.*'
// and copy each "measured" value from the failures into its row.
#include "app/tests/UiTestSupport.h"
#include "jorv/state/synth/SynthParams.h"
#include "tests/support/BitsHash.h"
#include "tests/support/MessageLoop.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/mixer/tests/MixerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;
using jorv::fx::Effect;
using jorv::test::hashBits;

// A one-second sample that rises to its peak.
std::shared_ptr<const jorv::SampleData> risingSample()
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.resize(48000);
    for (std::size_t k = 0; k < s->left.size(); ++k)
        s->left[k] = static_cast<float>(k + 1) / 48000.0f;
    s->frames = 48000;
    s->sampleRate = 48000.0f;
    s->peak = 1.0f;
    return s;
}

std::uint64_t addInt(std::uint64_t h, long long v)
{
    return hashBits(h, static_cast<std::uint64_t>(v));
}

std::uint64_t addFloat(std::uint64_t h, float v)
{
    return hashBits(h, &v, 1);
}

std::uint64_t addText(std::uint64_t h, const juce::String& text)
{
    h = addInt(h, text.length());
    for (const auto c : text)
        h = addInt(h, static_cast<long long>(c));
    return h;
}

std::uint64_t addArea(std::uint64_t h, juce::Rectangle<int> r)
{
    for (const int v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
        h = addInt(h, v);
    return h;
}

class MixerPollPinned : public ui::MixerRig {
protected:
    struct Case {
        const char* name;
        std::function<void()> arrange; // the channels before the polls
        std::function<void()> polls;
        std::uint64_t repaints;
        std::uint64_t fields;
        std::uint64_t picture;
    };

    // Players 0 (a sample), 2 (a synth) and 5 (a kit) on a fresh panel, with the sample's
    // overview shown.
    void makeChannels()
    {
        makePanel(1200, 700);
        records = {};
        use(0, 0, risingSample());
        use(2, 3);
        use(5, 4);
        state(2).mode.set(3);
        state(5).mode.set(4);
        panel->refreshChannels();
        ASSERT_TRUE(jorv::test::pumpUntil([this] { return !strip(0).wave.peaks.empty(); }));
    }

    jorv::PlayerState& state(int id) { return *panel->stateOf(id); }
    MixerStrip& strip(int id) { return *panel->stripOf(id); }
    void pollShown()
    {
        for (const int id : panel->order)
            panel->pollStrip(id);
    }

    std::uint64_t fieldsHash() const
    {
        std::uint64_t h = jorv::test::kBitsHashStart;
        for (const int id : panel->order) {
            const auto i = static_cast<std::size_t>(id);
            const MixerStrip& s = *panel->stripOf(id);
            h = addInt(h, id);
            h = addInt(h, static_cast<long long>(panel->accents[i].getARGB()));
            h = addInt(h, panel->blinkCounts[i]);
            h = addInt(h, panel->cutoffRows[i]);
            h = addInt(h, static_cast<long long>(s.accent.getARGB()));
            h = addInt(h, (s.current ? 1 : 0) + (s.launchBlink ? 2 : 0) + (s.extra ? 4 : 0));
            for (const auto& row : s.rows) {
                h = addFloat(h, row->value);
                h = addText(h, row->label);
                h = addInt(h, row->centred);
            }
            h = addFloat(h, s.pitchField.value);
            h = addFloat(h, s.volumeFader.value);
            h = addFloat(h, s.volumeFader.level);
            h = addFloat(h, s.volumeFader.peak);
            h = addText(h, s.volumeFader.label);
            h = addText(h, s.volumeText);
            for (const auto& slot : s.slots) {
                h = addInt(h, slot->state);
                h = addText(h, slot->name);
                h = addInt(h, (slot->firstEmpty ? 1 : 0) + (slot->selected ? 2 : 0) + (slot->dragging ? 4 : 0));
            }
            for (const Pill* pill : {&s.mutePill, &s.soloPill, &s.playPill})
                h = addInt(h, (pill->on ? 1 : 0) + (pill->accent ? 2 : 0));
            h = addInt(h, s.wave.state);
            h = addInt(h, s.wave.kind);
            h = addFloat(h, s.wave.playhead);
            h = hashBits(h, s.wave.trace.data(), s.wave.trace.size());
            h = hashBits(h, s.wave.pads.data(), s.wave.pads.size());
        }
        return h;
    }

    std::uint64_t pictureHash()
    {
        const juce::Image image = ui::render(*panel);
        std::uint64_t h = jorv::test::kBitsHashStart;
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                h = hashBits(h, static_cast<std::uint64_t>(pixels.getPixelColour(x, y).getARGB()));
        return h;
    }

    // Runs the case's polls with a repaint log on every shown strip; the hash of what each
    // strip's log received, in the order of the shown strips.
    std::uint64_t repaintsHash(const std::function<void()>& polls)
    {
        std::vector<std::pair<int, ui::RepaintLog*>> logs;
        for (const int id : panel->order) {
            auto* log = new ui::RepaintLog();
            strip(id).setCachedComponentImage(log); // the strip owns it
            logs.emplace_back(id, log);
        }
        polls();
        std::uint64_t h = jorv::test::kBitsHashStart;
        for (const auto& [id, log] : logs) {
            h = addInt(h, id);
            h = addInt(h, log->whole);
            for (const auto& area : log->areas)
                h = addArea(h, area);
        }
        for (const auto& entry : logs)
            strip(entry.first).setCachedComponentImage(nullptr);
        return h;
    }

    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            makeChannels();
            c.arrange();
            const std::uint64_t repaints = repaintsHash(c.polls);
            const std::uint64_t fields = fieldsHash();
            const std::uint64_t picture = pictureHash();
            EXPECT_EQ(repaints, c.repaints) << c.name << ": repaints measured " << jorv::test::hashText(repaints);
            EXPECT_EQ(fields, c.fields) << c.name << ": fields measured " << jorv::test::hashText(fields);
            EXPECT_EQ(picture, c.picture) << c.name << ": picture measured " << jorv::test::hashText(picture);
        }
    }
};

TEST_F(MixerPollPinned, RowsPitchVolumeAndPictures)
{
    check({
        {"players at rest", [] {}, [this] { pollShown(); }, 0xc2d6cbe2cc3ea8bcull, 0xf90bcdfc03780726ull,
            0x0d1a5cc9ffd3d8b2ull},
        {"rows, pitch and volume from the state",
            [this] {
                auto& sample = state(0);
                sample.eq.highGainDb.set(-20.0f);
                sample.eq.midGainDb.set(3.0f);
                sample.eq.lowGainDb.set(-40.0f);
                sample.eq.hpFreq.set(20.0f);
                sample.eq.lpFreq.set(1264.9f);
                sample.delaySend.set(0.35f);
                sample.reverbSend.set(1.7f);
                sample.drive.set(std::numeric_limits<float>::quiet_NaN());
                sample.sidechainAmount.set(-0.2f);
                sample.pan.set(-0.5f);
                sample.pitchSemitones.set(30.0f);
                sample.volume.set(1.0f);
                state(2).synth.drive(jorv::synth::FltCutoff, 632.46f);
                state(2).pitchSemitones.set(-7.5f);
                state(2).volume.set(0.0f);
                state(5).volume.set(1.5f);
                state(5).eq.hpFreq.set(8000.0f);
            },
            [this] {
                pollShown();
                pollShown(); // nothing changed: nothing repaints
            },
            0x4756d9a335d6cdf6ull, 0xb33e09522d5eb713ull, 0xa12bfa60dc872fc6ull},
        {"a cued player blinks, then plays with its playhead", [] {},
            [this] {
                auto& s = state(0);
                s.playState.set(1);
                for (int k = 0; k < 9; ++k)
                    panel->pollStrip(0);
                s.playState.set(2);
                for (const int head : {0, 250, 251, 24000, 47999}) {
                    s.playHead.set(head);
                    panel->pollStrip(0);
                }
                s.playState.set(0);
                panel->pollStrip(0);
                s.playState.set(2);
                s.playHead.set(12000);
                panel->pollStrip(0);
            },
            0x37a035b0d398e0efull, 0x57c28303d2e6a5edull, 0x49df5ae75132e4e6ull},
        {"a synth's trace and a kit's pads", [] {},
            [this] {
                for (const float level : {0.25f, 0.6f, 1.4f, 0.0f}) {
                    state(2).outLevel.set(level);
                    state(2).playState.set(level > 0.0f ? 2 : 0);
                    panel->pollStrip(2);
                }
                for (int p = 0; p < 8; ++p)
                    state(5).kit.padPeak[static_cast<std::size_t>(p)].set(0.2f * static_cast<float>(p));
                state(5).outLevel.set(0.4f);
                panel->pollStrip(5);
                panel->pollStrip(5); // the same pads: no repaint
                state(5).kit.padPeak[7].set(0.0f);
                panel->pollStrip(5);
            },
            0x2abd32c1e1017761ull, 0x5a48cb0c48fe08c7ull, 0xf9315a195af0075full},
    });
}

TEST_F(MixerPollPinned, PillsInsertsSelectionAndExtras)
{
    check({
        {"mute, solo and the silenced look",
            [this] {
                for (const int id : {0, 2, 5})
                    state(id).outLevel.set(0.5f);
                state(0).playState.set(2);
            },
            [this] {
                state(2).solo.set(true);
                pollShown();
                state(5).mute.set(true);
                state(2).solo.set(false);
                pollShown();
            },
            0x67fd7b1453fb8827ull, 0xbad76c8f5a17db31ull, 0xf4e0715bbad9852bull},
        {"inserts with one open and one bypassed",
            [this] {
                auto& rack = state(2).rack;
                rack.setKind(0, Effect::comp);
                rack.setKind(1, Effect::tune);
                rack.at(1)->bypass.set(true);
                rack.setKind(3, Effect::eq8);
                panel->openInsert = [] { return std::pair<int, int> {2, 3}; };
            },
            [this] {
                pollShown();
                state(2).rack.setKind(1, Effect::empty);
                panel->pollStrip(2);
            },
            0xe1af7430864d1a04ull, 0x249ae74b919245a9ull, 0x5fb091482e73c8beull},
        {"the selected player", [this] { panel->selectedPlayer = [] { return 5; }; },
            [this] {
                pollShown();
                panel->selectedPlayer = [] { return 0; };
                pollShown();
            },
            0x27f7eaacfc8f4927ull, 0xc6def074e368bc02ull, 0x0c3c8c64b02f31bdull},
        {"extra channels monitored and not",
            [this] {
                matrix.channel[24] = matrix.channel[30] = true;
                panel->setInputs(&matrix);
                panel->refreshChannels();
                matrix.live[24].set(true);
                matrix.meter[24].set(0.5f);
                matrix.meter[30].set(std::numeric_limits<float>::infinity());
                state(30).outLevel.set(0.7f);
            },
            [this] {
                pollShown();
                state(24).solo.set(true);
                matrix.meter[24].set(3.0f);
                pollShown();
            },
            0x4c74a8475e2003cfull, 0xce79e76e421d66bfull, 0xe0548d9c36a2a1a3ull},
    });
}

} // namespace
} // namespace jorv::ui
