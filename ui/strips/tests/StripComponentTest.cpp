// The player strip as the main window has it, on a real player state and without a window:
// binding creates its views and a null player leaves them; the resync clamps the rail to the
// player and clears stale slice cuts; slices set the roll's pad rows; view codes pick the
// roll and roll-beside; a playing strip repaints neither the next strip nor more than its
// playhead's columns and meter; the poll blinks an armed player's play pill, lights SC
// unless a kit keys nothing, retries the roll's pattern and follows the loop length; the rail writes the
// player only when bound; drops load only sound files, one onto a kit pad; a badge drag
// starts after six pixels and a player's own badge is refused; the header's gear reopens a
// closed top row and EDIT toggles the row or asks for a track's grid; the view switch turns
// roll-beside on and off; the gear menu's labels, enabling and ticks, the savable tempo and
// the save's flash; the EQ and filter faders follow the player, and stay put while held; the
// name label's short form and flash; the strip's MIDI targets in order with their stem and
// marker rules; cells named for the guide; and the scripted taps and drags on the waveform.
#include "ui/strips/StripComponent.h"

#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/synth/SynthParams.h"
#include "services/scenes/DragPayloads.h"
#include "jorv/state/synth/SynthParams.h"
#include "services/scenes/DragPayloads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {
namespace {

// A constant level in both channels with a matching peak. At 48 kHz, 48000 frames make one second,
// so a playhead frame divided by 48000 is its position in such a sample.
std::shared_ptr<const SampleData> sampleOf(int frames)
{
    auto s = std::make_shared<SampleData>();
    s->name = "kick_heavy_01";
    s->sampleRate = 48000.0f;
    s->frames = frames;
    s->left.assign(static_cast<std::size_t>(frames), 0.25f);
    s->right = s->left;
    s->peak = 0.25f;
    return s;
}

// Both positions are in the component's own coordinates. The component is passed as receiver and
// as originator, and the press position goes in separately, so a handler can measure a drag from
// where it began.
juce::MouseEvent eventOn(juce::Component& c, juce::Point<float> at, juce::Point<float> down, int clicks, bool moved)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks,
        moved);
}

// The order of the members matters. The private HOME stands before anything that may read
// settings, JUCE is up before the first component and goes down after the last, and the strip,
// which keeps a raw pointer to the player, is destroyed before it. The player is number 9 and the
// strip number 1, so a test can tell which of the two a callback reports.
struct StripTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(9);
    std::unique_ptr<StripComponent> strip = std::make_unique<StripComponent>(1);
    std::vector<std::string> calls;

    void SetUp() override { strip->setSize(640, 320); }
    void bind()
    {
        // Binding creates the waveform and the roll after SetUp has sized the strip. Setting the
        // same size again would not lay anything out, so resized() is called directly to place the
        // new views.
        strip->bind(player.get());
        strip->resized();
    }
    void log(const std::string& s) { calls.push_back(s); }
};

// ---- Binding and polling ----

TEST_F(StripTest, BindingMakesViewsAndANullPlayerLeavesThem)
{
    EXPECT_EQ(strip->waveform, nullptr);
    strip->poll(); // unbound: nothing
    strip->syncControls();
    bind();
    ASSERT_NE(strip->waveform, nullptr);
    ASSERT_NE(strip->roll, nullptr);
    EXPECT_FALSE(strip->rollView) << "a fresh binding shows the waveform";
    EXPECT_EQ(strip->controls->player, player.get());
    // The address is kept so that the check after unbinding tells the same view from one built
    // anew.
    const auto* wave = strip->waveform.get();
    strip->bind(nullptr);
    EXPECT_EQ(strip->player, nullptr);
    EXPECT_EQ(strip->controls->player, nullptr);
    EXPECT_EQ(strip->waveform.get(), wave) << "the views stay";
    // Once unbound, the strip must not read the old player any more. If it did, the fader would
    // stand at 0.1 / 1.5.
    player->volume.set(0.1f);
    strip->syncControls();
    EXPECT_NE(strip->volumeFader.value, 0.1f / 1.5f);
}

TEST_F(StripTest, ResyncClampsTheRailAndClearsStaleCuts)
{
    bind();
    struct Case {
        float volume, send;
        float fader, sendFader;
    };
    // The volume fader covers 0 to 1.5, so a volume of 0.75 stands at half and 2.0 stops at the
    // top. The sends map one to one and are held within 0 to 1.
    for (const Case& c : {Case {1.5f, -0.2f, 1.0f, 0.0f}, Case {2.0f, 0.5f, 1.0f, 0.5f}, Case {0.75f, 1.7f, 0.5f, 1.0f}}) {
        player->volume.set(c.volume);
        player->delaySend.set(c.send);
        player->reverbSend.set(c.send);
        strip->syncControls();
        EXPECT_FLOAT_EQ(strip->volumeFader.value, c.fader) << c.volume;
        EXPECT_FLOAT_EQ(strip->dlyFader.value, c.sendFader) << c.send;
        EXPECT_FLOAT_EQ(strip->revFader.value, c.sendFader) << c.send;
    }
    player->mode.set(2);
    strip->setSlices({0.25f, 0.5f}, true);
    EXPECT_EQ(strip->waveform->cuts.size(), 2u);
    // The mode changes behind the strip's back, without a new setSlices call, so it is the resync
    // that has to notice that the cuts no longer apply.
    player->mode.set(0);
    strip->syncControls();
    EXPECT_TRUE(strip->waveform->cuts.empty()) << "out of SLICE mode the cuts go";
    EXPECT_FALSE(strip->waveform->sliceMode);
}

TEST_F(StripTest, SlicesSetThePadRows)
{
    bind();
    struct Case {
        int mode;
        std::vector<float> slices;
        bool padRows;
        int padCount;
        bool kitView;
    };
    // In SLICE mode the roll gets a pad row for each slice, and without slices it goes back to
    // ordinary rows. A kit has eight rows whatever the slices are, and a loop ignores them.
    const Case cases[] = {
        {2, {0.1f, 0.4f, 0.7f}, true, 3, false},
        {2, {}, false, 0, false},
        {4, {}, true, 8, true},
        {4, {0.5f}, true, 8, true},
        {0, {0.5f}, false, 0, false},
    };
    for (const Case& c : cases) {
        player->mode.set(c.mode);
        strip->setSlices(c.slices, c.mode == 2);
        EXPECT_EQ(strip->roll->padRows, c.padRows) << c.mode;
        EXPECT_EQ(strip->roll->padCount, c.padCount) << c.mode;
        EXPECT_EQ(strip->roll->kitView, c.kitView) << c.mode;
        EXPECT_TRUE(strip->roll->autoFit);
    }
}

TEST_F(StripTest, ViewCodesPickTheRollAndRollBeside)
{
    player->mode.set(3); // a synth may show its roll
    bind();
    std::vector<int> changed;
    strip->onViewChanged = [&](int s) { changed.push_back(s); };
    struct Case {
        int code;
        bool beside, roll;
    };
    // Taken before the first code is applied, since codes 1 to 4 overwrite it. Codes outside that
    // range fall back to this preference and show the waveform or engine, not the roll.
    const bool preference = strip->rollBeside;
    // Less one, a code reads as two bits, the lower for the roll view and the higher for
    // roll-beside: 4 - 1 = 3 sets both, 3 - 1 = 2 sets roll-beside alone.
    for (const Case& c : {Case {1, false, false}, Case {2, false, true}, Case {3, true, false}, Case {4, true, true},
             Case {0, preference, false}, Case {-5, preference, false}}) {
        strip->setViewCode(c.code);
        EXPECT_EQ(strip->rollBeside, c.beside) << c.code;
        EXPECT_EQ(strip->rollView, c.roll) << c.code;
    }
    EXPECT_FALSE(changed.empty());
    // rollBeside is the wish and besideShown is what the layout grants, so the strip is made wide
    // enough before the code that asks for both.
    strip->setSize(700, 320);
    strip->setViewCode(4);
    EXPECT_TRUE(strip->besideShown) << "a synth 700 px wide has room for the roll beside";
    EXPECT_TRUE(strip->roll->isVisible());
    EXPECT_TRUE(strip->synthFace.isVisible());
}

