// The share plan and its manifest: which rows and columns can be shared and what their
// sections are called, which clips and MIDI parts a plan lists (one clip per distinct dry
// sound, numbered per player), the tempo check, the local limits at their edges and their
// sentences, the text helpers that every name in a manifest goes through, and the manifest's
// exact layout, escaping and clamping.
#include "services/share/SharePlan.h"

#include "jorv/state/engine/SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace jorv::share {
namespace {

// A synth player (no sample needed) whose one note starts on `pitch`.
SessionData::Player synthPlayer(int pitch)
{
    // Both notes derive from `pitch`, so another pitch gives another sound and with it another
    // clip; the two notes are also why the MIDI parts below count 2 each.
    SessionData::Player p;
    p.playMode = 3;
    p.notes = {{0.0, 1.0, pitch, 1.0f}, {4.0, 1.0, pitch + 7, 1.0f}};
    return p;
}

render::SongSection section(const char* name, double bpm, int bars = 8)
{
    // The player list is sized to all slots up front because play() indexes it directly; `player`
    // there must stay below kPlayerSlots.
    render::SongSection s;
    s.name = name;
    s.bars = bars;
    s.session.bpm = bpm;
    s.session.players.resize(SessionData::kPlayerSlots);
    return s;
}

void play(render::SongSection& s, int player, SessionData::Player p)
{
    // Both writes belong together: the player's data alone does not make the section play it,
    // since `plays` is what marks the slot as heard.
    s.session.players[static_cast<std::size_t>(player)] = std::move(p);
    s.plays[static_cast<std::size_t>(player)] = true;
}

TEST(SharePlan, ClipsAreSharedAcrossSectionsAndNumberedPerPlayer)
{
    // Walking the sections in order, player 3's first sound becomes p3-c0, player 1's p1-c0, and
    // player 3's changed sound p3-c1. The number in a file name therefore counts within one player
    // and is not the index into plan.clips, which is 2 for p3-c1.
    std::vector<render::SongSection> list {section("INTRO", 120.0), section("VERSE", 120.0), section("DROP", 120.0)};
    for (auto& s : list)
        play(s, 3, synthPlayer(60));
    play(list[1], 1, synthPlayer(48)); // another player's clip made in between
    // Replaces what the loop gave this slot; only the pitch differs, and that is enough for a
    // second clip.
    play(list[2], 3, synthPlayer(62)); // player 3 sounds different in the drop

    const Plan plan = makePlan(std::move(list), {});
    ASSERT_EQ(plan.clips.size(), 3u);
    EXPECT_EQ(plan.clips[0].file, "p3-c0.wav");
    EXPECT_EQ(plan.clips[1].file, "p1-c0.wav");
    EXPECT_EQ(plan.clips[2].file, "p3-c1.wav");
    EXPECT_EQ(plan.clips[2].section, 2);
    // clipOf is indexed by section, then player, and holds an index into plan.clips, with -1 where
    // the player has no clip. INTRO and VERSE point at the same clip 0.
    EXPECT_EQ(plan.clipOf[0][3], 0);
    EXPECT_EQ(plan.clipOf[1][3], 0);
    EXPECT_EQ(plan.clipOf[2][3], 2);
    EXPECT_EQ(plan.clipOf[0][1], -1);
    EXPECT_GT(plan.clips[0].frames, 0.0);
    EXPECT_EQ(plan.players, (std::vector<int> {1, 3}));

    std::vector<std::string> midi;
    // MIDI parts are not shared the way clips are: player 3 sounds the same in sections 0 and 1
    // and still gets a part for each. They come in section order, then player order, so p1-s1
    // stands before p3-s1.
    for (const Midi& m : plan.midi)
        midi.push_back(m.file + ":" + std::to_string(m.notes));
    EXPECT_EQ(midi, (std::vector<std::string> {"p3-s0.mid:2", "p1-s1.mid:2", "p3-s1.mid:2", "p3-s2.mid:2"}));
    EXPECT_TRUE(plan.missing.empty());
}

TEST(SharePlan, TemposAndEmptyTargets)
{
    struct Case {
        std::vector<double> tempos;
        bool oneTempo;
        double bpm, otherBpm;
    };
    // otherBpm is the first tempo that differs from the opening one, so 126 and not 130, and it
    // stays 0 when they all agree. A gap of 1e-7 BPM counts as agreement.
    const Case cases[] = {
        {{}, true, 0.0, 0.0},
        {{120.0, 126.0, 130.0}, false, 120.0, 126.0},
        {{120.0, 120.0 + 1e-7}, true, 120.0, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<render::SongSection> list;
        for (double t : c.tempos)
            list.push_back(section("A", t));
        const Plan plan = makePlan(std::move(list), {});
        EXPECT_EQ(plan.oneTempo, c.oneTempo);
        EXPECT_DOUBLE_EQ(plan.bpm, c.bpm);
        EXPECT_DOUBLE_EQ(plan.otherBpm, c.otherBpm);
        if (c.tempos.empty()) {
            EXPECT_TRUE(plan.clips.empty() && plan.players.empty());
            EXPECT_EQ(formWords(plan), "");
            EXPECT_EQ(blocker(plan, totalsOf(plan)), "");
        }
    }
    // Neither section has a player, yet the differing tempos alone are enough to block the share.
    std::vector<render::SongSection> two {section("A", 120.0), section("B", 126.0)};
    const Plan plan = makePlan(std::move(two), {});
    EXPECT_EQ(blocker(plan, totalsOf(plan)),
        "Two tempos here (120 → 126 BPM), and a share plays at one. Give its snaps one tempo to share it.");
}

TEST(SharePlan, PlayersWithoutTheirSampleAreListedMissingOncePerSection)
{
    // The path is the same in both sections and is expected twice, so the missing list is kept per
    // section and not reduced to distinct paths.
    std::vector<render::SongSection> list {section("A", 120.0), section("B", 120.0)};
    SessionData::Player oneShot;
    oneShot.playMode = 1;
    oneShot.samplePath = "/gone/hit.wav";
    SessionData::Player kit;
    kit.playMode = 4;
    for (auto& s : list) {
        play(s, 0, oneShot);
        play(s, 1, kit);
        play(s, 2, synthPlayer(60));
    }
    const SampleData empty {};
    // Player 0 gets a sample object that holds no audio, the others a null pointer. The empty
    // object still counts as missing, so a non-null answer is not enough. `empty` is captured by
    // reference and must outlive the call.
    const Plan plan = makePlan(std::move(list), [&empty](int, int player) { return player == 0 ? &empty : nullptr; });
    EXPECT_EQ(plan.missing, (std::vector<std::string> {"/gone/hit.wav", "/gone/hit.wav"}));
    EXPECT_EQ(plan.clipOf[0][0], -1);
    EXPECT_EQ(plan.players, (std::vector<int> {2})); // a kit without notes has no pass, a synth needs no sample
}

TEST(SharePlan, LimitsPassAtTheirEdgesAndFailOneBeyond)
{
    // An empty plan has no tempo clash, so the totals alone decide which sentence comes back.
    const Plan plan;
    struct Case {
        Totals totals;
        std::string sentence;
    };
    // The rows fill Totals by position: sections come first, loops third, files fifth, then total
    // bytes and the largest file's bytes. The size limits are binary megabytes: 60 * 1048576 =
    // 62914560 and 50 * 1048576 = 52428800. One byte more already fails although the sentence
    // still prints the rounded 60 or 50. When both sizes are over, the total is the one reported.
    const Case cases[] = {
        {{256, 24, 64, 136, 200, 62914560, 52428800}, ""},
        {{0, 0, 0, 0, 0, 62914561, 0},
            "Too big to share: ≈ 60 MB, and a share can be 60. Turn a player off in a snap, or use shorter loops."},
        {{0, 0, 0, 0, 0, 0, 52428801},
            "One loop is too long to share: ≈ 50 MB, and one file can be 50. Use a shorter loop."},
        {{0, 0, 0, 0, 0, 73400320, 52428801},
            "Too big to share: ≈ 70 MB, and a share can be 60. Turn a player off in a snap, or use shorter loops."},
        {{0, 0, 65, 0, 0, 0, 0}, "Too many loops: 65, and a share can have 64."},
        {{0, 0, 0, 0, 201, 0, 0}, "Too many files: 201, and a share can have 200."},
        {{257, 0, 0, 0, 0, 0, 0}, "Too many sections: 257, and a share can have 256."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blocker(plan, c.totals), c.sentence);

    // A clip costs a 44-byte header plus 4 bytes per whole frame: 1000.4 frames give 44 + 4000,
    // and the negative length counts as 0 and leaves the header. The MIDI part costs 62 + 8 * 3 =
    // 86 bytes, so the three files come to 4174.
    Plan sized;
    sized.clips.push_back({0, 0, 0, 0, "p0-c0.wav", 1000.4, 1.0, -1});
    sized.clips.push_back({1, 0, 0, 0, "p1-c0.wav", -5.0, 1.0, -1});
    sized.midi.push_back({0, 0, "p0-s0.mid", 3});
    const Totals t = totalsOf(sized);
    EXPECT_EQ(t.files, 3);
    EXPECT_EQ(t.totalBytes, (44u + 4000u) + 44u + (62u + 24u));
    EXPECT_EQ(t.largestBytes, 4044u);
}

TEST(SharePlan, ColumnSectionsAreNamedAfterTheirRowsWhenNamesClash)
{
    // Only the first two rows share a cell name, so only they get their row's label in brackets.
    // The last two have neither a cell name nor a row label and fall back to SONG with the row
    // number counted from 1.
    SceneGrid g({"Day", "Night", "", ""}, {"", "x"});
    for (int r = 0; r < 4; ++r) {
        g.cellAt(r, 0)->occupied = true;
        g.cellAt(r, 0)->name = r < 2 ? "Verse" : "";
    }
    g.cellAt(0, 1)->occupied = true;
    g.cellAt(0, 1)->fill = true;
    std::vector<std::string> names;
    for (const auto& s : sections(g, What::COLUMN, 0, 120.0))
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string> {"Verse (Day)", "Verse (Night)", "SONG 3", "SONG 4"}));
    EXPECT_EQ(targets(g, What::COLUMN), (std::vector<int> {0})); // column 1 holds only a fill cell
    // An index outside the grid, above or below, yields no sections instead of failing.
    EXPECT_TRUE(sections(g, What::COLUMN, 5, 120.0).empty());
    EXPECT_TRUE(sections(g, What::ROW, -1, 120.0).empty());

    // Rows without a label take part as SONG 1 and SONG 2, which is enough to tell the equal cell
    // names apart.
    SceneGrid same({"", ""}, {"a"});
    for (int r = 0; r < 2; ++r) {
        same.cellAt(r, 0)->occupied = true;
        same.cellAt(r, 0)->name = "VERSE";
    }
    std::vector<std::string> numbered;
    for (const auto& s : sections(same, What::COLUMN, 0, 120.0))
        numbered.push_back(s.name);
    // The rows' labels differ, so the row label settles them before any running number.
    EXPECT_EQ(numbered, (std::vector<std::string> {"VERSE (SONG 1)", "VERSE (SONG 2)"}));
}

TEST(SharePlan, TextHelpers)
{
    EXPECT_EQ(cleanText("  a\t\tb  ", 80), "a b");
    // Each é is two bytes in UTF-8. Cutting 81 of them to 80 must leave 160 bytes, which shows
    // that the limit counts characters and does not split one.
    std::string long81;
    for (int k = 0; k < 81; ++k)
        long81 += "\xC3\xA9";
    EXPECT_EQ(cleanText(long81, 80).size(), 160u);
    // The cut to three characters leaves "ab " with a space at its end, so trimming has to happen
    // after the cut as well.
    EXPECT_EQ(cleanText("ab cd", 3), "ab");
    // Control characters, DEL included, act as spaces: at the ends they vanish, between letters
    // they leave a single space.
    EXPECT_EQ(cleanText("\x7F x\x01y", 10), "x y");

    // Entries pair by index with `printed`; the int is the highest number of decimals. Trailing
    // zeros are dropped, -0.04 at one decimal must not print as "-0", and infinity becomes "0"
    // because JSON has no way to write it.
    const std::pair<double, int> numbers[] = {{-0.04, 1}, {2.50, 4}, {std::numeric_limits<double>::infinity(), 2},
        {124.0, 4}, {0.5, 4}, {123.456, 1}, {123.45678, 4}};
    const char* printed[] = {"0", "2.5", "0", "124", "0.5", "123.5", "123.4568"};
    for (std::size_t k = 0; k < std::size(numbers); ++k)
        EXPECT_EQ(number(numbers[k].first, numbers[k].second), printed[k]);

    // The player takes up to two digits and the number after c or s up to three. The letter and
    // the extension are not tied together, since p1-c2.mid passes.
    for (const char* good : {"p0-c0.wav", "p23-s255.mid", "p1-c2.mid"})
        EXPECT_TRUE(legalFileName(good)) << good;
    for (const char* bad :
        {"p123-c0.wav", "p1-x0.wav", "p1-c1234.wav", "p1-c1.wav.bak", "manifest.json", "p-c1.wav", "p1-c.wav", ""})
        EXPECT_FALSE(legalFileName(bad)) << bad;

    // The root wraps around the octave, so -1 reads as B and 12 as C. The mode does not wrap: -2
    // reads as minor and 9 as mixolydian.
    SessionData session;
    const std::tuple<int, int, const char*> keys[]
        = {{6, 2, "F# dorian"}, {-1, 1, "B major"}, {12, 9, "C mixolydian"}, {3, -2, "D# minor"}};
    for (const auto& [root, mode, words] : keys) {
        session.root = root;
        session.mode = mode;
        EXPECT_EQ(keyWords(session), words);
    }

    // A blank name is replaced by PART and the column counted from 1, here 2 + 1 = 3. The unit is
    // written once, after the last section.
    Plan plan;
    plan.sections = {section("INTRO", 120.0, 8), section(" ", 120.0, 16)};
    plan.sections[1].col = 2;
    EXPECT_EQ(formWords(plan), "INTRO 8 → PART 3 16 bars");
}

TEST(ShareManifest, EmptyPlanIsNineLines)
{
    // The key field is absent here, as the Meta has none, while empty lists keep their brackets on
    // separate lines.
    EXPECT_EQ(manifestJson(Plan {}, Meta {}),
        "{\n"
        "  \"v\": 1,\n"
        "  \"title\": \"\", \"artist\": \"\",\n"
        "  \"bpm\": 0, \"beatsPerBar\": 4,\n"
        "  \"players\": [\n"
        "  ],\n"
        "  \"sections\": [\n"
        "  ]\n"
        "}\n");
}

TEST(ShareManifest, LayoutEscapesAndClamps)
{
    // The bar counts lie outside what the manifest writes on purpose: 0 comes out as 1 and 2000 as
    // 1024.
    std::vector<render::SongSection> list {section("INTRO", 123.45678, 0), section("DROP", 123.45678, 2000)};
    SessionData::Player bass = synthPlayer(36);
    bass.playMode = 0;
    bass.instrument = 11;
    bass.volume = 1.0f;
    bass.notes.clear();
    play(list[0], 0, bass);
    play(list[1], 0, bass);
    play(list[1], 5, synthPlayer(60));
    Plan plan;
    plan.sections = std::move(list);
    // The plan is filled by hand, so each cell has to be set to -1 first; a zero left there would
    // point at clip 0.
    plan.clipOf.assign(2, {});
    for (auto& row : plan.clipOf)
        row.fill(-1);
    // The clips' own lengths are clamped like the sections': 0.4 bars to 1 and 2000 to 1024. The
    // second clip has index 1 in the list but is player 5's first, so the manifest calls it c0.
    plan.clips = {{0, 0, 0, 1, "p0-c0.wav", 1000.0, 0.4, -1}, {5, 0, 1, 2, "p5-c0.wav", 1000.0, 2000.0, -1}};
    plan.clipOf[0][0] = 0;
    plan.clipOf[1][0] = 0;
    plan.clipOf[1][5] = 1;
    plan.midi = {{5, 1, "p5-s1.mid", 2}};
    plan.players = {0, 5};
    plan.bpm = 123.45678;
    // With this gain and a volume of 1 the manifest's gain is expected to be 4, while player 5,
    // whose gain is left alone, gets 0.85.
    plan.gain[0] = 0.1f;

    Meta meta;
    // The 80-character cut falls inside the run of x, so the tab, line break and quotes never
    // reach the output; quotes are checked at the end of this test.
    meta.title = std::string(90, 'x') + "\t\n\"q\"";
    meta.artist = "Me";
    meta.key = "A minor";
    meta.colours[0] = "#12\x01"
                      "456";
    const std::string title80(80, 'x');
    EXPECT_EQ(manifestJson(plan, meta),
        "{\n"
        "  \"v\": 1,\n"
        "  \"title\": \""
            + title80
            + "\", \"artist\": \"Me\",\n"
              "  \"bpm\": 123.4568, \"beatsPerBar\": 4, \"key\": \"A minor\",\n"
              "  \"players\": [\n"
              "    { \"i\": 0, \"name\": \"BASS\", \"colour\": \"#12\\u0001456\", \"engine\": \"loop\", \"gain\": 4,\n"
              "      \"clips\": { \"c0\": { \"file\": \"p0-c0.wav\", \"bars\": 1 } },\n"
              "      \"midi\": {} },\n"
              "    { \"i\": 5, \"name\": \"INIT\", \"colour\": \"#8b7cff\", \"engine\": \"synth\", \"gain\": 0.85,\n"
              "      \"clips\": { \"c0\": { \"file\": \"p5-c0.wav\", \"bars\": 1024 } },\n"
              "      \"midi\": { \"1\": \"p5-s1.mid\" } }\n"
              "  ],\n"
              "  \"sections\": [\n"
              "    { \"name\": \"INTRO\", \"bars\": 1, \"plays\": { \"0\": \"c0\" } },\n"
              "    { \"name\": \"DROP\", \"bars\": 1024, \"plays\": { \"0\": \"c0\", \"5\": \"c0\" } }\n"
              "  ]\n"
              "}\n");

    // A quote and a backslash each gain one backslash in front.
    meta.title = "say \"hi\"\\";
    const auto text = manifestJson(Plan {}, meta);
    EXPECT_NE(text.find("\"title\": \"say \\\"hi\\\"\\\\\""), std::string::npos);
}

TEST(ShareManifest, PlayerNames)
{
    struct Case {
        int mode, instrument, family;
        const char* kitName;
        const char* name;
    };
    // kitName serves two fields: the kit's name, and in mode 3 also the patch's. Instrument 11
    // names a loop BASS but has no say for a synth, and family 9 has no word, which leaves PLAYER.
    // Kit names are cleaned and put in capitals.
    const Case cases[] = {
        {0, 11, 0, "", "BASS"},
        {1, -1, 9, "", "PLAYER"},
        {0, -1, 5, "", "KEYS/PIANO"},
        {4, -1, 0, "", "DRUM KIT"},
        {4, -1, 0, "  my\tkit ", "MY KIT"},
        {3, 11, 0, "", "SYNTH"}, // a patch without a name
        {3, 11, 0, "acid", "ACID"},
    };
    for (const Case& c : cases) {
        SessionData::Player p;
        p.playMode = c.mode;
        p.instrument = c.instrument;
        p.family = c.family;
        p.kit.name = c.kitName;
        // Zeroing first removes the patch's initial name, and it also ends the copied text, since
        // copy_n below brings no terminator.
        p.synth.name.fill(0);
        if (c.mode == 3)
            std::copy_n(c.kitName, std::strlen(c.kitName), p.synth.name.begin());
        EXPECT_EQ(playerName(p), c.name);
    }
}

} // namespace
} // namespace jorv::share
