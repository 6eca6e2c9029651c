// The FX plan over small songs: which kinds a song's seams want and in which order of
// preference; where a riser's notes go (one note per cell even when a cell leads into the
// same seam twice), and the seams it leaves out with their reasons (a seam its kind does not
// serve that shares the cell, a riser longer than the section before the seam, a cell longer
// than a part); the choice of one sample from a crate, with its fall-backs; the line a shape
// is quoted by; and the two rules of placing an FX strip: the move to the song's root (an
// effect 7 semitones above the root goes up 5) and a tempo change counted in hundredths of a
// BPM, so that a move of exactly 0.05 BPM places the notes again.
#include "services/ai/FxPlan.h"

#include "services/ai/tests/ProducerFixtures.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using FxKind = fx::Kind; // not `Kind`: unity batches may put library::Kind beside it
using library::SectionType;

// A song of the given sections (type, bars) and play order.
library::SongSheet songOf(std::vector<std::pair<SectionType, int>> sections, std::vector<int> order)
{
    library::SongSheet song;
    for (const auto& [type, bars] : sections) {
        library::SongSection s;
        s.type = type;
        s.bars = bars;
        s.name = type == SectionType::verse ? "verse"
            : type == SectionType::chorus   ? "chorus"
            : type == SectionType::bridge   ? "bridge"
                                            : "intro";
        song.sections.push_back(s);
    }
    song.order = std::move(order);
    song.anchor = song.sections.empty() ? -1 : 0;
    return song;
}

// At 120 BPM a second is two beats: this rise peaks 7 beats after its start.
fx::FxShape fxShapeOf(FxKind kind, double seconds = 4.0, double peak = 3.5)
{
    return test::fxShape(kind, seconds, peak);
}

TEST(FxPlanTest, KindRanksFollowTheSongsSeams)
{
    const auto verse = std::pair {SectionType::verse, 8};
    const auto chorus = std::pair {SectionType::chorus, 8};
    const auto bridge = std::pair {SectionType::bridge, 8};
    const struct {
        const char* what;
        library::SongSheet song;
        int rise, hit, fall, atmosphere;
    } cases[] = {
        {"one section", songOf({verse}, {0}), -1, -1, -1, -1},
        {"verse into chorus", songOf({verse, chorus}, {0, 1}), 0, 1, 2, -1},
        {"only into a bridge", songOf({verse, bridge}, {0, 1}), -1, -1, -1, 3},
        {"out of a bridge", songOf({bridge, verse}, {0, 1}), 0, -1, -1, -1},
        {"every seam", songOf({verse, chorus, bridge}, {0, 1, 2, 1}), 0, 1, 2, 3},
        {"an order naming no section", songOf({verse, chorus}, {0, 5, -1, 1}), -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fxplan::kindRank(FxKind::rise, c.song), c.rise) << c.what;
        EXPECT_EQ(fxplan::kindRank(FxKind::hit, c.song), c.hit) << c.what;
        EXPECT_EQ(fxplan::kindRank(FxKind::fall, c.song), c.fall) << c.what;
        EXPECT_EQ(fxplan::kindRank(FxKind::atmosphere, c.song), c.atmosphere) << c.what;
        EXPECT_EQ(fxplan::kindRank(FxKind::none, c.song), -1) << c.what;
    }
}

TEST(FxPlanTest, ARiserGetsOneNotePerCell)
{
    const library::SongSheet song = songOf({{SectionType::verse, 8}, {SectionType::chorus, 8}}, {0, 1, 0, 1});
    std::vector<std::string> skipped;
    const std::vector<fxplan::Note> notes = fxplan::plan(fxShapeOf(FxKind::rise), song, 120.0, 1.0, 64, &skipped);
    const std::vector<fxplan::Note> expected {
        {0, 25.0, 8.0, fx::Seam::Drop, "verse -> chorus (the drop): rise peaking on the drop's one: 7 beats of lead"},
        {1, 25.0, 8.0, fx::Seam::Section,
            "chorus -> verse (a section in): rise peaking on the section's one: 7 beats of lead"},
    };
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(skipped.empty());

    // At twice the rate the riser is half as long and starts later.
    const std::vector<fxplan::Note> fast = fxplan::plan(fxShapeOf(FxKind::rise), song, 120.0, 2.0, 64, nullptr);
    ASSERT_EQ(fast.size(), 2u);
    EXPECT_DOUBLE_EQ(fast[0].beat, 28.5);
    EXPECT_DOUBLE_EQ(fast[0].length, 4.0);

    // A hit on its one sits in the chorus's cell.
    const std::vector<fxplan::Note> hit = fxplan::plan(fxShapeOf(FxKind::hit, 1.0, 0.0), song, 120.0, 1.0, 64, nullptr);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].section, 1);
    EXPECT_DOUBLE_EQ(hit[0].beat, 0.0);
    EXPECT_EQ(hit[0].text, "verse -> chorus (the drop): hit on the drop's one");
}

