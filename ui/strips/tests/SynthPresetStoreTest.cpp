// The shared name rule and the synth preset store, on a folder of the test's own HOME: the
// rule's table of typed names; what a folder of hand-made, damaged and hostile files lists
// (case variants, factory names, names that are not UTF-8, folders and FIFOs dressed as
// presets, huge files); which file a name reads (the preset's own file before a case
// variant); the cache that answers `reference` until the next rescan or save; and saving:
// the names it refuses, the file it writes, and a failed write that leaves everything as it
// was.
#include "ui/strips/SynthPresetStore.h"
#include "ui/strips/PresetName.h"

#include "StoreFixtures.h"
#include "jorv/synth/FactoryPresets.h"

#include <sys/stat.h>

namespace jorv::ui {
namespace {

using namespace jorv::test::stores;

synth::SynthPatch patchNamed(std::string_view name, float cutoff)
{
    synth::SynthPatch p;
    p.setName(name);
    p.params[static_cast<std::size_t>(synth::P::FltCutoff)] = cutoff;
    return p;
}

float cutoffOf(const synth::SynthPatch& p)
{
    return p.params[static_cast<std::size_t>(synth::P::FltCutoff)];
}

TEST(PresetName, CleansTypedNames)
{
    struct Case {
        std::string typed;
        int limit;
        std::string clean;
    };
    const Case cases[] = {
        {"  my   bass!! ", 12, "MY BASS"},
        {"a.b", 12, "AB"}, // a dropped character leaves no gap
        {"a .b", 12, "A B"},
        {"a. b", 12, "A B"},
        {"#1 & -_", 12, "#1 & -_"},
        {"caf\xc3\xa9 bar", 12, "CAF BAR"}, // both bytes of the accented letter go
        {"caf\xe9 bar", 12, "CAF BAR"}, // a byte that is not UTF-8 at all
        {"abcdefghijk lmn", 12, "ABCDEFGHIJK"}, // cut to twelve, then the trailing space goes
        {"abcdefghijklmnopqrstuvwxyz0123", 24, "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"!?.,;:'\"()", 12, ""},
        {"   ", 12, ""},
        {"tab\tnew\nline", 12, "TABNEWLINE"}, // control characters are no gap
        {std::string("nul\0byte", 8), 12, "NULBYTE"},
        {"a", 0, ""},
        {"deep bass", -3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanPresetName(c.typed, c.limit), c.clean) << c.typed << " / " << c.limit;
}

struct SynthStore : StoreTest {
    juce::File dir = support.getChildFile("synth-presets");
    fs::path path = pathOf(dir);
    SynthPresetStore store {dir};

    void put(const std::string& fileName, const synth::SynthPatch& p)
    {
        putBytes(path / fileName, synth::formatPatch(p));
    }
};

TEST_F(SynthStore, ListsCleanedFileNamesOnceSortedAndNeverAFactoryName)
{
    EXPECT_EQ(store.generation, 1);
    store.rescan(); // no folder yet
    EXPECT_TRUE(store.userPresets.isEmpty());
    EXPECT_EQ(store.generation, 2);
    EXPECT_FALSE(dir.exists()) << "listing creates nothing";

    const synth::SynthPatch p;
    for (const char* name : {"deep bass.jorvsynth", "DEEP BASS.jorvsynth", "Deep  Bass!.jorvsynth", "pad.jorvsynth",
             "TECHNO RUMBLE.jorvsynth", "caf\xe9 x.jorvsynth", "!!!.jorvsynth", "_z.jorvsynth", "#1.jorvsynth",
             "9 lives.jorvsynth", "notes.txt", "UPPER.JORVSYNTH", ".jorvsynth"})
        put(name, p);
    fs::create_directories(path / "folder.jorvsynth");
    ASSERT_EQ(::mkfifo((path / "pipe.jorvsynth").c_str(), 0600), 0);
    fs::create_symlink(path / "#1.jorvsynth", path / "linked.jorvsynth");

    store.rescan();
    // "TECHNO RUMBLE" cleans to "TECHNO RUMBL", which is no factory name.
    EXPECT_EQ(
        store.userPresets, juce::StringArray({"#1", "9 LIVES", "CAF X", "DEEP BASS", "LINKED", "TECHNO RUMBL", "_Z"}));
    EXPECT_EQ(store.generation, 3);
}

TEST_F(SynthStore, ReadsAPresetUnderItsFileNameFromItsOwnFileFirst)
{
    put("deep bass.jorvsynth", patchNamed("IN FILE", 100.0f));
    store.rescan();
    auto read = store.user("DEEP BASS");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nameView(), "DEEP BASS") << "the name line inside does not matter";
    EXPECT_EQ(cutoffOf(*read), 100.0f);
    EXPECT_FALSE(store.user("deep bass")) << "names are compared exactly";

    // A saved preset of that name is read before the hand-made variant, whatever the listing.
    put("DEEP BASS.jorvsynth", patchNamed("DEEP BASS", 200.0f));
    put("Deep Bass.jorvsynth", patchNamed("X", 300.0f));
    store.rescan();
    EXPECT_EQ(store.userPresets, juce::StringArray("DEEP BASS"));
    EXPECT_EQ(cutoffOf(*store.user("DEEP BASS")), 200.0f);
    // Without it, the variants are taken in file-name order.
    fs::remove(path / "DEEP BASS.jorvsynth");
    EXPECT_EQ(cutoffOf(*store.user("DEEP BASS")), 300.0f);

    // A file name that is not UTF-8 is read like any other.
    put("caf\xe9.jorvsynth", patchNamed("X", 400.0f));
    store.rescan();
    EXPECT_EQ(cutoffOf(*store.user("CAF")), 400.0f);
}

TEST_F(SynthStore, FilesThatHoldNoPatchListButReadAsNothing)
{
    putBytes(path / "EMPTY.jorvsynth", "");
    putBytes(path / "TEXT.jorvsynth", "name TEXT\nflt.cutoff 200\n");
    std::string huge = synth::formatPatch(patchNamed("HUGE", 500.0f));
    huge.resize(SynthPresetStore::kMaxFileBytes + 1, '\n');
    putBytes(path / "HUGE.jorvsynth", huge);
    putBytes(path / "BINARY.jorvsynth", std::string("jorv-synth 1\n\0\xff\xfe name \x80\n", 24));
    store.rescan();
    EXPECT_EQ(store.userPresets, juce::StringArray({"BINARY", "EMPTY", "HUGE", "TEXT"}));
    for (const char* name : {"EMPTY", "TEXT", "HUGE"}) {
        EXPECT_FALSE(store.user(name)) << name;
        EXPECT_EQ(store.reference(name), nullptr) << name;
    }
    EXPECT_TRUE(store.user("BINARY")) << "a patch with damaged lines is still a patch";

    // The miss is remembered until the next rescan.
    put("TEXT.jorvsynth", patchNamed("TEXT", 600.0f));
    EXPECT_EQ(store.reference("TEXT"), nullptr);
    store.rescan();
    ASSERT_NE(store.reference("TEXT"), nullptr);
    EXPECT_EQ(cutoffOf(*store.reference("TEXT")), 600.0f);
}

TEST_F(SynthStore, ReferenceResolvesUserThenFactoryAndCachesUntilTheListChanges)
{
    put("pad.jorvsynth", patchNamed("MINE", 700.0f));
    put("LEAD.jorvsynth", patchNamed("LEAD", 800.0f));
    store.rescan();
    EXPECT_FALSE(store.userPresets.contains("PAD"));

    const synth::SynthPatch* pad = store.reference("PAD");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(*pad == synth::parsePatch(synth::factoryPreset("PAD")->text)) << "a factory name is the factory's";
    EXPECT_EQ(store.reference(""), nullptr);
    EXPECT_EQ(store.reference("pad"), nullptr) << "factory names are exact too";
    EXPECT_EQ(store.reference(std::string("\xff\xfe", 2)), nullptr);

    const synth::SynthPatch* lead = store.reference("LEAD");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->nameView(), "LEAD");
    EXPECT_EQ(store.reference("LEAD"), lead) << "asked again, the same stored patch";

    // A file changed behind the store's back is seen only after a rescan.
    put("LEAD.jorvsynth", patchNamed("LEAD", 900.0f));
    EXPECT_EQ(cutoffOf(*store.reference("LEAD")), 800.0f);
    store.rescan();
    EXPECT_EQ(cutoffOf(*store.reference("LEAD")), 900.0f);
}

TEST_F(SynthStore, SavesOnlyCleanNonFactoryNames)
{
    struct Case {
        const char* name;
        const char* error;
    };
    const Case refused[] = {
        {"Deep Bass", "a preset name is up to 12 letters or digits"},
        {"", "a preset name is up to 12 letters or digits"},
        {" DEEP BASS", "a preset name is up to 12 letters or digits"},
        {"ABCDEFGHIJKLM", "a preset name is up to 12 letters or digits"},
        {"PAD", "PAD is a factory preset, which cannot be overwritten"},
        {"INIT", "INIT is a factory preset, which cannot be overwritten"},
    };
    for (const Case& c : refused) {
        juce::String error;
        EXPECT_FALSE(store.save(c.name, synth::SynthPatch {}, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_FALSE(dir.exists()) << "nothing refused is written";
    EXPECT_EQ(store.generation, 1);

    put("ZED.jorvsynth", synth::SynthPatch {});
    store.rescan();
    const synth::SynthPatch* zed = store.reference("ZED");
    ASSERT_NE(zed, nullptr);

    const synth::SynthPatch mine = patchNamed("SOMETHING ELSE", 1000.0f);
    juce::String error;
    ASSERT_TRUE(store.save("DEEP BASS", mine, error)) << error;
    EXPECT_EQ(mine.nameView(), "SOMETHING ELSE") << "the caller's patch is not touched";
    synth::SynthPatch expected = mine;
    expected.setName("DEEP BASS");
    EXPECT_EQ(bytesOf(path / "DEEP BASS.jorvsynth"), synth::formatPatch(expected));
    EXPECT_FALSE(fs::exists(path / "DEEP BASS.jorvsynth.tmp"));
    EXPECT_EQ(store.userPresets, juce::StringArray({"DEEP BASS", "ZED"}));
    EXPECT_EQ(store.generation, 3);

    // Saving again replaces the file, keeps one entry, and empties the cache.
    ASSERT_TRUE(store.save("DEEP BASS", patchNamed("X", 1100.0f), error));
    EXPECT_EQ(store.userPresets, juce::StringArray({"DEEP BASS", "ZED"}));
    EXPECT_EQ(store.generation, 4);
    EXPECT_EQ(cutoffOf(*store.reference("DEEP BASS")), 1100.0f);
    EXPECT_EQ(fileNames(path), (std::vector<std::string> {"DEEP BASS.jorvsynth", "ZED.jorvsynth"}));
}

TEST_F(SynthStore, AFailedSaveLeavesTheListTheCacheAndTheFileAsTheyWere)
{
    // The folder's place is taken by a file.
    putBytes(pathOf(support) / "synth-presets", "not a folder");
    juce::String error;
    EXPECT_FALSE(store.save("LEAD", synth::SynthPatch {}, error));
    EXPECT_EQ(error, "could not create " + dir.getFullPathName());
    fs::remove(path);

    // The preset's place is taken by a folder.
    fs::create_directories(path / "LEAD.jorvsynth" / "inside");
    put("BASS.jorvsynth", patchNamed("BASS", 1200.0f));
    store.rescan();
    const synth::SynthPatch* bass = store.reference("BASS");
    const int generation = store.generation;
    EXPECT_FALSE(store.save("LEAD", synth::SynthPatch {}, error));
    EXPECT_EQ(error, "could not write " + dir.getChildFile("LEAD.jorvsynth").getFullPathName());
    EXPECT_FALSE(fs::exists(path / "LEAD.jorvsynth.tmp"));
    EXPECT_EQ(store.userPresets, juce::StringArray("BASS"));
    EXPECT_EQ(store.generation, generation);
    EXPECT_EQ(store.reference("BASS"), bass) << "the cache lives on";
}

} // namespace
} // namespace jorv::ui