TEST_F(StripTest, PollBlinksAnArmedPlayerAndLightsTheSidechain)
{
    bind();
    player->playState.set(1);
    std::vector<bool> dots;
    // The dot marks an armed player and the lit pill a playing one. The expected row depends on
    // the number of polls, so another poll while armed before this loop would shift it.
    for (int k = 0; k < 16; ++k) {
        strip->poll();
        dots.push_back(strip->playPill.dot);
        EXPECT_FALSE(strip->playPill.on);
    }
    // Counts 1..16: the mark shows while (count / 4) is odd.
    const std::vector<bool> expected {false, false, false, true, true, true, true, false, false, false, false, true,
        true, true, true, false};
    EXPECT_EQ(dots, expected);
    player->playState.set(2);
    strip->poll();
    EXPECT_TRUE(strip->playPill.on);
    EXPECT_FALSE(strip->playPill.dot);

    struct Case {
        int mode, keySource;
        bool source, lit;
    };
    // Being a sidechain source is enough to light SC in a loop. A kit also looks at its key
    // source, and with 2 it stays dark although the flag is set.
    for (const Case& c : {Case {0, 0, true, true}, Case {0, 0, false, false}, Case {4, 0, true, true},
             Case {4, 1, true, true}, Case {4, 2, true, false}}) {
        player->mode.set(c.mode);
        player->kit.keySource.set(static_cast<std::uint8_t>(c.keySource));
        player->isSidechainSource.set(c.source);
        strip->poll();
        EXPECT_EQ(strip->scFader.lit, c.lit) << c.mode << " " << c.keySource;
    }
}

using test::RepaintLog;

TEST_F(StripTest, AnArmedPlayerRepaintsOnlyThePillAndOnlyWhenItsMarkBlinks)
{
    bind();
    // JUCE drops the repaints of a hidden component, so without this the log would stay empty and
    // the test would say nothing.
    strip->setVisible(true);
    // The strip first settles as playing, so that going over to armed is a change that happens
    // inside the logged polls.
    player->playState.set(2);
    strip->poll();
    ASSERT_TRUE(strip->playPill.on);
    auto* log = new RepaintLog;
    strip->setCachedComponentImage(log); // the strip owns it from here
    log->whole = 0; // the install's own repaint
    player->playState.set(1);
    for (int k = 0; k < 16; ++k)
        strip->poll();
    EXPECT_EQ(log->whole, 1) << "the strip repaints once, as the player becomes armed";
    // The pill: as it goes out, then each time the mark shows or goes (counts 4, 8, 12, 16).
    EXPECT_EQ(log->areas.size(), 5u);
    // The pill's area in the strip's coordinates, which is the form in which a child's repaint
    // reaches the log installed on its parent.
    const auto pill = strip->getLocalArea(&strip->playPill, strip->playPill.getLocalBounds());
    for (const auto& area : log->areas)
        EXPECT_EQ(area, pill) << area.toString();
    // Taking the log out deletes it, so this has to come after the last look at its areas.
    strip->setCachedComponentImage(nullptr);
}

