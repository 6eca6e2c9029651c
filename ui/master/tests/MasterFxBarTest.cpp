// The master effects bar on a master state of its own, driven as the window drives it: the
// seven devices are built as designed (their switches, knobs, meters, and the MORE panels
// that take the extra knobs off the bar); each control writes its parameter's target (the
// CLIP macro drives and lowers the clipper and switches it, the compressor's threshold
// switches it, the limiter's gain is stored as a factor); a preset writes the whole preset at
// once and the knobs and the EQ curve glide to it on an injected clock, and a manual edit of
// the same return stops the glide and drops the highlight; the DELAY switches; the EQ and
// MORE panels exclude each other; flattening; the recorder's caption and format; the poll's
// meter threshold; re-syncing and the new-project presets; the layout at the window's size
// with and without the recorder; and the map targets with their fixed ids and labels.
#include "ui/master/MasterFxBar.h"

#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/MapTargets.h"
#include "ui/master/FxRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jorv::ui {
namespace {

// Member order matters here: the scoped home and the JUCE initialiser are built before the bar and
// destroyed after it, and the bar works on `state` by reference, so `state` has to be declared
// above it. GoogleTest builds a new fixture for each test, so no glide, panel or preset carries
// over from one test to the next.
struct FxBar : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    MasterState state;
    // Milliseconds on the injected clock. Time stands still until a test assigns it, so a glide
    // can be examined at an exact point of its run.
    double now = 1000.0;
    std::unique_ptr<MasterFxBar> bar = std::make_unique<MasterFxBar>(state);
    int panelsChanged = 0;

    // The clock goes in before `startFresh`, so the first presets are already applied on test
    // time. `startFresh` puts both returns on preset 1, ECHO for the delay and MEDIUM for the
    // reverb, and many expectations below start from there. The size is the one whose pixel
    // positions the layout test spells out.
    void SetUp() override
    {
        bar->clock = [this] { return now; };
        bar->onPanelsChanged = [this] { ++panelsChanged; };
        bar->setSize(1057, 81);
        bar->startFresh();
    }
    // It returns a reference, so an unknown name cannot come back as null, and the ASSERT macros
    // need a function returning void. The exception makes GoogleTest fail the test that used the
    // wrong name.
    MasterFxBar::Device& device(const juce::String& name)
    {
        for (auto& d : bar->devices)
            if (d->name == name)
                return *d;
        throw std::runtime_error("no device");
    }
    Knob& knob(const std::string& key)
    {
        Knob* k = bar->knobFor(key);
        if (k == nullptr)
            throw std::runtime_error("no knob " + key);
        return *k;
    }
    // A user's turn of a knob.
    void turn(const std::string& key, float v)
    {
        Knob& k = knob(key);
        // The value is set by hand before the callback because assigning the field calls nothing.
        // With the callback alone, the state would change while the knob still showed its old
        // position.
        k.value = v;
        k.onChange(v);
    }
    // The parameter hides the method of the same name, hence `this->`. The index counts the
    // device's preset pills from 0, in bar order: SLAP, ECHO, DUB for the delay and SHORT, MEDIUM,
    // HUGE for the reverb.
    Pill& preset(const juce::String& device, int i) { return *this->device(device).presets[static_cast<std::size_t>(i)].pill; }
    // Moves the clock first, then polls, because `poll` is what carries a running glide forward to
    // the current time.
    void pollAt(double ms)
    {
        now = ms;
        bar->poll();
    }
};

