// The executive producer's reply read into a sheet and corrected: every field on its own
// (wrong types and out-of-range values fall back to the brief's value or a default), the
// replies that give no sheet at all, the strips with their engines, kits, presets and own
// instruments, the master and options, the band ask, and then the corrections in their order
// — the CREATE settings, one kit, covered kit pads, the heroes, the band check, the master's
// kind and the song.
#include "services/ai/AiProducer.h"

#include "jorv/library/GenreSheet.h"
#include "jorv/library/Sheets.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using Sheet = AiProducer::Sheet;
using Constraints = AiProducer::Constraints;

// A reply with a head and strips; `extra` is spliced in as more members.
juce::String replyWith(const std::string& slots, const std::string& extra = "")
{
    // The strips and the extra members go in as raw JSON, so a test can pass malformed entries.
    // The extra members come last, so a member repeated there, such as a second "genre", takes the
    // place of the one in the head.
    return juce::String::fromUTF8(
        (R"({"tempo": 120, "genre": "house", "slots": )" + slots + (extra.empty() ? "" : ", " + extra) + "}").c_str());
}

// The null holds position 0, so the bass is on strip 1 both by its place in the list and by its
// slot number. Many tests use it only as the one filled strip a reply needs to give a sheet.
const std::string kBass = R"([null, {"slot": 1, "instrument": "bass", "engine": "sample", "intent": "low"}])";

// The optional inputs are in a different order here than in parseMasterReply: brief and stock come
// early because more tests pass them. A null pointer is not the same as an empty table: without
// pads a kit keeps its pads, while an array of zeros says that no pad is stocked.
std::optional<Sheet> read(const juce::String& text, const library::Target& target = {},
    const Constraints* constraints = nullptr, const juce::String* brief = nullptr, const band::Stock* stock = nullptr,
    const library::UserVocab* vocab = nullptr, const std::array<int, 8>* pads = nullptr,
    const std::array<std::pair<int, int>, 18>* heard = nullptr,
    const std::array<std::vector<std::string>, 18>* held = nullptr,
    const std::vector<library::Folder>* folders = nullptr)
{
    return AiProducer::parseMasterReply(text, target, constraints, vocab, held, folders, pads, heard, brief, stock);
}

TEST(MasterReplyTest, RepliesThatGiveNoSheet)
{
    // Each reply fails for its own reason: the top level is an array, there is no JSON, the strips
    // are an object instead of an array, there are no strips, and last, no strip can be filled,
    // since "tuba" is no known instrument and the synth names neither preset nor instrument. The
    // last three have a valid tempo, so the strips alone decide.
    EXPECT_FALSE(read("[1, 2]"));
    EXPECT_FALSE(read("the producer says hello"));
    EXPECT_FALSE(read(R"({"tempo": 120, "slots": {"0": {"instrument": "bass"}}})"));
    EXPECT_FALSE(read(R"({"tempo": 120})"));
    EXPECT_FALSE(read(R"({"tempo": 120, "slots": [{"instrument": "tuba"}, {"engine": "synth"}]})"));
    // No tempo, genre or genre sheet: none, whatever the strips say, unless the brief has one.
    const juce::String headless = juce::String(R"({"slots": )") + kBass + "}";
    EXPECT_FALSE(read(headless));
    // The same text as above now gives a sheet: the brief's tempo of 100 fills in for the head the
    // reply lacks.
    library::Target brief;
    brief.bpm = 100;
    EXPECT_TRUE(read(headless, brief));
    // Every strip kept by the CREATE settings.
    Constraints off;
    // The song is on by default, so it is turned off as well. With every strip off, the valid bass
    // on strip 1 has nowhere to land.
    for (auto& s : off.slots)
        s.on = false;
    off.song = false;
    EXPECT_FALSE(read(replyWith(kBass), {}, &off));
}

