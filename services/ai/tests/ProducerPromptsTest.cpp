// The producer's prompts: the executive producer's system prompt with every placeholder
// filled (and nothing the musician typed read as one), the strips block rule by rule, the
// SONG block, the user prompt's headings; the writers' system prompt from the role file and
// the genre sheet, their user prompt piece by piece (note odds, the heroes, the strip lines,
// what also plays, the heroes' parts in wave 2, the library's holdings), THE MASTER block for
// loop and written masters, the heard line, the session sheet and parts shown as grids.
#include "services/ai/AiProducer.h"

#include "app/tests/TestHome.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/library/Sheets.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using Constraints = AiProducer::Constraints;

// The argument goes through fromUTF8 because many expected texts hold multi-byte characters such
// as the em dash. Building a juce::String straight from those bytes would not decode them, and the
// search would miss.
bool has(const juce::String& text, const char* part)
{
    return text.contains(juce::String::fromUTF8(part));
}

TEST(ProducerPromptsTest, MasterSystemPrompt)
{
    library::UserVocab vocab;
    // The parent is a position in the built-in list, counted from 0: 12 is keys_piano, 13 chords
    // and 14 leads. Reordering that list changes what these three become kinds of.
    const auto own = [&vocab](const char* name, int parent) {
        library::UserInstrument i;
        i.name = name;
        i.parent = parent;
        vocab.instruments.push_back(i);
    };
    own("rhodes", 12);
    own("stabs", 13);
    own("kalimba", 14);
    library::Concept word;
    // The name is spelled like one of the template's own placeholders on purpose. If filling ran
    // again over text already inserted, this word would turn into the list of scales.
    word.name = "{scales}";
    word.genre = "soul";
    vocab.concepts.push_back(word);
    const juce::String prompt = AiProducer::masterSystemPrompt(vocab);
    // The musician's own instruments follow the eighteen built-in ones, in the order they were
    // pushed into the vocabulary.
    EXPECT_TRUE(has(prompt,
        "THE INSTRUMENTS: [kick,toms,snare,claps,percussion,hihat,shakers,cymbals,top_loops,drum_loops,808,bass,"
        "keys_piano,chords,leads,vocals,ambient,fx,rhodes,stabs,kalimba]"));
    EXPECT_TRUE(has(prompt,
        "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name: rhodes = a "
        "kind of keys_piano (mono); stabs = a kind of chords (poly); kalimba = a kind of leads;"));
    EXPECT_TRUE(has(prompt, "THE SCALES: [minor,major,dorian,phrygian,mixolydian]"));
    EXPECT_TRUE(has(prompt, "[\"CHORDS\", \"BASS\", \"MAIN MELODY\", \"ARP\""));
    EXPECT_TRUE(has(prompt, "{scales} = soul;")) << "the musician's word is not read as a placeholder";
    // A placeholder left in the prompt means the builder did not fill it, so a new one in the
    // template needs a value there and a name in this list. {scales} is left out because the
    // musician's word above legitimately keeps that spelling.
    for (const char* name : {"{instruments}", "{own_instruments}", "{genres}", "{styles}", "{max_slot_style}",
             "{max_kit_name}", "{band_roles}"})
        EXPECT_FALSE(has(prompt, name)) << name;
    EXPECT_FALSE(has(prompt, "The prompt builder")) << "the note above the rule is never sent";
    // Just the first 20 bytes are compared. This works while no placeholder starts within them,
    // since a filled one would differ from the raw document.
    EXPECT_TRUE(prompt.startsWith(juce::String::fromUTF8(
        library::promptBody(library::producerDoc("prompts/producer.md")).substr(0, 20).c_str())));
    // Without own words or instruments their lines are empty.
    const juce::String plain = AiProducer::masterSystemPrompt({});
    EXPECT_FALSE(has(plain, "OWN INSTRUMENTS"));
    EXPECT_FALSE(has(plain, "OWN WORDS"));
}

