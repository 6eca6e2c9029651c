// The CREATE settings and their panel without a window: which edits leave the defaults; the
// instrument cell's text and state for every source and choice (the strip's own instrument
// under KEEP and MIDI), the menu picks that rewrite the whole cell and the menu each source
// opens; LOOP disabling the song controls while keeping their values; the energy bars' levels;
// Escape only without modifiers; the render row's cycle (RENDER n, running, GRAB, refused,
// nothing on, a completion after the panel is gone) and the grab's six-pixel drag; the bands
// and controls at the full 721 x 359 size, on narrower and lower panels, and the cell dump; and
// the texts a build composes (build line, RND outcome, settings line, build by name).
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "ui/create/BuildLines.h"
#include "ui/create/CreatePanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using jorv::ui::CreatePanel;
using jorv::ui::CreateSettings;
using jorv::ui::RenderKind;
namespace create = jorv::ui::create;

juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

// A left-button event at (x, y) on `c`, its press made at `down`.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> at, juce::Point<float> down)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
        juce::Time(), down, juce::Time(), 1, false);
}

TEST(CreateSettingsTest, WhatLeavesTheDefaults)
{
    EXPECT_TRUE(CreateSettings {}.isDefault());
    const std::vector<std::pair<const char*, std::function<void(CreateSettings&)>>> edits {
        {"slot off", [](CreateSettings& s) { s.slots[3].on = false; }},
        {"midi", [](CreateSettings& s) { s.slots[0].source = CreateSettings::Midi; }},
        {"rnd", [](CreateSettings& s) { s.slots[7].source = CreateSettings::Rnd; }},
        {"family", [](CreateSettings& s) { s.slots[1].family = 4; }},
        {"instrument", [](CreateSettings& s) { s.slots[1].instrument = 11; }},
        {"random", [](CreateSettings& s) { s.slots[2].random = true; }},
        {"kit", [](CreateSettings& s) { s.slots[2].kit = true; }},
        {"preset", [](CreateSettings& s) { s.slots[2].preset = "PAD"; }},
        {"keep bpm", [](CreateSettings& s) { s.keepBpm = true; }},
        {"keep key", [](CreateSettings& s) { s.keepKey = true; }},
        {"loop", [](CreateSettings& s) { s.song = false; }},
        {"section off", [](CreateSettings& s) { s.sections[5] = false; }},
        {"energy pinned", [](CreateSettings& s) { s.energy[3] = 5; }},
        {"fills", [](CreateSettings& s) { s.fills = 1; }},
    };
    for (const auto& [name, edit] : edits) {
        CreateSettings s;
        edit(s);
        EXPECT_FALSE(s.isDefault()) << name;
    }
    CreateSettings wordOnly;
    wordOnly.slots[4].word = "kalimba";
    EXPECT_TRUE(wordOnly.isDefault());
}

struct CreatePanelTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    CreateSettings settings;
    std::unique_ptr<CreatePanel> panel;
    int changes = 0, closes = 0;
    std::array<int, 8> instruments {-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, 8> families {-1, -1, -1, -1, -1, -1, -1, -1};
    struct Request {
        std::vector<int> positions;
        RenderKind kind;
        CreatePanel::RenderDone done;
    };
    std::vector<Request> requests;
    struct Menu {
        int position, top, family, code;
        std::string name;
        std::function<void(int, int, std::string)> pick;
    };
    std::vector<Menu> menus;

    void SetUp() override
    {
        theme::setMode(theme::dark);
        panel = std::make_unique<CreatePanel>();
        panel->instrumentOf = [this](int i) { return instruments[static_cast<std::size_t>(i)]; };
        panel->familyOf = [this](int i) { return families[static_cast<std::size_t>(i)]; };
        panel->instrumentNameOf = [](int) { return std::string(); };
        panel->onSettingsChanged = [this] { ++changes; };
        panel->onClose = [this] { ++closes; };
        panel->onRender = [this](const std::vector<int>& p, RenderKind k, CreatePanel::RenderDone d) {
            requests.push_back({p, k, std::move(d)});
        };
        panel->openMenu = [this](int i, juce::Rectangle<int>, int top, int family, int code, std::string name,
                              std::function<void(int, int, std::string)> pick) {
            menus.push_back({i, top, family, code, std::move(name), std::move(pick)});
        };
        panel->setSettings(&settings);
        panel->setSize(721, 359);
        panel->sync();
    }
    CreatePanel::Row& row(int i) { return panel->rows[static_cast<std::size_t>(i)]; }
    static void click(jorv::ui::Pill& p)
    {
        if (p.pressable && p.onClick)
            p.onClick();
    }
};