TEST(MasterReplyTest, Tempo)
{
    struct Case {
        const char* member;
        std::optional<int> tempo;
    };
    // The range is checked before rounding: 49.9 is refused though it would round to 50, and 200.2
    // though it would round to 200, while 199.7 passes and becomes 200. A half rounds up, so 120.5
    // gives 121. A number written as text is refused, "bpm" is read as another name for the tempo,
    // and 1e300 must be refused before it is turned into an int, which cannot hold it.
    const Case cases[]
        = {{R"("tempo": "120")", 90}, {R"("tempo": 210)", 90}, {R"("tempo": 120.5)", 121}, {R"("tempo": 49.9)", 90},
            {R"("tempo": 200.2)", 90}, {R"("tempo": 199.7)", 200}, {R"("bpm": 100)", 100}, {R"("tempo": 1e300)", 90}};
    // No case would give 90 by itself, so a 90 in the result shows that the brief's tempo was
    // used.
    library::Target brief;
    brief.bpm = 90;
    for (const Case& c : cases) {
        const auto sheet
            = read(juce::String(R"({"genre": "house", )") + c.member + R"(, "slots": )" + kBass + "}", brief);
        ASSERT_TRUE(sheet) << c.member;
        EXPECT_EQ(sheet->recipe.target.bpm, c.tempo) << c.member;
    }
}

