/*
 * Checks how a player record is turned into a JSON object and back. Writing is tested by listing
 * an object's keys in order and by round trips through text, in the full form and in the short one
 * that drops the mixer-only fields. Reading is tested with small hand-written snippets, each
 * paired with what a missing, mistyped or out-of-range entry must turn into. Favourites, which
 * wrap the full form in a "player" key, come last. The expected keys build on one shared list.
 */
#include "ProjectFixtures.h"

namespace {

using namespace jorv;
using namespace jorv::ui::projectjson;
using jorv::test::project::hasKey;
using jorv::test::project::keysOf;
using jorv::test::project::parse;
using jorv::test::project::richPlayer;
using jorv::test::project::shortFormOf;
using Strings = std::vector<std::string>;

// Text that fails to parse reaches playerFromVar as a void var, so a typo in a snippet looks like
// a default player and not like an error.
Player playerJsonRead(const std::string& text)
{
    return playerFromVar(parse(text));
}

// Through text, as a file would carry it.
Player playerJsonRoundTrip(const Player& p, bool full)
{
    // Going through text turns the floats into decimal digits and back, so a later comparison with
    // == also catches lost precision, which handing the var straight over would hide.
    return playerFromVar(parse(juce::JSON::toString(playerVar(p, full)).toStdString()));
}

// Order counts, since keysOf gives the keys as written and the vectors are compared element by
// element. A new key that is written even at its default belongs here, at its place.
const Strings kShortDefaultKeys = {"samplePath", "mode", "markerL", "markerS", "markerE", "linkSL",
    "loopLengthBarsX100", "seqLengthBarsX100", "loopStartBarsX100", "loopFollowsRoll", "sampleBpm", "bpmManual",
    "pitchSemitones", "detuneCents", "fadeInMs", "fadeOutMs", "stems", "gateOn", "gateReleaseMs", "volume", "delaySend",
    "reverbSend", "sidechainAmount", "isSidechainSource", "eqHpFreq", "eqHpRes", "eqLpFreq", "eqLpRes", "eqMidFreq",
    "eqMidGainDb", "eqLowGainDb", "eqHighGainDb", "drive", "engine", "pitchMode", "poly", "sigBlock", "sigInterval",
    "sigTonality", "sigFormant", "sigFormantComp", "sigFormantBase", "bungeeHop", "rbEngine", "rbWindow",
    "rbTransients", "rbDetector", "rbPhase", "rbPitchQuality", "rbSmoothing", "rbStereoTog", "rbFormantOn",
    "rbFormantScale", "family", "instrument", "notes", "sliceType", "sliceGridDiv32", "transientAmount", "sliceManual"};

TEST(PlayerJson, ADefaultPlayerWritesOnlyTheAlwaysKeysInOrder)
{
    const Player d;
    const juce::var shortForm = playerVar(d, false);
    EXPECT_EQ(keysOf(shortForm), kShortDefaultKeys);
    EXPECT_EQ(shortForm["samplePath"].toString(), "");
    EXPECT_TRUE(shortForm["mode"].isInt());
    // 0.85f widened to double is about 0.85000002, so a comparison with a plain 0.85 would fail.
    EXPECT_EQ(static_cast<double>(shortForm["volume"]), static_cast<double>(0.85f)) << "the float widened, as is";
    EXPECT_EQ(shortForm["notes"].size(), 0);
    EXPECT_EQ(shortForm["sliceManual"].size(), 0);

    Strings fullKeys = kShortDefaultKeys;
    const auto afterVolume = std::find(fullKeys.begin(), fullKeys.end(), "volume") + 1;
    fullKeys.insert(afterVolume, {"pan", "mute", "solo"});
    EXPECT_EQ(keysOf(playerVar(d, true)), fullKeys);

    EXPECT_TRUE(playerJsonRoundTrip(d, true) == d);
}

TEST(PlayerJson, EveryModeRoundTripsInBothFormsWithTheRightKeys)
{
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        const Player p = richPlayer(mode, mode);
        const juce::var full = playerVar(p, true);
        // Modes 3 and 4 are written as "mode": 0 with the real value under "playMode": mode 4
        // gives 0 and 4, mode 2 gives 2 and no second key.
        EXPECT_EQ(static_cast<int>(full["mode"]), mode <= 2 ? mode : 0) << "readers that know only \"mode\" see a loop";
        EXPECT_EQ(hasKey(full, "playMode"), mode >= 3);
        for (const char* key :
            {"cardView", "deckLaunch", "deckLoop", "deckJump", "keyLink", "keyMaster", "fx", "fill", "sustainLoop",
                "synth", "kit", "loopSeat", "writtenOver", "roles", "fillRoles", "arp", "grooveLocked", "strum"})
            EXPECT_TRUE(hasKey(full, key)) << key;

        EXPECT_TRUE(playerJsonRoundTrip(p, true) == p);

        // The short form drops exactly the mixer-only fields.
        EXPECT_TRUE(playerJsonRoundTrip(p, false) == shortFormOf(p));
    }
}

