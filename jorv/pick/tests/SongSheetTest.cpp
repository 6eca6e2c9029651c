// Song sheets: a reply becomes a plan with every field in range: only asked types, the first
// reply section of a type, names and bars from the form, clamped bars (also for types the
// reply left out), pinned energies before the reply's, playing strips within the
// arrangement, intents cut at a character boundary, progressions of at most eight chords, a
// fill band of at most five strips, an anchor and an order that visits every section. Also
// repeat visits, the song plan with its variants and the velocity scale of an energy.
#include "jorv/pick/SongSheet.h"

#include <gtest/gtest.h>

namespace lib = jorv::library;
using lib::SectionType;

namespace {

using Strips = std::array<bool, 8>;
constexpr Strips kAll {true, true, true, true, true, true, true, true};

lib::SongAsk ask(std::initializer_list<SectionType> types)
{
    lib::SongAsk a;
    for (const SectionType t : types)
        a.types[static_cast<std::size_t>(t)] = true;
    return a;
}

lib::SongReply::Section section(std::string type, int bars = 8, int energy = 0)
{
    lib::SongReply::Section s;
    s.type = std::move(type);
    s.bars = bars;
    s.energy = energy;
    return s;
}

std::vector<SectionType> typesOf(const lib::SongSheet& sheet)
{
    std::vector<SectionType> out;
    for (const auto& s : sheet.sections)
        out.push_back(s.type);
    return out;
}

} // namespace

TEST(SongSheet, NoSongWithoutAskedTypesStripsOrSections)
{
    lib::SongReply reply;
    reply.sections = {section("chorus")};
    reply.order = {"chorus"};
    const lib::SongSheet none = lib::makeSongSheet(reply, lib::SongAsk {}, {}, kAll);
    EXPECT_EQ(none, lib::SongSheet {});
    EXPECT_FALSE(lib::SongAsk {}.any());

    const lib::SongSheet noStrips = lib::makeSongSheet(reply, ask({SectionType::chorus}), {}, Strips {});
    EXPECT_EQ(noStrips.anchor, -1);
    EXPECT_EQ(noStrips.sections.size(), 1u) << "the sections stay";
    EXPECT_TRUE(noStrips.order.empty());
    EXPECT_TRUE(lib::makeSongPlan(noStrips, {0}).empty());
}

TEST(SongSheet, SectionsFromTheReplyThenTheMissingTypes)
{
    lib::FormBlock form;
    form.sections = {{SectionType::verse, 12, "the verse"}, {SectionType::intro, 500, ""}};
    lib::SongReply reply;
    reply.sections = {section("drop", 0, 0), section("chorus", 4, 2), section("bridge", 8), section("Verse", 500, 7),
        section("solo")};
    reply.sections[0].name = "big drop";
    const lib::SongSheet sheet = lib::makeSongSheet(
        reply, ask({SectionType::intro, SectionType::verse, SectionType::chorus, SectionType::postChorus}), form, kAll);

    // drop reads as the chorus and wins over the later chorus; the bridge was not asked for.
    ASSERT_EQ(typesOf(sheet),
        (std::vector<SectionType> {SectionType::chorus, SectionType::verse, SectionType::intro, SectionType::postChorus}));
    const lib::SongSection& chorus = sheet.sections[0];
    EXPECT_EQ(chorus.name, "big drop") << "no form section: the reply's name";
    EXPECT_EQ(chorus.bars, 16) << "no bars in the reply: the default";
    EXPECT_EQ(chorus.energy, 5) << "no energy: the default";
    const lib::SongSection& verse = sheet.sections[1];
    EXPECT_EQ(verse.name, "the verse") << "the form's name wins";
    EXPECT_EQ(verse.bars, 128);
    EXPECT_EQ(verse.energy, 5) << "capped";
    // Types the reply left out: the form's name and bars, clamped too; the default energy.
    EXPECT_EQ(sheet.sections[2].name, "intro");
    EXPECT_EQ(sheet.sections[2].bars, 128);
    EXPECT_EQ(sheet.sections[2].energy, 1);
    EXPECT_EQ(sheet.sections[3].name, "post-chorus");
    EXPECT_EQ(sheet.sections[3].bars, 8);
    EXPECT_EQ(sheet.sections[3].plays, kAll);
    for (const auto& s : sheet.sections) {
        EXPECT_GE(s.bars, jorv::kMinSectionBars);
        EXPECT_LE(s.bars, jorv::kMaxSectionBars);
    }

    // A pinned energy wins over the reply's, capped at 5.
    lib::SongAsk pinned = ask({SectionType::chorus, SectionType::bridge});
    pinned.energy[static_cast<std::size_t>(SectionType::chorus)] = 9;
    pinned.energy[static_cast<std::size_t>(SectionType::bridge)] = 1;
    lib::SongReply calm;
    calm.sections = {section("chorus", 8, 1)};
    const lib::SongSheet p = lib::makeSongSheet(calm, pinned, {}, kAll);
    EXPECT_EQ(p.sections[0].energy, 5);
    EXPECT_EQ(p.sections[1].energy, 1);
}