TEST(MasterReplyTest, KeyGenresAndFolder)
{
    library::Target brief;
    brief.scale = "minor";
    brief.root = "D";
    library::Folder folder;
    folder.name = "Packs/Deep";
    brief.folder = folder;
    // " Minor " leaves the scale equal to the brief's minor, which is what lets the mood replace
    // it. In the next reply "major" differs from the brief, so the same mood is ignored. "H" is no
    // root and leaves D, while "F#" is taken.
    auto sheet = read(replyWith(kBass, R"("scale": " Minor ", "mood": "dorian", "root": "H")"), brief);
    EXPECT_EQ(sheet->recipe.target.scale, "dorian") << "the scale stayed the brief's, so the mood counts";
    EXPECT_EQ(sheet->recipe.target.root, "D");
    EXPECT_FALSE(sheet->recipe.target.folder) << "the brief's folder is always dropped";
    sheet = read(replyWith(kBass, R"("scale": "major", "mood": "dorian", "root": "F#")"), brief);
    EXPECT_EQ(sheet->recipe.target.scale, "major");
    EXPECT_EQ(sheet->recipe.target.root, "F#");
    // A second genre equal to the first is dropped, so the two never name the same genre here.
    sheet = read(replyWith(kBass, R"("genre2": "house")"), brief);
    EXPECT_EQ(sheet->recipe.target.genre, "house");
    EXPECT_FALSE(sheet->recipe.target.genre2);
    // A folder named in the reply is looked up in this list, ignoring case and by the last part of
    // its path, so "deep" finds "Packs/Deep". The sheet gets the full stored name.
    std::vector<library::Folder> folders {folder};
    sheet = read(replyWith(kBass, R"("folder": "deep")"), brief, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, &folders);
    ASSERT_TRUE(sheet->recipe.target.folder);
    EXPECT_EQ(sheet->recipe.target.folder->name, "Packs/Deep");
}

TEST(MasterReplyTest, GenreSheetsSwingAndEnergy)
{
    // A sheet name and no genre: the genre comes from the sheet's head.
    auto sheet = read(juce::String(R"({"genre_sheet": " House ", "slots": )") + kBass + "}");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->genre_sheet, "house");
    EXPECT_EQ(sheet->recipe.target.genre, "house");
    // The reply gives no swing, so the sheet's head supplies it; the song form comes with the
    // genre sheet too.
    EXPECT_EQ(sheet->swing, library::sheetHead(library::genreSheet("house")).swing);
    EXPECT_FALSE(sheet->form.sections.empty());
    // A genre and an unknown sheet name: the first sheet whose head names the genre.
    sheet = read(replyWith(kBass, R"("genre_sheet": "polka")"));
    EXPECT_EQ(sheet->genre_sheet, "house");
    // This "genre" repeats the head's member and replaces "house", so neither name leads to a
    // genre sheet.
    sheet = read(replyWith(kBass, R"("genre": "no-such-genre", "genre_sheet": "polka")"));
    EXPECT_EQ(sheet->genre_sheet, "") << "no genre, no sheet: the tempo alone keeps the reply";
    EXPECT_FALSE(sheet->recipe.target.genre);

    struct Case {
        const char* members;
        int swing;
        int energy;
    };
    // These replies name no genre, so no genre sheet can supply a swing and the plain default of
    // 50 shows. Numbers out of range are clamped, not refused: swing 80 gives 66 and 40 gives 50,
    // energy 0 gives 1 and 9 gives 5. Energy drops its fraction, 4.9 giving 4, unlike the tempo,
    // which rounds. The text "60" counts as missing, and a missing energy is 3.
    const Case cases[] = {{R"("swing": 80, "energy": 0)", 66, 1}, {R"("swing": 40, "energy": 9)", 50, 5},
        {R"("energy": 4.9)", 50, 4}, {R"("swing": "60")", 50, 3}};
    for (const Case& c : cases) {
        sheet = read(juce::String(R"({"tempo": 120, "slots": )") + kBass + ", " + c.members + "}");
        ASSERT_TRUE(sheet) << c.members;
        EXPECT_EQ(sheet->swing, c.swing) << c.members;
        EXPECT_EQ(sheet->energy, c.energy) << c.members;
    }
}

TEST(MasterReplyTest, Progressions)
{
    const juce::String brief = "play Am F C G over and over";
    library::Target target;
    target.root = "A";
    auto sheet = read(replyWith(kBass,
                          R"("progression": [{"chord": "0:m", "beats": 4}, "bogus!", "C"],
                             "progression_from_brief": "am f c g", "progression_id": "pop-axis", "richness": 1)"),
        target, nullptr, &brief);
    // An unreadable chord is left out without losing the others, so "bogus!" goes and two remain.
    // A chord may be an object or plain text. "C" is a letter name and is stored relative to the
    // key: from the root A it is 3 semitones up, hence root 3.
    ASSERT_EQ(sheet->progression.size(), 2u);
    EXPECT_EQ(sheet->progression[1].root, 3);
    // The quoted words are found in the brief whatever their case: "am f c g" matches "Am F C G".
    EXPECT_TRUE(sheet->chordsFromBrief);
    EXPECT_EQ(sheet->progression_id, "pop-axis");
    EXPECT_EQ(sheet->richness, 1);
    // The quote is right this time, but the progression is a text instead of an array. Both are
    // needed: at least one chord read, and words the brief really contains.
    sheet = read(
        replyWith(kBass, R"("progression": "0:m", "progression_from_brief": "am f c g")"), target, nullptr, &brief);
    EXPECT_TRUE(sheet->progression.empty());
    EXPECT_FALSE(sheet->chordsFromBrief) << "no chord was read";
    sheet = read(
        replyWith(kBass, R"("progression": ["0:m"], "progression_from_brief": "Dm G")"), target, nullptr, &brief);
    EXPECT_FALSE(sheet->chordsFromBrief) << "the brief does not say those words";
}

TEST(MasterReplyTest, StripEntries)
{
    const std::string slots = R"([
        {"slot": 2, "instrument": "Keys/Piano", "style": "x", "intent": "the bed", "role": "chords", "pick": "p2"},
        {"slot": 2, "instrument": "leads", "intent": "never seen"},
        {"slot": "3", "instrument": "leads", "brief": "a hook"},
        {"slot": 9, "instrument": "vocals"},
        {"engine": "Drum_Kit", "kit": {"name": "a kit with a name longer than forty characters, by far", "pads": ["boom", null, "NULL"]}},
        {"engine": "synth", "preset": "poly stab", "instrument": "fx"},
        {"engine": "synth", "preset": "warm pad", "instrument": "leads"},
        {"engine": "synth"},
        {"instrument": "bass"}])";
    // An entry goes to its slot number when that is a valid number, otherwise to its position in
    // the list. The first entry fills strip 2. The second also asks for 2 and the third lands
    // there by position, so both are lost and strip 1 stays empty.
    const auto sheet = read(replyWith(slots));
    ASSERT_TRUE(sheet);
    const auto& s = sheet->recipe.slots;
    EXPECT_EQ(s[2].instrument, 12);
    EXPECT_EQ(sheet->intent[2], "the bed");
    // Picks on strips are stored in upper case, so "p2" reads as "P2".
    EXPECT_EQ(sheet->pick[2], "P2");
    EXPECT_EQ(sheet->role[2], band::Role::chords);
    EXPECT_EQ(s[1].instrument, -1) << "\"3\" is no number: the entry lands on its own position";
    EXPECT_EQ(sheet->recipe.slots[2].instrument, 12) << "the first entry that fills a strip wins";
    EXPECT_EQ(s[3].instrument, 15) << "slot 9 lands on its position";
    EXPECT_EQ(sheet->engine[4], AiProducer::kKit);
    EXPECT_EQ(s[4].instrument, 0);
    // The name in the reply has 54 characters, so it must be cut. This check holds only while the
    // limit is below that length.
    EXPECT_EQ(sheet->kit[4].name.length(), AiProducer::kMaxKitNameChars);
    // Bit 0 is the first pad. The null and the text "NULL" both mean no pad, so only "boom" sets a
    // bit.
    EXPECT_EQ(sheet->kit[4].padMask, 0x01);
    EXPECT_EQ(sheet->engine[5], AiProducer::kSynth);
    EXPECT_EQ(sheet->preset[5], "POLY STAB");
    EXPECT_EQ(s[5].instrument, 17) << "a tonal instrument stays";
    EXPECT_EQ(sheet->engine[6], AiProducer::kSample) << "an unknown preset makes a sample strip of its instrument";
    EXPECT_EQ(s[6].instrument, 14);
    EXPECT_EQ(s[7].instrument, -1) << "a synth without preset or instrument fills nothing";
    EXPECT_EQ(s[0].instrument, -1) << "the ninth entry is not read";
}