TEST_F(FxBar, SevenDevicesAsDesigned)
{
    // One expected row per device, in bar order. `bus` is 0 for the delay, 1 for the reverb and -1
    // for a device without a return; the same 0 and 1 index `glides`, `presetIndex` and `eqPanels`
    // in the later tests.
    struct Shape {
        const char* name;
        const char* prefix;
        int bus;
        bool on;
        int presets;
        int switches;
        int knobs; // on the bar
        int more; // in the MORE panel
        int meters;
    };
    const Shape shapes[] = {
        {"SIDECHAIN", "m.sc.", -1, true, 0, 0, 2, 2, 2},
        {"FILTER", "m.filter.", -1, false, 0, 0, 2, 0, 0},
        {"DELAY", "m.delay.", 0, false, 3, 3, 5, 0, 0},
        {"REVERB", "m.reverb.", 1, false, 3, 0, 6, 0, 0},
        {"CLIPPER", "m.clip.", -1, true, 0, 0, 1, 3, 1},
        {"COMPRESSOR", "m.comp.", -1, true, 0, 0, 2, 4, 1},
        {"LIMITER", "m.limit.", -1, true, 0, 0, 2, 1, 1},
    };
    // An ASSERT, since the loop below indexes seven entries and would run past the end of a
    // shorter list.
    ASSERT_EQ(bar->devices.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& d = *bar->devices[i];
        const auto& s = shapes[i];
        EXPECT_EQ(d.name, s.name);
        EXPECT_EQ(d.prefix, s.prefix);
        EXPECT_EQ(d.bus, s.bus) << s.name;
        EXPECT_EQ(d.onPill != nullptr, s.on) << s.name;
        EXPECT_EQ(d.presets.size(), static_cast<std::size_t>(s.presets)) << s.name;
        // The EQ pill is tied to the preset count: the two devices with presets are the two
        // returns, and those are the ones with an EQ.
        EXPECT_EQ(d.eqPill != nullptr, s.presets > 0) << s.name;
        EXPECT_EQ(d.switches.size(), static_cast<std::size_t>(s.switches)) << s.name;
        EXPECT_EQ(d.meters.size(), static_cast<std::size_t>(s.meters)) << s.name;
        int onBar = 0;
        int inPanel = 0;
        for (const auto& k : d.knobs) {
            (k.more ? inPanel : onBar) += 1;
            // Being in a MORE panel is a matter of parentage: such a knob is a child of the panel,
            // so it shows and hides with it. The casts give both branches of the conditional one
            // common pointer type.
            EXPECT_EQ(k.knob->getParentComponent(),
                k.more ? static_cast<juce::Component*>(d.morePanel.get()) : static_cast<juce::Component*>(bar.get()))
                << k.key;
        }
        EXPECT_EQ(onBar, s.knobs) << s.name;
        EXPECT_EQ(inPanel, s.more) << s.name;
        EXPECT_EQ(d.morePill != nullptr, s.more > 0) << s.name;
        EXPECT_EQ(d.morePanel != nullptr, s.more > 0) << s.name;
    }
    // The middle dot is written as its two UTF-8 bytes, and JUCE has to be told the encoding
    // because its plain `const char*` constructor expects ASCII. The space after `\xb7` also ends
    // the hex escape, which would otherwise swallow any hex digit that followed.
    EXPECT_EQ(device("CLIPPER").morePanel->title(), juce::String(juce::CharPointer_UTF8("CLIPPER \xc2\xb7 MORE")));
    // The switch column sits after knob 0, which is TIME; the layout test checks the resulting
    // pixels.
    EXPECT_EQ(device("DELAY").switchAfter, 0);
    EXPECT_EQ(device("SIDECHAIN").onKey, "m.sc.on");

    // The default master state shows CLIP at 0% with the clipper off, the limiter on.
    EXPECT_EQ(knob("m.clip.clip").format(knob("m.clip.clip").value), "0%");
    EXPECT_EQ(device("CLIPPER").onPill->word, "OFF");
    EXPECT_FALSE(device("CLIPPER").onPill->on);
    EXPECT_EQ(device("LIMITER").onPill->word, "ON");
    // The fader runs from 0 to 1 over a gain of 0 to 1.5, so the default gain of 0.85 sits at
    // about 0.567.
    EXPECT_FLOAT_EQ(bar->volume->value, 0.85f / 1.5f);
}

TEST_F(FxBar, KnobsWriteTheirParameterTargets)
{
    // The CLIP macro drives the clipper, lowers its ceiling and switches it; DRIVE and CEIL in
    // the MORE panel follow.
    turn("m.clip.clip", 0.5f);
    EXPECT_FLOAT_EQ(state.clipDriveDb.get(), 3.0f);
    EXPECT_FLOAT_EQ(state.clipCeilingDb.get(), -3.0f);
    EXPECT_TRUE(state.clipOn.get());
    // The expected position is computed from the same knob table and not typed in, because DRIVE
    // and CEIL hold positions while the state holds decibels.
    EXPECT_FLOAT_EQ(knob("m.clip.drive").value, jorv::master::knobPosition(jorv::master::kKnobs[jorv::master::clipDrive], 3.0f));
    EXPECT_FLOAT_EQ(knob("m.clip.ceil").value, jorv::master::knobPosition(jorv::master::kKnobs[jorv::master::clipCeiling], -3.0f));
    EXPECT_FALSE(device("CLIPPER").onPill->on) << "the ON pill shows it at the next sync";
    // A knob callback that changes a flag leaves the pill alone; `syncControls` is the step that
    // reads the state back into the controls. Clicking the pill itself, as with SIDECHAIN below,
    // changes its word without a sync.
    bar->syncControls();
    EXPECT_TRUE(device("CLIPPER").onPill->on);
    turn("m.clip.clip", 0.0f);
    EXPECT_FALSE(state.clipOn.get());

    // The compressor is on whenever its threshold is below 0 dB.
    turn("m.comp.thresh", 1.0f);
    EXPECT_FALSE(state.compOn.get());
    // Turned down from the top so that both directions are covered: position 1.0 has just switched
    // the compressor off, and 0.5 stores -15 dB and switches it on again.
    turn("m.comp.thresh", 0.5f);
    EXPECT_FLOAT_EQ(state.compThresholdDb.get(), -15.0f);
    EXPECT_TRUE(state.compOn.get());

    // The limiter's gain is stored as a factor and shown in decibels.
    const float six = jorv::master::knobPosition(jorv::master::kKnobs[jorv::master::limitGain], 6.0f);
    turn("m.limit.gain", six);
    // 6 dB as a factor is 10^(6/20), about 1.995. The caption converts it back to decibels, and
    // the top of the knob is 12 dB.
    EXPECT_NEAR(state.limitGain.get(), 1.995f, 0.001f);
    EXPECT_EQ(knob("m.limit.gain").format(knob("m.limit.gain").value), "6.0dB");
    EXPECT_EQ(knob("m.limit.gain").format(1.0f), "12dB");

    // Knobs over one parameter write it in its own units; the ON pill inverts its flag.
    struct Plain {
        // Each row pairs a knob key with the parameter it should write. These knobs carry the
        // parameter's own units and not a 0 to 1 position, so the value turned in is expected back
        // unchanged, for example 40 for a pre-delay of 40 ms.
        const char* key;
        float v;
        const Param<float>* target;
    };
    const Plain plain[] = {{"m.filter.cutoff", -0.5f, &state.filterPos}, {"m.reverb.pre", 40.0f, &state.reverbPreDelayMs},
        {"m.delay.wow", 0.25f, &state.delayWow}, {"m.reverb.mix", 1.25f, &state.reverbReturn}};
    for (const auto& p : plain) {
        turn(p.key, p.v);
        EXPECT_FLOAT_EQ(p.target->get(), p.v) << p.key;
    }
    EXPECT_EQ(knob("m.filter.cutoff").format(-0.5f), "LP0.50");
    EXPECT_FLOAT_EQ(knob("m.delay.fdbk").maximum, 0.95f) << "FDBK cannot go above 95%";
    EXPECT_FLOAT_EQ(knob("m.reverb.damp").maximum, 0.877f);
    EXPECT_EQ(knob("m.reverb.damp").format(0.0f), "OFF");

    device("SIDECHAIN").onPill->onClick();
    EXPECT_FALSE(state.sidechainOn.get());
    EXPECT_EQ(device("SIDECHAIN").onPill->word, "OFF");
    bar->volume->onChange(1.0f);
    EXPECT_FLOAT_EQ(state.masterVolume.get(), 1.5f);

    // TIME's words follow sync and feel.
    EXPECT_EQ(knob("m.delay.time").format(0.5f), "1/4");
    // The formatter looks at the sync flag when it is called, so the same position 0.5 that read
    // as a note value now reads as a time.
    device("DELAY").switches[0].pill->onClick(); // SYNC off
    EXPECT_EQ(knob("m.delay.time").format(0.5f), "63ms");
}

