// The short labels kit pads show: a pack's capital prefix, filler words and the pad's own drum
// words go, unless nothing with a letter would be left; words split at spaces, dashes, dots,
// underscores and lower-to-upper case steps; the extension and folders never count.
#include "ui/strips/KitGrid.h"

#include <gtest/gtest.h>

namespace jorv::ui::kitgrid {
namespace {

TEST(KitGridLabels, ShortLabelsOfPadSamples)
{
    struct Case {
        const char* path;
        int pad;
        const char* label;
    };
    const Case cases[] = {
        {"/packs/ZTX Kick Punchy.wav", 0, "punchy"},
        {"/packs/BIG KICK.wav", 0, "big"},
        {"/packs/Kick 01.wav", 0, "kick 01"},
        {"/packs/808 BD.wav", 0, "808 bd"},
        {"C:\\packs\\KickHard_OneShot.wav", 0, "hard"},
        {"/p/SnareTight-02.aif", 1, "tight 02"},
        {"/p/Snare_Drum_Hit.wav", 1, "snare drum hit"},
        {"/p/ZTX HH 01.wav", 3, "ztx hh 01"},
        {"/p/ZTX HH 01.wav", 4, "ztx hh 01"},
        {"/p/ZTX Snare Fat.wav", 1, "fat"},
        {"/p/Open_Hat_Wide.wav", 4, "wide"},
        {"/p/Open_Hat_Wide.wav", 3, "open wide"},
        {"/p/.hidden", 5, "hidden"},
        {"/p/crash.cymbal.wav", 7, "crash"},
        {"/p/tom.wav", 6, "tom"},
        {"/p/Caf\xc3\xa9 Perc.wav", 5, "caf\xc3\xa9"},
        {"/p/---.wav", 2, ""},
        {"/p/folder.with.dots/", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(padLabel(c.path, c.pad), c.label) << c.path << " on pad " << c.pad + 1;
}

TEST(KitGridLabels, PadWordsNameOnlyTheirOwnDrum)
{
    EXPECT_TRUE(detail::padWord("bd", 0));
    EXPECT_FALSE(detail::padWord("bd", 1));
    EXPECT_TRUE(detail::padWord("hh", 3));
    EXPECT_TRUE(detail::padWord("hh", 4));
    EXPECT_TRUE(detail::padWord("closed", 3));
    EXPECT_FALSE(detail::padWord("closed", 4));
    EXPECT_TRUE(detail::padWord("ohat", 4));
    EXPECT_FALSE(detail::padWord("ohat", 3));
    EXPECT_TRUE(detail::padWord("cym", 7));
    EXPECT_FALSE(detail::padWord("kick", 8));
    EXPECT_FALSE(detail::padWord("Kick", 0)) << "words arrive lower-cased";
}

} // namespace
} // namespace jorv::ui::kitgrid