TEST_F(StripTest, APlayingRollRepaintsOnlyThePlayheadsColumnsAndOnlyWhenItMovesAPixel)
{
    player->mode.set(1); // a one-shot: it has a roll
    bind();
    strip->setRollView(true);
    strip->setVisible(true);
    ASSERT_NE(strip->roll, nullptr);
    ASSERT_TRUE(strip->roll->isVisible());
    player->playState.set(2);
    player->seqBeat.set(0.0);
    strip->poll();
    auto& roll = *strip->roll;
    // The beats in one pixel, measured between two neighbouring columns right after the keys. The
    // steps below are given in this unit, so they hold at whatever zoom the roll opens with.
    const double perPixel = roll.beatAtX(roll.keyWidth() + 1) - roll.beatAtX(roll.keyWidth());
    ASSERT_GT(perPixel, 0.0);
    const struct {
        const char* name;
        double beat;
        std::vector<int> columns; // roll x of each column repainted
    } steps[] = {
        {"less than a pixel on", 0.3 * perPixel, {}},
        {"a pixel on", 1.3 * perPixel, {roll.xOfBeat(0.0), roll.xOfBeat(1.3 * perPixel)}},
        {"far on", 40.0 * perPixel, {roll.xOfBeat(1.3 * perPixel), roll.xOfBeat(40.0 * perPixel)}},
        {"stopped", -1.0, {roll.xOfBeat(40.0 * perPixel)}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The frame as it stood before the playhead moved. The partial repaint is drawn over it
        // further down.
        const auto before = test::render(*strip);
        auto* log = new RepaintLog;
        strip->setCachedComponentImage(log); // the strip owns it from here
        log->whole = 0;
        player->seqBeat.set(step.beat);
        strip->poll();
        // Copied out, because removing the log two lines below destroys it together with its list.
        const auto areas = log->areas;
        EXPECT_EQ(log->whole, 0) << "the strip itself never repaints whole for the playhead";
        strip->setCachedComponentImage(nullptr);
        // Only the note rows of each column: the line is drawn over them alone.
        std::vector<juce::Rectangle<int>> expected;
        for (const int x : step.columns)
            expected.push_back(strip->getLocalArea(&roll, juce::Rectangle<int>(x, 2, 1, roll.gridHeight())));
        EXPECT_EQ(areas, expected);

        // The repaint over the last frame's pixels draws what a whole repaint draws.
        juce::Image partial = before.createCopy();
        {
            juce::Graphics g(partial);
            juce::RectangleList<int> dirty;
            for (const auto& area : areas)
                dirty.add(area);
            // Drawing is limited to the logged areas. A pixel that changed without being reported
            // keeps the old frame's colour and shows up in the comparison with the whole repaint.
            // With no areas at all nothing is drawn, and the two frames must already agree.
            g.reduceClipRegion(dirty);
            strip->paintEntireComponent(g, true);
        }
        const auto whole = test::render(*strip);
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                ASSERT_TRUE(test::sameColour(partial.getPixelAt(x, y), whole.getPixelAt(x, y), 2)) << x << "," << y;
    }
}

// Strips stand in a grid whose neighbours overlap by one pixel, the later one drawn over the
// earlier. A playing strip's playhead and meter repaint only the pixels that change and can be
// seen: the next strip, covering the waveform's last row, stays unpainted, a jump back to the
// loop's start repaints two columns rather than the wave between them, and the window's
// pixels after such a repaint are the ones a whole repaint draws (the playhead left behind
// nowhere).
TEST_F(StripTest, APlayingStripRepaintsNoNeighbourAndOnlyThePlayheadsColumns)
{
    // Counts the paints that reach the lower strip, so the test can show that it was left out and
    // not just that its pixels came out the same.
    struct Counting final : StripComponent {
        using StripComponent::StripComponent;
        void paint(juce::Graphics& g) override
        {
            ++paints;
            StripComponent::paint(g);
        }
        int paints = 0;
    };
    juce::Component hub;
    Counting below(3);
    hub.setSize(641, 322);
    hub.addAndMakeVisible(*strip);
    hub.addAndMakeVisible(below);
    // The upper strip covers rows 0 to 160 and the lower one starts at row 160, so they share that
    // one row. The lower strip was added later and is therefore drawn on top.
    strip->setBounds(0, 0, 641, 161);
    below.setBounds(0, 160, 641, 162); // over the upper strip's last row, as the hub lays them out
    player->mode.set(2);
    bind();
    // The waveform needs a sample before a playhead can stand on it, and the layout is run again
    // afterwards so that the areas measured below are the final ones.
    strip->setSample(sampleOf(48000), "loop.wav", false);
    strip->resized();
    ASSERT_NE(strip->waveform, nullptr);
    auto& wave = *strip->waveform;
    hub.setVisible(true);
    ASSERT_TRUE(wave.isVisible());
    const auto waveArea = hub.getLocalArea(&wave, wave.getLocalBounds());
    ASSERT_EQ(waveArea.getBottom(), strip->getBottom()) << "the waveform reaches the row the next strip covers";
    player->playState.set(2);
    // Half of the one-second sample. This poll puts the line at a known column before logging
    // starts, and the first step is measured from there.
    player->playHead.set(24000);
    strip->poll();

    // The columns a playhead at this frame may touch, in hub coordinates: its own x with one pixel
    // on either side, for a line whose edges spread. The last row is trimmed because the next
    // strip covers it, and a repaint there would make that strip paint.
    const auto column = [&](int frame) {
        const int x = wave.xOfPosition(frame / 48000.0);
        return hub.getLocalArea(&wave, juce::Rectangle<int>(x - 1, 0, 3, wave.getHeight()))
            .getIntersection(waveArea.withTrimmedBottom(1));
    };
    const struct {
        const char* name;
        int frame;
        float level;
    } steps[] = {
        {"a few pixels on", 24600, 0.5f},
        {"far on", 40000, 0.9f},
        {"back to the start", 200, 0.2f},
        {"the meter alone", 200, 0.7f},
    };
    // Where the line stood after the last step. Its column has to be repainted too, or the old
    // line would stay on the screen.
    int frame = 24000;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = test::render(hub);
        auto* log = new RepaintLog;
        hub.setCachedComponentImage(log); // the hub owns it from here
        log->whole = 0;
        player->playHead.set(step.frame);
        player->outLevel.set(step.level);
        strip->poll();
        const auto areas = log->areas;
        EXPECT_EQ(log->whole, 0);
        hub.setCachedComponentImage(nullptr);

        // The logged areas are joined into one region, so that overlapping ones count once and
        // regions can be subtracted from it.
        juce::RectangleList<int> dirty;
        for (const auto& area : areas)
            dirty.add(area);
        EXPECT_FALSE(dirty.intersects(below.getBounds())) << dirty.getBounds().toString();
        // Beyond the meter, only the columns the playhead left and reached.
        auto playhead = dirty;
        // The level meter is drawn within the volume fader and changes with these steps, so its
        // area is taken out first. What remains must belong to the playhead.
        playhead.subtract(hub.getLocalArea(&strip->volumeFader, strip->volumeFader.getLocalBounds()));
        juce::RectangleList<int> columns(column(frame));
        columns.add(column(step.frame));
        auto outside = playhead;
        outside.subtract(columns);
        EXPECT_TRUE(outside.isEmpty()) << outside.getBounds().toString();
        // The playhead's part is empty exactly when the frame did not move. That is the last step,
        // 200 to 200, where the level alone changes.
        EXPECT_EQ(playhead.isEmpty(), step.frame == frame);

        // The repaint, as the window's peer does it, over the last frame's pixels.
        juce::Image partial = before.createCopy();
        // Rendering the hub for the earlier frame painted the lower strip as well, so the count
        // starts again just before the clipped repaint.
        below.paints = 0;
        {
            juce::Graphics g(partial);
            g.reduceClipRegion(dirty);
            hub.paintEntireComponent(g, true);
        }
        EXPECT_EQ(below.paints, 0) << "the next strip repaints nothing";
        const auto whole = test::render(hub);
        // A path's edge pixels may come out one level apart where a clip cuts through it.
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                ASSERT_TRUE(test::sameColour(partial.getPixelAt(x, y), whole.getPixelAt(x, y), 2)) << x << "," << y;
        frame = step.frame;
    }
}

TEST_F(StripTest, PollFollowsTheLoopAndRetriesTheRollsPattern)
{
    bind();
    // The roll publishes nothing until it has been given notes, so an empty set has to come first
    // for the edit below to count.
    strip->setNotes({});
    // Lengths are in hundredths of a bar: 200 shows as 2 in the bar select and makes 2 * 4 = 8
    // beats in the roll.
    player->loopLengthBarsX100.set(200);
    player->seqLengthBarsX100.set(200);
    strip->poll();
    EXPECT_EQ(strip->controls->barLengthSelect->overrideText, "2");
    EXPECT_DOUBLE_EQ(strip->roll->lengthBeats, 8.0) << "the roll follows the player's sequence";
    // Fill the pattern ring (four slots, one always free); the next edit waits.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(player->patterns.push(std::make_shared<const Pattern>()));
    strip->roll->notes.push_back({0.0, 0.25, 0, 0.8f});
    strip->roll->publish();
    EXPECT_NE(strip->roll->pendingPattern, nullptr);
    std::shared_ptr<const Pattern> taken;
    // Stands in for the audio thread taking a pattern. The slot it frees is what the poll's retry
    // needs.
    ASSERT_TRUE(player->patterns.pop(taken));
    strip->poll();
    EXPECT_EQ(strip->roll->pendingPattern, nullptr) << "the poll delivered it";
}

// ---- Rail ----

TEST_F(StripTest, RailWritesOnlyABoundPlayer)
{
    // The rail's callbacks are in place before binding, so a user can move the faders of an empty
    // strip. Without a player they have nowhere to write.
    strip->highFader.onChange(0.0f);
    strip->playPill.onClick();
    EXPECT_FLOAT_EQ(player->eq.highGainDb.get(), 0.0f);
    EXPECT_EQ(player->launchCommand.load(), 0);
    bind();
    struct Case {
        HFader* fader;
        float v;
    };
    // An EQ fader is flat in the middle and its halves have different scales: the lower one
    // reaches down to -40 dB, while 0.75 on the upper one is 3 dB.
    strip->highFader.onChange(0.0f);
    EXPECT_FLOAT_EQ(player->eq.highGainDb.get(), -40.0f);
    strip->lowFader.onChange(0.75f);
    EXPECT_FLOAT_EQ(player->eq.lowGainDb.get(), 3.0f);
    // Below the middle the filter fader moves the low-pass, down to 80 Hz at the left end, and
    // leaves the high-pass open at 20 Hz. The double click returns it to the middle, where both
    // are open.
    strip->filterFader.onChange(0.0f);
    EXPECT_NEAR(player->eq.lpFreq.get(), 80.0f, 0.01f);
    EXPECT_FLOAT_EQ(player->eq.hpFreq.get(), 20.0f);
    strip->filterFader.onDoubleClick();
    EXPECT_FLOAT_EQ(strip->filterFader.value, 0.5f);
    EXPECT_FLOAT_EQ(player->eq.lpFreq.get(), 20000.0f);
    strip->volumeFader.onChange(1.0f);
    EXPECT_FLOAT_EQ(player->volume.get(), 1.5f);
    strip->dlyFader.onChange(0.4f);
    strip->dlyFader.onDoubleClick();
    EXPECT_FLOAT_EQ(player->delaySend.get(), 0.0f);

    strip->playPill.onClick();
    // exchange(0) takes the command as the audio thread would and clears it, so the next check
    // cannot pass on a command left over from this press.
    EXPECT_EQ(player->launchCommand.exchange(0), 1) << "start";
    // The pill decides from the player's own state: pressed while playing it sends stop, otherwise
    // start.
    player->playState.set(2);
    strip->playPill.onClick();
    EXPECT_EQ(player->launchCommand.exchange(0), 2) << "stop";

    // The same double click rests elsewhere for a synth, because its fader is a cut-off that is
    // open at the right end and not in the middle.
    player->mode.set(3);
    strip->filterFader.onDoubleClick();
    EXPECT_FLOAT_EQ(strip->filterFader.value, 1.0f) << "a synth's filter opens fully";
}