TEST_F(FxBar, PresetsWriteAtOnceAndTheControlsGlideOnTheClock)
{
    ASSERT_TRUE(preset("DELAY", 1).on) << "a new project starts on ECHO";
    // The starting values are taken before the press, because the halfway checks measure the
    // distance travelled from them.
    const float fdbkFrom = knob("m.delay.fdbk").value;
    const float hpFrom = bar->eqPanels[0]->eq.valueOf(ColourEq::hpHz);
    now = 2000.0;
    preset("DELAY", 2).onClick(); // DUB
    EXPECT_FLOAT_EQ(state.delayFeedback.get(), 0.72f) << "the sound moves at once";
    EXPECT_FLOAT_EQ(state.delayColour.hpHz.get(), 350.0f);
    EXPECT_TRUE(preset("DELAY", 2).on);
    EXPECT_FALSE(preset("DELAY", 1).on);
    EXPECT_TRUE(bar->glides[0].active);
    EXPECT_FLOAT_EQ(knob("m.delay.fdbk").value, fdbkFrom) << "the knob has not moved yet";

    pollAt(2175.0); // half the time: 87.5 % of the way
    // ECHO's feedback is 0.38 and DUB's is 0.72, so at 87.5 % the knob stands at 0.38 + 0.34 *
    // 0.875 = 0.6775. The fraction fits a cubic ease-out: 1 - (1 - 0.5)^3 = 0.875.
    EXPECT_NEAR(knob("m.delay.fdbk").value, fdbkFrom + (0.72f - fdbkFrom) * 0.875f, 1e-5f);
    EXPECT_NEAR(bar->eqPanels[0]->eq.valueOf(ColourEq::hpHz), hpFrom * std::pow(350.0f / hpFrom, 0.875f), 0.01f)
        << "frequencies glide geometrically";
    // Gains glide linearly in decibels, here from 0 towards 4 dB, which gives 3.5 dB at this
    // point.
    EXPECT_NEAR(bar->eqPanels[0]->eq.valueOf(ColourEq::loDb), 4.0f * 0.875f, 1e-4f);
    EXPECT_TRUE(bar->glides[0].active);

    // 350 ms after the press is the full length of the glide. The poll that reaches it must land
    // on the exact targets and clear the active flag.
    pollAt(2350.0);
    EXPECT_FLOAT_EQ(knob("m.delay.fdbk").value, 0.72f);
    EXPECT_FLOAT_EQ(bar->eqPanels[0]->eq.valueOf(ColourEq::hpHz), 350.0f);
    EXPECT_FALSE(bar->glides[0].active);
    EXPECT_EQ(device("DELAY").switches[1].pill->word, "DOTTED");

    // Pressing the preset the delay already matches starts no glide but highlights it.
    preset("DELAY", 2).onClick();
    EXPECT_FALSE(bar->glides[0].active);
    EXPECT_TRUE(preset("DELAY", 2).on);
    // `presetIndex` holds the highlighted preset of each return, or -1 when there is none.
    EXPECT_EQ(bar->presetIndex[0], 2);
}

