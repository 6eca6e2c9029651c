// The newer sheet fields read from a reply on their own: the first eight strip entries that
// name an instrument or a kit, each strip once; numbers and numeric strings for strip numbers
// and the richness; handles trimmed, upper-cased and cut; the brief's words and the id cut at
// character boundaries; and the two settling rules, which progression stands and which shown
// line a strip's handle may take.
#include "services/ai/SheetReply.h"

#include <gtest/gtest.h>

namespace jorv::ui::reply {
namespace {

TEST(SheetReplyTest, NotAnObjectReadsAsTheDefaults)
{
    for (const char* text : {"[1, 2]", "not json at all", "", "\"slots\""}) {
        const V3Fields f = readV3(juce::String(text));
        EXPECT_FALSE(f.parsed) << text;
        EXPECT_EQ(f.masterSlot, -1);
        EXPECT_EQ(f.richness, -1);
        EXPECT_TRUE(f.picks[0].empty());
    }
}

TEST(SheetReplyTest, StripEntries)
{
    const juce::String text = R"({"slots": [
        {"slot": 3, "instrument": "bass", "role": "Main-Melody", "pick": " p1 "},
        {"slot": 3, "instrument": "leads", "role": "BASS", "pick": "L9"},
        {"engine": " KIT ", "role": "drum kit"},
        {"engine": "synth", "role": "chords"},
        {"slot": "4", "instrument": "keys_piano", "role": "lead", "pick": "abcdefghijkl"},
        {"instrument": "leads", "role": "arp"},
        {"slot": 9, "instrument": "fx", "role": "fx"},
        {"slot": 2.6, "instrument": "chords", "role": "chords"},
        {"slot": 0, "instrument": "kick", "role": "drum kit"},
        {"slot": 1, "instrument": "kick", "role": "drum kit"}]})";
    const V3Fields f = readV3(text);
    ASSERT_TRUE(f.parsed);
    EXPECT_EQ(f.roles[3], band::Role::mainMelody); // the first entry for strip 3 wins
    EXPECT_EQ(f.picks[3], "P1");
    EXPECT_EQ(f.roles[2], band::Role::drumKit); // a kit at position 2, no instrument
    EXPECT_EQ(f.roles[4], band::Role::none); // the string "4" names strip 4; "lead" is no role
    EXPECT_EQ(f.picks[4], "ABCDEFGH");
    EXPECT_EQ(f.roles[5], band::Role::arp); // no "slot": its position
    EXPECT_EQ(f.roles[6], band::Role::fx); // slot 9 falls back to its position
    EXPECT_EQ(f.roles[7], band::Role::none); // 2.6 is strip 3, already taken: skipped
    EXPECT_EQ(f.roles[0], band::Role::none); // the ninth entry and later are not read
    EXPECT_EQ(f.roles[1], band::Role::none);

    // An entry that is passed over leaves its strip open for a later one.
    const V3Fields g = readV3(juce::String(R"({"slots": [{"engine": "synth", "role": "bass"},
        {"slot": 0, "instrument": "kick", "role": "drum kit"}]})"));
    EXPECT_EQ(g.roles[0], band::Role::drumKit);
}

TEST(SheetReplyTest, MasterBandProgressionAndRichness)
{
    std::string longWords(500, 'a');
    const juce::String text = juce::String(R"({"slots": [{"slot": 4, "instrument": "leads", "pick": "T1"}],
        "master": {"slot": 4, "pick": "l2"},
        "band": {"brief_asks": ")")
        + longWords + R"("},
        "progression_id": "  Pop-Axis ", "richness": 7, "progression": [],
        "progression_from_brief": "Am F C G"})";
    const V3Fields f = readV3(text);
    EXPECT_EQ(f.masterSlot, 4);
    EXPECT_EQ(f.picks[4], "L2");
    EXPECT_EQ(f.briefAsks.size(), 400u);
    EXPECT_EQ(f.progressionId, "pop-axis");
    EXPECT_EQ(f.richness, 2);
    EXPECT_FALSE(f.progressionWritten);
    EXPECT_EQ(f.progressionFromBrief, "Am F C G");

    struct Case {
        const char* json;
        int richness;
        bool written;
    };
    const Case cases[] = {
        {R"({"richness": "-3", "progression": "   "})", -1, false},
        {R"({"richness": "1", "progression": "0:m 5"})", 1, true},
        {R"({"richness": 1.5, "progression": [{"chord": "0:m"}]})", 2, true},
        {R"({"richness": "1 ", "progression": {}})", 1, false},
        {R"({"richness": true})", -1, false},
    };
    for (const auto& c : cases) {
        const V3Fields g = readV3(juce::String(c.json));
        EXPECT_EQ(g.richness, c.richness) << c.json;
        EXPECT_EQ(g.progressionWritten, c.written) << c.json;
    }
    EXPECT_EQ(readV3(juce::String(R"({"master": null, "band": "default"})")).masterSlot, -1);
    EXPECT_TRUE(readV3(juce::String(R"({"master": null, "band": "default"})")).briefAsks.empty());
    EXPECT_EQ(readV3(juce::String(R"({"master": {"slot": 12}})")).masterSlot, 12);
}

