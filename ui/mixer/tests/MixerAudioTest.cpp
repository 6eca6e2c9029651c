// The mixer against the engine while it plays: sines come live into a player and an extra
// channel and the engine's master output is read block by block. Every insert kind is added
// from a slot's menu, replaced by every other kind, bypassed and switched on from the menu
// and from the slot's toggle zone, dragged to other positions of the rack and removed from
// the menu and from the editor's REMOVE pill, on both channels; and the strip's rows jump
// volume, pan, the low band, the filter both ways and the sends, and on both channels each EQ
// band from 0 dB to its floor, from there to its top and back to 0 dB. Through all of it the
// output never steps from one frame to the next by much more than the two sines do (a
// click, such as the input's own sign flipping, steps far beyond that), and the audio thread
// neither allocates nor frees.
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "tests/support/EngineHost.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/FxMenu.h"
#include "ui/mixer/MixerPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;
using jorv::fx::Effect;

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kPlayer = 2;
constexpr int kExtra = 3; // channel id 27

class MixerAudioTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::EngineHost host {kRate, kBlock};
    std::array<MixerPanel::Channel, 24> records {};
    std::unique_ptr<MixerPanel> panel;
    std::vector<float> playerIn = std::vector<float>(kBlock), extraIn = std::vector<float>(kBlock);
    long long clock = 0;
    float sign = 1.0f;
    float last = 0.0f;
    bool first = true;
    float worst = 0.0f;
    double heard = 0.0;

    static constexpr double kPlayerHz = 220.0, kExtraHz = 330.0, kAmp = 0.3;

    void SetUp() override
    {
        theme::setMode(theme::dark);
        host.unity(host.player(kPlayer));
        host.extra(kExtra).volume.reset(1.0f);
        host.extra(kExtra).pan.reset(0.0f);
        host.useLive = host.useExtraLive = true;
        host.live[kPlayer] = {playerIn.data(), nullptr, 1.0f};
        host.extraLive[kExtra] = {extraIn.data(), nullptr, 1.0f};
        host.keepHistory = false;
        host.realtime = true;
        records[kPlayer].used = true;
        panel = std::make_unique<MixerPanel>(*host.engine);
        panel->channelFor = [this](int id) { return records[static_cast<std::size_t>(id)]; };
        panel->setSize(1000, 800);
        panel->refreshChannels();
        panel->ensureStrip(24 + kExtra)->setVisible(true);
        panel->order.push_back(24 + kExtra);
        panel->layoutStrips();
        play(9600); // the channels wake and settle
        worst = 0.0f;
    }

    // Runs `frames` of audio, watching the largest step between neighbouring output frames.
    void play(int frames)
    {
        for (int done = 0; done < frames; done += kBlock) {
            for (int k = 0; k < kBlock; ++k) {
                const double t = static_cast<double>(clock + k) / kRate;
                playerIn[static_cast<std::size_t>(k)] = sign * static_cast<float>(kAmp * std::sin(kTwoPi * kPlayerHz * t));
                extraIn[static_cast<std::size_t>(k)] = static_cast<float>(kAmp * std::sin(kTwoPi * kExtraHz * t));
            }
            clock += kBlock;
            host.step();
            for (int k = 0; k < kBlock; ++k) {
                const float v = host.outL[static_cast<std::size_t>(k)];
                ASSERT_TRUE(std::isfinite(v));
                if (!first)
                    worst = std::max(worst, std::abs(v - last));
                first = false;
                last = v;
                heard = std::max(heard, static_cast<double>(std::abs(v)));
            }
        }
    }
    // The most two summed sines step in a frame.
    static float sineStep() { return static_cast<float>(kAmp * kTwoPi * (kPlayerHz + kExtraHz) / kRate); }

    jorv::fx::Rack& rack(int id) { return panel->stateOf(id)->rack; }
    void menu(int id, int position, const char* text, bool inReplace)
    {
        for (const auto& item : fxui::menuItems(rack(id), position))
            if (item.text == text && item.inReplace == inReplace) {
                fxui::apply(rack(id), position, item);
                panel->pollStrip(id);
                return;
            }
        FAIL() << "no menu item " << text;
    }
    void drop(int id, int from, int to)
    {
        panel->pollStrip(id);
        auto* strip = panel->stripOf(id);
        const auto b = strip->slots[static_cast<std::size_t>(to)]->getBounds();
        // Over the lower half of the target when moving down, the upper half when moving up.
        const int y = to > from ? b.getY() + b.getHeight() - 2 : b.getY() + 1;
        const auto at = panel->getLocalPoint(strip, juce::Point<int>(20, y));
        const juce::DragAndDropTarget::SourceDetails details {MixerPanel::fxDragDescription(id, from), nullptr, at};
        const Effect moved = rack(id).at(from)->kind.get();
        panel->itemDropped(details);
        ASSERT_EQ(rack(id).at(to)->kind.get(), moved) << from << " to " << to;
    }
};