// ---- Drops ----

TEST_F(StripTest, DropsLoadOnlySoundFilesAndOneOntoAPad)
{
    const juce::File dir = home.home();
    const juce::File a = dir.getChildFile("a.wav"), b = dir.getChildFile("b.aiff"), c = dir.getChildFile("c.flac");
    // The contents are not sound at all. The drop rules go by the path and by what exists on disk,
    // not by decoding the file.
    for (const auto& f : {a, b, c})
        ASSERT_TRUE(f.replaceWithText("x"));
    const juce::File text = dir.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("x"));
    // A folder with a sound file's extension, to show that the name alone is not enough.
    const juce::File folder = dir.getChildFile("pack.wav");
    ASSERT_TRUE(folder.createDirectory());

    EXPECT_FALSE(strip->isInterestedInFileDrag({folder.getParentDirectory().getFullPathName(), text.getFullPathName()}));
    EXPECT_FALSE(strip->isInterestedInFileDrag({}));
    // One sound file among the dropped paths is enough to take an interest; the rest are sorted
    // out later.
    EXPECT_TRUE(strip->isInterestedInFileDrag({dir.getFullPathName(), a.getFullPathName()}));
    // The unusable paths stand before and between the good ones, to show that they are skipped one
    // by one and the order of the others is kept. The empty and the relative path matter because a
    // juce::File is built from an absolute one.
    const juce::StringArray dropped {folder.getFullPathName(), text.getFullPathName(), a.getFullPathName(), "",
        "relative/x.wav", dir.getChildFile("missing.wav").getFullPathName(), b.getFullPathName(), c.getFullPathName()};
    EXPECT_EQ(StripComponent::audioFilesIn(dropped),
        (juce::StringArray {a.getFullPathName(), b.getFullPathName(), c.getFullPathName()}));

    std::vector<juce::StringArray> hovers, loads;
    std::vector<std::pair<int, juce::String>> pads;
    strip->onDropHover = [&](int, const juce::StringArray& f) { hovers.push_back(f); };
    strip->onLoadFiles = [&](int, const juce::StringArray& f) { loads.push_back(f); };
    strip->onDropOnPad = [&](int, int pad, const juce::File& f) { pads.emplace_back(pad, f.getFileName()); };

    // The mode is set before binding, so the first layout already shows the kit's pads.
    player->mode.set(4);
    bind();
    ASSERT_TRUE(strip->kitFace.isVisible());
    // The pad's bounds are in the kit face's coordinates and a file drag reports in the strip's,
    // so the face's position is added.
    const auto third = strip->kitFace.padBounds(2).getCentre() + strip->kitFace.getPosition();
    strip->fileDragMove(dropped, third.x, third.y);
    EXPECT_EQ(strip->kitFace.dropPad, 2);
    EXPECT_EQ(strip->kitFace.tiles[2]->dropCaption, "a");
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_TRUE(hovers.back().isEmpty()) << "over a pad the strips' preview clears";
    // A pad holds one sound, so the first usable file goes to it and the others are dropped. The
    // general load callback stays silent and the pad's highlight ends.
    strip->filesDropped(dropped, third.x, third.y);
    EXPECT_EQ(pads, (std::vector<std::pair<int, juce::String>> {{2, "a.wav"}}));
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(strip->kitFace.dropPad, -1);

    player->mode.set(0);
    // Lays the strip out for a loop, so the point used next no longer falls on a pad.
    strip->resized();
    strip->fileDragMove(dropped, 20, 100);
    EXPECT_EQ(hovers.back().size(), 3);
    strip->filesDropped(dropped, 20, 100);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].size(), 3) << "all three go into this strip and the ones after it";
    strip->filesDropped({text.getFullPathName()}, 20, 100);
    EXPECT_EQ(loads.size(), 1u) << "nothing left to load";
    EXPECT_TRUE(hovers.back().isEmpty());

    // Without the callback for several files the strip falls back to the one for a single file and
    // passes the first usable path.
    strip->onLoadFiles = nullptr;
    std::vector<juce::String> one;
    strip->onLoadFile = [&](int, const juce::File& f) { one.push_back(f.getFileName()); };
    strip->filesDropped(dropped, 20, 100);
    EXPECT_EQ(one, std::vector<juce::String> {"a.wav"});
}

TEST_F(StripTest, PlayerDragsShowTheCueAndCopyAnotherPlayer)
{
    juce::Component source;
    // A drag as another strip's badge would start it: the description carries the player's number,
    // and the position lies inside the strip.
    const auto drag = [&](int p) {
        return juce::DragAndDropTarget::SourceDetails(
            scenedrag::playerDragDescription(p, juce::Colours::red), &source, {30, 30});
    };
    EXPECT_FALSE(strip->isInterestedInDragSource(drag(4))) << "an unbound strip refuses players";
    bind();
    // The fixture's player is number 9, and copying a player onto itself is refused.
    EXPECT_FALSE(strip->isInterestedInDragSource(drag(9))) << "its own player";
    EXPECT_TRUE(strip->isInterestedInDragSource(drag(4)));
    strip->itemDragEnter(drag(9 - 0)); // the cue names the player, whatever the strip decides
    // Players count from 0 inside and from 1 on screen, so player 9 reads as 10.
    EXPECT_EQ(strip->dropLine1, "COPY PLAYER 10 HERE");
    EXPECT_EQ(strip->dropLine2, "sound, knobs, FX, notes");
    EXPECT_TRUE(strip->dropCueShown);
    strip->itemDragExit(drag(9));
    EXPECT_FALSE(strip->dropCueShown);
    EXPECT_EQ(strip->dropLine1, "COPY PLAYER 10 HERE") << "the lines stay";

    strip->setSample(sampleOf(100), "kick.wav", false);
    // A move refreshes the text as well as an enter does. With a sample loaded the second line
    // first names what would be replaced.
    strip->itemDragMove(drag(3));
    EXPECT_EQ(strip->dropLine2, juce::String(juce::CharPointer_UTF8("replaces kick.wav \xc2\xb7 sound, knobs, FX, notes")));
    std::vector<int> copies;
    // Strip and source share one number, so a single comparison checks both: strip 1 and player 3
    // give 1 * 100 + 3 = 103.
    strip->onCopyPlayer = [&](int s, int from) { copies.push_back(s * 100 + from); };
    strip->itemDropped(drag(3));
    EXPECT_EQ(copies, std::vector<int> {103});
    EXPECT_FALSE(strip->dropCueShown);
}

// A parent that lets the badge be dragged.
struct DragHost : juce::Component, juce::DragAndDropContainer {
};