TEST(FxPlanTest, SeamsLeftOutSayWhy)
{
    const char* dash = " \xe2\x80\x94 ";
    const struct {
        const char* what;
        library::SongSheet song;
        fx::FxShape shape;
        std::vector<int> holding; // the sections that get a note
        std::vector<std::string> skipped;
    } cases[] = {
        {"a cell that also leads into the bridge",
            songOf({{SectionType::verse, 8}, {SectionType::bridge, 8}, {SectionType::chorus, 8}}, {0, 1, 0, 2, 0, 2}),
            fxShapeOf(FxKind::rise), {1, 2},
            {"verse -> chorus (the drop): its cell also leads into a seam a rise does not serve, and one cell plays "
             "the same note at both"}},
        {"a riser longer than the section before", songOf({{SectionType::intro, 1}, {SectionType::chorus, 8}}, {0, 1}),
            fxShapeOf(FxKind::rise), {},
            {std::string("intro -> chorus (the drop): does not fit") + dash
                + "rise too long to peak on the drop's one: 7 beats of lead"}},
        {"a cell longer than a part", songOf({{SectionType::verse, 96}, {SectionType::chorus, 8}}, {0, 1}),
            fxShapeOf(FxKind::rise), {},
            {std::string("verse -> chorus (the drop): its cell is 96 bars, a part is at most 64") + dash
                + "it would play twice"}},
        {"an atmosphere under the bridge", songOf({{SectionType::verse, 8}, {SectionType::bridge, 4}}, {0, 1}),
            fxShapeOf(FxKind::atmosphere, 20.0, 1.0), {1}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> skipped;
        const std::vector<fxplan::Note> notes = fxplan::plan(c.shape, c.song, 120.0, 1.0, 64, &skipped);
        std::vector<int> holding;
        for (const fxplan::Note& n : notes)
            holding.push_back(n.section);
        EXPECT_EQ(holding, c.holding) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
    // An atmosphere lasts as long as its section at most.
    const std::vector<fxplan::Note> bed = fxplan::plan(fxShapeOf(FxKind::atmosphere, 20.0, 1.0),
        songOf({{SectionType::verse, 8}, {SectionType::bridge, 4}}, {0, 1}), 120.0, 1.0, 64, nullptr);
    ASSERT_EQ(bed.size(), 1u);
    EXPECT_DOUBLE_EQ(bed[0].length, 16.0);

    // Nothing at all: no tempo, an unknown kind, an order of one.
    const library::SongSheet two = songOf({{SectionType::verse, 8}, {SectionType::chorus, 8}}, {0, 1});
    EXPECT_TRUE(fxplan::plan(fxShapeOf(FxKind::rise), two, 0.0, 1.0, 64, nullptr).empty());
    EXPECT_TRUE(fxplan::plan(fxShapeOf(FxKind::none), two, 120.0, 1.0, 64, nullptr).empty());
    EXPECT_TRUE(
        fxplan::plan(fxShapeOf(FxKind::rise), songOf({{SectionType::verse, 8}}, {0}), 120.0, 1.0, 64, nullptr).empty());
}

TEST(FxPlanTest, ChoosingFromACrate)
{
    const library::SongSheet verseChorus = songOf({{SectionType::verse, 8}, {SectionType::chorus, 8}}, {0, 1});
    const library::SongSheet shortLead = songOf({{SectionType::intro, 2}, {SectionType::chorus, 8}}, {0, 1});
    const auto candidate = [](FxKind kind, double seconds, double peak) {
        return fxplan::Candidate {"/fx/" + std::string(fx::kindWord(kind)) + ".wav", fxShapeOf(kind, seconds, peak)};
    };
    const struct {
        const char* what;
        std::vector<fxplan::Candidate> crate;
        library::SongSheet song;
        int chosen;
        std::string why;
    } cases[] = {
        {"an empty crate", {}, verseChorus, -1, ""},
        {"an order of one", {candidate(FxKind::rise, 4, 3.5), candidate(FxKind::hit, 1, 0)},
            songOf({{SectionType::verse, 8}}, {0}), 0, "no measured shape this song wants: the crate's first"},
        {"no shapes at all", {{"/fx/a.wav", std::nullopt}}, verseChorus, 0,
            "no measured shape this song wants: the crate's first"},
        {"an atmosphere and a hit into a chorus", {candidate(FxKind::atmosphere, 8, 1), candidate(FxKind::hit, 1, 0)},
            verseChorus, 1, "the first hit whose every placement fits (#2)"},
        {"a rise beats a hit",
            {{"/fx/none.wav", std::nullopt}, candidate(FxKind::hit, 1, 0), candidate(FxKind::rise, 4, 3.5)},
            verseChorus, 2, "the first rise whose every placement fits (#3)"},
        {"no rise fits: the shortest",
            {candidate(FxKind::rise, 12, 11), candidate(FxKind::rise, 9, 8.5), candidate(FxKind::rise, 9, 8.9),
                candidate(FxKind::hit, 1, 0)},
            shortLead, 1, "no rise fits every seam: the shortest (#2)"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(fxplan::choose(c.crate, c.song, 120.0, 64, &why), c.chosen) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(FxPlanTest, Lines)
{
    fx::FxShape rise = fxShapeOf(FxKind::rise, 3.04, 2.96);
    rise.reversed = true;
    EXPECT_EQ(fxplan::line(rise, 0.0),
        "rise (reversed) \xc2\xb7 3.0 s \xc2\xb7 peak at 3.0 s \xc2\xb7 not tonal \xc2\xb7 sure 0.80");
    fx::FxShape bed = fxShapeOf(FxKind::atmosphere, 8.0, 1.0);
    bed.tonal = true;
    bed.pitchClass = 4;
    bed.confidence = 0.875;
    EXPECT_EQ(fxplan::line(bed, 120.0),
        "atmosphere \xc2\xb7 8.0 s (4.0 bars at 120) \xc2\xb7 peak at 1.0 s \xc2\xb7 tonal \xc2\xb7 sure 0.88");
    bed.pitchClass = -1;
    EXPECT_NE(fxplan::line(bed, 97.5).find(" (3.3 bars at 98)"), std::string::npos) << fxplan::line(bed, 97.5);
    EXPECT_NE(fxplan::line(bed, 97.5).find(" \xc2\xb7 not tonal"), std::string::npos);
    EXPECT_EQ(fxplan::line(fxShapeOf(FxKind::none), 120.0).rfind("unknown \xc2\xb7 4.0 s", 0), 0u);
}

TEST(FxPlanTest, MovesToTheRoot)
{
    const struct {
        int pitchClass, root, move;
    } cases[] = {
        {7, 0, 5}, // 7 above the root: up 5
        {0, 6, 6}, // 6 below: up 6
        {6, 0, -6},
        {4, 4, 0},
        {0, 11, -1},
        {11, 0, 1},
        {2, 9, -5},
        {9, 2, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fxplan::moveToRoot(c.pitchClass, c.root), c.move) << c.pitchClass << " to " << c.root;
}

TEST(FxPlanTest, TempoMovesCountInHundredths)
{
    const struct {
        double placedAt, tempo;
        bool moved;
    } cases[] = {
        {120.0, 120.04, false},
        {120.0, 120.05, true},
        {120.05, 120.0, true},
        {100.0, 99.95, true},
        {128.3, 128.35, true},
        {120.0, 120.044, false},
        {120.0, 132.0, true},
        {0.0, 120.0, false}, // nothing was placed yet
        {-1.0, 120.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fxplan::tempoMoved(c.placedAt, c.tempo), c.moved) << c.placedAt << " -> " << c.tempo;
}

} // namespace
} // namespace jorv::ui