TEST_F(MixerAudioTest, TheInputsSignFlipWouldBeHeardAsAClick)
{
    play(4800);
    const float steady = worst;
    EXPECT_GT(heard, 0.3);
    EXPECT_LT(steady, 1.1f * sineStep());
    sign = -1.0f;
    play(4800);
    EXPECT_GT(worst, 8.0f * sineStep()); // far beyond the bound the mixer's edits are held to
}

TEST_F(MixerAudioTest, EveryInsertKindAddedReplacedReorderedAndRemovedWhilePlayingNeverClicks)
{
    const Effect kinds[] = {Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::crusher,
        Effect::doubler, Effect::tune};
    for (const int id : {kPlayer, 24 + kExtra}) {
        for (const Effect kind : kinds) {
            menu(id, 0, jorv::fx::nameOf(kind), false); // added to an empty slot
            play(2400);
            for (const Effect other : kinds) { // replaced by every kind, itself included
                menu(id, 0, jorv::fx::nameOf(other), true);
                play(1200);
                menu(id, 0, jorv::fx::nameOf(kind), true);
                play(1200);
            }
            menu(id, 0, "BYPASS", false);
            play(1200);
            menu(id, 0, "TURN ON", false);
            play(1200);
            menu(id, 0, "REMOVE", false);
            play(2400);
        }
        // Four inserts at once, bypassed from the slot's toggle zone and dragged about.
        menu(id, 0, "FLANGER", false);
        menu(id, 1, "CRUSHER", false);
        menu(id, 2, "PHASER", false);
        menu(id, 3, "TUNE", false);
        play(4800);
        auto* strip = panel->stripOf(id);
        for (int k = 0; k < 12; ++k) {
            ui::click(*strip->slots[static_cast<std::size_t>(k % 4)], {5, 8});
            play(700);
            drop(id, k % 4, (k * 3 + 1) % 4);
            play(700);
        }
        // Removed from the editor's REMOVE pill, one after the other.
        for (int k = 3; k >= 0; --k) {
            FxEditor editor(*host.engine, id, k, theme::extra, "IN");
            int closes = 0;
            editor.onClose = [&] { ++closes; };
            editor.removePill.onClick();
            ASSERT_EQ(closes, 1);
            ASSERT_EQ(rack(id).at(k)->kind.get(), Effect::empty);
            play(2400);
        }
    }
    EXPECT_LT(worst, 2.0f * sineStep()) << "sine step " << sineStep();
    EXPECT_TRUE(host.heap.clean()) << host.heap.allocations << " allocations, " << host.heap.frees << " frees";
}

TEST_F(MixerAudioTest, AnInsertFromTheMenuIsHeard)
{
    panel->stripOf(24 + kExtra)->mutePill.onClick(); // the player alone
    play(9600);
    heard = 0.0;
    play(4800);
    const double dry = heard;
    EXPECT_GT(dry, 0.25);
    menu(kPlayer, 2, "EQ8", false);
    for (int band = 0; band < 8; ++band)
        rack(kPlayer).at(2)->params[static_cast<std::size_t>(band)].set(-15.0f);
    play(9600);
    heard = 0.0;
    play(4800);
    EXPECT_LT(heard, 0.5 * dry); // every band down 15 dB
    menu(kPlayer, 2, "BYPASS", false);
    play(9600);
    heard = 0.0;
    play(4800);
    EXPECT_NEAR(heard, dry, 0.01);
}