TEST(SongSheet, StripsIntentsAndChords)
{
    Strips strips {};
    strips[0] = strips[1] = strips[2] = strips[4] = true;
    lib::SongReply reply;
    auto verse = section("verse");
    verse.plays = {1, 2, 5, 12, -1};
    verse.intents[1] = std::string(190, 'a') + "\xE2\x80\x94" + std::string(20, 'b'); // a dash across byte 200
    verse.intents[2] = "drop to half time";
    verse.intents[3] = "not playing";
    for (int i = 0; i < 12; ++i)
        verse.progression.push_back(lib::ChordStep {i, "m", 4, -1});
    verse.fill = true;
    auto chorus = section("chorus");
    chorus.plays = {3, 12};
    reply.sections = {verse, chorus};
    const lib::SongSheet sheet = lib::makeSongSheet(reply, ask({SectionType::verse, SectionType::chorus}), {}, strips);

    const lib::SongSection& v = sheet.sections[0];
    Strips expectedPlays {};
    expectedPlays[1] = expectedPlays[2] = true;
    EXPECT_EQ(v.plays, expectedPlays);
    EXPECT_EQ(v.intents[1], std::string(190, 'a') + "\xE2\x80\x94" + std::string(7, 'b'));
    EXPECT_EQ(v.intents[1].size(), 200u);
    EXPECT_EQ(v.intents[2], "drop to half time");
    EXPECT_EQ(v.intents[3], "") << "strips that do not play keep no intent";
    ASSERT_EQ(v.progression.size(), 8u);
    EXPECT_EQ(v.progression.back().root, 7);
    EXPECT_TRUE(v.fill);
    EXPECT_EQ(sheet.sections[1].plays, strips) << "no listed strip of the arrangement plays: all do";

    // An intent cut inside a character loses the whole character.
    auto bridge = section("bridge");
    bridge.intents[0] = std::string(199, 'c') + "\xC3\xA9";
    lib::SongReply one;
    one.sections = {bridge};
    EXPECT_EQ(lib::makeSongSheet(one, ask({SectionType::bridge}), {}, kAll).sections[0].intents[0], std::string(199, 'c'));
}

TEST(SongSheet, FillBandAnchorAndOrder)
{
    lib::SongReply reply;
    reply.sections = {section("intro"), section("verse"), section("chorus")};
    reply.order = {"intro", "chorus", "outro", "Chorus"};
    reply.fillBand = {0, 0, 1, 2, 3, 4, 5, 6};
    reply.anchor = "middle 8";
    const auto types = ask({SectionType::intro, SectionType::verse, SectionType::chorus});
    const lib::SongSheet sheet = lib::makeSongSheet(reply, types, {}, kAll);
    EXPECT_EQ(sheet.fillBand, (Strips {true, true, true, true, true, false, false, false}));
    EXPECT_EQ(sheet.anchor, 2) << "an anchor the sheet lacks: the chorus";
    EXPECT_EQ(sheet.order, (std::vector<std::int32_t> {0, 2, 2, 1})) << "the verse is visited last";
    EXPECT_EQ(sheet.firstVisits(), (std::vector<int> {0, 2, 1}));

    reply.anchor = "Verse";
    EXPECT_EQ(lib::makeSongSheet(reply, types, {}, kAll).anchor, 1);
    lib::SongReply noChorus;
    noChorus.sections = {section("intro"), section("verse")};
    noChorus.anchor = "drop";
    EXPECT_EQ(lib::makeSongSheet(noChorus, ask({SectionType::intro, SectionType::verse}), {}, kAll).anchor, 0);

    // No order in the reply: the form's, then every section once.
    lib::FormBlock form;
    form.sections = {{SectionType::verse, 16, ""}, {SectionType::chorus, 16, ""}};
    form.order = {SectionType::chorus, SectionType::verse, SectionType::chorus, SectionType::bridge};
    lib::SongReply bare;
    bare.sections = {section("verse"), section("chorus"), section("intro")};
    EXPECT_EQ(lib::makeSongSheet(bare, types, form, kAll).order, (std::vector<std::int32_t> {1, 0, 1, 2}));
    EXPECT_EQ(lib::makeSongSheet(bare, types, {}, kAll).order, (std::vector<std::int32_t> {0, 1, 2}));

    // Fill-band strips outside the arrangement are skipped.
    Strips some {};
    some[2] = some[6] = true;
    lib::SongReply band;
    band.sections = {section("verse")};
    band.fillBand = {0, 2, 9, 6};
    EXPECT_EQ(lib::makeSongSheet(band, ask({SectionType::verse}), {}, some).fillBand, some);
}