TEST_F(StripTest, TheBadgeDragStartsAfterSixPixelsOnce)
{
    // JUCE looks for a drag container among the parents of the component that starts a drag, so
    // the strip needs this host before its badge can be dragged.
    DragHost host;
    host.setSize(640, 320);
    host.addAndMakeVisible(*strip);
    strip->setBounds(0, 0, 640, 320);
    // The badge is the first of the header's cells, and its centre leaves room for a press that is
    // clearly inside.
    const auto badge = strip->headerCellRects.front();
    const juce::Point<float> down = badge.getCentre().toFloat();
    // Unbound: no drag.
    strip->mouseDown(eventOn(*strip, down, down, 1, false));
    strip->mouseDrag(eventOn(*strip, down + juce::Point<float>(10, 0), down, 1, true));
    EXPECT_FALSE(strip->dragStarted);
    bind();
    strip->mouseDown(eventOn(*strip, down, down, 1, false));
    EXPECT_TRUE(strip->dragArmed);
    // The distance is measured from the press, not from the last event: 5 pixels are still a
    // click, while the 6 of the next event start the drag.
    strip->mouseDrag(eventOn(*strip, down + juce::Point<float>(5, 0), down, 1, true));
    EXPECT_FALSE(strip->dragStarted) << "5 px";
    strip->mouseDrag(eventOn(*strip, down + juce::Point<float>(6, 0), down, 1, true));
    EXPECT_TRUE(strip->dragStarted) << "6 px";
    strip->mouseDrag(eventOn(*strip, down + juce::Point<float>(20, 0), down, 1, true));
    EXPECT_TRUE(strip->dragStarted) << "once per press";
    // A press outside the badge arms nothing.
    strip->mouseDown(eventOn(*strip, {300.0f, 200.0f}, {300.0f, 200.0f}, 1, false));
    EXPECT_FALSE(strip->dragArmed);
    // The host is a local and ends before the fixture's strip, so the strip is taken out of it
    // first.
    host.removeChildComponent(strip.get());
}

// ---- Header ----

TEST_F(StripTest, GearReopensAClosedTopRowAndEditTogglesTheRow)
{
    bind();
    // Closing the row takes effect at the next layout, which then shows the tab in place of the
    // header.
    strip->topRowClosed = true;
    strip->resized();
    EXPECT_TRUE(strip->headerTab.isVisible());
    ASSERT_TRUE(strip->gear.onClick);
    strip->gear.onClick();
    EXPECT_FALSE(strip->topRowClosed) << "the first press reopens the header";
    EXPECT_FALSE(strip->headerTab.isVisible());

    // The row's starting state is read and not assumed. The two presses are compared with it, so
    // the test holds whichever way the row opens.
    const bool open = strip->editRowOpen;
    strip->editPill.onClick();
    EXPECT_EQ(strip->editRowOpen, !open);
    EXPECT_EQ(strip->editPill.on, !open);
    strip->editPill.onClick();
    EXPECT_EQ(strip->editRowOpen, open);

    // A TRACK whose song has no grid asks for the edit window instead.
    std::vector<int> asked;
    strip->onOpenEdit = [&](int s) { asked.push_back(s); };
    // A tempo of 0 stands for a track without a grid. There is nothing for the row to edit then,
    // so EDIT hands over to the callback with the strip's number.
    strip->setTrack(true, 0.0);
    strip->editPill.onClick();
    EXPECT_EQ(asked, std::vector<int> {1});
    EXPECT_EQ(strip->editRowOpen, open) << "the row is left alone";
}

TEST_F(StripTest, TheViewSwitchTurnsRollBesideOnAndOff)
{
    player->mode.set(3);
    bind();
    strip->setSize(700, 320);
    // Starts from a known state, because roll-beside otherwise comes from a preference.
    strip->rollBeside = false;
    strip->setRollView(false);
    std::vector<int> changed;
    strip->onViewChanged = [&](int s) { changed.push_back(s); };
    // Engine lit alone; clicking the roll cell keeps both lit: the roll stands beside.
    ASSERT_TRUE(strip->viewSwitch.allowBoth);
    // clicked() works out the new pair, engine first and roll second, and leaves the strip alone.
    // The change happens when the pair is handed to onCellsChanged, as below.
    const auto both = strip->viewSwitch.clicked(1);
    EXPECT_EQ(both, std::make_pair(true, true));
    strip->viewSwitch.onCellsChanged(both.first, both.second);
    EXPECT_TRUE(strip->rollBeside);
    EXPECT_TRUE(strip->besideShown);
    EXPECT_TRUE(strip->viewSwitch.engineLit && strip->viewSwitch.rollLit);
    // Clicking the lit engine cell shows the roll alone.
    const auto rollAlone = strip->viewSwitch.clicked(0);
    EXPECT_EQ(rollAlone, std::make_pair(false, true));
    // With both cells lit, a click takes away the one that was hit, so the engine cell leaves the
    // roll. The strip then shows it as its main view and not beside.
    strip->viewSwitch.onCellsChanged(rollAlone.first, rollAlone.second);
    EXPECT_FALSE(strip->rollBeside);
    EXPECT_TRUE(strip->rollView);
    EXPECT_GE(changed.size(), 2u);
    // A loop player never shows its roll.
    strip->rollBeside = true;
    // The wish for roll-beside stays set while the mode changes. A loop does not offer it, so the
    // switch goes back to a single choice and the reason code says why.
    player->mode.set(0);
    strip->setRollView(false);
    strip->resized();
    EXPECT_FALSE(strip->viewSwitch.allowBoth);
    EXPECT_EQ(strip->besideReason, 2);
}

// ---- Gear menu and sample metadata ----

TEST_F(StripTest, SavableTempo)
{
    bind();
    strip->setSample(sampleOf(100), "loop.wav", false);
    struct Case {
        int mode;
        float bpm;
        bool manual, pitchMode, poly;
        int savable;
    };
    // The tempo is rounded before the range is checked: 300.4 becomes 300 and passes, 300.6
    // becomes 301 and does not. A one-shot needs a tempo set by hand, and a kit has none to save
    // even then. -1 stands for nothing to save.
    const Case cases[] = {
        {0, 98.6f, false, false, false, 99},
        {0, 12.0f, false, false, false, -1}, // counts as 20
        {0, 300.4f, false, false, false, 300},
        {0, 300.6f, false, false, false, -1},
        {0, 98.6f, false, true, true, 99}, // a loop's tempo is its own
        {1, 100.0f, true, false, false, 100},
        {1, 100.0f, false, false, false, -1},
        {2, 90.0f, false, true, false, -1},
        {2, 90.0f, false, false, true, -1},
        {4, 90.0f, true, false, false, -1},
    };
    for (const Case& c : cases) {
        player->mode.set(c.mode);
        player->sampleBpm.set(c.bpm);
        player->bpmManual.set(c.manual);
        player->pitchMode.set(c.pitchMode);
        player->poly.set(c.poly);
        EXPECT_EQ(strip->savableBpm(), c.savable) << c.mode << " " << c.bpm;
    }
    player->mode.set(0);
    // A track's tempo is the measured one passed here, not the player's sampleBpm: 127.6 rounds to
    // 128, and 0 means that none was found.
    strip->setTrack(true, 127.6);
    EXPECT_EQ(strip->savableBpm(), 128);
    strip->setTrack(true, 0.0);
    EXPECT_EQ(strip->savableBpm(), -1);
    strip->setTrack(false, 0.0);
    strip->setSample(nullptr, {}, false);
    EXPECT_EQ(strip->savableBpm(), -1);
}