TEST(PlayerJson, KeysLeftOutAtTheirDefaultsComeInAsGroups)
{
    Player p;
    p.deckJump = 4;
    EXPECT_EQ(keysOf(playerVar(p, true)).size(), kShortDefaultKeys.size() + 6) << "pan, mute, solo and all three decks";

    Player xf;
    // The four loop keys are written together or not at all: 12 ms brings in the untouched markers
    // too, while 10 ms, the default, gives back the bare list below.
    xf.loopXfadeMs = 12.0f;
    const juce::var withLoop = playerVar(xf, false);
    for (const char* key : {"sustainLoop", "markerLS", "markerLE", "loopXfadeMs"})
        EXPECT_TRUE(hasKey(withLoop, key)) << key;
    xf.loopXfadeMs = 10.0f;
    EXPECT_EQ(keysOf(playerVar(xf, false)), kShortDefaultKeys);

    Player seat;
    // The applied value alone is enough to write "loopSeat"; a writer that looked only at loopSeat
    // itself would drop it.
    seat.loopSeatApplied = -1;
    EXPECT_TRUE(hasKey(playerVar(seat, false), "loopSeat"));

    Player polyOnly;
    polyOnly.synth.poly = true;
    EXPECT_FALSE(hasKey(playerVar(polyOnly, false), "synth")) << "the poly flag alone is no sound";
    polyOnly.synth.setName("LEAD");
    EXPECT_TRUE(hasKey(playerVar(polyOnly, false), "synth"));

    Player namedKit;
    namedKit.kit.name = "808s";
    EXPECT_FALSE(hasKey(playerVar(namedKit, false), "kit")) << "a kit without pad samples is not loaded";

    Player emptyRoles;
    emptyRoles.roles.length = 8.0;
    emptyRoles.writtenOver.length = 16.0;
    const juce::var v = playerVar(emptyRoles, false);
    EXPECT_FALSE(hasKey(v, "roles"));
    EXPECT_FALSE(hasKey(v, "writtenOver"));
}

TEST(PlayerJson, AnArpeggioTravelsAsItsLine)
{
    const Player p = richPlayer(0, 1);
    ASSERT_TRUE(p.arp);
    const juce::var v = playerVar(p, false);
    const Strings keys = keysOf(v);
    const auto at = std::find(keys.begin(), keys.end(), "arp");
    ASSERT_NE(at, keys.end());
    EXPECT_EQ(*(at - 1), "fillRoles");
    EXPECT_EQ(*(at + 1), "grooveLocked");
    // The whole line is compared, so the names, order and spacing of its entries are fixed here.
    // The seed needs more than 32 bits, so its digits also show that it is not cut down to an int.
    EXPECT_EQ(v["arp"].toString().toStdString(),
        "v1 rate=1 order=3 steps=0,-1,7 octaves=2 gate=450 colour=300 passing=125 feel=1 bars=4 seed=20015998341292");
    EXPECT_FALSE(hasKey(playerVar(Player {}, false), "arp"));

    // A line of another version, or no text at all, leaves the player without one.
    for (const char* arp : {R"("v2 rate=1")", "7", "null", R"("")", "[]"})
        EXPECT_FALSE(playerJsonRead(std::string(R"({"arp": )") + arp + "}").arp) << arp;
    // Entries may be missing from a line, and a bar count of 3 does not stand: it is read as 4.
    EXPECT_EQ(playerJsonRead(R"({"arp": "v1 bars=3"})").arp->bars, 4);
}