TEST(SongSheet, RepeatVisitsAndTheSongPlan)
{
    lib::SongSheet sheet;
    sheet.anchor = 0;
    sheet.sections.resize(3);
    sheet.sections[0].type = SectionType::verse;
    sheet.sections[0].bars = 16;
    sheet.sections[1].type = SectionType::chorus;
    sheet.sections[1].bars = 400; // out of range in a hand-made sheet: clamped in the plan
    sheet.sections[2].type = SectionType::bridge;
    sheet.sections[2].bars = 8;
    sheet.order = {0, 1, 0, 2, 1, 7, -1};

    EXPECT_FALSE(sheet.isRepeatVisit(0));
    EXPECT_FALSE(sheet.isRepeatVisit(1));
    EXPECT_TRUE(sheet.isRepeatVisit(2));
    EXPECT_TRUE(sheet.isRepeatVisit(4));
    EXPECT_FALSE(sheet.isRepeatVisit(99));
    EXPECT_FALSE(sheet.isRepeatVisit(-1));
    EXPECT_EQ(sheet.firstVisits(), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(sheet.indexOf(SectionType::chorus), 1);
    EXPECT_EQ(sheet.indexOf(SectionType::intro), -1);

    // The bridge has no cell: its visits are skipped.
    const jorv::SongPlan plan = lib::makeSongPlan(sheet, {3, 5});
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.steps[0], (jorv::SongStep {3, 16, 1, false}));
    EXPECT_EQ(plan.steps[1], (jorv::SongStep {5, 128, 3, false}));
    EXPECT_EQ(plan.steps[2], (jorv::SongStep {3, 16, 1, true}));
    EXPECT_EQ(plan.steps[3], (jorv::SongStep {5, 128, 3, true}));
    EXPECT_TRUE(lib::makeSongPlan(sheet, {-1, -1, -1}).empty());

    lib::SongSheet noAnchor = sheet;
    noAnchor.anchor = -1;
    EXPECT_TRUE(lib::makeSongPlan(noAnchor, {3, 5, 7}).empty());
}

TEST(SongSheet, EnergyScalesVelocities)
{
    const float scales[] = {0.6f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f};
    for (int e = 0; e <= 6; ++e)
        EXPECT_FLOAT_EQ(lib::energyVelocityScale(e), scales[e]) << e;
    EXPECT_FLOAT_EQ(lib::energyVelocityScale(-40), 0.6f);

    std::vector<jorv::Note> notes {{0.0, 1.0, 60, 0.9f}, {1.0, 0.5, 62, 0.5f}, {2.0, 0.5, 64, 0.0f}};
    lib::scaleVelocities(notes, 1.2f);
    EXPECT_FLOAT_EQ(notes[0].vel, 1.0f);
    EXPECT_FLOAT_EQ(notes[1].vel, 0.6f);
    EXPECT_FLOAT_EQ(notes[2].vel, 0.0f);
    EXPECT_EQ(notes[1].semi, 62);
    EXPECT_DOUBLE_EQ(notes[1].start, 1.0);
    lib::scaleVelocities(notes, -1.0f);
    EXPECT_FLOAT_EQ(notes[0].vel, 0.0f);
    std::vector<jorv::Note> none;
    lib::scaleVelocities(none, 0.8f);
    EXPECT_TRUE(none.empty());
}