TEST(MasterReplyTest, KitsAndTheirPads)
{
    // Passing this array of zeros says that nothing is stocked for any pad; the later reads pass
    // no array, and their kits stay.
    std::array<int, 8> none {};
    // No pad stocked: a kit with an instrument becomes a sample strip of it, without one nothing.
    auto sheet
        = read(replyWith(R"([{"engine": "kit", "instrument": "kick"}, {"engine": "kit"}, {"instrument": "bass"}])"), {},
            nullptr, nullptr, nullptr, nullptr, &none);
    EXPECT_EQ(sheet->engine[0], AiProducer::kSample);
    EXPECT_EQ(sheet->recipe.slots[0].instrument, 0);
    EXPECT_EQ(sheet->recipe.slots[1].instrument, -1);
    // A second kit becomes a sample strip of its instrument, or nothing.
    sheet = read(replyWith(R"([{"engine": "kit"}, {"engine": "kit", "instrument": "snare"}, {"engine": "kit"}])"));
    EXPECT_EQ(sheet->engine[0], AiProducer::kKit);
    EXPECT_EQ(sheet->engine[1], AiProducer::kSample);
    EXPECT_EQ(sheet->recipe.slots[1].instrument, 2);
    EXPECT_EQ(sheet->recipe.slots[2].instrument, -1);
    // Pads as an object, as a string.
    sheet = read(replyWith(R"([{"engine": "kit", "kit": {"pads": {"Closed_Hat": "tight", "bongo": "x"}}}])"));
    // The closed hat is pad 3, so its bit is 1 << 3 = 0x08. The pad's name is matched despite its
    // capitals and underscore, and "bongo" names no pad and is skipped.
    EXPECT_EQ(sheet->kit[0].padMask, 0x08);
    // Pads that are neither an array nor an object choose nothing in particular, so the kit gets
    // all eight.
    sheet = read(replyWith(R"([{"engine": "kit", "kit": {"pads": "all of them"}}])"));
    EXPECT_EQ(sheet->kit[0].padMask, 0xff);
    // A null pad, the text Null and a ninth pad give nothing.
    sheet = read(
        replyWith(R"([{"engine": "kit", "kit": {"pads": ["a", null, " Null ", "b", "c", "d", "e", "f", "ninth"]}}])"));
    // Traced by position: "a" sets bit 0, the null and " Null " leave bits 1 and 2 clear, and "b"
    // to "f" set bits 3 to 7, which makes 0xf9. The ninth entry has no bit.
    EXPECT_EQ(sheet->kit[0].padMask, 0xf9);
    // The library holds no such words for the pad's instrument; five held words keep three.
    std::array<std::vector<std::string>, 18> held;
    // Only the first pad's instrument has words here. Pad 1 loses "dark" because its own
    // instrument holds no words, yet its bit stays set: a pad without words is still part of the
    // kit.
    held[0] = {"dark", "warm", "punchy", "deep", "tight"};
    sheet = read(replyWith(R"([{"engine": "kit", "kit": {"pads": ["dark warm punchy deep tight", "dark"]}}])"), {},
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &held);
    EXPECT_EQ(sheet->kit[0].pads[0], (std::vector<std::string> {"dark", "warm", "punchy"}));
    EXPECT_TRUE(sheet->kit[0].pads[1].empty());
    EXPECT_EQ(sheet->kit[0].padMask, 0x03);
}