TEST_F(CreatePanelTest, TheCellShowsWhatEachSourceAndChoiceAsks)
{
    instruments[0] = 11; // the strip plays a bass
    families[0] = 4;
    families[1] = 5; // only a family known
    struct Case {
        const char* name;
        int position;
        std::function<void(CreateSettings::Slot&)> set;
        const char* text;
        bool lit, outlined, enabled;
    };
    const std::vector<Case> cases {
        {"ai auto", 0, [](auto&) {}, "AUTO \xe2\x96\xbe", false, true, true},
        {"ai kit", 0, [](auto& s) { s.kit = true; }, "DRUM KIT", true, false, true},
        {"ai preset", 0, [](auto& s) { s.preset = "WARM PAD"; }, "SYNTH WARM PAD", true, false, true},
        {"ai family", 0, [](auto& s) { s.family = 6; }, "ALL MELODIES", true, false, true},
        {"rnd keep", 0, [](auto& s) { s.source = CreateSettings::Rnd; }, nullptr, false, true, true},
        {"rnd keep family only", 1, [](auto& s) { s.source = CreateSettings::Rnd; }, "HARMONY \xe2\x96\xbe", false,
            true, true},
        {"rnd keep empty strip", 2, [](auto& s) { s.source = CreateSettings::Rnd; }, "- \xe2\x96\xbe", false, true,
            true},
        {"rnd random", 0,
            [](auto& s) {
                s.source = CreateSettings::Rnd;
                s.random = true;
            },
            "RANDOM \xe2\x96\xbe", true, false, true},
        {"rnd family", 0,
            [](auto& s) {
                s.source = CreateSettings::Rnd;
                s.family = 2;
            },
            "ALL DRUMS-HIGH", true, false, true},
        {"rnd keeps an ai kit lit", 2,
            [](auto& s) {
                s.source = CreateSettings::Rnd;
                s.kit = true;
            },
            "- \xe2\x96\xbe", true, false, true},
        {"midi", 1, [](auto& s) { s.source = CreateSettings::Midi; }, "HARMONY", false, true, false},
    };
    for (const auto& c : cases) {
        settings = {};
        c.set(settings.slots[static_cast<std::size_t>(c.position)]);
        panel->sync();
        const auto& cell = *row(c.position).cell;
        if (c.text != nullptr)
            EXPECT_EQ(row(c.position).cellText, u8(c.text)) << c.name;
        EXPECT_EQ(cell.word, row(c.position).cellText) << c.name;
        EXPECT_EQ(cell.on, c.lit) << c.name;
        EXPECT_EQ(cell.accent, c.outlined) << c.name;
        EXPECT_EQ(cell.pressable, c.enabled) << c.name;
    }
    // KEEP on a strip with an instrument shows the instrument's label and the arrow.
    settings = {};
    settings.slots[0].source = CreateSettings::Rnd;
    panel->sync();
    EXPECT_TRUE(row(0).cellText.endsWith(u8(" \xe2\x96\xbe")));
    EXPECT_TRUE(row(0).cellText.startsWith("BASS")) << row(0).cellText;
}