// Separators and headings are passed over, since their ids are not choices. The result points into
// the list it was given, so it is valid as long as that list: a temporary list may be read within
// the same expression, but a kept pointer needs a kept list. A missing id gives null.
const StripComponent::GearItem* item(const std::vector<StripComponent::GearItem>& items, int id)
{
    for (const auto& i : items)
        if (i.id == id && !i.separator && !i.header)
            return &i;
    return nullptr;
}

TEST_F(StripTest, GearMenuItems)
{
    const juce::String dash(juce::CharPointer_UTF8(" \xe2\x80\x94 "));
    // No player: only loading and the sidechain item can act.
    {
        // These labels and states are built without a player, so the menu has to open on an empty
        // strip too. Item 11 is absent here and appears further down, with a player bound and
        // trackStateOf set.
        const auto items = strip->gearItems();
        for (const auto& i : items)
            if (!i.separator && !i.header)
                EXPECT_EQ(i.enabled, i.id == 1 || i.id == 3) << i.label;
        EXPECT_EQ(item(items, 4)->label, "Signalsmith (TS)");
        EXPECT_EQ(item(items, 7)->label, "Save sample metadata");
        EXPECT_EQ(item(items, 11), nullptr);
    }
    bind();
    // Captured by reference, so the cases below can change the answer without installing a new
    // callback.
    bool inLibrary = true;
    strip->isInLibrary = [&](int) { return inLibrary; };
    strip->trackStateOf = [](int) { return 0; };
    strip->setSample(sampleOf(100), "loop.wav", false);
    player->sampleBpm.set(98.6f);
    EXPECT_EQ(item(strip->gearItems(), 7)->label, "Save sample metadata (BPM 99)");
    EXPECT_TRUE(item(strip->gearItems(), 7)->enabled);
    EXPECT_EQ(item(strip->gearItems(), 11)->label, "Play as a track");
    struct Case {
        int mode;
        float bpm;
        bool library, pitchMode;
        const char* suffix;
    };
    // The label gives the reason why nothing can be saved. A tempo of 98 is savable in a loop, so
    // there the library is the obstacle, while 12 fails on the tempo itself. In slices and kits
    // the sample follows the master.
    const Case cases[] = {
        {0, 12.0f, true, false, "BPM follows the master, grab the BPM field first"},
        {0, 98.0f, false, false, "not in the library, ANALYZE its folder first"},
        {2, 98.0f, true, true, "BPM follows the master here, press TS to set one"},
        {4, 98.0f, true, false, "BPM follows the master here, press TS to set one"},
        {1, 98.0f, true, false, "BPM follows the master, grab the BPM field first"},
    };
    for (const Case& c : cases) {
        player->mode.set(c.mode);
        player->sampleBpm.set(c.bpm);
        player->pitchMode.set(c.pitchMode);
        inLibrary = c.library;
        // The list is kept in a variable because the item found in it is read on several lines.
        const auto now = strip->gearItems();
        const auto* save = item(now, 7);
        EXPECT_EQ(save->label, "Save sample metadata" + dash + c.suffix);
        EXPECT_FALSE(save->enabled);
    }
    inLibrary = true;
    player->mode.set(0);
    player->pitchMode.set(true);
    auto items = strip->gearItems();
    EXPECT_FALSE(item(items, 4)->enabled);
    EXPECT_TRUE(item(items, 5)->ticked);
    // Acts on the id alone: the item was disabled in the list above, and choosing it still leaves
    // pitch mode. After that the new list has it enabled and ticked.
    strip->gearChosen(4);
    EXPECT_FALSE(player->pitchMode.get());
    items = strip->gearItems();
    EXPECT_TRUE(item(items, 4)->enabled && item(items, 4)->ticked);

    strip->setTrack(true, 0.0);
    // The state callback decides between the two wordings of item 11: 0 offered to play as a
    // track, 1 offers the way back to a sample.
    strip->trackStateOf = [](int) { return 1; };
    items = strip->gearItems();
    EXPECT_EQ(item(items, 7)->label, "Save sample metadata" + dash + "a TRACK's BPM is measured, none found yet");
    EXPECT_FALSE(item(items, 12)->enabled) << "no grid to edit without a tempo";
    EXPECT_EQ(item(items, 11)->label, "Play as a sample");
    // The pitch flag is set on purpose. For a track the menu passes over it and still ticks
    // time-stretching.
    player->pitchMode.set(true);
    items = strip->gearItems();
    EXPECT_TRUE(item(items, 4)->enabled && item(items, 4)->ticked) << "a TRACK always time-stretches";
    EXPECT_EQ(item(items, 5)->label, "Resample (PITCH)" + dash + "a TRACK always time-stretches");
    EXPECT_FALSE(item(items, 5)->enabled);

    int toggled = 0;
    strip->onSidechainToggled = [&](int) { ++toggled; };
    // Choosing the item flips the player's flag and then reports it, so the owner can bring the
    // other strips in line.
    strip->gearChosen(3);
    EXPECT_TRUE(player->isSidechainSource.get());
    EXPECT_EQ(toggled, 1);
    strip->gearChosen(2);
    EXPECT_EQ(strip->sample, nullptr) << "Clear player";
}

TEST_F(StripTest, SavingTheTempoFlashesInTheNameLabel)
{
    bind();
    strip->setSample(sampleOf(100), "loop.wav", false);
    player->sampleBpm.set(124.0f);
    bool ok = true;
    std::vector<double> saved;
    // The callback's answer decides which text flashes, and it is captured by reference so that
    // the second save can fail.
    strip->onSaveSampleBpm = [&](int, double bpm) {
        saved.push_back(bpm);
        return ok;
    };
    strip->saveSampleMeta();
    EXPECT_EQ(saved, std::vector<double> {124.0});
    EXPECT_EQ(strip->fileName.flashText, "saved 124 BPM");
    const int generation = strip->captionGeneration;
    EXPECT_GT(strip->captionWidth, 0);
    ok = false;
    strip->saveSampleMeta();
    EXPECT_EQ(strip->fileName.flashText, "could not write tags.csv");
    EXPECT_EQ(strip->captionGeneration, generation + 1) << "a second save outdates the first one's restore";
    // With nothing savable the callback is not called at all. The count of two includes the failed
    // save, which did reach it.
    player->sampleBpm.set(12.0f);
    strip->saveSampleMeta();
    EXPECT_EQ(saved.size(), 2u) << "nothing savable";
}

// ---- EQ and filter ----

