// The whole-player favourite file and the favourite store, on a folder of the test's own
// HOME: a rich player and card written and read back (mute and solo dropped, optional keys
// left out); the reader's table of damaged, foreign, newer and hostile texts (not JSON, not an
// object, another kind, deep nesting, bytes that are not UTF-8, a file too large to read);
// which file a name reads (the favourite's own file before a case variant) and under which
// name; removing a favourite whose file name is not clean; and the key-by-key comparison of
// two players.
#include "ui/strips/FavoriteStore.h"

#include "StoreFixtures.h"
#include "app/JsonRead.h"
#include "tests/support/SessionFixtures.h"

namespace jorv::ui {
namespace {

using namespace jorv::test::stores;
using wholeplayer::Card;
using wholeplayer::Pick;
using wholeplayer::Preset;

// Builds the preset that most tests here write and read back. Its values stand away from the
// defaults wherever a lost or swapped field would otherwise go unseen; a field added to the card
// should get such a value here too.
Preset richPreset(const std::string& name)
{
    Preset p;
    p.name = name;
    p.player = jorv::test::richPlayer(4, 3);
    // Both are switched on so that their loss shows: the save test expects them false after
    // loading, and a player that had them off could not prove that.
    p.player.mute = true;
    p.player.solo = true;
    p.card.name = "Bass Lead";
    p.card.child = "child";
    // The three picks cover both optional keys present, both absent, and an empty path. The order
    // matters: the save test looks at element 1 to see that a transpose of 0 and a wild of false
    // are left out.
    p.card.crate = {{"/s/a.wav", -3, true}, {"/s/b.wav", 0, false}, {"", 0, false}};
    p.card.pick = 2;
    p.card.padCrates[0] = {{"/k/kick.wav", 0, false}};
    p.card.padCrates[7] = {{"/k/crash.wav", 5, false}, {"/k/ride.wav", 0, true}};
    // Each pad holds its own index, so a shifted or swapped element shows. The numbers also run
    // past the crates, with pad 7 picking 7 from a crate of two, and the round trip expects them
    // back unchanged.
    p.card.padPick = {0, 1, 2, 3, 4, 5, 6, 7};
    p.card.synthChosen = true;
    p.card.modeBeforeSynth = 2;
    p.card.modeBeforeKit = 1;
    p.card.handLoaded = true;
    return p;
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failed
// parse the caller therefore goes on with whatever the var holds.
juce::var parsed(const juce::String& text)
{
    juce::var v;
    juce::String error;
    EXPECT_TRUE(readJson(text, v, error)) << error;
    return v;
}

// The members are initialised in the order they stand: dir needs the base class's support folder,
// and path and store need dir. The path is the same folder for the std::filesystem helpers.
struct FavoriteStoreTest : StoreTest {
    juce::File dir = support.getChildFile("favorites");
    fs::path path = pathOf(dir);
    FavoriteStore store {dir};
};

TEST_F(FavoriteStoreTest, SavesAndLoadsAWholePlayerUnderItsCleanName)
{
    // Scanning a folder that does not exist gives an empty list and must not create it; the first
    // save does that.
    store.rescan();
    EXPECT_TRUE(store.names.isEmpty());
    EXPECT_FALSE(dir.exists());

    // Cleaning turns this into MY WARM BASS LEAD SECOND: upper case, the double space made one,
    // the comma dropped, and the text ended after 24 characters, which loses the last word.
    const Preset saved = richPreset("my  warm bass lead, second take!");
    juce::String error;
    ASSERT_TRUE(store.save(saved, error)) << error;
    EXPECT_EQ(store.names, juce::StringArray("MY WARM BASS LEAD SECOND"));
    const fs::path file = path / "MY WARM BASS LEAD SECOND.jorvplayer";
    EXPECT_EQ(fileNames(path), (std::vector<std::string> {file.filename().string()}));

    // The line ends are checked on the raw bytes, since JSON counts a carriage return as white
    // space and parsing would hide it.
    const std::string bytes = bytesOf(file);
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "LF line ends";
    const juce::var root = parsed(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(root["kind"].toString(), "jorv-player");
    EXPECT_EQ(static_cast<int>(root["version"]), 1);
    EXPECT_EQ(root["name"].toString(), "MY WARM BASS LEAD SECOND");
    EXPECT_FALSE(root["player"].getDynamicObject()->hasProperty("mute"));
    EXPECT_FALSE(root["player"].getDynamicObject()->hasProperty("solo"));
    const juce::var plain = root["card"]["crate"][1];
    EXPECT_FALSE(plain.getDynamicObject()->hasProperty("transpose")) << "0 is not written";
    EXPECT_FALSE(plain.getDynamicObject()->hasProperty("wild")) << "false is not written";

    const auto loaded = store.load("my warm bass lead second");
    ASSERT_TRUE(loaded);
    // Only the name, mute and solo may differ from what was saved; comparing whole presets catches
    // a loss in any other field that the comparison covers.
    Preset expected = saved;
    expected.name = "MY WARM BASS LEAD SECOND";
    expected.player.mute = false;
    expected.player.solo = false;
    EXPECT_TRUE(*loaded == expected);

    // Saving again under that name replaces the file and keeps one entry.
    Preset again = saved;
    again.card.pick = 0;
    ASSERT_TRUE(store.save(again, error));
    EXPECT_EQ(store.names.size(), 1);
    EXPECT_EQ(store.load("MY WARM BASS LEAD SECOND")->card.pick, 0);
    EXPECT_FALSE(fs::exists(path / "MY WARM BASS LEAD SECOND.jorvplayer.tmp"));

    // Nothing of this name survives cleaning, so the save is refused before the list changes.
    EXPECT_FALSE(store.save(richPreset("!!! ..."), error));
    EXPECT_EQ(error, "a favourite needs a name");
    EXPECT_EQ(store.names.size(), 1);
}

TEST_F(FavoriteStoreTest, ReadsTheCardLeniently)
{
    // Numbers out of range fall back to 0 (pick -4, padPick -2, modeBeforeSynth 7) while a mode of
    // 4 is kept. The ninth and tenth padPick entries are dropped, as there are eight pads.
    const juce::String text = R"({"kind": "jorv-player", "player": {"volume": 0.5},
        "card": {"pick": -4, "padPick": [1, -2, 3, 4, 5, 6, 7, 8, 9, 10], "modeBeforeSynth": 7,
                 "modeBeforeKit": 4, "crate": [{"path": "/a.wav"}, 5, {}],
                 "padCrates": [[{"path": "/k.wav", "wild": true}], "no crate"]}})";
    Preset p;
    juce::String error;
    ASSERT_TRUE(FavoriteStore::fromJson(text, p, error)) << "a file without a version is read";
    EXPECT_EQ(p.card.pick, 0);
    EXPECT_EQ(p.card.padPick, (std::array<int, 8> {1, 0, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p.card.modeBeforeSynth, 0);
    EXPECT_EQ(p.card.modeBeforeKit, 4);
    // The number 5 and the empty object both become empty picks, so the elements after them would
    // keep their index.
    EXPECT_EQ(p.card.crate, (std::vector<Pick> {{"/a.wav", 0, false}, {}, {}})) << "no element is skipped";
    EXPECT_EQ(p.card.padCrates[0], (std::vector<Pick> {{"/k.wav", 0, true}}));
    EXPECT_TRUE(p.card.padCrates[1].empty());
    EXPECT_FLOAT_EQ(p.player.volume, 0.5f);

    // Written back, the picks leave out what they do not hold.
    const juce::String written = FavoriteStore::toJson(p);
    EXPECT_FALSE(written.contains("\"transpose\""));
    Preset back;
    ASSERT_TRUE(FavoriteStore::fromJson(written, back, error));
    EXPECT_TRUE(back == p);

    // The preset still carries the card read above, so comparing with a default card shows that a
    // missing or mistyped card resets the old one rather than leaving it in place.
    for (const char* noCard :
        {R"({"kind": "jorv-player", "player": {}})", R"({"kind": "jorv-player", "player": {}, "card": [1, 2]})",
            R"({"kind": "jorv-player", "player": {}, "card": "card"})"}) {
        ASSERT_TRUE(FavoriteStore::fromJson(noCard, p, error)) << noCard;
        EXPECT_TRUE(p.card == Card {}) << noCard;
    }
}

TEST_F(FavoriteStoreTest, RefusesTextsThatAreNoFavourite)
{
    // Both texts close every bracket they open, so depth is what sets them apart. The first is an
    // array and would be refused at any depth. The second puts 200 arrays inside two objects, 202
    // levels in all, and must still be read.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string deepInPlayer
        = R"({"kind": "jorv-player", "player": {"x": )" + std::string(200, '[') + std::string(200, ']') + "}}";
    // The kind must be the exact lower-case string, and a version above 1 is refused even when
    // written as text, like "7". A player that is absent or not an object gets its own message.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "not an Jorv Studio favourite"},
        {"not json", "not an Jorv Studio favourite"},
        {"[1, 2]", "not an Jorv Studio favourite"},
        {R"({"player": {}})", "not an Jorv Studio favourite"},
        {R"({"kind": "Jorv-Player", "player": {}})", "not an Jorv Studio favourite"},
        {R"({"kind": 1, "player": {}})", "not an Jorv Studio favourite"},
        {R"({"kind": "jorv-player", "player": {})", "not an Jorv Studio favourite"},
        {deep, "not an Jorv Studio favourite"},
        {R"({"kind": "jorv-player", "version": 2, "player": {}})", "this favourite was saved by a newer Jorv Studio"},
        {R"({"kind": "jorv-player", "version": "7", "player": {}})", "this favourite was saved by a newer Jorv Studio"},
        {R"({"kind": "jorv-player", "version": 1})", "the favourite holds no player"},
        {R"({"kind": "jorv-player", "player": [1]})", "the favourite holds no player"},
        {R"({"kind": "jorv-player", "player": "p"})", "the favourite holds no player"},
    };
    // A preset full of values makes a partial write visible; each case starts from a fresh copy,
    // so one case cannot hide another's damage.
    const Preset original = richPreset("KEEP");
    for (const auto& c : cases) {
        Preset p = original;
        juce::String error;
        EXPECT_FALSE(
            FavoriteStore::fromJson(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())), p, error))
            << c.text.substr(0, 60);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 60);
        EXPECT_TRUE(p == original) << "a refused text leaves the preset as it was";
    }
    Preset p;
    juce::String error;
    EXPECT_TRUE(FavoriteStore::fromJson(juce::String(deepInPlayer), p, error)) << "unknown nested keys are skipped";
}