TEST_F(CreatePanelTest, MenuPicksRewriteTheWholeCell)
{
    // AI: a kit, then an instrument with a word, then AUTO.
    click(*row(3).cell);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].top, 1);
    EXPECT_EQ(menus[0].code, -1);
    menus[0].pick(-1, -3, "");
    EXPECT_TRUE(settings.slots[3].kit);
    EXPECT_EQ(changes, 1);
    click(*row(3).cell);
    EXPECT_EQ(menus[1].code, -3); // the kit is ticked
    menus[1].pick(6, 14, "kalimba");
    const auto& s = settings.slots[3];
    EXPECT_FALSE(s.kit);
    EXPECT_EQ(s.family, 6);
    EXPECT_EQ(s.instrument, 14);
    EXPECT_EQ(s.word, "kalimba");
    menus[1].pick(-1, -4, "WARM PAD"); // a preset clears the instrument
    EXPECT_EQ(s.preset, "WARM PAD");
    EXPECT_EQ(s.instrument, -1);
    EXPECT_TRUE(s.word.empty());

    // A cell kept from AI stays when the source changes, and an RND pick clears it.
    click(*row(3).rnd);
    EXPECT_EQ(settings.slots[3].preset, "WARM PAD");
    click(*row(3).cell);
    EXPECT_EQ(menus.back().top, 2);
    menus.back().pick(-2, -2, "");
    EXPECT_TRUE(s.random);
    EXPECT_TRUE(s.preset.empty());
    click(*row(3).cell);
    EXPECT_EQ(menus.back().code, -2);
    EXPECT_EQ(menus.back().family, -2);

    // A MIDI cell opens nothing; back on AI it shows its stored choice again.
    click(*row(3).midi);
    const auto count = menus.size();
    panel->pickInstrument(3);
    EXPECT_EQ(menus.size(), count);
    click(*row(3).rnd);
    EXPECT_EQ(row(3).cellText, u8("RANDOM \xe2\x96\xbe"));

    // A pick arriving after the panel has gone changes nothing.
    click(*row(5).cell);
    auto late = menus.back().pick;
    panel.reset();
    late(-1, -3, "");
    EXPECT_FALSE(settings.slots[5].kit);
}

TEST_F(CreatePanelTest, LoopKeepsTheSongValuesAndDisablesTheirControls)
{
    click(*panel->sectionPills[1]);
    panel->energyBars.onChange(3, 4);
    click(*panel->fillPills[5]);
    ASSERT_FALSE(settings.sections[1]);
    click(*panel->loopPill);
    EXPECT_FALSE(settings.song);
    EXPECT_FALSE(panel->sectionPills[0]->pressable);
    EXPECT_FALSE(panel->fillPills[0]->pressable);
    EXPECT_FALSE(panel->energyBars.enabled);
    EXPECT_FALSE(panel->sectionPills[0]->on); // not lit in LOOP
    panel->sectionPills[0]->onClick(); // a click that gets through changes nothing
    panel->fillPills[0]->onClick();
    EXPECT_TRUE(settings.sections[0]);
    EXPECT_EQ(settings.fills, 6);
    click(*panel->songPill);
    EXPECT_FALSE(settings.sections[1]);
    EXPECT_EQ(settings.energy[3], 4);
    EXPECT_EQ(settings.fills, 6);
    EXPECT_TRUE(panel->fillPills[5]->on);
    EXPECT_EQ(panel->energyBars.values[3], 4);

    click(*panel->keepBpmPill);
    EXPECT_EQ(panel->keepBpmPill->word, "KEEP BPM");
    click(*panel->keepBpmPill);
    EXPECT_EQ(panel->keepBpmPill->word, "AI PICKS BPM");
    click(*panel->allOffPill);
    EXPECT_EQ(row(0).number->word, u8("1  \xc2\xb7  OFF"));
    click(*panel->everyMidiPill);
    EXPECT_EQ(settings.slots[7].source, CreateSettings::Midi);
    EXPECT_FALSE(panel->everyMidiPill->on); // the EVERY PLAYER pills never stay lit
    EXPECT_EQ(panel->summary(), "0 on");
    click(*row(2).number);
    EXPECT_EQ(panel->summary(), u8("1 on \xc2\xb7 1 MIDI"));
}

