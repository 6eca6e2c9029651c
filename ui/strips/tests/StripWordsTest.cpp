// The strip's words and rules that need no window: slot names with their voicing, the name
// box's texts for sample, synth, kit and TRACK players, the kit's changed mark by its
// tolerances, the pick list a press opens; the pitch block's key names, shift words, items
// and tooltips; and the rail's laws between fader positions and EQ gains, filter and synth
// cut-offs and the mid frequency, with their texts.
#include "services/strips/PitchWords.h"
#include "services/strips/RailRules.h"
#include "ui/strips/NameBox.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

// The minus sign U+2212 as UTF-8 bytes. Shift words use it in place of the ASCII hyphen, so an
// expected text typed with "-" would not match.
const juce::String kMinus(juce::CharPointer_UTF8("\xe2\x88\x92"));

TEST(StripNames, SlotNames)
{
    using namebox::slotName;
    using namebox::slotNameShort;
    EXPECT_EQ(slotName(5, 12, ""), juce::String(juce::CharPointer_UTF8("KEYS/PIANO \xe2\x80\x93 MONO")));
    EXPECT_EQ(slotNameShort(5, 12, ""), "KEYS/PIANO");
    EXPECT_EQ(slotName(5, 13, ""), juce::String(juce::CharPointer_UTF8("CHORDS \xe2\x80\x93 POLY")));
    // Instrument -1 means no instrument is chosen: the family's words stand alone with no voicing,
    // so the long and short names agree.
    EXPECT_EQ(slotName(3, -1, ""), "DRUMS-OTHERS");
    EXPECT_EQ(slotNameShort(3, -1, ""), "DRUMS-OTHERS");
    EXPECT_EQ(slotName(0, 0, ""), "KICK");
    EXPECT_EQ(slotName(5, 12, "rhodes"), juce::String(juce::CharPointer_UTF8("RHODES \xe2\x80\x93 MONO")))
        << "the voicing goes by the instrument even behind a role name";
    EXPECT_EQ(slotName(9, -1, ""), "") << "a missing table text gives nothing";
}

TEST(StripNames, NameBoxTexts)
{
    // One Facts is changed step by step, so whatever an earlier step set still holds later: family
    // 5 and instrument 12 are what the song's tooltip names further down.
    namebox::Facts f;
    f.family = 5;
    f.instrument = 12;
    const namebox::Texts sample = namebox::texts(f);
    EXPECT_EQ(sample.shortText, "KEYS/PIANO");
    EXPECT_FALSE(sample.preset);
    EXPECT_TRUE(sample.tooltip.isEmpty());

    // Mode 4 is a kit. With kitName still empty the box falls back to NEW KIT.
    f.mode = 4;
    const namebox::Texts kit = namebox::texts(f);
    EXPECT_EQ(kit.full, "NEW KIT");
    EXPECT_TRUE(kit.preset);
    f.kitName = "DUSTY";
    EXPECT_EQ(namebox::texts(f).full, "DUSTY");

    // kitName is still DUSTY here, so this also checks that the mode decides which of the two
    // names is shown.
    f.mode = 3;
    f.synthName = "WARM PAD";
    EXPECT_EQ(namebox::texts(f).full, "WARM PAD");
    EXPECT_TRUE(namebox::texts(f).shortText.isEmpty());

    f.mode = 0;
    f.isTrack = true;
    f.songTitle = "Artist - Song";
    f.songShortTitle = "Song";
    const namebox::Texts song = namebox::texts(f);
    EXPECT_EQ(song.full, "Artist - Song");
    EXPECT_EQ(song.shortText, "Song");
    EXPECT_EQ(song.tooltip,
        juce::String(juce::CharPointer_UTF8("This player is KEYS/PIANO \xe2\x80\x93 MONO - press to pick its instrument")));
    // Only the full title is cleared; the short title and isTrack stay set, so the missing tooltip
    // hangs on songTitle alone.
    f.songTitle = {};
    EXPECT_TRUE(namebox::texts(f).tooltip.isEmpty()) << "no title: the slot name and no tooltip";
}