TEST_F(FxBar, AManualEditStopsItsReturnsGlide)
{
    now = 5000.0;
    preset("REVERB", 2).onClick(); // HUGE
    // 100 ms into a 350 ms glide, so the controls are still between the old and the new values
    // when the edit comes.
    pollAt(5100.0);
    ASSERT_TRUE(bar->glides[1].active);
    bar->setEqOpen(1);
    ASSERT_TRUE(bar->glides[1].active) << "opening the panel shows the targets but leaves the glide";
    turn("m.reverb.size", 0.6f);
    EXPECT_FALSE(bar->glides[1].active);
    EXPECT_FALSE(preset("REVERB", 2).on);
    EXPECT_EQ(bar->presetIndex[1], -1);
    EXPECT_FLOAT_EQ(knob("m.reverb.decay").value, state.reverbDecay.get()) << "the other knobs snap to the truth";
    // The curve snaps together with the knobs. If it stayed at its halfway point, the panel would
    // show a filter that is not the one being heard.
    EXPECT_FLOAT_EQ(bar->eqPanels[1]->eq.valueOf(ColourEq::hpHz), state.reverbColour.hpHz.get());

    // An EQ edit in the panel counts too, on its own return only.
    preset("DELAY", 0).onClick(); // SLAP
    preset("REVERB", 0).onClick(); // SHORT
    // The last argument makes the curve report the change as a user's edit would. Nothing has
    // polled since the two presets were pressed, so both glides are still running and the test can
    // tell which one the edit stops. The curve's high band is stored as the second bell.
    bar->eqPanels[1]->eq.setValue(ColourEq::hiDb, 3.0f, true);
    EXPECT_FALSE(preset("REVERB", 0).on);
    EXPECT_TRUE(preset("DELAY", 0).on);
    EXPECT_TRUE(bar->glides[0].active);
    EXPECT_FLOAT_EQ(state.reverbColour.bell2Db.get(), 3.0f);
    EXPECT_TRUE(device("REVERB").eqPill->dot);
}

TEST_F(FxBar, TheDelaySwitches)
{
    auto& sw = device("DELAY").switches;
    ASSERT_EQ(sw.size(), 3u);
    EXPECT_EQ(sw[0].key, "m.delay.sync");
    EXPECT_EQ(sw[1].key, "m.delay.feel");
    // FEEL steps through three states, so it counts as a press; SYNC and PING have two and are
    // toggles. The map targets below show the same difference in their kind.
    EXPECT_TRUE(sw[1].press);
    EXPECT_FALSE(sw[2].press);
    sw[1].pill->onClick();
    EXPECT_EQ(state.delayFeel.load(), 1);
    EXPECT_EQ(sw[1].pill->word, "TRIPLET");
    EXPECT_TRUE(sw[1].pill->on);
    sw[1].pill->onClick();
    sw[1].pill->onClick();
    EXPECT_EQ(state.delayFeel.load(), 0) << "straight, triplet, dotted, straight";
    EXPECT_FALSE(preset("DELAY", 1).on) << "a switch is a manual edit";

    now = 9000.0;
    preset("DELAY", 0).onClick(); // SLAP runs free
    ASSERT_FALSE(state.delaySync.load());
    ASSERT_TRUE(bar->glides[0].active);
    EXPECT_FALSE(sw[1].pill->pressable) << "the feel switch is disabled";
    // The handler is called directly, past whatever the pill does with `pressable`, so this checks
    // that the handler itself refuses while the delay runs free.
    sw[1].pill->onClick();
    EXPECT_EQ(state.delayFeel.load(), 0);
    EXPECT_TRUE(bar->glides[0].active) << "a click on it does nothing at all";
    EXPECT_TRUE(preset("DELAY", 0).on);

    sw[2].pill->onClick(); // PING
    EXPECT_TRUE(state.delayPingPong.load());
    EXPECT_TRUE(sw[2].pill->on);
    // PING is an edit of the delay like any other, so it ends the SLAP glide that the refused FEEL
    // click left running.
    EXPECT_FALSE(bar->glides[0].active);
    sw[0].pill->onClick(); // SYNC on again
    EXPECT_TRUE(sw[1].pill->pressable);
    EXPECT_TRUE(sw[0].pill->on);
}