TEST(CreateEnergyBarsTest, LevelsOfAPress)
{
    // (x, y) in a 22-pixel-high component -> (bar, energy).
    struct Case {
        int x, y, bar, energy;
    };
    for (const Case c : {Case {0, 21, 0, 0}, Case {0, 20, 0, 0}, Case {0, 19, 0, 1}, Case {14, 0, 1, 5},
             Case {70, 11, 5, 3}, Case {200, 15, 5, 2}, Case {-5, 10, 0, 3}}) {
        const auto [bar, energy] = CreatePanel::EnergyBars::levelAt(c.x, c.y, 22);
        EXPECT_EQ(bar, c.bar) << c.x << "," << c.y;
        EXPECT_EQ(energy, c.energy) << c.x << "," << c.y;
    }
}

TEST_F(CreatePanelTest, EnergyBarsCallOnlyForANewLevel)
{
    int calls = 0;
    auto& bars = panel->energyBars;
    bars.onChange = [&calls](int, int) { ++calls; };
    bars.setSize(75, 22);
    const auto press = [&bars](int x, int y) {
        const juce::Point<float> at {float(x), float(y)};
        bars.mouseDown(mouseAt(bars, at, at));
    };
    press(2, 0);
    press(2, 1);
    EXPECT_EQ(calls, 1);
    press(2, 21); // the bottom two pixels unpin
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(bars.values[0], 0);
    bars.enabled = false;
    press(2, 0);
    EXPECT_EQ(calls, 2);
}

TEST_F(CreatePanelTest, EscapeClosesOnlyWithoutModifiers)
{
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
    for (const auto mod : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
             juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier}) {
        EXPECT_FALSE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, mod, 0)));
    }
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(closes, 1);
}