TEST(MasterReplyTest, LinesForPeopleHoldNoControlCharacters)
{
    // In a raw literal the backslashes reach the JSON parser, which turns them into a real line
    // break and a bell character. Each becomes one space instead of vanishing, or the words would
    // run together as "lowandslow".
    const auto sheet = read(replyWith(R"([{"instrument": "bass", "intent": "low\nand\u0007slow"}])",
        R"("options": [{"anchor": "bass", "slot": 0, "why": "a\rb"}], "band": {"brief_asks": "x\ny z"})"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->intent[0], "low and slow");
    EXPECT_EQ(sheet->options[0].why, "a b");
    EXPECT_EQ(sheet->bandNotes[0],
        "the reply said the brief asked for \"x y z\" and the brief does not say it: the default band stands");
}

TEST(MasterReplyTest, OwnInstruments)
{
    library::UserVocab vocab;
    library::UserInstrument own;
    own.name = "kalimba";
    // An own instrument is stored as its parent's number plus its name, so code that knows only
    // the built-in instruments still gets a valid one, here 14. The name is matched ignoring case.
    own.parent = 14;
    vocab.instruments.push_back(own);
    const auto sheet = read(replyWith(R"([{"instrument": "Kalimba"}])"), {}, nullptr, nullptr, nullptr, &vocab);
    EXPECT_EQ(sheet->recipe.slots[0].instrument, 14);
    EXPECT_EQ(sheet->recipe.slots[0].userInstrument, "kalimba");
}

TEST(MasterReplyTest, MasterHeroesAndOptions)
{
    const std::string slots = R"([{"instrument": "kick"}, {"instrument": "bass"}, {"instrument": "chords"},
        {"instrument": "leads", "pick": "L7"}, {"instrument": "keys_piano"}])";
    auto sheet = read(replyWith(slots, R"("master": {"slot": 3, "pick": "l2"})"));
    EXPECT_EQ(sheet->master, 3);
    EXPECT_EQ(sheet->anchor, library::Anchor::mainMelody) << "no anchor reads as MAIN MELODY";
    EXPECT_EQ(sheet->pick[3], "L2") << "the master's pick replaces the strip's";
    sheet = read(replyWith(slots, R"("master": 3, "hero": 2)"));
    EXPECT_EQ(sheet->master, 2) << "master is no object: hero is read";
    EXPECT_EQ(sheet->anchor, library::Anchor::automatic);
    // Only strips 0 to 4 are filled, so a master on strip 6 points at nothing. The second hero
    // moves up, and its old place is cleared so that one strip does not hold both parts.
    sheet = read(replyWith(slots, R"("master": {"slot": 6}, "hero2": 4)"));
    EXPECT_EQ(sheet->master, 4) << "a valid second hero without a master becomes the master";
    EXPECT_EQ(sheet->hero2, -1);
    // The second hero may not be the master's own strip, so it is cleared and the master stays.
    sheet = read(replyWith(slots, R"("master": {"slot": 3}, "hero2": 3)"));
    EXPECT_EQ(sheet->hero2, -1);

    std::string options = R"("options": [)";
    // Twelve valid options are more than a sheet takes: the list stops at nine.
    for (int i = 0; i < 12; ++i)
        options += std::string(i > 0 ? ", " : "") + R"({"anchor": "poly loop", "slot": 4, "pick": " l1 ", "why": "w"})";
    options += R"(, {"anchor": "auto", "slot": 1}, {"anchor": "bass", "slot": 8}])";
    sheet = read(replyWith(slots, options));
    ASSERT_EQ(sheet->options.size(), 9u);
    EXPECT_EQ(sheet->options[0].anchor, library::Anchor::polyLoop);
    // An option's pick is trimmed but keeps its case, unlike the picks of strips and of the
    // master, which are put in upper case.
    EXPECT_EQ(sheet->options[0].pick, "l1");
}