TEST(PlayerJson, PlayModeComesFromModeAndPlayMode)
{
    struct Case {
        const char* json;
        int mode;
    };
    // A valid "playMode" wins over "mode" (0 and 3 give 3); one out of range is ignored and "mode"
    // decides (1 and 9 give 1). An unusable "mode" such as 7 or -1 becomes 0.
    const Case cases[] = {
        {R"({"mode": 2})", 2},
        {R"({"mode": 7})", 0},
        {R"({"mode": 1, "playMode": 9})", 1},
        {R"({"playMode": 4})", 4},
        {R"({"mode": 0, "playMode": 3})", 3},
        {R"({"mode": -1, "playMode": -1})", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerJsonRead(c.json).playMode, c.mode) << c.json;
}

TEST(PlayerJson, ReaderClampsAndFallsBackWhereTheFieldsAsk)
{
    struct Case {
        const char* json;
        int Player::*field;
        int expected;
    };
    // The sequence length takes the loop length when its own key is missing (400 gives 400, -100
    // is raised to 0) but keeps its own 200 when present. For stems, -1 gives 15, where clamping
    // to 0..15 would give 0. Numbers in strings are read ("5" is 5) and 2.9 loses its fraction.
    const Case cases[] = {
        {R"({"loopLengthBarsX100": 400})", &Player::seqLengthBarsX100, 400},
        {R"({"loopLengthBarsX100": -100})", &Player::seqLengthBarsX100, 0},
        {R"({"loopLengthBarsX100": 400, "seqLengthBarsX100": 200})", &Player::seqLengthBarsX100, 200},
        {R"({"stems": 31})", &Player::stems, 15},
        {R"({"stems": -1})", &Player::stems, 15},
        {R"({"cardView": 9})", &Player::cardView, 4},
        {R"({"deckLaunch": 5})", &Player::deckLaunch, 2},
        {R"({"deckLoop": 8})", &Player::deckLoop, 7},
        {R"({"deckJump": -3})", &Player::deckJump, 0},
        {R"({"loopSeat": 9})", &Player::loopSeat, 6},
        {R"({"loopSeatApplied": -8})", &Player::loopSeatApplied, -6},
        {R"({"sigBlock": null})", &Player::sigBlock, 4096},
        {R"({"instrument": "5"})", &Player::instrument, 5},
        {R"({"family": 2.9})", &Player::family, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerJsonRead(c.json).*c.field, c.expected) << c.json;

    // Scalars without a range are taken as they stand; a value beyond float is the largest float.
    const Player raw = playerJsonRead(R"({"volume": 7, "pan": -3, "sampleBpm": 1e300, "pitchMode": 0})");
    EXPECT_EQ(raw.volume, 7.0f);
    EXPECT_EQ(raw.pan, -3.0f);
    EXPECT_TRUE(std::isfinite(raw.sampleBpm));
    EXPECT_FALSE(raw.pitchMode);
}

TEST(PlayerJson, ListsAndNestedValuesSkipWhatTheyCannotUse)
{
    const Player p = playerJsonRead(R"({
        "sliceManual": [0.2, "x", 1.4, -1, null, true],
        "notes": [{}, 5, {"start": 2, "len": "0.5", "semi": 3.7, "vel": null}],
        "fill": {"start": 1},
        "kit": {"name": "K", "keyed": 1, "keySource": 7,
                "paths": ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"],
                "volumes": [2, "x", 0.5, -1],
                "drives": [0.25, 3],
                "muted": [1, 0, true, "true"],
                "playing": [false, 0.5],
                "ducks": "all"}
    })");
    // 1.4 and -1 are clamped to 0..1, while the string, the null and the boolean are dropped, so
    // six entries leave three.
    EXPECT_EQ(p.sliceManual, (std::vector<float> {0.2f, 1.0f, 0.0f}));
    // Unlike the slice list, notes keep a place for unusable input: {} and 5 both become the
    // default note, so three entries stay three. The indexing below relies on that size.
    ASSERT_EQ(p.notes.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(p.notes[static_cast<std::size_t>(i)] == (Note {0.0, 0.25, 0, 0.8f})) << i;
    EXPECT_TRUE(p.notes[2] == (Note {2.0, 0.5, 3, 0.8f}));
    EXPECT_TRUE(p.fill.empty());

    EXPECT_EQ(p.kit.name, "K");
    EXPECT_TRUE(p.kit.keyed);
    EXPECT_EQ(p.kit.keySource, 2);
    EXPECT_EQ(p.kit.paths[7], "h") << "only the first eight paths";
    EXPECT_EQ(p.kit.volumes, (std::array<float, 8> {1.5f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(p.kit.drives, (std::array<float, 8> {0.25f, 1.0f, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.kit.muted, (std::array<bool, 8> {true, false, true, false, false, false, false, false}));
    // Entries left out take the field's default, which is on here and off for muted. Numbers other
    // than 0 count as on, so 0.5 does, but the string "true" above does not.
    EXPECT_EQ(p.kit.playing, (std::array<bool, 8> {false, true, true, true, true, true, true, true}));
    EXPECT_EQ(p.kit.ducks, (std::array<bool, 8> {}));

    EXPECT_TRUE(playerJsonRead(R"({"synth": 5, "kit": [1]})") == Player {}) << "a number is no patch, an array no kit";
    // fromString is used because JSON::parse accepts only objects and arrays, so a bare 5 or
    // "player" would not reach the reader as that value.
    for (const char* notAnObject : {"5", "[1, 2]", "null", "\"player\""})
        EXPECT_TRUE(playerFromVar(juce::JSON::fromString(notAnObject)) == Player {}) << notAnObject;
}

TEST(PlayerJson, FavouritesCarryTheFullFormWithoutMuteAndSolo)
{
    const Player p = richPlayer(4, 7);
    const juce::var fav = jorv::ui::SessionFile::favouriteVar(p);
    EXPECT_EQ(keysOf(fav), (Strings {"player"}));
    const juce::var obj = fav["player"];
    EXPECT_FALSE(hasKey(obj, "mute"));
    EXPECT_FALSE(hasKey(obj, "solo"));
    EXPECT_TRUE(hasKey(obj, "pan")) << "the rest of the full form stays";
    EXPECT_TRUE(hasKey(obj, "fx"));

    // Written as a file would be and read back: mute and solo come back off.
    const juce::String text = jorv::ui::SessionFile::favouriteToJson(p);
    EXPECT_FALSE(text.containsChar('\r')) << "favourites have LF line ends";
    Player back;
    ASSERT_TRUE(jorv::ui::SessionFile::favouriteFromJson(text, back));
    Player expected = p;
    expected.mute = false;
    expected.solo = false;
    EXPECT_TRUE(back == expected);

    // The favourite's text does not depend on the player's mute and solo.
    Player loud = p;
    loud.mute = false;
    loud.solo = false;
    EXPECT_EQ(juce::JSON::toString(fav), juce::JSON::toString(jorv::ui::SessionFile::favouriteVar(loud)));

    // Starts as a copy of p and goes into each refused read, so the last comparison shows that a
    // failure leaves the output as it was. {"player": 5} is valid JSON and is refused for its
    // content.
    Player untouched = p;
    for (const char* bad : {"{}", R"({"player": 5})", "[1]", "", "{\"player\": {", "[[[[[[[[[["})
        EXPECT_FALSE(jorv::ui::SessionFile::favouriteFromJson(bad, untouched)) << bad;
    EXPECT_TRUE(untouched == p);
}

} // namespace