TEST(SheetReplyTest, WholeNumbersFromNumbersAndNumericStrings)
{
    // The master's strip is kept as answered, so it shows what a value reads as (-1: nothing).
    struct Case {
        const char* value;
        int slot;
    };
    const Case cases[] = {
        {"4.5", 5}, // halves away from zero
        {"-4.5", -5},
        {"999999.4", 999999},
        {"1000000", -1},
        {"-1e6", -1},
        {"1e400", -1}, // held at the largest double
        {"18446744073709551617", -1},
        {"true", -1},
        {"[3]", -1},
        {"\"12345\"", 12345},
        {"\" -12345 \"", -12345},
        {"\"00007\"", 7},
        {"\"123456\"", -1}, // six digits
        {"\"-\"", -1},
        {"\"--5\"", -1},
        {"\"3-\"", -1},
        {"\"-3-\"", -1},
        {"\"+5\"", -1},
        {"\"1.5\"", -1},
        {"\"0x1\"", -1},
        {"\"\"", -1},
        {"\"  \"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readV3(juce::String(R"({"master": {"slot": )") + c.value + "}}").masterSlot, c.slot) << c.value;
}

TEST(SheetReplyTest, CutsKeepWholeCharacters)
{
    // 63 ASCII bytes and a two-byte character: the character would end at byte 65.
    const std::string id = std::string(63, 'x') + "\xc3\xa9";
    const V3Fields f = readV3(juce::String::fromUTF8((R"({"progression_id": ")" + id + R"("})").c_str()));
    EXPECT_EQ(f.progressionId, std::string(63, 'x'));
    EXPECT_EQ(cutUtf8("ab\xe2\x80\x94", 4), "ab");
    EXPECT_EQ(cutUtf8("ab\xe2\x80\x94", 5), "ab\xe2\x80\x94");
}

TEST(SheetReplyTest, ChoosingTheProgression)
{
    const std::vector<std::string> shown {"pop-axis", "andalusian", "royal-road"};
    EXPECT_EQ(chooseProgression("andalusian", false, false, shown), (ProgressionChoice {1, "andalusian"}));
    EXPECT_EQ(chooseProgression("made-up", false, false, shown), (ProgressionChoice {2, "pop-axis"}));
    EXPECT_EQ(chooseProgression("", true, false, shown), (ProgressionChoice {2, "pop-axis"}));
    EXPECT_EQ(chooseProgression("andalusian", true, true, shown), (ProgressionChoice {3, ""}));
    EXPECT_EQ(chooseProgression("", true, false, {}), (ProgressionChoice {4, ""}));
    EXPECT_EQ(chooseProgression("", false, false, shown), (ProgressionChoice {0, ""}));
    EXPECT_EQ(chooseProgression("made-up", false, false, {}), (ProgressionChoice {0, ""}));
}

TEST(SheetReplyTest, ResolvingPicks)
{
    const std::vector<ShownPick> shown {
        {"P1", "/lib/keys.wav", 12, -1, false, false},
        {"L1", "/lib/poly-loop.wav", 13, 1, true, false},
        {"T1", "/lib/top-with-kick.wav", 8, -1, true, true},
        {"T2", "/lib/top.wav", 8, -1, true, false},
        {"P1", "/lib/second-p1.wav", 11, -1, false, false},
    };
    std::array<PickSlot, 8> slots;
    const auto slot = [](std::string handle, int instrument, std::optional<int> voicing = {}) {
        PickSlot s;
        s.handle = std::move(handle);
        s.instrument = instrument;
        s.allowed = true;
        s.voicing = voicing;
        return s;
    };
    slots[0] = slot("P1", 12);
    slots[1] = slot("P1", 11); // a second line with the handle is never looked at
    slots[2] = slot("L1", 13, 1);
    slots[3] = slot("L1", 13); // no voicing asked: a loop that could lead is refused
    slots[4] = slot("T1", 8);
    slots[4].topLoop = true; // a kick loop never lands on the top loop
    slots[5] = slot("T2", 8);
    slots[5].topLoop = true;
    slots[6] = slot("T2", 8);
    slots[6].refusesLoops = true;
    slots[7] = slot("P1", 12);
    slots[7].allowed = false;
    const auto paths = resolvePicks(slots, shown);
    const std::array<std::string, 8> expected {
        "/lib/keys.wav", "", "/lib/poly-loop.wav", "", "", "/lib/top.wav", "", ""};
    EXPECT_EQ(paths, expected);
}

} // namespace
} // namespace jorv::ui::reply