TEST(ProducerPromptsTest, StripsBlock)
{
    Constraints c;
    library::Target target;
    EXPECT_EQ(AiProducer::constraintsForPrompt(c, target), "") << "defaults and empty strips";
    // A fixed flag alone prints nothing: the line also needs a value in the target. Here bpm and
    // root are both unset, so the block stays empty, heading included.
    c.tempoFixed = true;
    c.keyFixed = true;
    EXPECT_EQ(AiProducer::constraintsForPrompt(c, target), "") << "nothing fixed the brief does not name";
    target.root = "A";
    // With the root set, the key line appears and takes minor from the target's default scale. The
    // tempo is still flagged as fixed but has no bpm, so it gets no line.
    EXPECT_EQ(AiProducer::constraintsForPrompt(c, target), "THE STRIPS AS THEY ARE\nkey: FIXED at A minor\n");
    target.bpm = 96;
    c.slots[0].source = 1; // MIDI on an empty sample strip
    // Strip 1 is both off and sliced. The expected line has the plain "stays exactly as it is"
    // wording, which pins the order in which the two states are tested.
    c.slots[1].on = false;
    c.stripSliced[1] = true; // off comes before sliced
    c.stripInstrument[1] = 12;
    c.stripSliced[2] = true;
    c.stripInstrument[2] = 9;
    c.slots[3].source = 1;
    c.stripEngine[3] = AiProducer::kKit;
    // Source 1 keeps the strip's sound and asks for new notes. The engine then picks the wording:
    // a kit asks for eight lanes, and a synth without a stored name is called "on its own preset".
    c.slots[4].source = 1;
    c.stripEngine[4] = AiProducer::kSynth;
    c.slots[5].source = 2;
    c.stripInstrument[5] = 11;
    // Both a kit and a preset are set here, and the kit wins: the expected line does not mention
    // PAD.
    c.slots[6].kit = true;
    c.slots[6].preset = "PAD";
    c.slots[7].instrument = 14;
    // The musician's own word replaces the built-in name, so instrument 14 prints as kalimba and
    // not as leads.
    c.slots[7].word = "kalimba";
    EXPECT_EQ(AiProducer::constraintsForPrompt(c, target).toStdString(),
        "THE STRIPS AS THEY ARE\n"
        "tempo: FIXED at 96 BPM\n"
        "key: FIXED at A minor\n"
        "slot 0: KEEP (empty)\n"
        "slot 1: KEEP (keys_piano, stays exactly as it is)\n"
        "slot 2: KEEP (drum_loops in SLICE, the musician's own slicer: never plan it)\n"
        "slot 3: NOTES ONLY (a DRUM KIT stays, write a new eight-lane part for it)\n"
        "slot 4: NOTES ONLY (the SYNTH on its own preset stays, write a new part for it)\n"
        "slot 5: KEEP (bass, the musician chose the sample)\n"
        "slot 6: MUST BE a KIT (engine \"kit\")\n"
        "slot 7: MUST BE kalimba\n");
    // A second, fresh set covers the remaining wordings. Its flags and target are defaults, so no
    // tempo or key line comes first, and strips 5 to 7 carry no wish and print nothing.
    Constraints d;
    d.slots[0].preset = "PAD";
    d.slots[1].instrument = 11;
    d.slots[2].family = 5;
    d.slots[3].source = 1;
    d.stripInstrument[3] = 11;
    d.stripEngine[4] = AiProducer::kSynth;
    // With a name stored for the strip's synth, the line names it, where strip 4 of the first set
    // had to say "its own preset".
    d.stripSynthName[4] = "REESE";
    d.slots[4].source = 1;
    EXPECT_EQ(AiProducer::constraintsForPrompt(d, {}).toStdString(),
        "THE STRIPS AS THEY ARE\n"
        "slot 0: MUST BE the SYNTH preset PAD (engine \"synth\")\n"
        "slot 1: MUST BE bass\n"
        "slot 2: MUST BE one of the Harmony instruments\n"
        "slot 3: NOTES ONLY (bass stays, write a new part for it)\n"
        "slot 4: NOTES ONLY (the SYNTH on REESE stays, write a new part for it)\n");
}