TEST_F(FavoriteStoreTest, LoadsAFileUnderItsFileNameAndTheOwnFileFirst)
{
    juce::String error;
    // No MY FAV.jorvplayer exists yet, so the lower-case file answers for the name.
    putBytes(path / "my fav.jorvplayer", FavoriteStore::toJson(richPreset("SOMEONE ELSE")).toStdString());
    store.rescan();
    EXPECT_EQ(store.names, juce::StringArray("MY FAV"));
    auto fav = store.load("My Fav", &error);
    ASSERT_TRUE(fav) << error;
    EXPECT_EQ(fav->name, "MY FAV") << "the file's name, not its \"name\"";

    // A favourite saved under that name is what every later load reads.
    Preset newer = richPreset("MY FAV");
    newer.card.child = "newer";
    ASSERT_TRUE(store.save(newer, error));
    // The folder now holds three spellings of one name, which needs a file system that tells case
    // apart. The list shows them once, and the load must pass over this unreadable variant and the
    // older one.
    putBytes(path / "My Fav.jorvplayer", "not a favourite at all");
    store.rescan();
    EXPECT_EQ(store.names, juce::StringArray("MY FAV"));
    EXPECT_EQ(store.load("MY FAV")->card.child, "newer");

    // Damaged, foreign and hostile files report why; none lets another file stand in.
    std::string huge = FavoriteStore::toJson(richPreset("HUGE")).toStdString();
    // Trailing spaces are legal JSON, so the text stays a valid favourite and only its size, one
    // byte over the limit, can cause the refusal.
    huge.resize(kJsonMaxBytes + 1, ' ');
    putBytes(path / "HUGE.jorvplayer", huge);
    // The byte e9 opens a three-byte UTF-8 sequence, but a full stop follows it, so the text is
    // not valid UTF-8.
    putBytes(path / "LATIN.jorvplayer", "{\"kind\": \"jorv-player\", \"player\": {\"samplePath\": \"/caf\xe9.wav\"}}");
    putBytes(path / "NEWER.jorvplayer", R"({"kind": "jorv-player", "version": 2, "player": {}})");
    // This variant is readable, yet loading NEWER must report the version error of the exact file
    // instead of falling back to it.
    putBytes(path / "newer.jorvplayer", FavoriteStore::toJson(richPreset("NEWER")).toStdString());
    fs::create_directories(path / "FOLDER.jorvplayer");
    const struct {
        const char* name;
        const char* error;
    } refused[] = {
        {"HUGE", "not an Jorv Studio favourite"},
        {"LATIN", "not an Jorv Studio favourite"},
        {"NEWER", "this favourite was saved by a newer Jorv Studio"},
        {"FOLDER", "no favourite called FOLDER"},
        {"nobody!", "no favourite called NOBODY"},
    };
    // There is no rescan after these files were written, so load has to look in the folder and not
    // rely on an earlier list. The message for nobody! carries the cleaned name.
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(store.load(c.name, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(store.load(c.name)) << "no error asked for";
    }
}

TEST_F(FavoriteStoreTest, RemoveTakesEveryFileOfTheNameAndSaysWhetherItIsGone)
{
    const std::string text = FavoriteStore::toJson(richPreset("X")).toStdString();
    // The first two spellings clean to MY FAV, while the hyphen survives cleaning and makes My-Fav
    // a name of its own.
    putBytes(path / "my fav.jorvplayer", text);
    putBytes(path / "MY FAV.jorvplayer", text);
    putBytes(path / "My-Fav.jorvplayer", text);
    putBytes(path / "KEEP.jorvplayer", text);
    store.rescan();
    EXPECT_EQ(store.names, juce::StringArray({"KEEP", "MY FAV", "MY-FAV"}));

    // Both spellings must go in one call: if one stayed, the name would still load through it.
    EXPECT_TRUE(store.remove("my fav"));
    EXPECT_EQ(store.names, juce::StringArray({"KEEP", "MY-FAV"}));
    EXPECT_EQ(fileNames(path), (std::vector<std::string> {"KEEP.jorvplayer", "My-Fav.jorvplayer"}));
    EXPECT_FALSE(store.load("MY FAV"));

    // The result says that no file of the name remains, not that one was deleted, so an unknown
    // name also succeeds.
    EXPECT_TRUE(store.remove("NOBODY")) << "nothing of that name is left";
    EXPECT_EQ(store.names, juce::StringArray({"KEEP", "MY-FAV"}));
    EXPECT_EQ(store.fileFor("KEEP"), dir.getChildFile("KEEP.jorvplayer"));
}

TEST(FavoriteDifferences, ComparesTheFullPlayerObjectsKeyByKey)
{
    const SessionData::Player a = jorv::test::richPlayer(2, 9);
    EXPECT_TRUE(FavoriteStore::differences(a, a, true).isEmpty());

    SessionData::Player b = a;
    b.mute = !a.mute;
    // The last argument decides whether mute counts; it is the only difference so far, so without
    // it the list is empty.
    EXPECT_TRUE(FavoriteStore::differences(a, b, false).isEmpty());
    EXPECT_EQ(FavoriteStore::differences(a, b, true), juce::StringArray("mute"));

    // Halving and adding 0.1 changes any volume but 0.2, for example 1.0 to 0.6. The mute still
    // differs here but stays out of the list, because the flag is false.
    b.volume = a.volume * 0.5f + 0.1f;
    b.samplePath = "/elsewhere.wav";
    EXPECT_EQ(FavoriteStore::differences(a, b, false), juce::StringArray({"samplePath", "volume"}));
    // A key only one side writes counts as a difference.
    SessionData::Player c = a;
    // An empty fx is not written at all, so only the first player has the key; the swapped call
    // below must find the same difference.
    c.fx = {};
    const juce::StringArray onlyA = FavoriteStore::differences(a, c, false);
    EXPECT_TRUE(onlyA.contains("fx"));
    EXPECT_EQ(FavoriteStore::differences(c, a, false), onlyA);
}

} // namespace
} // namespace jorv::ui