TEST_F(FxBar, OnePanelAtATimeAndFlatteningAReturn)
{
    // `moreOpen` holds an index into `devices`, where COMPRESSOR is 5, while `eqOpen` holds a
    // return, 0 or 1. The two numbers are not interchangeable.
    const int comp = 5;
    device("COMPRESSOR").morePill->onClick();
    EXPECT_EQ(bar->moreOpen, comp);
    EXPECT_TRUE(device("COMPRESSOR").morePill->on);
    device("REVERB").eqPill->onClick();
    EXPECT_EQ(bar->eqOpen, 1);
    EXPECT_EQ(bar->moreOpen, -1);
    EXPECT_FALSE(device("COMPRESSOR").morePill->on);
    EXPECT_TRUE(device("REVERB").eqPill->on);
    device("REVERB").eqPill->onClick();
    EXPECT_EQ(bar->eqOpen, -1);
    EXPECT_FALSE(device("REVERB").eqPill->on);
    // Three notifications for three clicks: opening MORE, swapping it for the EQ, and closing the
    // EQ. The swap closes one panel and opens another but reports once.
    EXPECT_EQ(panelsChanged, 3);

    bar->setEqOpen(0);
    device("LIMITER").morePill->onClick();
    EXPECT_EQ(bar->eqOpen, -1) << "a MORE panel closes the EQ";
    bar->setMoreOpen(1); // FILTER has no MORE panel: closes
    EXPECT_EQ(bar->moreOpen, -1);
    const int before = panelsChanged;
    bar->setMoreOpen(-1);
    // An index that names no return is treated as a request to close, and with nothing open that
    // is no change.
    bar->setEqOpen(7);
    bar->closeEq();
    EXPECT_EQ(panelsChanged, before) << "closing what is closed changes nothing";
    device("SIDECHAIN").morePanel->onClose();
    EXPECT_EQ(panelsChanged, before);

    // FLAT writes the flat targets at once, keeps the bells' frequencies and glides the curve.
    ASSERT_TRUE(device("REVERB").eqPill->dot) << "MEDIUM shapes the reverb";
    now = 20000.0;
    bar->eqPanels[1]->onFlat();
    EXPECT_FLOAT_EQ(state.reverbColour.hpHz.get(), 20.0f);
    EXPECT_FLOAT_EQ(state.reverbColour.lpHz.get(), 20000.0f);
    EXPECT_FLOAT_EQ(state.reverbColour.bell1Hz.get(), 80.0f);
    EXPECT_FALSE(device("REVERB").eqPill->dot);
    EXPECT_FALSE(preset("REVERB", 1).on);
    EXPECT_TRUE(bar->glides[1].active);
    // 400 ms after FLAT, past the end of the glide: a late poll must stop at the target and not
    // overshoot it.
    pollAt(20400.0);
    EXPECT_FLOAT_EQ(bar->eqPanels[1]->eq.valueOf(ColourEq::lpHz), 20000.0f);

    // FLAT on a flat EQ whose panel shows the targets starts no glide but drops the highlight.
    preset("REVERB", 1).onClick();
    pollAt(21000.0);
    // The state is written behind the panel's back, and `syncFromEngine` then brings the curve to
    // it, so the glide would have no distance to cover. Resetting just the two cut frequencies is
    // enough because MEDIUM leaves the bells at 0 dB.
    state.reverbColour.hpHz.set(20.0f);
    state.reverbColour.lpHz.set(20000.0f);
    bar->eqPanels[1]->syncFromEngine();
    bar->eqPanels[1]->onFlat();
    EXPECT_FALSE(bar->glides[1].active);
    EXPECT_EQ(bar->presetIndex[1], -1);
    EXPECT_FALSE(device("REVERB").eqPill->dot);

    // A delay EQ whose only change is a negative zero counts as flat.
    state.delayColour.hpHz.set(20.0f);
    state.delayColour.lpHz.set(20000.0f);
    state.delayColour.bell1Db.set(0.0f);
    // Negative zero equals zero in a floating-point comparison but differs in its sign bit. A
    // flatness check that compared bits would light the dot for an EQ that changes nothing.
    state.delayColour.bell2Db.set(-0.0f);
    bar->refreshEqCell(0);
    EXPECT_FALSE(device("DELAY").eqPill->dot);
}

TEST_F(FxBar, RecorderCaptionAndFormat)
{
    double seconds = 0.0;
    std::vector<bool> formats;
    bar->recordSeconds = [&] { return seconds; };
    bar->onFormat = [&](bool mp3) { formats.push_back(mp3); };
    int records = 0;
    bar->onRecord = [&] { ++records; };

    EXPECT_EQ(bar->recCaption(), "REC");
    bar->setRecording(true);
    EXPECT_EQ(bar->recCaption(), "0:00");
    EXPECT_TRUE(bar->recordButton->recording);
    // Whole seconds are cut off, not rounded: 7.9 shows as 0:07. The caption takes the time from
    // `recordSeconds` during `poll`.
    seconds = 7.9;
    bar->poll();
    EXPECT_EQ(bar->recCaption(), "0:07");
    bar->setRecording(true);
    EXPECT_EQ(bar->recCaption(), "0:07") << "a second start keeps the time";
    bar->setRecording(false);
    EXPECT_EQ(bar->recCaption(), "REC");
    EXPECT_FALSE(bar->recordButton->recording);
    bar->setRecording(true);
    // `seconds` is still 7.9 here, so the zero comes from the new start itself and not from the
    // callback, which is read at the next poll.
    EXPECT_EQ(bar->recCaption(), "0:00");
    bar->recordButton->onClick();
    EXPECT_EQ(records, 1);

    bar->setMp3Available(false);
    // Asking for MP3 while it is unavailable leaves the format at WAV, and the request is not
    // remembered.
    bar->setFormatMp3(true);
    EXPECT_EQ(bar->formatPill->word, "WAV");
    EXPECT_FALSE(bar->formatPill->pressable);
    bar->setMp3Available(true);
    bar->setFormatMp3(true);
    EXPECT_EQ(bar->formatPill->word, "MP3");
    bar->setMp3Available(false);
    EXPECT_EQ(bar->formatPill->word, "WAV");
    EXPECT_TRUE(formats.empty()) << "nothing is reported from the program's side";
    // Getting MP3 back does not restore it: the format stays WAV, which is why the first click
    // below reports true and the second false.
    bar->setMp3Available(true);
    bar->formatPill->onClick();
    bar->formatPill->onClick();
    EXPECT_EQ(formats, (std::vector<bool> {true, false}));
}