TEST(ProducerPromptsTest, SongBlock)
{
    library::SongAsk ask;
    EXPECT_EQ(AiProducer::songBlockForPrompt(ask), "");
    // The types are switched on in reverse, 3 before 1, yet the text reads "verse, chorus": the
    // block lists them by index, not in the order they were asked for.
    ask.types[3] = true;
    ask.types[1] = true;
    // The verse is asked for but has no pinned energy, so the energy line names the chorus alone.
    ask.energy[3] = 5;
    ask.energy[0] = 2; // not asked for: ignored
    const juce::String block = AiProducer::songBlockForPrompt(ask);
    EXPECT_TRUE(
        block.startsWith("SONG: the musician wants a whole song, not a loop. Answer the \"song\" object. The "
                         "section TYPES asked for (you decide the order from the sheet's form): verse, chorus.\n"
                         "Energy the musician pinned (keep these exactly): chorus 5.\n"
                         "THE SHEETS' FORMS"));
    EXPECT_TRUE(block.contains("\nhouse:\n"));
}

TEST(ProducerPromptsTest, UserPromptHeadings)
{
    AiProducer producer;
    producer.brief = "dark disco";
    producer.constraints.song = false;
    producer.libraryBlock = "LIB";
    juce::String user = producer.masterUserPrompt();
    // Exact equality fixes the blank lines too. Heard loops, kit pads and synth presets keep their
    // headings when empty, while strips, progressions, calculator and folders vanish with theirs.
    EXPECT_EQ(user,
        "BRIEF: dark disco\n\nWHAT THE LIBRARY HOLDS:\nLIB\nHEARD LOOPS:\n\n\nTHE DRUM KIT'S PADS:\n\n\nTHE SYNTH "
        "PRESETS:\n\n");
    producer.constraints.song = true;
    producer.constraints.slots[0].kit = true;
    producer.progressionsBlock = "- a\n";
    producer.calculatorBlock = "P1\n";
    // This block has no closing line break, unlike the two above it. The expected text has one
    // before SONG, so the builder adds it; without it the two blocks would run together.
    producer.foldersBlock = "  Deep: 3";
    user = producer.masterUserPrompt();
    EXPECT_TRUE(
        user.startsWith("BRIEF: dark disco\n\nTHE STRIPS AS THEY ARE\nslot 0: MUST BE a KIT (engine \"kit\")\n\n"
                        "WHAT THE LIBRARY HOLDS:\n"));
    // Each stored block already ends in a line break and the builder adds another, which makes the
    // blank line between the headings.
    EXPECT_TRUE(user.contains("\nTHE PROGRESSIONS:\n- a\n\nTHE CALCULATOR:\nP1\n\nTHE DRUM KIT'S PADS:"));
    EXPECT_TRUE(user.contains("\nYOUR FOLDERS:\n  Deep: 3\nSONG: "));
}

TEST(ProducerPromptsTest, WriterSystemPrompt)
{
    const juce::String bass = AiProducer::writerSystemPrompt(1, "house", {});
    EXPECT_TRUE(bass.startsWith("You are the BASS PLAYER, who plays the low line"));
    EXPECT_TRUE(has(bass, "THE OCTAVE PLAYS AS WRITTEN, EVERYWHERE: `@8` and an `'` sound an octave up"));
    // The first 200 bytes of the genre sheet must appear word for word, which shows that the sheet
    // is inserted unchanged and not summed up.
    EXPECT_TRUE(
        bass.contains(juce::String::fromUTF8(std::string(library::genreSheet("house")).substr(0, 200).c_str())));
    for (const char* name :
        {"{role}", "{role_rules}", "{genre_sheet}", "{octave_policy}", "{max_style}", "{styles}", "{own_words}"})
        EXPECT_FALSE(has(bass, name)) << name;
    // The role's rules start on their own line, without the blank line the file has.
    const std::string body = library::promptBody(library::roleDoc("bass"));
    // Skips the document's first line and the line breaks after it. For "Title\n\nRules" the first
    // break is at 5 and the next other character at 7, so rules starts at "Rules".
    const std::string rules = body.substr(body.find_first_not_of('\n', body.find('\n')));
    EXPECT_TRUE(has(bass, ("\n" + rules.substr(0, 40)).c_str()));
    // Section 9 is out of range and the genre is empty, so one call covers both fallbacks: the
    // clamped role and the sentence that stands in for the sheet.
    const juce::String none = AiProducer::writerSystemPrompt(9, "", {});
    EXPECT_TRUE(none.startsWith("You are the")) << "a section out of range is clamped to other";
    EXPECT_TRUE(has(none,
        "(no genre sheet for this build \xe2\x80\x94 write from the session sheet and your role's rules and tools)"));
}