TEST_F(StripTest, EqAndFilterFadersFollowThePlayer)
{
    bind();
    struct Gain {
        float db, position;
    };
    // The lower half of the fader spans 40 dB: -20 stands at (-20 + 40) / 40 * 0.5 = 0.25. In the
    // upper half 3 dB stands at 0.75. Gains beyond the ends, -60 and 9, rest at the ends.
    for (const Gain& g : {Gain {-60.0f, 0.0f}, Gain {-40.0f, 0.0f}, Gain {-20.0f, 0.25f}, Gain {0.0f, 0.5f},
             Gain {3.0f, 0.75f}, Gain {9.0f, 1.0f}}) {
        player->eq.midGainDb.set(g.db);
        strip->syncEq();
        EXPECT_FLOAT_EQ(strip->midFader.value, g.position) << g.db;
    }
    struct Filter {
        float lp, hp, position;
    };
    // The scale is logarithmic: a low-pass at 1000 Hz stands at 0.5 * ln(1000 / 80) / ln(20000 /
    // 80) = 0.229. An open low-pass lets the high-pass decide, and when both have moved, as in the
    // last case, the low-pass sets the position.
    for (const Filter& f : {Filter {20000.0f, 20.0f, 0.5f}, Filter {1000.0f, 20.0f, 0.229f}, Filter {20000.0f, 400.0f, 0.75f},
             Filter {80.0f, 400.0f, 0.0f}}) {
        player->eq.lpFreq.set(f.lp);
        player->eq.hpFreq.set(f.hp);
        strip->syncEq();
        EXPECT_NEAR(strip->filterFader.value, f.position, 0.002f) << f.lp << " " << f.hp;
    }
    EXPECT_EQ(strip->filterFader.label, "FILTER");
    EXPECT_EQ(strip->filterFader.centred, 1);

    // A player that becomes a synth shows its cut-off on the next poll, and follows it.
    player->mode.set(3);
    // 632.456 is the geometric middle of 20 and 20000, the square root of their product, so on a
    // logarithmic fader it stands at one half.
    player->synth.drive(synth::FltCutoff, 632.456f);
    strip->poll();
    EXPECT_EQ(strip->filterFader.label, "CUTOFF");
    EXPECT_EQ(strip->filterFader.centred, 0);
    EXPECT_NEAR(strip->filterFader.value, 0.5f, 0.002f);
    player->synth.drive(synth::FltCutoff, 20000.0f);
    strip->poll();
    EXPECT_NEAR(strip->filterFader.value, 1.0f, 0.002f);
    // Depends on the last filter case above: its 80 Hz low-pass is still in the player, because
    // the synth's cut-off is kept apart from the sample filter.
    player->mode.set(0);
    strip->poll();
    EXPECT_EQ(strip->filterFader.label, "FILTER");
    EXPECT_NEAR(strip->filterFader.value, 0.0f, 0.002f) << "the sample filter as it was left: closed";

}