// A meter that moves repaints its bar alone, which an opaque child draws: neither the bar
// nor the window beneath paints, no caption is drawn, the pixels after that repaint are the
// ones a whole repaint draws, and those are the ones the bar draws with the child hidden.
TEST_F(FxBar, AMovingMeterRepaintsOnlyItsBar)
{
    auto& meter = device("CLIPPER").meters[0];
    const auto bounds = meter.bounds;
    // The expected column is ten pixels shorter than the meter's bounds, so a lower meter would
    // give it no height.
    ASSERT_GT(bounds.getHeight(), 10);
    state.clipReductionDb.set(-3.0f);
    // Brings the meter to -3 dB before anything is recorded, so that the one repaint logged later
    // comes from the move to -9 dB.
    bar->poll();
    bar->setVisible(true);
    const auto before = test::render(*bar);
    auto* log = new test::RepaintLog;
    bar->setCachedComponentImage(log); // the bar owns it from here
    // Clears whatever installing the log may have counted, leaving the next poll as the sole
    // source of repaints.
    log->whole = 0;
    state.clipReductionDb.set(-9.0f);
    bar->poll();
    // Copied now because removing the cached image below deletes the log. `whole` is read before
    // that point for the same reason.
    const auto areas = log->areas;
    EXPECT_EQ(log->whole, 0);
    bar->setCachedComponentImage(nullptr);
    // The moving bar is six pixels wide and centred in the meter's bounds; the bottom ten pixels
    // are left out of the repaint.
    const juce::Rectangle<int> column(
        bounds.getX() + (bounds.getWidth() - 6) / 2, bounds.getY(), 6, bounds.getHeight() - 10);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], column) << areas[0].toString();

    // JUCE images share their pixels when copied, so a real copy is needed. It starts as the -3 dB
    // picture, and painting through the clip replaces the logged area alone, as a partial repaint
    // on screen would.
    auto partial = before.createCopy();
    {
        test::CountingRenderer renderer(partial);
        juce::Graphics g(renderer);
        g.reduceClipRegion(areas[0]);
        bar->paintEntireComponent(g, true);
        EXPECT_EQ(renderer.glyphs, 0) << "the bar's caption and the device's names stay as they are";
    }
    const auto whole = test::render(*bar);
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            ASSERT_EQ(partial.getPixelAt(x, y).getARGB(), whole.getPixelAt(x, y).getARGB()) << x << "," << y;

    ASSERT_NE(meter.view, nullptr);
    ASSERT_TRUE(meter.view->isVisible());
    // With the child hidden the bar has to draw the meter itself, so the comparison below holds
    // two separate pieces of drawing code to the same pixels.
    meter.view->setVisible(false);
    const auto drawnByTheBar = test::render(*bar);
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            ASSERT_EQ(drawnByTheBar.getPixelAt(x, y).getARGB(), whole.getPixelAt(x, y).getARGB()) << x << "," << y;
}

TEST_F(FxBar, PollMovesMetersPastTheirThresholdAndSyncEndsGlides)
{
    auto& meter = device("CLIPPER").meters[0];
    state.clipReductionDb.set(0.5f);
    bar->poll();
    EXPECT_FLOAT_EQ(meter.shown, 0.5f);
    state.clipReductionDb.set(0.52f);
    bar->poll();
    EXPECT_FLOAT_EQ(meter.shown, 0.5f) << "0.02 is not enough to repaint";
    // The threshold is measured against the value last shown, not the last reading: 0.53 is 0.03
    // away from the shown 0.5 though just 0.01 above the previous poll. This way a slow drift
    // still becomes visible.
    state.clipReductionDb.set(0.53f);
    bar->poll();
    EXPECT_FLOAT_EQ(meter.shown, 0.53f);
    state.outPeak.set(0.7f);
    bar->poll();
    EXPECT_FLOAT_EQ(bar->volume->level, 0.7f);

    // A rate of zero, as before a device is running, falls back to 48000 so the curve has a usable
    // rate to compute with.
    bar->setSampleRate(0.0);
    EXPECT_FLOAT_EQ(bar->eqPanels[0]->sampleRate, 48000.0f);
    bar->setSampleRate(44100.0);
    EXPECT_FLOAT_EQ(bar->eqPanels[1]->sampleRate, 44100.0f);
    bar->setBpm(124.0);
    bar->setBpm(98.0);
    EXPECT_EQ(bar->bpm, 98.0);

    now = 30000.0;
    preset("REVERB", 2).onClick();
    preset("DELAY", 2).onClick();
    // Leaves both glides partway, so the sync has something to end on each return.
    pollAt(30100.0);
    bar->syncControls();
    EXPECT_FALSE(bar->glides[0].active || bar->glides[1].active);
    // A parameter may lie outside its knob's range, in which case the knob stands at the nearest
    // end; hence the clamp on the expected value.
    for (auto& d : bar->devices)
        for (auto& k : d->knobs)
            EXPECT_FLOAT_EQ(k.knob->value, std::clamp(k.read(), k.knob->minimum, k.knob->maximum)) << k.key;
    EXPECT_FLOAT_EQ(bar->eqPanels[1]->eq.valueOf(ColourEq::lpHz), 8000.0f);
    EXPECT_TRUE(preset("REVERB", 2).on) << "sync highlights the preset the state matches";
}

TEST_F(FxBar, ANewProjectTouchesOnlyTheTwoReturns)
{
    // Every value is moved by hand first, so a reset to defaults would be noticed on the
    // parameters that must survive.
    state.scThresholdDb.set(-30.0f);
    state.compOn.set(true);
    state.filterPos.set(0.4f);
    state.masterVolume.set(0.5f);
    state.delayFeedback.set(0.1f);
    state.reverbSize.set(0.9f);
    bar->startFresh();
    EXPECT_FLOAT_EQ(state.scThresholdDb.get(), -30.0f);
    EXPECT_TRUE(state.compOn.get());
    EXPECT_FLOAT_EQ(state.filterPos.get(), 0.4f);
    EXPECT_FLOAT_EQ(state.masterVolume.get(), 0.5f);
    // The volume was written straight to the state, so this also shows that `startFresh` reads the
    // state back into controls it leaves unchanged.
    EXPECT_FLOAT_EQ(bar->volume->value, 0.5f / 1.5f);
    // The feedback of ECHO and, below, the size of MEDIUM replace the hand-set 0.1 and 0.9.
    EXPECT_FLOAT_EQ(state.delayFeedback.get(), 0.38f);
    EXPECT_FLOAT_EQ(state.reverbSize.get(), 0.5f);
    EXPECT_TRUE(preset("DELAY", 1).on);
    EXPECT_TRUE(preset("REVERB", 1).on);
    EXPECT_EQ(bar->presetIndex, (std::array<int, 2> {1, 1}));
}