// A producer whose sheet has landed: a chords section with a CHORD PROGRESSION master.
struct Landed {
    // Members are built in declaration order and destroyed in reverse, so the scoped home exists
    // before the producer and outlives it. Keep it first.
    test::ScopedHome home;
    AiProducer producer;
    // An alias for the producer's own sheet, so a test that assigns to it changes what the
    // producer reads. It must stay below producer, which it is bound to, and a copy of this struct
    // would still refer to the first one's sheet.
    AiProducer::Sheet& sheet = producer.sheet;

    Landed()
    {
        sheet.recipe.target.bpm = 120;
        sheet.recipe.target.root = "C";
        sheet.recipe.target.scale = "major";
        // Each entry starts with semitones above the root, the chord quality and the length in
        // beats. Over C, {9, "m", 4} is A minor for one bar.
        sheet.progression = {{0, "M", 4, -1}, {9, "m", 4, -1}};
        // Instrument, section and role are kept in separate arrays under the same strip index.
        // Setting them together keeps them in step.
        const auto strip = [this](int i, int instrument, int section, band::Role role) {
            sheet.recipe.slots[static_cast<std::size_t>(i)].instrument = instrument;
            sheet.sectionOf[static_cast<std::size_t>(i)] = section;
            sheet.role[static_cast<std::size_t>(i)] = role;
        };
        strip(0, 0, 0, band::Role::drumKit);
        sheet.engine[0] = AiProducer::kKit;
        // Bits 0, 1 and 2 are set, so the pads kick, snare and clap are filled and the other five
        // count as empty.
        sheet.kit[0].padMask = 0x07;
        strip(1, 11, 1, band::Role::bass);
        strip(2, 13, 2, band::Role::chords);
        strip(3, 12, 2, band::Role::arp);
        strip(4, 14, 2, band::Role::none); // a leads sample in the chords section
        strip(5, 17, 4, band::Role::fx);
        strip(6, 12, 2, band::Role::none);
        sheet.engine[6] = AiProducer::kSynth;
        sheet.preset[6] = "PAD";
        // The master and the second hero both sit in section 2. The chords writer therefore gets
        // them as its own strips, while the other writers see them as parts to follow.
        sheet.master = 2;
        sheet.hero2 = 6;
        sheet.anchor = library::Anchor::chordProgression;
        sheet.intent[2] = "the bed";
        sheet.recipe.slots[2].styles = {"warm", "dusty"};
        sheet.recipe.slots[4].playsWrittenNotes = true;
        // A kept strip belongs to no writer. Its instrument is read from the constraints, not from
        // the recipe: 15 gives the "slot 7: vocals" line.
        sheet.kept[7] = true;
        producer.constraints.stripInstrument[7] = 15;
        // Each digest carries its own index, so a test can tell from the text which instruments'
        // holdings a writer was given, and in what order.
        for (int i = 0; i < 18; ++i)
            producer.instrumentDigests[static_cast<std::size_t>(i)] = "DIGEST " + juce::String(i);
        producer.kitBlock = "KIT BLOCK";
        producer.noteOdds = "ODDS LINE\n";
    }
};