TEST(MasterReplyTest, TheBriefsOwnBand)
{
    const juce::String brief = "Just PIANO, and voice!";
    // The quote is compared without case or punctuation, so the comma in "PIANO, and voice!" does
    // not stop the match.
    auto sheet = read(replyWith(kBass, R"("band": {"brief_asks": "piano and voice"})"), {}, nullptr, &brief);
    EXPECT_TRUE(sheet->briefOwnBand);
    EXPECT_TRUE(sheet->bandNotes.empty());
    sheet = read(replyWith(kBass, R"("band": {"brief_asks": "strings only"})"), {}, nullptr, &brief);
    EXPECT_FALSE(sheet->briefOwnBand);
    ASSERT_EQ(sheet->bandNotes.size(), 1u);
    EXPECT_EQ(sheet->bandNotes[0],
        "the reply said the brief asked for \"strings only\" and the brief does not say it: the default band stands");
}

TEST(MasterReplyTest, CreateSettings)
{
    Constraints c;
    c.song = false;
    // For strip 0 the reply asks for a kit with a bass. The MIDI source overrules it: the strip
    // keeps its synth, preset and instrument and is marked to get notes only.
    c.stripEngine[0] = AiProducer::kSynth; // MIDI on a synth strip keeps its synth
    c.stripSynthName[0] = "REESE";
    c.stripInstrument[0] = 11;
    c.slots[0].source = 1;
    c.slots[1].source = 1; // MIDI on an empty strip: kept
    // The reply puts leads on this strip. The family setting wins and gives instrument 11 in place
    // of 14.
    c.slots[2].family = 4; // MUST BE Bass
    c.slots[3].kit = true; // MUST BE a kit
    c.slots[4].preset = "pad";
    c.stripSliced[5] = true;
    c.slots[6].instrument = 14;
    c.slots[6].word = "kalimba";
    // Both settings hold the brief's values even where the brief has none. The reply's tempo of
    // 120 is dropped and leaves no tempo, and a fixed key covers root and scale together: E stays,
    // and "major" is not taken.
    c.tempoFixed = true;
    library::Target brief;
    brief.root = "E";
    c.keyFixed = true;
    const std::string slots = R"([{"instrument": "bass", "engine": "kit"}, {"instrument": "bass"},
        {"instrument": "leads"}, {"instrument": "snare"}, {"instrument": "leads", "engine": "sample"},
        {"instrument": "chords"}, {"engine": "synth", "preset": "supersaw"}, {"instrument": "fx"}])";
    const auto sheet = read(replyWith(slots, R"("root": "C", "scale": "major")"), brief, &c);
    ASSERT_TRUE(sheet);
    const auto& s = sheet->recipe.slots;
    EXPECT_FALSE(sheet->recipe.target.bpm) << "a fixed tempo is the brief's, also when it has none";
    EXPECT_EQ(sheet->recipe.target.root, "E");
    EXPECT_FALSE(sheet->recipe.target.scale);
    EXPECT_TRUE(sheet->notesOnly[0]);
    EXPECT_EQ(sheet->engine[0], AiProducer::kSynth);
    EXPECT_EQ(sheet->preset[0], "REESE");
    EXPECT_EQ(s[0].instrument, 11);
    EXPECT_TRUE(sheet->kept[1]);
    EXPECT_EQ(s[1].instrument, -1);
    EXPECT_EQ(s[2].instrument, 11) << "MUST BE Bass: the family's default instrument";
    EXPECT_EQ(sheet->engine[3], AiProducer::kKit);
    EXPECT_EQ(s[3].instrument, 0);
    EXPECT_EQ(sheet->engine[4], AiProducer::kSynth);
    EXPECT_EQ(sheet->preset[4], "PAD");
    EXPECT_EQ(s[4].instrument, 14) << "the instrument as read decides what the synth counts as";
    EXPECT_TRUE(sheet->kept[5]) << "a sliced strip is kept";
    EXPECT_EQ(sheet->engine[6], AiProducer::kSample) << "a synth under a MUST BE own instrument becomes a sample strip";
    EXPECT_EQ(s[6].instrument, 14);
    EXPECT_EQ(s[6].userInstrument, "kalimba");
    EXPECT_TRUE(s[6].instrumentFixed);
    // Strip 7 has no setting, so the reply's instrument goes through unchanged.
    EXPECT_EQ(s[7].instrument, 17);
}