TEST(StripNames, KitChangedTolerances)
{
    // The stored kit has a sample on pad 0 only, so the case that gives pad 7 a path counts as a
    // change from an empty pad.
    SessionData::Player::Kit stored;
    stored.paths[0] = "/k/kick.wav";
    struct Case {
        const char* what;
        std::function<void(SessionData::Player::Kit&)> change;
        bool changed;
    };
    // Each case changes one field. The two volume cases bracket the tolerance: a difference of
    // 0.0004 is ignored and 0.001 counts. Of the duck flags tried, pads 1 and 2 count while 0 and
    // 5 do not, and a new name alone leaves the kit unchanged.
    const Case cases[] = {
        {"nothing", [](auto&) {}, false},
        {"volume 0.0004", [](auto& k) { k.volumes[3] += 0.0004f; }, false},
        {"volume 0.001", [](auto& k) { k.volumes[3] += 0.001f; }, true},
        {"drive", [](auto& k) { k.drives[0] = 0.01f; }, true},
        {"duck pad 0", [](auto& k) { k.ducks[0] = true; }, false},
        {"duck pad 5", [](auto& k) { k.ducks[5] = true; }, false},
        {"duck pad 1", [](auto& k) { k.ducks[1] = true; }, true},
        {"duck pad 2", [](auto& k) { k.ducks[2] = true; }, true},
        {"sample", [](auto& k) { k.paths[7] = "/k/crash.wav"; }, true},
        {"key source", [](auto& k) { k.keySource = 1; }, true},
        {"name", [](auto& k) { k.name = "OTHER"; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case keeps one change from carrying into the next.
        SessionData::Player::Kit live = stored;
        c.change(live);
        EXPECT_EQ(namebox::kitChanged(live, stored), c.changed) << c.what;
    }
}

TEST(StripNames, WhichListAPressOpens)
{
    using namebox::listToOpen;
    // With the first argument false the mode picks the list: 4 gives kits, 3 synth presets, 1
    // instruments. The list passed in is kits each time and does not sway the result.
    EXPECT_EQ(listToOpen(false, StripList::kits, true, 4), StripList::kits);
    EXPECT_EQ(listToOpen(false, StripList::kits, true, 3), StripList::synthPresets);
    EXPECT_EQ(listToOpen(false, StripList::kits, true, 1), StripList::instruments);
    EXPECT_EQ(listToOpen(false, StripList::kits, false, 4), StripList::instruments);
    // With the first argument true the lists go round from the one passed in: instruments, synth
    // presets, kits, then instruments again, although the mode stays at 4.
    EXPECT_EQ(listToOpen(true, StripList::instruments, true, 4), StripList::synthPresets);
    EXPECT_EQ(listToOpen(true, StripList::synthPresets, true, 4), StripList::kits);
    EXPECT_EQ(listToOpen(true, StripList::kits, true, 4), StripList::instruments);
    // The times are in milliseconds: opened, closed, press began. An open list makes it a second
    // press at once. A closed one must have closed just before: 20 ms counts, 50 ms is too long.
    EXPECT_TRUE(namebox::secondPress(true, 0, 0, 1000));
    EXPECT_TRUE(namebox::secondPress(false, 500, 980, 1000)) << "closed 20 ms before the press began";
    EXPECT_FALSE(namebox::secondPress(false, 500, 950, 1000));
    EXPECT_FALSE(namebox::secondPress(false, 1000, 1000, 1000)) << "opened by this very press";
}

TEST(PitchWords, KeysShiftsAndItems)
{
    EXPECT_EQ(pitch::shiftWord(0), "0");
    EXPECT_EQ(pitch::shiftWord(3), "+3");
    EXPECT_EQ(pitch::shiftWord(-3), kMinus + "3");
    // A key is a root in semitones from C and a minor flag, so 9 is A and 10 is B flat. Root -1
    // means no key and gives a dash.
    EXPECT_EQ(pitch::name({9, true}), "Am");
    EXPECT_EQ(pitch::name({10, false}), "Bb");
    EXPECT_EQ(pitch::name({-1, true}), juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")));

    pitch::State s;
    s.key = {9, true};
    // The items run from shift -6 to +6, so the index is the shift plus 6. For root 9 the first is
    // 9 - 6 = 3 and the last 9 + 6 = 15, which wraps to 3: both are Ebm.
    const juce::StringArray items = pitch::keyItems(s);
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[0], "Ebm   " + kMinus + "6") << "a minor key in flats";
    EXPECT_EQ(items[12], "Ebm   +6");
    EXPECT_EQ(items[6], "Am   0   its own key");
    EXPECT_EQ(pitch::selectedItem(s), 6);
    s.shift = 5;
    EXPECT_EQ(pitch::selectedItem(s), 11);
    // Shift 7 would be index 13, past the last item, so nothing is selected.
    s.shift = 7;
    EXPECT_EQ(pitch::selectedItem(s), -1);
    s.key.root = -1;
    EXPECT_TRUE(pitch::keyItems(s).isEmpty());
}

TEST(PitchWords, Tooltips)
{
    pitch::State s;
    // A default state has no root and noKey unset, which reads as still searching; noKey is what
    // tells a finished search without a result.
    EXPECT_EQ(pitch::keyTooltip(s), "KEY: reading the song");
    s.key = {9, true};
    EXPECT_EQ(pitch::keyTooltip(s), "KEY: Am - drag or press to play it in another key");
    s.linked = true;
    EXPECT_EQ(pitch::keyTooltip(s), "KEY: Am, played in the master key - move it to unlink");
    EXPECT_EQ(pitch::linkTooltip(s), "LINK: shifted to the master key - press to play it in its own key");
    // The key and the link are still set from above, so this checks that noKey outranks both in
    // the tooltip.
    s.noKey = true;
    EXPECT_EQ(pitch::keyTooltip(s), "KEY: none found in this song");
    EXPECT_FALSE(pitch::linkPressable(s));
    // The reset drops noKey and linked, so neither can be the reason the link is not pressable
    // below.
    s = {};
    s.key = {0, false};
    s.master = true;
    EXPECT_FALSE(pitch::linkPressable(s));
    EXPECT_EQ(pitch::masterTooltip(s), "MASTER - leads the key when the bar's AUTO is on");
    s.autoOn = true;
    EXPECT_EQ(pitch::masterTooltip(s), "MASTER: this track's key is the master key");
    s.master = false;
    EXPECT_EQ(pitch::masterTooltip(s), "MASTER: this track leads the key (the bar's AUTO follows it)");
    EXPECT_EQ(pitch::linkTooltip(s), "LINK: shift this track to the master key");
}

TEST(RailLaws, EqBands)
{
    struct Case {
        float position, db;
    };
    // Two straight lines meet at 0 dB in the middle: 80 dB per unit below and 12 above. So 0.25
    // gives -40 + 0.25 * 80 = -20, and 0.75 gives 0.25 * 12 = 3. Positions outside 0 to 1 are
    // clamped.
    for (const Case& c : {Case {0.0f, -40.0f}, Case {0.25f, -20.0f}, Case {0.5f, 0.0f}, Case {0.75f, 3.0f},
             Case {1.0f, 6.0f}, Case {-1.0f, -40.0f}, Case {2.0f, 6.0f}}) {
        EXPECT_FLOAT_EQ(rail::bandGainDb(c.position), c.db) << c.position;
        // The way back is checked only inside the range, since a clamped position such as 2 would
        // return as 1.
        if (c.position >= 0.0f && c.position <= 1.0f)
            EXPECT_FLOAT_EQ(rail::bandPosition(c.db), c.position) << c.db;
    }
    EXPECT_FLOAT_EQ(rail::bandPosition(-60.0f), 0.0f);
    EXPECT_FLOAT_EQ(rail::bandPosition(9.0f), 1.0f);
}

TEST(RailLaws, Filters)
{
    // One fader drives two filters: below the middle the low-pass closes down to 80 Hz, above it
    // the high-pass rises to 8000 Hz, and the other one stays fully open.
    const auto closed = rail::filterCutoffs(0.0f);
    EXPECT_NEAR(closed.lpHz, 80.0f, 1e-2f);
    EXPECT_FLOAT_EQ(closed.hpHz, 20.0f);
    const auto high = rail::filterCutoffs(1.0f);
    EXPECT_NEAR(high.hpHz, 8000.0f, 1e-1f);
    EXPECT_FLOAT_EQ(high.lpHz, 20000.0f);
    const auto open = rail::filterCutoffs(0.5f);
    EXPECT_FLOAT_EQ(open.hpHz, 20.0f);
    EXPECT_FLOAT_EQ(open.lpHz, 20000.0f);

    // The synth cut-off is logarithmic from 20 to 20000 Hz, so the middle is 20 * sqrt(1000),
    // about 632.5 Hz.
    EXPECT_NEAR(rail::synthCutoff(0.5f), 632.5f, 0.5f);
    EXPECT_FLOAT_EQ(rail::synthCutoff(1.0f), 20000.0f);
    EXPECT_FLOAT_EQ(rail::synthCutoff(-0.2f), 20.0f);
    EXPECT_NEAR(rail::synthCutoffPosition(632.0f), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(rail::synthCutoffPosition(10.0f), 0.0f);

    EXPECT_FLOAT_EQ(rail::filterPosition(20.0f, 20000.0f), 0.5f);
    // Each half of the travel is logarithmic. Here 0.5 * ln(1000 / 80) / ln(20000 / 80) is about
    // 0.229; below, 0.5 + 0.5 * ln(400 / 20) / ln(8000 / 20) is 0.75.
    EXPECT_NEAR(rail::filterPosition(20.0f, 1000.0f), 0.23f, 0.005f);
    EXPECT_NEAR(rail::filterPosition(400.0f, 20000.0f), 0.75f, 1e-4f);
    EXPECT_LT(rail::filterPosition(400.0f, 1000.0f), 0.5f) << "a closed low-pass wins";
}

TEST(RailLaws, PopupAndTexts)
{
    // The mid frequency runs logarithmically from 80 to 8000 Hz, which puts 80 * sqrt(100) = 800
    // in the middle.
    EXPECT_FLOAT_EQ(rail::midPosition(800.0f), 0.5f);
    EXPECT_EQ(rail::midText(800.0f), "800");
    EXPECT_EQ(rail::midText(2000.0f), "2.0k");
    EXPECT_NEAR(rail::midFrequency(1.0f), 8000.0f, 0.1f);
    EXPECT_EQ(rail::midText(rail::midFrequency(1.0f)), "8.0k");
    EXPECT_FLOAT_EQ(rail::midFrequency(-1.0f), 80.0f);
    // The two texts differ in rounding: 0.256 shows as 25%, not 26%, while percentText takes 99.6
    // up to 100%.
    EXPECT_EQ(rail::resonanceText(0.256f), "25%");
    EXPECT_EQ(rail::percentText(0.5f), "50%");
    EXPECT_EQ(rail::percentText(0.996f), "100%");
}

} // namespace
} // namespace jorv::ui