TEST(ProducerPromptsTest, WriterUserPrompt)
{
    Landed l;
    const juce::String drums = l.producer.writerUserPrompt(0, 1);
    EXPECT_FALSE(has(drums, "NOTE ODDS")) << "the drums writer gets no note odds";
    EXPECT_TRUE(has(drums,
        "slot 0: KIT \xe2\x80\x94 a DRUM KIT on one strip; answer \"lanes\", one named lane per pad you play: kick, "
        "snare, clap (empty pads, write no lane for them: chat, ohat, perc, tom, crash)"));
    EXPECT_TRUE(has(drums, "\nWHAT THE LIBRARY HOLDS FOR YOUR INSTRUMENTS\nDIGEST 0\nDIGEST 1\n"));
    // The drums writer gets digests 0 to 9, kick through drum_loops, and the kit's block after
    // them.
    EXPECT_TRUE(drums.endsWith("DIGEST 9\nKIT BLOCK\n"));
    EXPECT_TRUE(has(drums, "\nALSO PLAYING, NOT YOURS TO CHANGE\nslot 7: vocals\n"));
    // The intent follows the dash when there is one. Strip 6 has none, so its line ends at the
    // instrument's name.
    EXPECT_TRUE(has(drums,
        "\nTHE HERO (carries the vibe): slot 2: chords \xe2\x80\x94 the bed\n"
        "THE SECOND HERO (supports it, 60/40 at most): slot 6: keys_piano\n"));

    const juce::String chords = l.producer.writerUserPrompt(2, 1);
    EXPECT_TRUE(has(chords, "\nNOTE ODDS \xe2\x80\x94 the calculator's, one line a chord"));
    // The parts of a strip line come in a fixed order: instrument, style words joined by spaces,
    // intent, role, then the master's instruction, which depends on the anchor.
    EXPECT_TRUE(has(chords,
        "slot 2: chords \xe2\x80\x94 warm dusty \xe2\x80\x94 the bed \xe2\x80\x94 ROLE: CHORDS \xe2\x80\x94 THE "
        "MASTER, "
        "a CHORD PROGRESSION: write it in degrees over the session progression, at least one `@` on every change; the "
        "band will be written to fit it\n"));
    EXPECT_TRUE(
        has(chords, "slot 3: keys_piano \xe2\x80\x94 ROLE: ARP (the app writes this part: write it NO grid)\n"));
    EXPECT_TRUE(has(chords,
        "slot 4: leads \xe2\x80\x94 plays NOTES beside the master: a one-shot you sequence, in degrees (\"sequenced\", "
        "never \"groove\")\n"));
    // Strip 6 has no role, so that piece is skipped with its dash, and the synth's instruction
    // comes straight before the second hero's.
    EXPECT_TRUE(has(chords,
        "slot 6: keys_piano \xe2\x80\x94 the SYNTH playing the preset PAD: it plays your notes as written, so write a "
        "pitched grid as for any one-shot strip \xe2\x80\x94 THE SECOND HERO: support the hero's part, 60/40 at most; "
        "leave it the spotlight\n"));
    EXPECT_TRUE(chords.endsWith("DIGEST 12\nDIGEST 13\nDIGEST 14\n"))
        << "the leads sample's holdings after the family's";
    EXPECT_FALSE(has(chords, "ALREADY WRITTEN"));
    const juce::String other = l.producer.writerUserPrompt(4, 1);
    EXPECT_TRUE(has(other, "slot 5: fx \xe2\x80\x94 ROLE: FX (it sits on a section's seam: write it NO grid)\n"));

    // Wave 2 shows the heroes' parts: an empty one says so; lengths are counted in bars.
    l.producer.masterBlock = "THE MASTER BLOCK\n";
    {
        // The hero parts are guarded by this mutex. The inner braces release it before the next
        // prompt is built: std::mutex is not recursive, so a builder that locked it on this thread
        // would hang.
        std::lock_guard<std::mutex> lock(l.producer.partsMutex);
        // The length is set but no notes are added, which is how a groove or a missing answer
        // looks. At four beats a bar, 16 beats read as "4 bars" and the 4 below as "1 bar".
        l.producer.heroParts[2].lengthBeats = 16.0;
        l.producer.heroParts[6].lengthBeats = 4.0;
        l.producer.heroParts[6].notes.push_back({0.0, 1.0, 0, 0.8f});
    }
    const juce::String bass = l.producer.writerUserPrompt(1, 2);
    // The master's block now stands directly before the second hero's line, where the first wave
    // had the hero's line.
    EXPECT_TRUE(has(bass, "\nTHE MASTER BLOCK\nTHE SECOND HERO"));
    EXPECT_TRUE(has(bass, "\nALREADY WRITTEN \xe2\x80\x94 THE MASTER'S PART. Write to fit these"));
    EXPECT_TRUE(has(bass,
        "slot 2: chords (the hero, 4 bars): no grid \xe2\x80\x94 a groove (the sample plays itself), or its writer did "
        "not answer\n"));
    EXPECT_TRUE(has(bass, "slot 6: keys_piano on the SYNTH (PAD) (the second hero, 1 bar): "));
    EXPECT_TRUE(has(bass, "(degrees as the writer wrote them, `@B` the chord's bass note;"));
    // With an automatic anchor there is a hero but no master. Both the strip's own instruction and
    // the heading over the finished parts must change their wording together.
    l.sheet.anchor = library::Anchor::automatic;
    EXPECT_TRUE(has(l.producer.writerUserPrompt(2, 2),
        " \xe2\x80\x94 THE HERO: this part carries the vibe; the band will be written to fit it\n"));
    EXPECT_TRUE(has(l.producer.writerUserPrompt(2, 2), "ALREADY WRITTEN \xe2\x80\x94 THE HERO PARTS."));
}

