/*
 * Checks how the general preferences are read from and written to their file. Each test starts in
 * an empty support folder, and those about reading store some text there and load it back, which
 * must yield a usable record whatever the file holds. Writing is compared character by character,
 * since key order, line ends and UTF-8 are part of the format. The last test concerns the one
 * record shared by the whole program.
 */
#include "app/GeneralPrefs.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

using jorv::ui::GeneralPrefs;

namespace {

class GeneralPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting first clears what an interrupted run left; creating is needed because `save`
        // does not make the folder itself.
        jorv::ui::test::supportDir().deleteRecursively();
        jorv::ui::test::supportDir().createDirectory();
    }
    void TearDown() override { jorv::ui::test::supportDir().deleteRecursively(); }
    static void store(const juce::String& text) { GeneralPrefs::file().replaceWithText(text); }

    // The grid index, the two texts and the grid-note flag are held to fixed values, the rest to a
    // fresh record, so changing the default index to 3, say, fails here.
    static void expectDefaults(const GeneralPrefs& p, const char* what)
    {
        const GeneralPrefs d;
        EXPECT_EQ(p.editRowOpen, d.editRowOpen) << what;
        EXPECT_EQ(p.gridIndex, 2) << what;
        EXPECT_EQ(p.topRowClosed, d.topRowClosed) << what;
        EXPECT_EQ(p.rollBeside, d.rollBeside) << what;
        EXPECT_EQ(p.bounceMp3, d.bounceMp3) << what;
        EXPECT_TRUE(p.bounceFolder.isEmpty()) << what;
        EXPECT_EQ(p.guideSeen, d.guideSeen) << what;
        EXPECT_TRUE(p.shareArtist.isEmpty()) << what;
        EXPECT_TRUE(p.hearNotesOnGrid) << what;
    }
};

TEST_F(GeneralPrefsTest, AnythingButAnObjectGivesDefaults)
{
    expectDefaults(GeneralPrefs::load(), "no file");
    // Six characters a turn make 2.4 million characters and 800,000 open levels, so a reader that
    // recursed once per level without a limit would run out of stack.
    std::string nested;
    for (int i = 0; i < 400000; ++i)
        nested += "{\"a\":[";
    const juce::String deep(nested);
    for (const char* text : {"", "not json", "[1, 2, 3]", "{\"gridIndex\": ", "42", "\"text\"", "null"}) {
        store(text);
        expectDefaults(GeneralPrefs::load(), text);
    }
    store(deep);
    expectDefaults(GeneralPrefs::load(), "deeply nested, oversized");
    expectDefaults(GeneralPrefs::fromText(deep), "deeply nested");
    EXPECT_EQ(GeneralPrefs::file().loadFileAsString(), deep); // loading never rewrites the file
}

TEST_F(GeneralPrefsTest, PresentKeysReplaceDefaultsAndOthersStay)
{
    struct Case {
        const char* text;
        int gridIndex;
        bool hear;
    };
    // The index is held to 0 to 5 and loses its fraction: 9 gives 5, -3 gives 0 and 3.7 gives 3. A
    // number in place of a flag is accepted, 0 meaning false, and an unknown key is passed over.
    const Case cases[] = {
        {"{\"gridIndex\": 9}", 5, true},
        {"{\"gridIndex\": -3}", 0, true},
        {"{\"gridIndex\": 1e300}", 5, true},
        {"{\"gridIndex\": 3.7}", 3, true},
        {"{\"hearNotesOnGrid\": false}", 2, false},
        {"{\"hearNotesOnGrid\": 0, \"unknown\": [1]}", 2, false},
        // Numbers the framework's parser misread (18446744073709551617 as 1, 1e3000000000 as 0).
        {"{\"gridIndex\": 18446744073709551617}", 5, true},
        {"{\"gridIndex\": 9223372036854775808}", 5, true},
        {"{\"gridIndex\": 1e3000000000}", 5, true},
        {"{\"gridIndex\": -1e3000000000}", 0, true},
    };
    for (const auto& c : cases) {
        store(c.text);
        const auto p = GeneralPrefs::load();
        EXPECT_EQ(p.gridIndex, c.gridIndex) << c.text;
        EXPECT_EQ(p.hearNotesOnGrid, c.hear) << c.text;
        EXPECT_FALSE(p.editRowOpen);
        EXPECT_TRUE(p.shareArtist.isEmpty());
    }
}

TEST_F(GeneralPrefsTest, SaveWritesAllNineKeysInOrderWithCrlf)
{
    // Only one key is stored, so the other eight in the output must come from the defaults.
    store("{\"guideSeen\": true}");
    auto p = GeneralPrefs::load();
    ASSERT_TRUE(p.save());
    const auto written = GeneralPrefs::file().loadFileAsString();
    EXPECT_EQ(written,
        "{\r\n"
        "  \"editRowOpen\": false,\r\n"
        "  \"gridIndex\": 2,\r\n"
        "  \"topRowClosed\": false,\r\n"
        "  \"rollBeside\": false,\r\n"
        "  \"bounceMp3\": false,\r\n"
        "  \"bounceFolder\": \"\",\r\n"
        "  \"guideSeen\": true,\r\n"
        "  \"shareArtist\": \"\",\r\n"
        "  \"hearNotesOnGrid\": true\r\n"
        "}");
}

TEST_F(GeneralPrefsTest, TextRoundTripsWithUtf8AsIs)
{
    GeneralPrefs p;
    p.editRowOpen = p.topRowClosed = p.rollBeside = p.bounceMp3 = p.guideSeen = true;
    p.hearNotesOnGrid = false;
    p.gridIndex = 4;
    p.bounceFolder = "/home/m\xc3\xbcller/Music \"takes\"\\new";
    // The tab and line feed, like the quotes and backslash in the folder, must be escaped to keep
    // the JSON valid, while the letters stay as UTF-8 bytes.
    p.shareArtist = juce::String::fromUTF8("Bj\xc3\xb6rk\tand\nfriends");
    ASSERT_TRUE(p.save());

    juce::MemoryBlock bytes;
    GeneralPrefs::file().loadFileAsData(bytes);
    EXPECT_NE(bytes.toString().indexOf(juce::String::fromUTF8("Bj\xc3\xb6rk")), -1); // not \u-escaped
    EXPECT_EQ(bytes.toString().indexOf("\\u00"), -1);
    EXPECT_NE(static_cast<const char*>(bytes.getData())[0], '\xef'); // no byte-order mark

    const auto back = GeneralPrefs::load();
    // Comparing the texts compares all nine fields at once.
    EXPECT_EQ(back.toText(), p.toText());
    EXPECT_EQ(back.shareArtist, p.shareArtist);
    EXPECT_EQ(back.bounceFolder, p.bounceFolder);
}

TEST_F(GeneralPrefsTest, MissingFolderFailsQuietlyAndLeavesTheRecord)
{
    jorv::ui::test::supportDir().deleteRecursively();
    GeneralPrefs p;
    p.guideSeen = true;
    EXPECT_FALSE(p.save());
    EXPECT_TRUE(p.guideSeen);
    EXPECT_FALSE(jorv::ui::test::supportDir().exists()); // the folder is not created here
}

TEST_F(GeneralPrefsTest, CurrentIsOneRecordForTheProgram)
{
    auto& a = GeneralPrefs::current();
    // Flipped rather than set, so the check sees a real change whatever value the record already
    // had.
    a.rollBeside = !a.rollBeside;
    EXPECT_EQ(&GeneralPrefs::current(), &a);
    EXPECT_EQ(GeneralPrefs::current().rollBeside, a.rollBeside);
}

} // namespace