TEST_F(FxBar, LayoutWithAndWithoutTheRecorder)
{
    bar->showRecorder = true;
    bar->recordButton->setVisible(true);
    bar->formatPill->setVisible(true);
    // Called by hand because the size has not changed, and JUCE lays a component out again only
    // when it does.
    bar->resized();
    // The MASTER column is 86 wide with a recorder: 1057 - 86 = 971. The record button and the
    // caption share a centre line, as 981 + 14 and 979 + 16 are both 995.
    EXPECT_EQ(bar->masterArea, juce::Rectangle<int>(971, 0, 86, 81));
    EXPECT_EQ(bar->volume->getBounds(), juce::Rectangle<int>(971 + 57, 22, 21, 57));
    EXPECT_EQ(bar->captionArea, juce::Rectangle<int>(979, 69, 32, 10));
    EXPECT_EQ(bar->recordButton->getBounds(), juce::Rectangle<int>(981, 31, 28, 28));
    EXPECT_GT(bar->formatPill->getWidth(), 0);

    int x = 0;
    for (const auto& d : bar->devices) {
        EXPECT_EQ(d->bounds.getX(), x) << d->name << ": one pixel after the last";
        EXPECT_EQ(d->bounds.getHeight(), 81);
        // Each device must have room for its header, with one pixel of slack.
        EXPECT_GE(d->bounds.getWidth(), bar->headerNeed(*d) - 1) << d->name;
        x = d->bounds.getRight() + 1;
    }
    EXPECT_EQ(bar->devices.back()->bounds.getRight(), 970) << "one pixel left of the MASTER column";

    // DELAY reads TIME, the SYNC / FEEL / PING column, FDBK, DRIVE, WOW, RTN to its edge.
    auto& delay = device("DELAY");
    const auto column = delay.switchColumn.area;
    EXPECT_LT(knob("m.delay.time").getRight(), column.getX() + 1);
    EXPECT_GT(knob("m.delay.fdbk").getX(), column.getRight() - 1);
    EXPECT_EQ(column.getY(), 18);
    EXPECT_EQ(column.getBottom(), 81);
    EXPECT_EQ(knob("m.delay.rtn").getRight(), delay.bounds.getRight() - 1);
    EXPECT_EQ(delay.switchKeys, juce::StringArray({"SYNC", "FEEL", "PING"}));
    EXPECT_EQ(delay.headerKeys, juce::StringArray({"DELAY", "SLAP", "ECHO", "DUB", "EQ"}));
    EXPECT_EQ(device("LIMITER").headerKeys, juce::StringArray({"LIMITER", "MORE", "ON"}));
    EXPECT_FLOAT_EQ(device("LIMITER").morePanel->cellWidth, std::max(bar->knobWidth, 40.0f));
    for (const auto& m : device("SIDECHAIN").meters)
        EXPECT_EQ(m.bounds.getY(), 22);

    // Without a recorder the MASTER column is 52 wide and holds only the centred fader.
    bar->showRecorder = false;
    bar->resized();
    EXPECT_EQ(bar->masterArea.getWidth(), 52);
    // The fader is 21 wide in a column of 52, so integer division puts it (52 - 21) / 2 = 15
    // pixels in. The devices take over the 34 pixels the column gave up.
    EXPECT_EQ(bar->volume->getBounds(), juce::Rectangle<int>(1005 + 15, 22, 21, 57));
    EXPECT_EQ(bar->devices.back()->bounds.getRight(), 1004);

    // Too small for its contents, nothing gets a negative size.
    bar->setSize(200, 12);
    // The knobs and the fader start below a header taller than this whole bar, so a plain
    // subtraction would give negative heights; they have to stop at zero.
    for (const auto& d : bar->devices)
        for (const auto& k : d->knobs)
            EXPECT_GE(k.knob->getHeight(), 0);
    EXPECT_GE(bar->volume->getHeight(), 0);
}