TEST(ProducerPromptsTest, SessionSheet)
{
    Landed l;
    AiProducer::Sheet empty;
    l.sheet = empty;
    // On a default sheet the key, genre and progression lines are left out, while swing and energy
    // still print with their defaults, 50 and 3.
    EXPECT_EQ(l.producer.sessionSheetForPrompt().toStdString(),
        "THE SESSION SHEET\nswing: write a STRAIGHT grid \xe2\x80\x94 the app swings it: every sequenced part is "
        "locked "
        "to the sheet's swing 50\nenergy: 3\n");
    l.sheet.recipe.target.root = "A";
    l.sheet.recipe.target.genre = "house";
    l.sheet.swing = 57;
    // Over A, 0 with "m" is Am, and 8 semitones up with "M" is F major, printed as FM because the
    // quality is appended as it stands.
    l.sheet.progression = {{0, "m", 4, -1}, {8, "M", 4, -1}};
    l.sheet.progressionSource = "library pop-axis";
    l.sheet.progression_id = "pop-axis";
    std::string text = l.producer.sessionSheetForPrompt().toStdString();
    EXPECT_NE(text.find("key: A minor\n"), std::string::npos);
    EXPECT_NE(text.find("genre: house\n"), std::string::npos);
    EXPECT_NE(text.find("chord progression (semitones from the root, beats): 0:m(4) 8:M(4)  = Am FM  (the library's "
                        "pop-axis)\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("the sheet's swing 57\n"), std::string::npos);
    // H is not a pitch class here. The key line prints it unchanged, but the chords cannot be
    // named, so the numeric progression ends without the "=" part.
    l.sheet.recipe.target.root = "H";
    l.sheet.progressionSource = "library";
    text = l.producer.sessionSheetForPrompt().toStdString();
    EXPECT_NE(text.find("key: H minor\n"), std::string::npos) << text;
    EXPECT_NE(text.find("beats): 0:m(4) 8:M(4)\n"), std::string::npos) << "no names without a pitch class, no mention";
    groove::Groove g;
    // The tempo is printed with one decimal, so 121.96 reads 122.0.
    g.bpm = 121.96;
    g.confidence = 0.87;
    l.sheet.bandGroove = g;
    EXPECT_TRUE(has(l.producer.sessionSheetForPrompt(), "locked to 122.0 bpm \xc2\xb7 swing 8ths 50 16ths 50"));
}

TEST(ProducerPromptsTest, PartsAsGrids)
{
    Landed l;
    EXPECT_EQ(l.producer.stripName(0), "KIT");
    EXPECT_EQ(l.producer.stripName(6), "keys_piano on the SYNTH (PAD)");
    AiProducer::Part part;
    // A note is start, length, pitch and velocity, with times in beats. On a kit strip the pitch
    // is the pad's number, so 0 and 1 become the kick and snare lanes below.
    part.notes = {{0.0, 0.25, 0, 0.8f}, {1.0, 0.25, 1, 0.8f}};
    // Bars are separated by "|", so a grid has one bar more than it has separators.
    const auto bars = [](const std::string& grid) { return std::count(grid.begin(), grid.end(), '|') + 1; };
    // A started bar counts as a whole one: 6 beats give 2 bars and 10 give 3. A length of zero
    // still gives one bar.
    for (const auto& [beats, expected] :
        std::vector<std::pair<double, long>> {{0.0, 1}, {4.0, 1}, {6.0, 2}, {10.0, 3}}) {
        part.lengthBeats = beats;
        EXPECT_EQ(bars(l.producer.partForPrompt(1, part, 0, "  ")), expected) << beats;
    }
    part.lengthBeats = 4.0;
    const std::string kit = l.producer.partForPrompt(0, part, 0, "  ");
    // rfind with position 0 can match at the very start or nowhere, so this tests that the grid
    // opens with the kick lane on a new line.
    EXPECT_EQ(kit.rfind("\n  kick", 0), 0u) << kit;
    EXPECT_NE(kit.find("\n  snare"), std::string::npos);
    // A degree part shows as degrees, except for a written master's own line.
    part.degrees.notes.resize(1);
    part.degrees.notes[0].kind = harmony::DegreeKind::degree;
    part.degrees.notes[0].value = 1;
    part.degrees.notes[0].length = 1.0;
    part.degrees.length = 4.0;
    EXPECT_NE(l.producer.partForPrompt(4, part, 0, "  ").find('@'), std::string::npos);
    // Strip 4 printed degrees a moment ago. As the master with a main melody anchor, the same part
    // must be shown from its notes, so the "@" goes.
    l.sheet.master = 4;
    l.sheet.anchor = library::Anchor::mainMelody;
    EXPECT_EQ(l.producer.partForPrompt(4, part, 0, "  ").find('@'), std::string::npos);
    EXPECT_EQ(l.producer.partForPrompt(1, AiProducer::Part {}, 0, "  ").find('x'), std::string::npos);
}

TEST(ProducerPromptsTest, TheMasterBlock)
{
    AiProducer::Sheet sheet;
    sheet.recipe.slots[3].instrument = 13;
    EXPECT_EQ(AiProducer::masterBlockFor(sheet, nullptr, nullptr), "") << "no master";
    // Choosing a strip is not enough: the anchor is still automatic, so there is no master to
    // describe and the block stays empty.
    sheet.master = 3;
    EXPECT_EQ(AiProducer::masterBlockFor(sheet, nullptr, nullptr), "") << "AUTO";
    // Neither tags nor a hearing are passed, as before the loop has landed, so the block points
    // the writers to the session progression.
    sheet.anchor = library::Anchor::polyLoop;
    sheet.intent[3] = "the loop";
    juce::String block = AiProducer::masterBlockFor(sheet, nullptr, nullptr);
    EXPECT_TRUE(block.startsWith(juce::String::fromUTF8("THE MASTER \xe2\x80\x94 slot 3, a POLY LOOP: chords "
                                                        "\xe2\x80\x94 the loop.\nEvery other pitched part follows")));
    EXPECT_TRUE(block.endsWith("It is a loop that plays itself; its chords are read when it lands. Write over the "
                               "session progression.\n"));

    sheet.anchor = library::Anchor::chordProgression;
    sheet.recipe.target.root = "C";
    sheet.recipe.target.scale = "major";
    sheet.progression = {{0, "M", 4, -1}, {9, "m", 4, -1}};
    block = AiProducer::masterBlockFor(sheet, nullptr, nullptr);
    EXPECT_TRUE(block.contains("Its chords ARE the session progression"));
    EXPECT_TRUE(block.contains("THE CHORDS, in beats: C (4) | Am (4)\nAS DEGREES (the calculator's, in C major): "));

    // A MONO LOOP master heard as a line: its key, the chords under it and its first four bars.
    sheet.anchor = library::Anchor::monoLoop;
    harmony::Hearing hearing;
    hearing.tonal = true;
    hearing.voicing = 1;
    hearing.length = 4.0;
    // A, C, E and G over A. Hearing times are in seconds: at 120 BPM the 0.5 between notes is one
    // beat, or four sixteenth steps.
    const int line[] = {69, 72, 76, 72, 69, 72, 76, 79};
    for (int i = 0; i < 8; ++i)
        hearing.notes.push_back({i * 0.5, 0.45, line[i], 0.8f});
    library::SampleTags tags;
    tags.root.set("A", 0.8f, library::Source::Filename);
    tags.scale.set("minor", 0.8f, library::Source::Filename);
    block = AiProducer::masterBlockFor(sheet, &tags, &hearing);
    // The key comes from the sample's tags, although the sheet's target still says C major.
    EXPECT_TRUE(block.contains("Its key: A minor. The track will be in its key.\n")) << block;
    EXPECT_FALSE(block.contains("Its line")) << "no tempo, no line";
    // Without a tempo, seconds cannot be turned into grid steps. Adding the bpm tag is what makes
    // the line appear.
    tags.bpm.set(120, 0.8f, library::Source::Filename);
    block = AiProducer::masterBlockFor(sheet, &tags, &hearing);
    EXPECT_TRUE(block.contains("THE CHORDS under it (the best fit; the musician walks simpler and more complex ones), "
                               "in beats: "))
        << block;
    // Counted from A, the pitches 69, 72 and 76 become 0, 3 and 7. Each note lasts 0.45 seconds,
    // or 3.6 steps, which fills its four places: the number and three dashes.
    EXPECT_TRUE(block.contains("Its line (semitones over its key's root, the first four bars): 0 - - - 3 - - - 7"))
        << block;
}

TEST(ProducerPromptsTest, HeardLine)
{
    harmony::Hearing hearing;
    hearing.notes.push_back({0.0, 0.375, 62, 0.8f}); // three sixteenths at 120 BPM
    hearing.notes.push_back({1.0, 0.125, 74, 0.8f}); // an octave up, on step 8
    hearing.notes.push_back({2.0, 0.125, 62, 0.8f}); // bar 2
    // The last argument is the key's root as a pitch class, here 2 for D. Pitch 62 is that root
    // and prints as 0.
    const std::string line = AiProducer::heardLine(hearing, 120.0, 2);
    EXPECT_EQ(line.substr(0, 8), "0 - - . ");
    // Pitch 74 prints as 12, so the octave is kept and not folded back to 0.
    EXPECT_NE(line.find(" 12 "), std::string::npos) << line;
    EXPECT_NE(line.find(" | 0 "), std::string::npos) << line;
    // The line has a fixed size of four bars, hence three separators, even though the notes end in
    // bar 2.
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 3);
    const std::string empty = AiProducer::heardLine({}, 120.0, 0);
    // Without notes the grid is still written out: four bars of sixteen steps make 64 dots.
    EXPECT_EQ(std::count(empty.begin(), empty.end(), '.'), 64);
    EXPECT_EQ(empty.find_first_of("0123456789-"), std::string::npos);
}

} // namespace
} // namespace jorv::ui