TEST(MasterReplyTest, KitPadsAlreadyCovered)
{
    Constraints c;
    c.song = false;
    // The strip is switched off, so the reply's leads do not land there. The snare it already
    // holds still counts as covering the kit's snare pad.
    c.slots[2].on = false;
    c.stripInstrument[2] = 2; // a kept snare sample
    std::array<int, 8> pads {3, 3, 3, 3, 3, 0, 3, 3};
    const auto sheet = read(replyWith(R"([{"engine": "kit"}, {"instrument": "claps"}, {"instrument": "leads"},
        {"instrument": "hihat"}])"),
        {}, &c, nullptr, nullptr, nullptr, &pads);
    ASSERT_TRUE(sheet);
    // kick stays; snare (kept strip), clap (strip 1) and perc (no stock) go; the hats stay.
    EXPECT_EQ(sheet->kit[0].padMask, 0b11011001);
    // A MUST BE kit written as a sample strip becomes a kit of all pads before the pruning.
    Constraints mustKit;
    mustKit.song = false;
    mustKit.slots[1].kit = true;
    const auto kit = read(replyWith(R"([{"instrument": "bass"}, {"instrument": "kick"}])"), {}, &mustKit);
    EXPECT_EQ(kit->engine[1], AiProducer::kKit);
    EXPECT_EQ(kit->kit[1].padMask, 0xff);
}

TEST(MasterReplyTest, BandCheckAndTheMastersKind)
{
    band::Stock stock;
    stock.playable.fill(2);
    stock.loops.fill(2);
    stock.kitPads = 8;
    const juce::String brief = "deep house";
    // The master on strip 3 answered as the ARP: it is the MAIN MELODY.
    const std::string slots = R"([{"engine": "kit", "role": "drum kit"}, {"instrument": "bass", "role": "bass"},
        {"instrument": "chords", "role": "chords"}, {"instrument": "leads", "role": "arp"},
        {"instrument": "top_loops", "role": "top loop"}, {"instrument": "808"}])";
    auto sheet
        = read(replyWith(slots, R"("master": {"slot": 3, "anchor": "main melody"})"), {}, nullptr, &brief, &stock);
    ASSERT_TRUE(sheet);
    // The master's role is corrected before missing roles are looked for. Turning strip 3 from ARP
    // into MAIN MELODY leaves the band without an ARP, and since strips 0 to 5 are filled, the new
    // one goes on strip 6.
    EXPECT_EQ(sheet->role[3], band::Role::mainMelody);
    ASSERT_GE(sheet->bandNotes.size(), 2u);
    EXPECT_EQ(sheet->bandNotes[0], "strip 3: the ARP is never the master, it is the MAIN MELODY");
    // The 808 on strip 5 plays BASS beside the bass; the ARP, missing, is added on strip 6.
    EXPECT_TRUE(sheet->addedByBand[6]);
    EXPECT_EQ(sheet->role[6], band::Role::arp);
    EXPECT_EQ(sheet->intent[6], "ARP: the second melody, an octave away from the main melody");
    EXPECT_EQ(sheet->sectionOf[6], 4);
    EXPECT_EQ(sheet->sectionOf[2], 2);
    EXPECT_TRUE(sheet->recipe.slots[2].playsWrittenNotes) << "beside a written master every pitched sample plays notes";
    EXPECT_TRUE(sheet->recipe.slots[3].playsWrittenNotes);

    // BASS MELODY on the bass: the 808 beside it is emptied.
    sheet = read(
        replyWith(slots, R"("master": {"slot": 1, "anchor": "bass line"}, "hero2": 5)"), {}, nullptr, &brief, &stock);
    // "bass line" is read as BASS MELODY. The second hero pointed at strip 5, which this
    // correction empties, so it has to be cleared with it.
    EXPECT_EQ(sheet->anchor, library::Anchor::bassMelody);
    EXPECT_EQ(sheet->recipe.slots[5].instrument, -1);
    EXPECT_EQ(sheet->hero2, -1);
    // BASS MELODY on a lead reads as MAIN MELODY; a master on a drum or a kit has no kind.
    sheet = read(replyWith(slots, R"("master": {"slot": 3, "anchor": "bass melody"})"), {}, nullptr, &brief, &stock);
    EXPECT_EQ(sheet->anchor, library::Anchor::mainMelody);
    sheet = read(replyWith(slots, R"("master": {"slot": 0, "anchor": "chords"})"), {}, nullptr, &brief, &stock);
    EXPECT_EQ(sheet->anchor, library::Anchor::automatic);
    // Loop masters need heard loops of their kind.
    std::array<std::pair<int, int>, 18> heard {};
    // All counts are zero, so no poly loop has been heard and the kind falls back to the chord
    // progression. After one is counted for instrument 13, the same reply keeps its loop master,
    // which does not play written notes.
    sheet = read(replyWith(slots, R"("master": {"slot": 2, "anchor": "poly loop"})"), {}, nullptr, &brief, &stock,
        nullptr, nullptr, &heard);
    EXPECT_EQ(sheet->anchor, library::Anchor::chordProgression);
    heard[13] = {1, 0};
    sheet = read(replyWith(slots, R"("master": {"slot": 2, "anchor": "poly loop"})"), {}, nullptr, &brief, &stock,
        nullptr, nullptr, &heard);
    EXPECT_EQ(sheet->anchor, library::Anchor::polyLoop);
    EXPECT_TRUE(sheet->recipe.slots[2].masterCrate);
    EXPECT_TRUE(sheet->recipe.slots[2].heardPoly);
    EXPECT_FALSE(sheet->recipe.slots[2].playsWrittenNotes);
    // The pair {1, 0} counts a poly loop but no mono loop, so this kind is refused and falls back
    // to MAIN MELODY, not to the chord progression as the poly loop did.
    sheet = read(replyWith(slots, R"("master": {"slot": 2, "anchor": "mono loop"})"), {}, nullptr, &brief, &stock,
        nullptr, nullptr, &heard);
    EXPECT_EQ(sheet->anchor, library::Anchor::mainMelody);
}

