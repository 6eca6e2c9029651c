// The favourites list's line about a saved player: the label each mode takes (cut at 23
// characters, whole at 22), the tempo only for sample players with a file, the effects
// always, and the length from the sequence, else the notes' span, else the loop, written whole
// or with two decimals.
#include "services/library/WholePlayer.h"

#include <gtest/gtest.h>

namespace {

using jorv::SessionData;

TEST(WholePlayerDetail, EachModeAndLengthWritesItsLine)
{
    struct Case {
        const char* what;
        int mode;
        const char* path;
        const char* kitName;
        float bpm;
        int effects;
        int seqX100, loopX100;
        double notesEnd; // 0: no notes
        const char* line;
    };
    const Case cases[] = {
        {"loop with a loop length", 0, "/s/Funky Drums.wav", "", 120.0f, 2, 0, 400, 0.0,
            "Funky Drums \xc2\xb7 120 BPM \xc2\xb7 FX 2 \xc2\xb7 4 bars"},
        {"unnamed kit, notes end at beat 6", 4, "", "", 0.0f, 0, 0, 0, 6.0, "NEW KIT \xc2\xb7 FX 0 \xc2\xb7 2 bars"},
        {"named kit, one bar of notes", 4, "", "Tight 909", 0.0f, 1, 0, 0, 4.0,
            "Tight 909 \xc2\xb7 FX 1 \xc2\xb7 1 bar"},
        {"sequence length wins, in hundredths; a half rounds up", 1, "/s/hit.aif", "", 96.5f, 0, 250, 400, 6.0,
            "hit \xc2\xb7 97 BPM \xc2\xb7 FX 0 \xc2\xb7 2.50 bars"},
        {"a loop player without a file: empty label, no tempo", 0, "", "", 120.0f, 0, 0, 0, 0.0, " \xc2\xb7 FX 0"},
        {"long notes: 32 bars", 2, "/s/chop.wav", "", 90.0f, 6, 0, 0, 200.0,
            "chop \xc2\xb7 90 BPM \xc2\xb7 FX 6 \xc2\xb7 32 bars"},
        {"22 characters stay whole", 0, "/s/abcdefghijklmnopqrstuv.wav", "", 100.0f, 0, 0, 0, 0.0,
            "abcdefghijklmnopqrstuv \xc2\xb7 100 BPM \xc2\xb7 FX 0"},
        {"23 characters are cut to 21", 0, "/s/abcdefghijklmnopqrstuvw.wav", "", 100.0f, 0, 0, 0, 0.0,
            "abcdefghijklmnopqrstu\xe2\x80\xa6 \xc2\xb7 100 BPM \xc2\xb7 FX 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionData::Player p;
        p.playMode = c.mode;
        p.samplePath = c.path;
        p.kit.name = c.kitName;
        p.sampleBpm = c.bpm;
        for (int k = 0; k < c.effects; ++k)
            p.fx[static_cast<std::size_t>(k)].kind = 1;
        p.seqLengthBarsX100 = c.seqX100;
        p.loopLengthBarsX100 = c.loopX100;
        if (c.notesEnd > 0.0)
            p.notes = {jorv::Note {0.0, 1.0, 0, 1.0f}, jorv::Note {c.notesEnd - 1.0, 1.0, 0, 1.0f}};
        EXPECT_EQ(jorv::ui::wholeplayer::detailLine(p), c.line);
    }
}

} // namespace
