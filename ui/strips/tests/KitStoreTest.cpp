// The kit file and the kit store, on a folder of the test's own HOME: the exact lines the
// writer puts out and the values it holds back; the reader's table of well-formed, damaged
// and hostile lines (clamped numbers, bad pad numbers, paths with spaces, CR LF, paths that
// are not UTF-8); which kits a folder of hand-made files lists and which file a name reads
// (the kit's own file before a case variant; the user's before the producer's); the 30 newest
// producer kits, dated by the file a load reads; and saving: refused names, a pad path with a
// line break refused before anything is written, a failed write that keeps the old kit.
#include "ui/strips/KitStore.h"

#include "StoreFixtures.h"

namespace jorv::ui {
namespace {

using namespace jorv::test::stores;
using Kit = SessionData::Player::Kit;

// The sample kit of this suite, with each field holding values the writer must change or leave out
// beside ones it keeps. Volumes 2.0 and -0.5 lie outside 0 to 1.5, 0.1236 needs rounding to three
// decimals, and the ducks of pads 1 and 5 have no word in the file. Changing a number here changes
// the expected text and the round trip below.
Kit richKit()
{
    Kit k;
    k.name = "IGNORED";
    k.paths = {"/s/kick.wav", "/my samples/snare one.wav", "", "/s/hat.wav", "", "", "", "/s/crash.wav"};
    k.volumes = {1.0f, 2.0f, -0.5f, 0.25f, 1.5f, 0.0f, 0.1236f, 1.0f};
    k.drives = {0.0f, 0.0004f, 0.0005f, 1.7f, 0.5f, -1.0f, 0.0f, 0.333f};
    k.keySource = 2;
    k.ducks = {true, true, true, false, true, false, false, false};
    return k;
}

TEST(KitFile, WritesExactlyItsLines)
{
    // All eight pads get a line, even those without a path, while a drive line appears only if the
    // value is above zero once clamped and rounded: 0.0004 becomes 0.000 and is left out, 0.0005
    // becomes 0.001 and stays. A pad without a path ends right after its volume, with no trailing
    // space.
    EXPECT_EQ(kitfile::format(richKit()),
        "jorvkit 1\n"
        "name IGNORED\n"
        "pad 1 1.000 /s/kick.wav\n"
        "pad 2 1.500 /my samples/snare one.wav\n"
        "pad 3 0.000\n"
        "pad 4 0.250 /s/hat.wav\n"
        "pad 5 1.500\n"
        "pad 6 0.000\n"
        "pad 7 0.124\n"
        "pad 8 1.000 /s/crash.wav\n"
        "drive 3 0.001\n"
        "drive 4 1.000\n"
        "drive 5 0.500\n"
        "drive 8 0.333\n"
        "key OFF\n"
        "duck snare clap\n");

    Kit plain;
    plain.keySource = 7;
    // Pad 5 ducks but has no duck word, so this flag alone must not produce a line.
    plain.ducks[4] = true;
    const std::string text = kitfile::format(plain);
    EXPECT_NE(text.find("key KICK\n"), std::string::npos) << "any other key source is the kick";
    EXPECT_EQ(text.find("duck"), std::string::npos) << "no duck line without snare or clap";
    plain.ducks[2] = true;
    // The leading line break in the search pins clap as the first word of the line, so a stray
    // snare before it would fail the test.
    EXPECT_NE(kitfile::format(plain).find("\nduck clap\n"), std::string::npos);
}

TEST(KitFile, ReadsWhatItWroteAndDropsWhatTheFileDoesNotKeep)
{
    // The round trip is deliberately not an identity: the kit comes back as the file states it, so
    // volume 2.0 returns as 1.5 and 0.1236 as 0.124. Mutes and playing flags are set away from
    // their defaults here to show that they return as the defaults.
    Kit k = richKit();
    k.muted[3] = true;
    k.playing[5] = false;
    const auto back = kitfile::parse(kitfile::format(k));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "") << "the name line does not reach the kit";
    EXPECT_EQ(back->paths, k.paths);
    EXPECT_EQ(back->volumes, (std::array<float, 8> {1.0f, 1.5f, 0.0f, 0.25f, 1.5f, 0.0f, 0.124f, 1.0f}));
    EXPECT_EQ(back->drives, (std::array<float, 8> {0.0f, 0.0f, 0.001f, 1.0f, 0.5f, 0.0f, 0.0f, 0.333f}));
    EXPECT_EQ(back->keySource, 2);
    EXPECT_EQ(back->ducks, (std::array<bool, 8> {false, true, true, false, false, false, false, false}));
    EXPECT_EQ(back->muted, (std::array<bool, 8> {}));
    EXPECT_EQ(back->playing, (std::array<bool, 8> {true, true, true, true, true, true, true, true}));
}

TEST(KitFile, ReadsLinesOneByOne)
{
    // One text and what the reader must make of it. In these cases a single accepted pad line is
    // enough to make a kit, even without the header; header, name and key lines alone are not.
    // That is why the key, duck and drive cases start with a plain pad 1 line.
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const Kit&)> check; // empty: the text is no kit
    };
    const Case cases[] = {
        {"volumes are clamped", "pad 1 -3 /a\npad 2 9 /b\npad 3 abc /c\npad 4 +0.5e0x /d\n",
            [](const Kit& k) {
                // A number that cannot be read counts as 0 without spoiling its line, so pad 3
                // still gets its path. Reading stops at the first character that does not fit:
                // +0.5e0x gives 0.5.
                EXPECT_EQ(k.volumes[0], 0.0f);
                EXPECT_EQ(k.volumes[1], 1.5f);
                EXPECT_EQ(k.volumes[2], 0.0f);
                EXPECT_EQ(k.volumes[3], 0.5f);
                EXPECT_EQ(k.paths[2], "/c");
            }},
        {"a later line wins; a path is the rest of the line", "pad 2 0.5 /x\npad 2 0.7 /a  b /c \n",
            [](const Kit& k) {
                // Spaces inside and at the end of a path are kept, since they can belong to a real
                // file name.
                EXPECT_EQ(k.volumes[1], 0.7f);
                EXPECT_EQ(k.paths[1], "/a  b /c ");
            }},
        {"pad 5 alone with no path: a kit that is not loaded", "jorvkit 1\npad 5 0.7\n",
            [](const Kit& k) {
                EXPECT_EQ(k.volumes[4], 0.7f);
                EXPECT_FALSE(k.loaded());
            }},
        {"a pad line ending after its number sets volume 0 and no path", "pad 6 \n",
            [](const Kit& k) { EXPECT_EQ(k.volumes[5], 0.0f); }},
        {"pads 0 and 9, and a pad line with no space after its number", "pad 0 1 /a\npad 9 1 /b\npad 5\n", {}},
        {"only the header", "jorvkit 1\nname X\nkey KIT\n", {}},
        {"nothing", "", {}},
        {"the pad number read leniently", "pad +3 0.2 /c\npad 03x 0.3 /d\npad -1 1 /e\n",
            [](const Kit& k) {
                // Both +3 and 03x are read as pad 3, index 2, so the second line overwrites the
                // first. Pad -1 is out of range and its line is dropped.
                EXPECT_EQ(k.paths[2], "/d");
                EXPECT_EQ(k.volumes[2], 0.3f);
            }},
        {"CR LF line ends", "pad 1 0.5 /a b.wav\r\nkey OFF\r\nduck snare\r\n",
            [](const Kit& k) {
                // One CR before the line feed belongs to the line end. If it were kept, the path
                // would end in a CR and OFF would not match its key word. A second CR counts as
                // part of the path, which the last damaged-path case relies on.
                EXPECT_EQ(k.paths[0], "/a b.wav");
                EXPECT_EQ(k.keySource, 2);
                EXPECT_TRUE(k.ducks[1]);
            }},
        {"key words", "pad 1 1\nkey kit\n", [](const Kit& k) { EXPECT_EQ(k.keySource, 0); }},
        {"key KIT", "pad 1 1\nkey KIT\n", [](const Kit& k) { EXPECT_EQ(k.keySource, 1); }},
        {"key KIT with more", "pad 1 1\nkey KITE\n", [](const Kit& k) { EXPECT_EQ(k.keySource, 0); }},
        {"the last key line wins", "pad 1 1\nkey OFF\nkey \n", [](const Kit& k) { EXPECT_EQ(k.keySource, 0); }},
        {"duck words only set", "pad 1 1\nduck clap kick\nduck  snare\nduck\n",
            [](const Kit& k) {
                // Duck lines add up: clap from the first and snare from the second both hold, the
                // unknown word kick is skipped, and the empty duck line clears nothing.
                EXPECT_EQ(k.ducks, (std::array<bool, 8> {false, true, true, false, false, false, false, false}));
            }},
        {"drives", "pad 1 1\ndrive 2 0.25\ndrive 3 7\ndrive 4 -1\ndrive 5\ndrive 9 0.5\ndrive 6 x\n",
            [](const Kit& k) {
                // Drives are clamped to 0 to 1, so 7 becomes 1 and -1 becomes 0. A missing or
                // unreadable number leaves 0, and pad 9 is ignored.
                EXPECT_EQ(k.drives, (std::array<float, 8> {0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
            }},
        {"a path that is not UTF-8 is a damaged line", "pad 1 1 /ok\npad 2 0.5 /caf\xe9.wav\n",
            [](const Kit& k) {
                EXPECT_EQ(k.paths[1], "");
                // The volume stays at its default 1.0 instead of 0.5, which shows that the whole
                // damaged line is dropped and not just its path.
                EXPECT_EQ(k.volumes[1], 1.0f);
            }},
        {"so is a path holding a NUL", std::string("pad 2 0.5 /a\0b\n", 15), {}},
        {"or an overlong NUL, which would cut it short", "pad 2 0.5 /kick.wav\xc0\x80.bak\n", {}},
        {"or a CR inside it", "pad 2 0.5 /a\rb\npad 3 0.5 /c\r\r\n", {}},
        {"huge numbers", "pad 1 1e999999 /a\ndrive 1 99999999999999999999999\n",
            [](const Kit& k) {
                EXPECT_EQ(k.volumes[0], 1.5f);
                EXPECT_EQ(k.drives[0], 1.0f);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto kit = kitfile::parse(c.text);
        // A mismatch in either direction ends the test here, so the lines below never call an
        // empty check or read a kit that is not there.
        ASSERT_EQ(kit.has_value(), static_cast<bool>(c.check));
        if (kit)
            c.check(*kit);
    }
}

// The result lists the indexes to discard, newest first, with equal times in their original order.
// For {5, 9, 1, 9, 3} keeping 2, the two nines stay and 5, 3 and 1 go, which are indexes 0, 4 and
// 2. A negative count keeps nothing.
TEST(KitFile, OldestBeyondKeepsTheNewestInAStableOrder)
{
    EXPECT_EQ(kitfile::oldestBeyond({5, 9, 1, 9, 3}, 2), (std::vector<int> {0, 4, 2}));
    EXPECT_EQ(kitfile::oldestBeyond({5, 5, 5}, 1), (std::vector<int> {1, 2}));
    EXPECT_EQ(kitfile::oldestBeyond({1, 2}, 30), (std::vector<int> {}));
    EXPECT_EQ(kitfile::oldestBeyond({1, 2}, -1), (std::vector<int> {1, 0}));
}

// A store on a drum-kits folder that does not exist until a test or a save creates it. The same
// folder is held as a juce::File for the store and as filesystem paths for raw file work. The
// members build on one another, so their order of declaration matters.
struct KitStoreTest : StoreTest {
    juce::File dir = support.getChildFile("drum-kits");
    fs::path user = pathOf(dir);
    fs::path made = user / "producer";
    KitStore store {dir};

    // The smallest loadable kit; its one path serves as a marker that tells which file a load has
    // read.
    static std::string kitText(const std::string& firstPath) { return "jorvkit 1\npad 1 1.000 " + firstPath + "\n"; }
};

TEST_F(KitStoreTest, ListsAndLoadsKitsByTheirCleanedFileNames)
{
    store.rescan();
    EXPECT_TRUE(store.userKits.isEmpty() && store.producerKits.isEmpty());
    // A missing folder gives empty lists, and the generation still reads 2 after this first
    // rescan.
    EXPECT_EQ(store.generation, 2);

    putBytes(user / "deep kit.jorvkit", "jorvkit 1\nname SOMETHING ELSE\npad 1 1 /lower\n");
    putBytes(user / "Deep Kit.jorvkit", kitText("/mixed"));
    putBytes(user / "caf\xe9 kit.jorvkit", kitText("/latin1"));
    putBytes(user / "NOT A KIT.jorvkit", "jorvkit 1\nname NOT A KIT\n");
    putBytes(user / "???.jorvkit", kitText("/nameless"));
    putBytes(user / "readme.txt", kitText("/text"));
    putBytes(made / "deep kit.jorvkit", kitText("/producer"));
    putBytes(made / "FRESH.jorvkit", kitText("/fresh"));
    ageFile(made / "deep kit.jorvkit", 1);
    ageFile(made / "FRESH.jorvkit", 2);
    std::string huge = kitText("/huge");
    // One byte over the limit, padded with blank lines so that the content would otherwise parse:
    // size alone makes the load fail.
    huge.resize(kitfile::kMaxFileBytes + 1, '\n');
    putBytes(user / "HUGE.jorvkit", huge);
    fs::create_directories(user / "FOLDER.jorvkit");
    store.rescan();
    // Listing goes by file name and does not read the content, so HUGE and NOT A KIT appear
    // although neither loads. The two spellings of DEEP KIT share one entry, the byte that is not
    // UTF-8 falls out of CAF KIT, and a name that cleans to nothing, another extension or a folder
    // is left out.
    EXPECT_EQ(store.userKits, juce::StringArray({"CAF KIT", "DEEP KIT", "HUGE", "NOT A KIT"}));
    EXPECT_EQ(store.producerKits, juce::StringArray({"DEEP KIT", "FRESH"}));

    // The variants of a name are read in file-name order; the user's before the producer's.
    auto deep = store.load("DEEP KIT");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->name, "DEEP KIT");
    // Capitals sort before small letters, so Deep Kit is read ahead of deep kit.
    EXPECT_EQ(deep->paths[0], "/mixed");
    EXPECT_EQ(store.load("FRESH")->paths[0], "/fresh");
    EXPECT_EQ(store.load("CAF KIT")->paths[0], "/latin1");
    // A load takes only the cleaned name: deep kit in small letters finds nothing although a file
    // is called exactly that.
    for (const char* none : {"NOT A KIT", "HUGE", "FOLDER", "deep kit", "", "NOBODY"})
        EXPECT_FALSE(store.load(none)) << none;

    // The kit's own file comes before every variant.
    putBytes(user / "DEEP KIT.jorvkit", kitText("/own"));
    // No rescan came between writing the file and this load, so a load looks at the folder itself
    // and not at the lists.
    EXPECT_EQ(store.load("DEEP KIT")->paths[0], "/own");
    EXPECT_EQ(store.fileFor(dir, "DEEP KIT"), dir.getChildFile("DEEP KIT.jorvkit"));
    EXPECT_EQ(store.fileFor(dir, "NOBODY"), juce::File());

    // A damaged file of a name does not let a later variant stand in.
    putBytes(user / "DEEP KIT.jorvkit", "damaged");
    EXPECT_FALSE(store.load("DEEP KIT"));
}

TEST_F(KitStoreTest, ReferenceCachesKitsAndMissesUntilARescan)
{
    putBytes(user / "ONE.jorvkit", kitText("/one"));
    store.rescan();
    const Kit* one = store.reference("ONE");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->paths[0], "/one");
    // The same pointer comes back, so the second call is served from the cache.
    EXPECT_EQ(store.reference("ONE"), one);
    EXPECT_EQ(store.reference("TWO"), nullptr);
    EXPECT_EQ(store.reference(""), nullptr);
    // A lone lead byte is not valid UTF-8; such a name counts as a miss.
    EXPECT_EQ(store.reference(std::string("\xc3", 1)), nullptr);

    putBytes(user / "ONE.jorvkit", kitText("/changed"));
    putBytes(user / "TWO.jorvkit", kitText("/two"));
    EXPECT_EQ(store.reference("ONE")->paths[0], "/one");
    // The miss from before the file existed is remembered too, unlike a load, which would find the
    // new file. Only the rescan below clears both kinds of entry.
    EXPECT_EQ(store.reference("TWO"), nullptr);
    store.rescan();
    EXPECT_EQ(store.reference("ONE")->paths[0], "/changed");
    EXPECT_EQ(store.reference("TWO")->paths[0], "/two");
}

TEST_F(KitStoreTest, SavesUserKitsUnderCleanNamesOnly)
{
    Kit kit = richKit();
    juce::String error;
    // The user's names must already be clean; they are refused, not corrected. The four fail for
    // small letters, for being empty, for having 13 letters and for a double space.
    for (const char* typed : {"deep kit", "", "ABCDEFGHIJKLM", "DEEP  KIT"}) {
        EXPECT_FALSE(store.saveUser(typed, kit, error)) << typed;
        EXPECT_EQ(error, "a kit name is up to 12 letters or digits");
    }
    EXPECT_FALSE(dir.exists());
    // The cut at 12 characters falls just after the space, which is then trimmed, leaving 11
    // letters.
    EXPECT_EQ(KitStore::cleanName("abcdefghijk lmn"), "ABCDEFGHIJK");

    // The user's kit takes the name over from every producer file that stands for it.
    putBytes(made / "deep kit.jorvkit", kitText("/producer lower"));
    putBytes(made / "DEEP KIT.jorvkit", kitText("/producer"));
    putBytes(made / "OTHER.jorvkit", kitText("/other"));
    ASSERT_TRUE(store.saveUser("DEEP KIT", kit, error)) << error;
    // The file carries the name it was saved under, not the IGNORED of the sample kit, so the
    // expected text needs that name.
    kit.name = "DEEP KIT";
    EXPECT_EQ(bytesOf(user / "DEEP KIT.jorvkit"), kitfile::format(kit));
    // Both producer spellings are gone; the listing after this also shows that no temporary file
    // stays beside the saved kit.
    EXPECT_EQ(fileNames(made), (std::vector<std::string> {"OTHER.jorvkit"}));
    EXPECT_EQ(fileNames(user), (std::vector<std::string> {"DEEP KIT.jorvkit", "producer"}));
    EXPECT_EQ(store.userKits, juce::StringArray("DEEP KIT"));
    EXPECT_EQ(store.producerKits, juce::StringArray("OTHER"));
    EXPECT_EQ(store.load("DEEP KIT")->paths, kit.paths);

    // A save over a hand-made variant is what the next load reads.
    putBytes(user / "blue.jorvkit", kitText("/old"));
    kit.paths[0] = "/new";
    ASSERT_TRUE(store.saveUser("BLUE", kit, error));
    EXPECT_EQ(store.load("BLUE")->paths[0], "/new");
    EXPECT_EQ(store.userKits, juce::StringArray({"BLUE", "DEEP KIT"}));
}

TEST_F(KitStoreTest, RefusesAPadPathWithALineBreakBeforeWritingAnything)
{
    juce::String error;
    Kit good = richKit();
    ASSERT_TRUE(store.saveUser("GROOVE", good, error));
    const std::string before = bytesOf(user / "GROOVE.jorvkit");
    const int generation = store.generation;

    // Written as it stands, the third path would put a second pad 1 line into the file, and the
    // reader lets the later line win. A lone CR or line feed is refused as well.
    for (const char* path : {"/a\nb.wav", "/a.wav\r", "/x\r\npad 1 1.5 /evil.wav"}) {
        Kit bad = good;
        bad.paths[3] = path;
        EXPECT_FALSE(store.saveUser("GROOVE", bad, error));
        EXPECT_EQ(error, "the path of pad 4 holds a line break, which a kit file cannot keep");
        EXPECT_FALSE(store.saveProducer("NEW ONE", bad, error));
        EXPECT_FALSE(KitStore::write(dir.getChildFile("ELSE.jorvkit"), bad, error));
    }
    EXPECT_EQ(bytesOf(user / "GROOVE.jorvkit"), before);
    EXPECT_EQ(fileNames(user), (std::vector<std::string> {"GROOVE.jorvkit"}));
    // An unchanged generation shows that a refused save does not rescan.
    EXPECT_EQ(store.generation, generation);
}

TEST_F(KitStoreTest, AFailedWriteKeepsTheOldKit)
{
    juce::String error;
    // With a plain file in the place of the parent folder, the kit folder cannot be created.
    putBytes(pathOf(support), "a file where the support folder goes");
    EXPECT_FALSE(store.saveUser("ONE", richKit(), error));
    EXPECT_EQ(error, "could not create " + dir.getFullPathName());
    fs::remove(pathOf(support));

    // The sibling the text goes to first cannot be written.
    putBytes(user / "ONE.jorvkit", kitText("/old"));
    // A folder that is not empty occupies the temporary name, so the write fails before the old
    // kit is touched.
    fs::create_directories(user / "ONE.jorvkit.tmp" / "inside");
    EXPECT_FALSE(store.saveUser("ONE", richKit(), error));
    EXPECT_EQ(error, "could not write " + dir.getChildFile("ONE.jorvkit").getFullPathName());
    EXPECT_EQ(bytesOf(user / "ONE.jorvkit"), kitText("/old"));

    // A folder stands where the kit goes.
    fs::create_directories(user / "TWO.jorvkit" / "inside");
    EXPECT_FALSE(store.saveUser("TWO", richKit(), error));
    EXPECT_EQ(error, "could not write " + dir.getChildFile("TWO.jorvkit").getFullPathName());
    // Here the temporary file could be written but not moved over the folder, and it must be
    // cleaned up after the failure.
    EXPECT_FALSE(fs::exists(user / "TWO.jorvkit.tmp"));
}

TEST_F(KitStoreTest, KeepsTheThirtyNewestProducerNames)
{
    // 31 producer kits, kit 0 the newest; kit 5 has an old file of its own and a new variant,
    // and is dated by its own file, which a load reads.
    for (int i = 0; i < 31; ++i) {
        const fs::path file = made / ("KIT " + std::to_string(i) + ".jorvkit");
        putBytes(file, kitText("/k" + std::to_string(i)));
        ageFile(file, 10 + i);
    }
    // If the new variant dated the name, KIT 5 would head the list and KIT 30 would drop out.
    // Dated by its own file, KIT 5 is the oldest of the 31 names and is the one left off.
    ageFile(made / "KIT 5.jorvkit", 1000);
    putBytes(made / "kit 5.jorvkit", kitText("/variant"));
    putBytes(made / "!!!.jorvkit", kitText("/nameless"));
    ageFile(made / "!!!.jorvkit", 5000);
    store.rescan();
    ASSERT_EQ(store.producerKits.size(), 30);
    EXPECT_EQ(store.producerKits[0], "KIT 0");
    EXPECT_EQ(store.producerKits[29], "KIT 30");
    EXPECT_FALSE(store.producerKits.contains("KIT 5"));

    // A lower-case name is saved cleaned; the save keeps the 30 newest names and removes every
    // file of the others.
    juce::String error;
    // Unlike the user's save, this one cleans the name itself. With FRESH KIT there are 32 names,
    // so the two oldest, KIT 30 and KIT 5, go, the latter with both its files.
    ASSERT_TRUE(store.saveProducer("fresh kit!", richKit(), error)) << error;
    EXPECT_EQ(store.producerKits.size(), 30);
    EXPECT_EQ(store.producerKits[0], "FRESH KIT");
    EXPECT_FALSE(store.producerKits.contains("KIT 30"));
    EXPECT_FALSE(fs::exists(made / "KIT 30.jorvkit"));
    EXPECT_FALSE(fs::exists(made / "KIT 5.jorvkit"));
    EXPECT_FALSE(fs::exists(made / "kit 5.jorvkit"));
    EXPECT_TRUE(fs::exists(made / "KIT 29.jorvkit"));
    EXPECT_TRUE(fs::exists(made / "!!!.jorvkit")) << "a file that names no kit is not the store's";

    EXPECT_FALSE(store.saveProducer("???", richKit(), error));
    EXPECT_EQ(error, "the producer's kit had no name");
}

} // namespace
} // namespace jorv::ui