TEST(MasterReplyTest, Songs)
{
    // Only the two section types switched on below may appear. The reply's intro was not asked for
    // and the 7 is no section, so both are dropped.
    Constraints c;
    c.songAsk = {};
    c.songAsk.types[1] = true;
    c.songAsk.types[3] = true;
    const std::string song = R"("song": {"anchor": "chorus", "order": ["verse", "chorus", 3], "fill_band": [1, "0"],
        "sections": [{"type": "chorus", "name": "HOOK", "plays": [0, 1, "x"], "energy": 5, "fill": "true",
                      "intents": {"1": "busier", "x": "no", "12": "no"}},
                     {"type": "intro"}, 7]})";
    // No genre and so no form: the reply's own names, lower-cased.
    auto sheet
        = read(juce::String::fromUTF8((R"({"tempo": 120, "slots": )" + kBass + ", " + song + "}").c_str()), {}, &c);
    ASSERT_TRUE(sheet);
    const library::SongSheet& s = sheet->song;
    ASSERT_EQ(s.sections.size(), 2u) << "the chorus answered, the verse asked for";
    EXPECT_EQ(s.sections[0].name, "hook");
    EXPECT_EQ(s.sections[0].energy, 5);
    // The text "true" counts as true here, although numbers written as text are refused elsewhere,
    // as in the fill band below.
    EXPECT_TRUE(s.sections[0].fill);
    // Intents are keyed by strip number: "1" reaches strip 1, while "x" and "12" name no strip and
    // are skipped.
    EXPECT_EQ(s.sections[0].intents[1], "busier");
    EXPECT_GE(s.anchor, 0);
    EXPECT_TRUE(s.fillBand[1]);
    EXPECT_FALSE(s.fillBand[0]);
    // The song is made from the request and the form alone when the reply has none.
    sheet = read(replyWith(kBass), {}, &c);
    EXPECT_EQ(sheet->song.sections.size(), 2u);
    // A section without bars takes the form's.
    sheet = read(replyWith(kBass, R"("genre_sheet": "house", "song": {"sections": [{"type": "verse"}]})"), {}, &c);
    // The genre sheet is named so that there is a form to take the bars from.
    EXPECT_EQ(sheet->song.sections[0].bars, sheet->form.barsOf(library::SectionType::verse));
    // No song without the request.
    c.song = false;
    // The reply still has its song, but the setting decides. An anchor of -1 marks a sheet without
    // one.
    EXPECT_EQ(read(replyWith(kBass, song), {}, &c)->song.anchor, -1);
}

} // namespace
} // namespace jorv::ui