TEST_F(StripTest, EqDetailNeedsAPlayer)
{
    strip->showEqDetail(); // unbound: opens nothing
    // The strip itself is not on the desktop, so a count of zero means that no popup has opened.
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

// ---- Name label ----

TEST_F(StripTest, TheNameLabelShortensAndFlashes)
{
    CopyableName& name = strip->fileName;
    struct Case {
        const char* name;
        bool loading;
        const char* shown;
    };
    // The extension goes and ten characters stay, followed by an ellipsis if something was cut. A
    // name that is nothing but an extension is kept, an empty one shows a dash, and a loading name
    // is shown whole. The last case is ten two-byte letters: it fits, so the limit counts
    // characters and not bytes.
    const Case cases[] = {
        {"kick_heavy_01.wav", false, "kick_heavy\xe2\x80\xa6"},
        {"clap.wav", false, "clap"},
        {".wav", false, ".wav"},
        {"", false, "\xe2\x80\x94"},
        {"kick_heavy_01.wav", true, "kick_heavy_01.wav"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.wav", false,
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const Case& c : cases) {
        name.setName(juce::String(juce::CharPointer_UTF8(c.name)), c.loading);
        EXPECT_EQ(name.text(), juce::String(juce::CharPointer_UTF8(c.shown))) << c.name;
    }
    name.flash("saved 124 BPM");
    // A new flash takes the next number, which lets a delayed restore recognise that it belongs to
    // an older one.
    const int first = name.flashGeneration;
    name.flash("could not write tags.csv");
    EXPECT_EQ(name.flashGeneration, first + 1);
    name.setName("other.wav", false);
    EXPECT_TRUE(name.flashText.isEmpty()) << "a new name ends the flash";
    struct Width {
        int name, popup;
    };
    // The popup is 100 pixels wider than the name, held within 230 and 560: 129 gives 229 and is
    // raised to 230, 459 gives 559, and 500 gives 600 and is cut to 560.
    for (const Width& w : {Width {100, 230}, Width {129, 230}, Width {130, 230}, Width {200, 300}, Width {459, 559},
             Width {500, 560}})
        EXPECT_EQ(CopyableName::popupWidth(w.name), w.popup) << w.name;
}

// ---- Map targets, cells and scripted gestures ----

TEST_F(StripTest, MapTargetsInOrder)
{
    auto s3 = std::make_unique<StripComponent>(3);
    MapRegistry registry;
    // The prefix keeps the ids of several strips apart in one registry, and the group is the
    // heading they share.
    s3->registerMapTargets(registry, "s3.", "SCREEN POSITION 4");
    const auto& all = registry.all();
    ASSERT_GE(all.size(), 10u + 24u + 11u);
    const std::vector<std::string> head {"vol", "high", "mid", "low", "filter", "delay", "reverb", "drive", "sc", "play",
        "bpm"};
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(all[i].id, "s3." + head[i]);
    const std::vector<std::string> tail {"stem", "stem.drums", "stem.bass", "stem.vocals", "stem.music", "zoomin",
        "zoomout", "snap", "snapgrid", "start", "end"};
    // The end of the list is checked by counting back from its size, so the targets in the middle
    // may change in number without breaking this part of the test.
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(all[all.size() - tail.size() + i].id, "s3." + tail[i]);
    for (const auto& t : all)
        EXPECT_EQ(t.group, "SCREEN POSITION 4") << t.id;
    EXPECT_EQ(registry.find("s3.vol")->label, "VOLUME");
    EXPECT_EQ(registry.find("s3.play")->kind, static_cast<int>(TargetKind::toggle));
    // The stem target lights the row of stems in the body, so a user mapping it sees which control
    // is meant.
    EXPECT_EQ(registry.find("s3.stem")->highlight, &s3->bodyStems);
}

TEST_F(StripTest, StemTargets)
{
    MapRegistry registry;
    strip->registerMapTargets(registry, "s1.", "SCREEN POSITION 2");
    std::vector<int> sent;
    strip->onPickStem = [&](int, int mask) { sent.push_back(mask); };
    // The target exists even while the sample has no stems. Setting it then must not send a
    // request.
    registry.set("s1.stem", 1.0f);
    EXPECT_TRUE(sent.empty()) << "no stems available";

    StemStatus status;
    status.available = 1;
    strip->setStemStatus(status);
    struct Whole {
        float v;
        int mask;
    };
    // The value is spread over the 15 masks and rounded: 0.5 * 15 = 7.5 gives 8, and 0.04 * 15 =
    // 0.6 gives 1. Mask 15, with every stem in, is sent as 0, the full mix, and values below 0
    // count as 0. Reading goes the other way: mask 5 gives 5 / 15 = 0.333.
    for (const Whole& w : {Whole {1.0f, 0}, Whole {0.5f, 8}, Whole {0.04f, 1}, Whole {-1.0f, 0}}) {
        sent.clear();
        registry.set("s1.stem", w.v);
        EXPECT_EQ(sent, std::vector<int> {w.mask}) << w.v;
    }
    status.stems = 5;
    strip->setStemStatus(status);
    EXPECT_NEAR(registry.find("s1.stem")->get(), 0.333f, 0.001f);

    struct Single {
        const char* id;
        int mask;
        bool memoryFull;
        float v;
        std::vector<int> sent;
    };
    // A single stem adds or removes its own bit in the current mask: music is 8, so 3 becomes 11.
    // Bass added to 13 makes 15, and bass taken from 2 leaves nothing; both are sent as 0.
    const Single singles[] = {
        {"s1.stem.bass", 2, false, 1.0f, {}}, // already in
        {"s1.stem.bass", 2, false, 0.0f, {0}}, // the full mix
        {"s1.stem.bass", 13, false, 1.0f, {0}}, // 15 is the full mix
        {"s1.stem.drums", 1, true, 0.0f, {1}}, // memory full: the same mask again
        {"s1.stem.music", 3, false, 1.0f, {11}},
    };
    for (const Single& s : singles) {
        status.stems = s.mask;
        status.memoryFull = s.memoryFull;
        strip->setStemStatus(status);
        sent.clear();
        registry.set(s.id, s.v);
        EXPECT_EQ(sent, s.sent) << s.id << " " << s.mask;
    }
}

TEST_F(StripTest, MarkerTargets)
{
    MapRegistry registry;
    strip->registerMapTargets(registry, "s1.", "SCREEN POSITION 2");
    // The targets can be read before a player is bound, so they have to answer with the outer ends
    // of a sample.
    EXPECT_EQ(registry.find("s1.start")->get(), 0.0f) << "no waveform yet";
    EXPECT_EQ(registry.find("s1.end")->get(), 1.0f);
    bind();
    strip->setSample(sampleOf(48000 * 8), "loop.wav", false);
    int moved = 0;
    strip->waveform->onChanged = [&] { ++moved; };
    player->mode.set(0);
    player->loopLengthBarsX100.set(0);
    // The end marker limits how far the start may go. A gap of 0.001 is kept between them, so a
    // start of 1.0 stops at 0.6 - 0.001 = 0.599.
    player->markerE.set(0.6f);
    registry.set("s1.start", 1.0f);
    EXPECT_FLOAT_EQ(player->markerL.get(), 0.599f);
    EXPECT_FLOAT_EQ(player->markerS.get(), 0.599f) << "start and loop start linked";
    player->markerL.set(0.3f);
    // The same gap holds from the other side: with the loop start at 0.3, an end of 0.1 stops at
    // 0.301. Both moves are reported to the waveform's callback.
    registry.set("s1.end", 0.1f);
    EXPECT_FLOAT_EQ(player->markerE.get(), 0.301f);
    EXPECT_EQ(moved, 2);

    // A loop locked to bars becomes free markers at the first set.
    player->loopLengthBarsX100.set(200);
    player->markerL.set(0.0f);
    registry.set("s1.end", 0.9f);
    EXPECT_EQ(player->loopLengthBarsX100.get(), 0);
    EXPECT_FLOAT_EQ(player->markerE.get(), 0.9f);

    player->mode.set(1);
    // With the link off, the start moves alone and the loop start keeps its place. Reading the
    // target then gives the start marker.
    player->linkSL.set(false);
    player->markerL.set(0.0f);
    registry.set("s1.start", 0.25f);
    EXPECT_FLOAT_EQ(player->markerS.get(), 0.25f);
    EXPECT_FLOAT_EQ(player->markerL.get(), 0.0f);
    EXPECT_FLOAT_EQ(registry.find("s1.start")->get(), 0.25f);
}

TEST_F(StripTest, CellsForTheGuide)
{
    bind();
    strip->setSample(sampleOf(1000), "loop.wav", false);
    player->mode.set(0);
    player->markerL.set(0.5f);
    auto& wave = *strip->waveform;
    // The view is placed by hand to make the figures simple: the marker at 0.5 lies at x 10 + 100,
    // and the middle row at y 40 + 50 = 90.
    wave.setBounds(10, 40, 200, 100);
    wave.setVisible(true);
    struct Case {
        const char* name;
        juce::Rectangle<int> r;
    };
    // A marker's name may carry an offset in pixels, and the result is held inside the waveform:
    // S-500 stops at its first column and E at its last, 199. In a loop S is found at the loop
    // start, which is the marker set above. Unknown names give an empty rectangle.
    const Case cases[] = {
        {"S+12", {10 + 112, 90, 1, 1}},
        {"s", {10 + 100, 90, 1, 1}},
        {"S-500", {10, 90, 1, 1}},
        {"E", {10 + 199, 90, 1, 1}},
        {"pad9", {}},
        {"pad3.X", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip->cellBounds(c.name), c.r) << c.name;
    EXPECT_EQ(strip->cellBounds("gear"), strip->gear.getBounds());
    EXPECT_EQ(strip->cellBounds("PLAY"), strip->playPill.getBounds());
    EXPECT_FALSE(strip->cellBounds("number").isEmpty());
    EXPECT_EQ(strip->cellBounds("NUMBER"), strip->cellBounds("number")) << "names ignore case";
    EXPECT_TRUE(strip->cellBounds("PITCH").isEmpty()) << "no pitch block outside a TRACK";
    const auto view = strip->cellBounds("view");
    // Where both cells can be lit, the two names stand for the parts of the switch, which together
    // make up its full width.
    if (strip->viewSwitch.allowBoth) {
        EXPECT_EQ(strip->cellBounds("wave").getWidth() + strip->cellBounds("roll").getWidth(), view.getWidth());
    } else {
        EXPECT_EQ(strip->cellBounds("wave"), view) << "the single-choice form gives the whole switch";
    }
}

TEST_F(StripTest, SetSnapReachesTheWaveform)
{
    bind();
    strip->setSample(sampleOf(48000), "loop.wav", false);
    // Switching and grid choice are separate: the waveform's snapping follows the first value
    // alone, and choice 0 does not turn it off.
    for (const auto& [on, choice] : std::vector<std::pair<bool, int>> {{false, 3}, {true, 3}, {true, 0}}) {
        strip->setSnap(on, choice);
        EXPECT_EQ(strip->gridChip.on, on);
        EXPECT_EQ(strip->snapField.index, choice);
        EXPECT_EQ(strip->waveform->snapOn, on) << choice;
    }
}

TEST_F(StripTest, ScriptedGesturesOnTheWaveform)
{
    strip->tapWaveform(0.5f, 0.5f, 2); // no waveform: nothing
    bind();
    player->mode.set(2);
    strip->setSample(sampleOf(48000), "loop.wav", false);
    strip->setSlices({0.2f, 0.8f}, true);
    strip->gridChip.onClick(); // snap off: the tap lands where it is
    auto& wave = *strip->waveform;
    // With 200 pixels across, a hundredth of the sample is 2 pixels. That is how close the tap at
    // 0.81 comes to the cut at 0.8.
    wave.setBounds(0, 40, 200, 100);
    std::vector<std::pair<float, int>> taps;
    std::vector<std::pair<int, float>> drags;
    // Records the position and the index of the cut that was hit, where -1 means that the tap fell
    // between cuts.
    strip->onSliceTap = [&](int, float at, int cut) { taps.emplace_back(at, cut); };
    strip->onSliceDrag = [&](int, int cut, float at) { drags.emplace_back(cut, at); };

    strip->tapWaveform(0.5f, 0.5f, 1);
    EXPECT_TRUE(taps.empty()) << "a single click is no slice tap";
    strip->tapWaveform(0.5f, 0.5f, 2);
    strip->tapWaveform(0.81f, 0.5f, 2);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_FLOAT_EQ(taps[0].first, 0.5f);
    EXPECT_EQ(taps[0].second, -1);
    EXPECT_EQ(taps[1].second, 1) << "the cut under the tap";

    // A drag from the first cut passes its midpoint and its end.
    strip->dragWaveform(0.2f, 0.6f, 0.5f);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[0].first, 0);
    EXPECT_FLOAT_EQ(drags[0].second, 0.4f);
    EXPECT_FLOAT_EQ(drags[1].second, 0.6f);
}

} // namespace
} // namespace jorv::ui