TEST_F(MixerAudioTest, RowJumpsReachThePlayerSmoothly)
{
    auto& strip = *panel->stripOf(kPlayer);
    using Row = MixerStrip::Row;
    const auto jump = [&](Row r, float v) {
        strip.rows[static_cast<std::size_t>(r)]->onChange(v);
        play(4800);
    };
    strip.volumeFader.onChange(0.0f);
    play(4800);
    strip.volumeFader.onChange(1.0f);
    play(4800);
    strip.volumeFader.onChange(2.0f / 3.0f);
    play(2400);
    for (const float v : {0.0f, 1.0f, 0.5f})
        jump(Row::pan, v);
    for (const float v : {0.0f, 1.0f, 0.5f})
        jump(Row::low, v);
    for (const float v : {0.0f, 1.0f, 0.5f})
        jump(Row::filter, v);
    for (const Row r : {Row::delay, Row::reverb})
        for (const float v : {1.0f, 0.0f})
            jump(r, v);
    // A sweeping filter moves the waveform faster than the plain sines: a little more room.
    EXPECT_LT(worst, 3.0f * sineStep()) << "sine step " << sineStep();
    EXPECT_TRUE(host.heap.clean());
}

TEST_F(MixerAudioTest, EqBandJumpsReachBothChannelsSmoothly)
{
    using Row = MixerStrip::Row;
    // Row positions: 0 is -40 dB, 0.5 is 0 dB, 1 is +6 dB.
    struct Jump {
        Row row;
        float to;
        const char* what;
    };
    const Jump jumps[] = {
        {Row::high, 0.0f, "HIGH 0 to -40 dB"},
        {Row::high, 1.0f, "HIGH -40 to +6 dB"},
        {Row::high, 0.5f, "HIGH +6 to 0 dB"},
        {Row::mid, 0.0f, "MID 0 to -40 dB"},
        {Row::mid, 1.0f, "MID -40 to +6 dB"},
        {Row::mid, 0.5f, "MID +6 to 0 dB"},
        {Row::low, 0.0f, "LOW 0 to -40 dB"},
        {Row::low, 1.0f, "LOW -40 to +6 dB"},
        {Row::low, 0.5f, "LOW +6 to 0 dB"},
    };
    for (const int id : {kPlayer, 24 + kExtra}) {
        auto& strip = *panel->stripOf(id);
        for (const Jump& j : jumps) {
            worst = 0.0f;
            strip.rows[static_cast<std::size_t>(j.row)]->onChange(j.to);
            play(9600); // the glide, and a band's settling back at 0 dB
            // A band changes how loud the sines are, never steps them: the inserts' bound.
            EXPECT_LT(worst, 2.0f * sineStep()) << "channel " << id << ", " << j.what << "; sine step " << sineStep();
        }
    }
    EXPECT_TRUE(host.heap.clean()) << host.heap.allocations << " allocations, " << host.heap.frees << " frees";
}

TEST_F(MixerAudioTest, MuteAndSoloPillsSilenceTheChannels)
{
    auto& player = *panel->stripOf(kPlayer);
    auto& extra = *panel->stripOf(24 + kExtra);
    const auto level = [&] {
        play(9600); // the gates fade
        heard = 0.0;
        play(4800);
        return heard;
    };
    EXPECT_GT(level(), 0.5);
    extra.soloPill.onClick(); // the extra alone: only its sine is left
    const double soloed = level();
    EXPECT_GT(soloed, 0.25);
    EXPECT_LT(soloed, 0.35);
    extra.soloPill.onClick();
    player.mutePill.onClick();
    extra.mutePill.onClick();
    EXPECT_LT(level(), 1e-4);
    EXPECT_LT(worst, 2.0f * sineStep());
    EXPECT_TRUE(host.heap.clean());
}

} // namespace
} // namespace jorv::ui