TEST_F(CreatePanelTest, TheRenderRowCycle)
{
    settings.slots[1].on = false;
    panel->sync();
    EXPECT_EQ(panel->renderPill->word, "RENDER 7");
    click(*panel->midiPill);
    EXPECT_EQ(changes, 0); // the kind is no settings change
    click(*panel->renderPill);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].positions, (std::vector<int> {0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(requests[0].kind, RenderKind::midi);
    EXPECT_EQ(panel->status, u8("writing the parts\xe2\x80\xa6"));
    EXPECT_FALSE(panel->renderPill->pressable);
    panel->startRender(); // a second start while one is out does nothing
    EXPECT_EQ(requests.size(), 1u);

    requests[0].done({"/tmp/a.mid", "/tmp/b.mid"}, "2 files written");
    EXPECT_FALSE(panel->rendering);
    EXPECT_FALSE(panel->renderPill->isVisible());
    EXPECT_TRUE(panel->grab.isVisible());
    EXPECT_EQ(panel->grab.label(), u8("GRAB 2 FILES  \xe2\x86\x92  DAW"));
    EXPECT_EQ(panel->status, "2 files written");
    click(*panel->samplesPill); // the kind keeps the files
    EXPECT_TRUE(panel->grab.isVisible());
    click(*panel->keepKeyPill); // a settings change drops them
    EXPECT_FALSE(panel->grab.isVisible());
    EXPECT_TRUE(panel->renderPill->isVisible());

    // A busy render page answers before startRender returns.
    panel->onRender = [](const std::vector<int>&, RenderKind, CreatePanel::RenderDone done) {
        done({}, "a render is already going");
    };
    panel->startRender();
    EXPECT_FALSE(panel->rendering);
    EXPECT_TRUE(panel->renderPill->pressable);
    EXPECT_EQ(panel->status, "a render is already going");

    // Nothing on: a disabled RENDER, and a start through the hook says so and sends nothing.
    click(*panel->allOffPill);
    EXPECT_EQ(panel->renderPill->word, "RENDER");
    EXPECT_FALSE(panel->renderPill->pressable);
    panel->onRender = [this](const std::vector<int>& p, RenderKind k, CreatePanel::RenderDone d) {
        requests.push_back({p, k, std::move(d)});
    };
    panel->startRender();
    EXPECT_EQ(panel->status, "switch a player on first");
    EXPECT_EQ(requests.size(), 1u);

    // A completion after the panel has gone is dropped.
    click(*panel->allOnPill);
    panel->startRender();
    ASSERT_EQ(requests.size(), 2u);
    auto late = requests[1].done;
    panel.reset();
    late({"/tmp/c.wav"}, "1 file written");
}

TEST_F(CreatePanelTest, GrabStartsOneDragPastSixPixels)
{
    auto& grab = panel->grab;
    grab.setSize(170, 22);
    int drags = 0;
    grab.startDrag = [&drags](const juce::StringArray&) { ++drags; };
    auto event = [&grab](float x) {
        return mouseAt(grab, {x, 10.0f}, {10.0f, 10.0f});
    };
    grab.files = {"/tmp/one.wav"};
    EXPECT_EQ(grab.label(), u8("GRAB 1 FILE  \xe2\x86\x92  DAW"));
    grab.mouseDown(event(10.0f));
    grab.mouseDrag(event(15.4f)); // 5 pixels
    EXPECT_EQ(drags, 0);
    grab.mouseDrag(event(15.6f)); // rounds to 6
    grab.mouseDrag(event(40.0f));
    EXPECT_EQ(drags, 1);
    grab.mouseUp(event(40.0f));
    grab.files.clear();
    grab.mouseDown(event(10.0f));
    grab.mouseDrag(event(40.0f));
    EXPECT_EQ(drags, 1);
}

TEST_F(CreatePanelTest, LayoutAtFullSizeAndWhenSmaller)
{
    const auto b = CreatePanel::bandsOf({0, 0, 721, 359});
    EXPECT_EQ(b.renderRow.getHeight(), 34);
    EXPECT_EQ(b.players[0].getWidth(), 360);
    EXPECT_EQ(b.players[1].getWidth(), 360);
    EXPECT_EQ(b.players[7].getY(), b.players[6].getY());
    panel->resized();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row(i).cell->getWidth(), 106) << i;
    EXPECT_EQ(panel->energyBars.getBounds(), juce::Rectangle<int>(721 - 10 - 75, panel->energyBars.getY(), 75, 22));
    EXPECT_EQ(panel->renderPill->getRight(), 711);
    EXPECT_EQ(panel->grab.getBounds(), panel->renderPill->getBounds());

    // Narrower: the right column shrinks first.
    const auto narrow = CreatePanel::bandsOf({0, 0, 600, 359});
    EXPECT_EQ(narrow.players[0].getWidth(), 360);
    EXPECT_EQ(narrow.players[1].getWidth(), 239);
    const auto tiny = CreatePanel::bandsOf({0, 0, 300, 359});
    EXPECT_EQ(tiny.players[0].getWidth(), 300);
    EXPECT_EQ(tiny.players[1].getWidth(), 0);

    // Lower than the fixed bands: empty rows, never negative ones.
    const auto low = CreatePanel::bandsOf({0, 0, 721, 250});
    EXPECT_EQ(low.renderRow.getHeight(), 0);
    EXPECT_EQ(low.players[7].getHeight(), 0);
    for (const auto& r : low.players)
        EXPECT_GE(r.getHeight(), 0);

    // The cell dump: one line per cell; a long label does not fit a narrow cell.
    settings.slots[2].preset = "A VERY LONG PRESET NAME INDEED";
    panel->sync();
    panel->setSize(480, 359);
    const auto lines = juce::StringArray::fromLines(panel->describeInstrumentCells().trimEnd());
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith(u8("cell 1 'AUTO \xe2\x96\xbe' "))) << lines[0];
    EXPECT_TRUE(lines[0].endsWith(" fits")) << lines[0];
    EXPECT_TRUE(lines[2].endsWith(" CUT")) << lines[2];
    EXPECT_TRUE(lines[2].contains(" px in 106 ")) << lines[2];
}