TEST_F(FxBar, MapTargetsKeepTheirIdsAndLabels)
{
    bar->showRecorder = true;
    MapRegistry r;
    bar->registerMapTargets(r);
    std::vector<std::string> ids;
    for (const auto& t : r.all())
        ids.push_back(t.id);
    // The comparison covers order as well as names. Within a device the order is ON, presets,
    // switches, knobs, then the EQ, and the MASTER targets come last.
    const std::vector<std::string> expected {"m.sc.on", "m.sc.thr", "m.sc.rel", "m.sc.ratio", "m.sc.atk",
        "m.filter.cutoff", "m.filter.res", "m.delay.slap", "m.delay.echo", "m.delay.dub", "m.delay.sync",
        "m.delay.feel", "m.delay.ping", "m.delay.time", "m.delay.fdbk", "m.delay.drive", "m.delay.wow", "m.delay.rtn",
        "m.delay.hp", "m.delay.b1f", "m.delay.b1g", "m.delay.b2f", "m.delay.b2g", "m.delay.lp", "m.reverb.short",
        "m.reverb.medium", "m.reverb.huge", "m.reverb.pre", "m.reverb.size", "m.reverb.decay", "m.reverb.damp",
        "m.reverb.width", "m.reverb.mix", "m.reverb.hp", "m.reverb.b1f", "m.reverb.b1g", "m.reverb.b2f",
        "m.reverb.b2g", "m.reverb.lp", "m.clip.on", "m.clip.clip", "m.clip.drive", "m.clip.ceil", "m.clip.soft",
        "m.comp.on", "m.comp.thresh", "m.comp.mix", "m.comp.ratio", "m.comp.attack", "m.comp.release",
        "m.comp.makeup", "m.limit.on", "m.limit.gain", "m.limit.rel", "m.limit.ceil", "m.volume", "m.record",
        "m.format"};
    EXPECT_EQ(ids, expected);

    struct Label {
        const char* id;
        const char* label;
        const char* group;
        TargetKind kind;
    };
    const Label labels[] = {
        {"m.sc.on", "ON", "MASTER \xc2\xb7 SIDECHAIN", TargetKind::toggle},
        {"m.delay.echo", "ECHO", "MASTER \xc2\xb7 DELAY", TargetKind::press},
        {"m.delay.feel", "FEEL", "MASTER \xc2\xb7 DELAY", TargetKind::press},
        {"m.delay.ping", "PING", "MASTER \xc2\xb7 DELAY", TargetKind::toggle},
        {"m.delay.b1g", "EQ LO GAIN", "MASTER \xc2\xb7 DELAY", TargetKind::value},
        {"m.comp.thresh", "THRESH", "MASTER \xc2\xb7 COMPRESSOR", TargetKind::value},
        {"m.comp.attack", "ATTACK", "MASTER \xc2\xb7 COMPRESSOR", TargetKind::value},
        {"m.comp.release", "RELEASE", "MASTER \xc2\xb7 COMPRESSOR", TargetKind::value},
        {"m.limit.rel", "REL", "MASTER \xc2\xb7 LIMITER", TargetKind::value},
        {"m.volume", "MASTER VOLUME", "MASTER", TargetKind::value},
        {"m.record", "MASTER RECORD", "MASTER", TargetKind::press},
        {"m.format", "WAV / MP3", "MASTER", TargetKind::press},
    };
    for (const auto& l : labels) {
        const MapTarget* t = r.find(l.id);
        ASSERT_NE(t, nullptr) << l.id;
        EXPECT_EQ(t->label, l.label) << l.id;
        EXPECT_EQ(t->group, juce::String(juce::CharPointer_UTF8(l.group)).toStdString()) << l.id;
        EXPECT_EQ(t->kind, static_cast<int>(l.kind)) << l.id;
    }
    // Recording is a press with no value to read back, so its target has no getter, and callers
    // must check before using one.
    EXPECT_FALSE(static_cast<bool>(r.find("m.record")->get));

    // The bells' gain targets snap within 0.1 dB and work with the panel shut.
    struct Gain {
        float v;
        float db;
    };
    // The target's 0 to 1 spans -12 to +12 dB: 0.502 gives 0.048 dB, which snaps to 0, while 0.51
    // gives 0.24 dB and is kept.
    for (const Gain g : {Gain {0.5f, 0.0f}, Gain {0.502f, 0.0f}, Gain {0.51f, 0.24f}, Gain {1.0f, 12.0f}}) {
        r.set("m.delay.b1g", g.v);
        EXPECT_NEAR(state.delayColour.bell1Db.get(), g.db, 1e-3f) << g.v;
    }
    EXPECT_NEAR(r.find("m.delay.b1g")->get(), 1.0f, 1e-6f);
    r.set("m.reverb.hp", 0.0f);
    EXPECT_FLOAT_EQ(state.reverbColour.hpHz.get(), 20.0f);
    r.set("m.reverb.hp", 1.0f);
    EXPECT_NEAR(state.reverbColour.hpHz.get(), 2000.0f, 0.01f);
    EXPECT_TRUE(device("REVERB").eqPill->dot);
    // Target values are scaled to the knob's range, so a full 1.0 stops at the 95 % limit on
    // feedback.
    r.set("m.delay.fdbk", 1.0f);
    EXPECT_FLOAT_EQ(state.delayFeedback.get(), 0.95f);
    r.set("m.clip.on", 1.0f);
    EXPECT_TRUE(state.clipOn.get());
    r.set("m.reverb.huge", 1.0f);
    EXPECT_TRUE(preset("REVERB", 2).on);
    int records = 0;
    bar->onRecord = [&] { ++records; };
    // A press needs a high enough value: 0.2 does nothing and 1.0 fires once, so a controller's
    // release does not start a second recording.
    r.set("m.record", 0.2f);
    r.set("m.record", 1.0f);
    EXPECT_EQ(records, 1);

    // Without a recorder there is nothing to bind "m.record" or "m.format" to.
    MasterState other;
    // A second bar on its own state, with `showRecorder` left at its default. The final size check
    // shows that the two recorder targets are the whole difference.
    MasterFxBar plain(other);
    MapRegistry bare;
    plain.registerMapTargets(bare);
    EXPECT_EQ(bare.find("m.record"), nullptr);
    EXPECT_EQ(bare.find("m.format"), nullptr);
    EXPECT_EQ(bare.size(), expected.size() - 2);
}

} // namespace
} // namespace jorv::ui