TEST_F(CreatePanelTest, WithoutSettingsNothingChanges)
{
    CreatePanel bare;
    bare.onSettingsChanged = [this] { ++changes; };
    bare.sync();
    EXPECT_TRUE(bare.loopPill->on);
    EXPECT_TRUE(bare.keepBpmPill->on);
    EXPECT_EQ(bare.renderPill->word, "RENDER");
    EXPECT_FALSE(bare.renderPill->pressable);
    bare.keepBpmPill->onClick();
    bare.rows[0].number->onClick();
    bare.takePick(0, -1, -3, "");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(bare.summary().isEmpty());
}

TEST(BuildLinesTest, TheBuildLine)
{
    create::BuildProgress p;
    p.writersPending = 0b01111;
    EXPECT_EQ(create::statusLine(p, 0, -1, false, 124, {}),
        u8("0 of 8 at 124 \xc2\xb7 writing: drums bass chords melody"));
    p = {};
    p.landed = 6;
    p.sequenced = 4;
    p.grooved = 1;
    p.parked = 2;
    p.note = "drums arranger failed";
    EXPECT_EQ(create::statusLine(p, 0b10100, 2, true, std::nullopt, {}),
        u8("6 of 8, 4 sequenced, 1 groove, 2 parked on loop strips \xc2\xb7 arranging the song: chords other "
           "\xc2\xb7 drums arranger failed"));
    EXPECT_EQ(create::statusLine(p, 0, 3, true, 96, "now"),
        u8("6 of 8, 4 sequenced, 1 groove, 2 parked on loop strips at 96 \xc2\xb7 song on row 4 \xc2\xb7 now"));
    EXPECT_EQ(create::statusLine({}, 0, 3, false, std::nullopt, {}), "0 of 8"); // anchor not captured
}

TEST(BuildLinesTest, OutcomesAndTheSettingsLine)
{
    EXPECT_EQ(create::rndOnlyMessage(2, 3), "2 strips randomized, 1 with nothing indexed");
    EXPECT_EQ(create::rndOnlyMessage(1, 1), "1 strip randomized");
    EXPECT_EQ(create::rndOnlyMessage(0, 8),
        u8("nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds"));
    EXPECT_EQ(create::byNameStatus(0, std::nullopt, 0), u8("0 of 8 \xe2\x80\x94 no model, name parser only"));
    EXPECT_EQ(create::byNameStatus(5, 96, 2),
        u8("5 of 8 at 96 \xe2\x80\x94 no model, name parser only, 2 MIDI-only strips need a key"));

    CreateSettings s;
    s.slots[0].kit = true;
    s.slots[1].preset = "WARM PAD";
    s.slots[2].source = CreateSettings::Midi;
    s.slots[3].on = false;
    s.slots[4].instrument = 11;
    s.slots[5].source = CreateSettings::Rnd;
    s.slots[5].instrument = 11; // an RND cell is not written
    s.keepBpm = true;
    s.keepKey = true;
    EXPECT_EQ(create::settingsLine(s),
        u8("build: settings \xe2\x80\x94 1:ai(kit) 2:ai(synth WARM PAD) 3:midi 4:keep 5:ai(bass) 6:rnd 7:ai 8:ai "
           "\xc2\xb7 keep bpm \xc2\xb7 keep key"));
    EXPECT_TRUE(create::opensAiSettings(1)); // "Open AI settings", the first button
    EXPECT_FALSE(create::opensAiSettings(0)); // "Build by name", Escape, closed
    EXPECT_STREQ(create::sharpName(13), "C#");
    EXPECT_STREQ(create::sharpName(-1), "B");
}

} // namespace
