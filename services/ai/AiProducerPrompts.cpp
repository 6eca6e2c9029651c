// The producer's prompts: the executive producer's system prompt (the embedded producer
// document with its placeholders filled), the strips block and the SONG block of its user
// prompt; the writers' system prompt (the writer document with the section's role, the genre
// sheet and the closed lists), their user prompt, THE MASTER block, the session sheet and
// the strips and parts as the writers read them.
#include "services/ai/AiProducer.h"

#include "app/Utf8Text.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/Harmonize.h"
#include "jorv/harmony/Heard.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/Sheets.h"
#include "jorv/library/SongForm.h"
#include "services/ai/BandGroove.h"
#include "services/ai/ProducerText.h"
#include "services/ai/SongCalls.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using producer::promptName;

// Every "{name}" of the pairs replaced in one walk over the text: an inserted value is never
// read again, so what the musician typed (own instruments and words) cannot fill in a
// placeholder of its own.
std::string fillOnce(const std::string& text, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        // The braces must match a known name exactly, so an unknown "{word}" or a brace with no
        // end stays in the text as it is.
        if (text[i] == '{')
            for (const auto& [name, value] : values)
                if (text.compare(i + 1, name.size(), name) == 0 && i + 1 + name.size() < text.size()
                    && text[i + 1 + name.size()] == '}') {
                    out += value;
                    // The two extra characters are the braces: "{genres}" moves the read position
                    // on by 8. The value itself went to the output, not into the text being
                    // walked.
                    i += name.size() + 2;
                    replaced = true;
                    break;
                }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The instruction that follows the anchor's name on the master's own strip line. The default
// serves the melody anchors; writerUserPrompt handles the automatic anchor itself and does not ask
// for a rule then.
const char* anchorRule(library::Anchor anchor)
{
    switch (anchor) {
    case library::Anchor::polyLoop:
    case library::Anchor::monoLoop:
        return "a loop that plays itself; answer \"groove\" and write no grid";
    case library::Anchor::chordProgression:
        return "write it in degrees over the session progression, at least one `@` on every change; the band will be "
               "written to fit it";
    default:
        return "write the line itself in PLAIN NUMBERS (semitones from the root), exactly as it should sound; the "
               "chords will be chosen to fit it";
    }
}

// The position is the pad number and also the bit in a kit's padMask, so the order here must match
// the pads.
constexpr std::array<const char*, 8> kPadLaneNames {"kick", "snare", "clap", "chat", "ohat", "perc", "tom", "crash"};

// The first and last instrument of a writer section's family.
std::pair<int, int> familyOfSection(int section)
{
    // Both ends are inclusive and the five ranges together cover instruments 0 to 17 without
    // overlap. Section 4 and any number outside the list fall to the last range.
    switch (section) {
    case 0:
        return {0, 9};
    case 1:
        return {10, 11};
    case 2:
        return {12, 13};
    case 3:
        return {14, 15};
    default:
        return {16, 17};
    }
}

int roundHalfAway(double x)
{
    // Halves go away from zero, so 2.5 bars count as 3.
    return static_cast<int>(std::lround(x));
}

} // namespace

// ---- The executive producer ----

juce::String AiProducer::masterSystemPrompt(const library::UserVocab& vocab)
{
    // The eighteen built-in names come first and the musician's own are appended to the same list,
    // so the model may answer with either kind.
    std::string instruments;
    for (int i = 0; i < library::kInstrumentCount; ++i) {
        if (i > 0)
            instruments += ',';
        instruments += promptName(i).toStdString();
    }
    std::string ownInstruments;
    for (const library::UserInstrument& own : vocab.instruments) {
        instruments += "," + own.name;
        // The heading is written with the first own instrument, so a vocabulary without any fills
        // the placeholder with nothing instead of a heading over an empty list.
        if (ownInstruments.empty())
            ownInstruments
                = "THE MUSICIAN'S OWN INSTRUMENTS, each a kind of one of the eighteen and answered by its own name:";
        ownInstruments += " " + own.name + " = a kind of " + promptName(own.parent).toStdString();
        // Parents 12 and 13 get an extra word, since the model has to know whether such an
        // instrument plays one note at a time or several.
        if (own.parent == 12)
            ownInstruments += " (mono)";
        else if (own.parent == 13)
            ownInstruments += " (poly)";
        ownInstruments += ";";
    }
    std::string genres;
    for (const char* g : library::kGenres) {
        if (!genres.empty())
            genres += ',';
        genres += g;
    }
    // The fixed lists first, in their designed order; the three that carry the musician's own
    // words last, in one walk, so that nothing the musician typed is read as a placeholder.
    std::string text = library::fillPrompt(library::promptBody(library::producerDoc("prompts/producer.md")),
        {{"genres", genres}, {"styles", producer::listForPrompt(producer::styleWords()).toStdString()},
            {"scales", "minor,major,dorian,phrygian,mixolydian"}, {"max_slot_style", "3"}, {"max_kit_name", "12"},
            {"band_roles", band::rolesForPrompt()}});
    text = fillOnce(text,
        {{"instruments", instruments}, {"own_instruments", ownInstruments},
            {"own_words", producer::ownWordsForPrompt(vocab).toStdString()}});
    return jorv::ui::fromUtf8(text);
}

// Turns the musician's fixed settings into orders for the producer. A strip left open gets no
// line, and when nothing is fixed the result is empty, so masterUserPrompt leaves out the heading
// too.
juce::String AiProducer::constraintsForPrompt(const Constraints& c, const library::Target& target)
{
    std::string lines;
    // The lock alone is not enough: without a value in the target there is nothing to quote, and
    // the line is left out.
    if (c.tempoFixed && target.bpm)
        lines += "tempo: FIXED at " + std::to_string(*target.bpm) + " BPM\n";
    // A key with no scale is quoted as minor, the same default sessionSheetForPrompt uses.
    if (c.keyFixed && target.root)
        lines += "key: FIXED at " + *target.root + " " + target.scale.value_or("minor") + "\n";
    for (int i = 0; i < 8; ++i) {
        const auto si = static_cast<std::size_t>(i);
        const CreateSettings::Slot& s = c.slots[si];
        const int engine = c.stripEngine[si];
        const bool empty = c.stripInstrument[si] < 0;
        // What the strip holds now, for the KEEP and NOTES ONLY wordings. The engine overrides the
        // instrument, so a kit or synth strip is named as such even when its instrument is
        // negative.
        std::string holds = empty ? "empty" : promptName(c.stripInstrument[si]).toStdString();
        if (engine == kKit)
            holds = "a DRUM KIT";
        else if (engine == kSynth)
            holds = "the SYNTH on "
                + (c.stripSynthName[si].empty() ? std::string("its own preset") : c.stripSynthName[si]);
        std::string rule;
        // The first match wins, so the order carries the meaning. A strip switched off is kept
        // whatever else is set on it, and a sliced one comes before the sources. The MUST BE rules
        // are reached only when neither source 1 nor source 2 applies, going from the narrowest
        // demand to the widest: kit, preset, instrument, family. For example, source 1 on an empty
        // sample strip gives "KEEP (empty)", because there is no sample to write notes for.
        if (!s.on)
            rule = "KEEP (" + holds + ", stays exactly as it is)";
        else if (c.stripSliced[si])
            rule = "KEEP (" + holds + " in SLICE, the musician's own slicer: never plan it)";
        else if (s.source == 1 && engine == kKit)
            rule = "NOTES ONLY (a DRUM KIT stays, write a new eight-lane part for it)";
        else if (s.source == 1 && engine == kSynth)
            rule = "NOTES ONLY (" + holds + " stays, write a new part for it)";
        else if (s.source == 1 && empty)
            rule = "KEEP (empty)";
        else if (s.source == 1)
            rule = "NOTES ONLY (" + holds + " stays, write a new part for it)";
        else if (s.source == 2)
            rule = "KEEP (" + holds + ", the musician chose the sample)";
        else if (s.kit)
            rule = "MUST BE a KIT (engine \"kit\")";
        else if (!s.preset.empty())
            rule = "MUST BE the SYNTH preset " + s.preset + " (engine \"synth\")";
        else if (s.instrument >= 0)
            rule = "MUST BE " + (s.word.empty() ? promptName(s.instrument).toStdString() : s.word);
        else if (s.family >= 0 && s.family < library::kFamilyCount)
            rule = std::string("MUST BE one of the ") + library::kFamilies[static_cast<std::size_t>(s.family)].name
                + " instruments";
        // An empty rule means that the producer may plan this strip freely.
        if (!rule.empty())
            lines += "slot " + std::to_string(i) + ": " + rule + "\n";
    }
    return lines.empty() ? juce::String() : jorv::ui::fromUtf8("THE STRIPS AS THEY ARE\n" + lines);
}

// Asks for a song form when the musician wants one, and otherwise gives an empty string that
// masterUserPrompt skips. It lists the types asked for, the pinned energies and the forms of the
// genre sheets.
juce::String AiProducer::songBlockForPrompt(const library::SongAsk& ask)
{
    if (!ask.any())
        return {};
    std::string types;
    std::string energies;
    for (int t = 0; t < library::kSectionTypeCount; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        if (!ask.types[ti])
            continue;
        const std::string word = library::sectionTypeWord(static_cast<library::SectionType>(t));
        types += (types.empty() ? "" : ", ") + word;
        // An energy of 0 means not pinned: the type is still listed, but the model chooses its
        // energy.
        if (ask.energy[ti] > 0)
            energies += (energies.empty() ? "" : ", ") + word + " " + std::to_string(ask.energy[ti]);
    }
    std::string block = "SONG: the musician wants a whole song, not a loop. Answer the \"song\" object. The section "
                        "TYPES asked for (you decide the order from the sheet's form): "
        + types + ".\n";
    if (!energies.empty())
        block += "Energy the musician pinned (keep these exactly): " + energies + ".\n";
    block += "THE SHEETS' FORMS (follow the one you pick; every word is one of intro, verse, build-up, chorus, "
             "post-chorus, bridge):\n";
    // The forms of all sheets are shown because the genre sheet is picked in the same answer.
    // Sheets without a form are passed over, so no name stands above an empty block.
    for (const std::string& name : library::genreSheetNames()) {
        const library::FormBlock form = library::sheetForm(library::genreSheet(name));
        if (!form.sections.empty())
            block += name + ":\n" + library::formatFormBlock(form) + "\n";
    }
    return jorv::ui::fromUtf8(block);
}

// Joins the blocks prepared for this build. Strips, progressions, calculator, folders and song
// appear only when they have text; the library, heard loops, kit and presets are always written
// with their headings.
juce::String AiProducer::masterUserPrompt() const
{
    juce::String user = "BRIEF: " + brief + "\n\n";
    const juce::String strips = constraintsForPrompt(constraints, target);
    if (strips.isNotEmpty())
        user += strips + "\n";
    user += "WHAT THE LIBRARY HOLDS:\n" + libraryBlock;
    user += "\nHEARD LOOPS:\n" + heardBlock + "\n";
    if (progressionsBlock.isNotEmpty())
        user += "\nTHE PROGRESSIONS:\n" + progressionsBlock;
    if (calculatorBlock.isNotEmpty())
        user += "\nTHE CALCULATOR:\n" + calculatorBlock;
    user += "\nTHE DRUM KIT'S PADS:\n" + kitBlock + "\n";
    user += "\nTHE SYNTH PRESETS:\n" + presetBlock + "\n";
    if (foldersBlock.isNotEmpty())
        user += "\nYOUR FOLDERS:\n" + foldersBlock;
    // Section types can still be set in songAsk while the song switch is off, so a default ask is
    // passed then instead of the stored one.
    const juce::String song = songBlockForPrompt(constraints.song ? constraints.songAsk : library::SongAsk {});
    if (song.isNotEmpty())
        user += "\n" + song;
    return user;
}

// ---- The writers ----

juce::String AiProducer::writerSystemPrompt(
    int section, const std::string& genreSheetName, const library::UserVocab& vocab)
{
    // A section outside 0 to 4 is pulled to the nearest end, so the index stays inside the five
    // names.
    const char* name = kSectionNames[static_cast<std::size_t>(std::clamp(section, 0, 4))];
    const std::string text = library::promptBody(library::roleDoc(name));
    // The role document has two parts: its first line fills the role placeholder and the rest
    // becomes the rules. Without a line feed the whole text is the role and the rules stay empty.
    const std::size_t lineFeed = text.find('\n');
    const std::string role = text.substr(0, lineFeed);
    std::string rules;
    if (lineFeed != std::string::npos) {
        rules = text.substr(lineFeed + 1);
        // Blank lines between the role and its rules are dropped. If nothing but line breaks
        // follows, the search finds no other character and the whole string is erased.
        rules.erase(
            0, rules.find_first_not_of("\r\n") == std::string::npos ? rules.size() : rules.find_first_not_of("\r\n"));
    }
    // A name with no sheet must not leave a hole in the prompt, so the writer is told what to work
    // from instead.
    std::string genre(library::genreSheet(genreSheetName));
    if (genre.empty())
        genre = "(no genre sheet for this build \xe2\x80\x94 write from the session sheet and your role's rules and "
                "tools)";
    static const std::string kOctavePolicy
        = "THE OCTAVE PLAYS AS WRITTEN, EVERYWHERE: `@8` and an `'` sound an octave up, a `,` an octave down, and a "
          "plain 12 an octave over 0 \xe2\x80\x94 exactly where you put them, from an octave under the key's root to "
          "two octaves over it. So a jump to the octave is a real move of the line, never a way of writing the same "
          "note: write it only where the part should leap. On a sample strip a note an octave from the root is the "
          "recording played at double or half speed, which changes its sound as much as its pitch. Keep the line "
          "near the root unless the genre sheet says the octave is the genre.";
    const std::string body = library::promptBody(library::producerDoc("prompts/writer.md"));
    return jorv::ui::fromUtf8(library::fillPrompt(body,
        {{"role", role}, {"role_rules", rules}, {"genre_sheet", genre}, {"octave_policy", kOctavePolicy},
            {"max_style", "3"}, {"styles", producer::listForPrompt(producer::styleWords()).toStdString()},
            {"own_words", producer::ownWordsForPrompt(vocab).toStdString()}}));
}

// Builds one section's request from the settled sheet, so it has to run after
// finishOnMessageThread has filled the progression, the note odds and the master block. Wave 2
// also shows the hero parts already written; any other wave leaves them out.
juce::String AiProducer::writerUserPrompt(int section, int wave) const
{
    const auto& slots = sheet.recipe.slots;
    const auto instrumentOf = [&slots](int i) { return slots[static_cast<std::size_t>(i)].instrument; };
    const auto heroLine = [&](int strip) {
        juce::String line = "slot " + juce::String(strip) + ": " + promptName(instrumentOf(strip));
        const juce::String& intent = sheet.intent[static_cast<std::size_t>(strip)];
        if (intent.isNotEmpty())
            line += juce::String::fromUTF8(" \xe2\x80\x94 ") + intent;
        return line;
    };
    const juce::String dash = juce::String::fromUTF8(" \xe2\x80\x94 ");
    const bool hasMaster = sheet.master >= 0 && sheet.master <= 7;
    const bool hasHero2 = sheet.hero2 >= 0 && sheet.hero2 <= 7;
    // The value -1 stands for no root and goes on to partForPrompt as the root pitch class.
    const int tonic = sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : -1;

    juce::String user = sessionSheetForPrompt();
    // Section 0 owns instruments 0 to 9, which partForPrompt shows as drum lanes, so a line of
    // chord tones per chord would be of no use to it.
    if (section != 0 && noteOdds.isNotEmpty())
        user
            += juce::String::fromUTF8(
                   "\nNOTE ODDS \xe2\x80\x94 the calculator's, one line a chord: on the strong beats the chord's tones "
                   "by how often they work, on the weak ones the scale's passing notes, and the note that clashes on "
                   "the beat\n")
            + noteOdds;
    // masterBlockFor gives an empty text for the automatic anchor, so the plain hero line is used
    // exactly where no anchor describes the master.
    if (hasMaster) {
        if (masterBlock.isNotEmpty())
            user += "\n" + masterBlock;
        else
            user += "\nTHE HERO (carries the vibe): " + heroLine(sheet.master) + "\n";
        if (hasHero2)
            user += "THE SECOND HERO (supports it, 60/40 at most): " + heroLine(sheet.hero2) + "\n";
    }

    user += "\nYOUR STRIPS\n";
    for (int i = 0; i < 8; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (sheet.sectionOf[si] != section)
            continue;
        juce::String line = "slot " + juce::String(i) + ": ";
        if (sheet.engine[si] == kKit) {
            juce::StringArray used;
            juce::StringArray unused;
            // Each pad's bit sends its name to one of the two lists: a mask of 5 (bits 0 and 2)
            // puts kick and clap among the used pads and the other six among the empty ones, for
            // which the writer is told to write no lane.
            for (int p = 0; p < 8; ++p)
                (((sheet.kit[si].padMask >> p) & 1u) != 0 ? used : unused)
                    .add(kPadLaneNames[static_cast<std::size_t>(p)]);
            line += "KIT" + dash + "a DRUM KIT on one strip; answer \"lanes\", one named lane per pad you play: "
                + used.joinIntoString(", ");
            if (!unused.isEmpty())
                line += " (empty pads, write no lane for them: " + unused.joinIntoString(", ") + ")";
        } else {
            line += promptName(instrumentOf(i));
            // The synth is named after the instrument because it has no recording of its own to
            // loop; the writer must give it a grid.
            if (sheet.engine[si] == kSynth)
                line += dash + "the SYNTH playing the preset " + jorv::ui::fromUtf8(sheet.preset[si])
                    + ": it plays your notes as written, so write a pitched grid as for any one-shot strip";
        }
        const library::Slot& slot = slots[si];
        if (!slot.userInstrument.empty())
            line += " (the musician's " + jorv::ui::fromUtf8(slot.userInstrument) + ")";
        if (!slot.styles.empty()) {
            line += juce::String::fromUTF8(" \xe2\x80\x94");
            for (const std::string& w : slot.styles)
                line += " " + jorv::ui::fromUtf8(w);
        }
        if (sheet.intent[si].isNotEmpty())
            line += dash + sheet.intent[si];
        const band::Role role = sheet.role[si];
        if (role != band::Role::none)
            line += dash + "ROLE: " + band::roleWord(role);
        // These two roles are listed so that the writer knows about them, but are marked as
        // needing no grid. Without the remark the writer would treat them like its other strips.
        if (role == band::Role::arp)
            line += " (the app writes this part: write it NO grid)";
        if (role == band::Role::fx)
            line += " (it sits on a section's seam: write it NO grid)";
        // The hero wording says only that the band will fit this part; the master wording adds the
        // anchor and its rule, which decides between a groove answer, degrees and plain semitones.
        // A strip that is both master and second hero gets the master's line alone.
        if (i == sheet.master) {
            if (sheet.anchor == library::Anchor::automatic)
                line += dash + "THE HERO: this part carries the vibe; the band will be written to fit it";
            else
                line += dash + "THE MASTER, a " + library::anchorName(sheet.anchor) + ": " + anchorRule(sheet.anchor);
        } else if (i == sheet.hero2) {
            line += dash + "THE SECOND HERO: support the hero's part, 60/40 at most; leave it the spotlight";
        }
        // The notes-only remark wins when both could apply. The one beside it is for strips that
        // must be sequenced next to a master, and is withheld from the master itself, which may be
        // a loop that plays itself.
        if (sheet.notesOnly[si])
            line += dash + "the sample on this strip STAYS; write a new sequenced part for it";
        else if (slot.playsWrittenNotes && i != sheet.master)
            line += dash
                + "plays NOTES beside the master: a one-shot you sequence, in degrees (\"sequenced\", never "
                  "\"groove\")";
        user += line + "\n";
    }

    juce::String alsoPlaying;
    // Kept strips of the whole band are listed, not just this section's. The name comes from what
    // the strip holds now, since the recipe describes what the build plans; -1 marks an empty
    // strip.
    for (int i = 0; i < 8; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (sheet.kept[si] && constraints.stripInstrument[si] != -1)
            alsoPlaying += "slot " + juce::String(i) + ": " + promptName(constraints.stripInstrument[si]) + "\n";
    }
    if (alsoPlaying.isNotEmpty())
        user += "\nALSO PLAYING, NOT YOURS TO CHANGE\n" + alsoPlaying;

    // In the first wave the hero parts are still being written, so there is nothing to quote. The
    // second wave waits for them and is told to fit around them.
    if (wave == 2 && hasMaster) {
        user += sheet.anchor != library::Anchor::automatic
            ? juce::String::fromUTF8("\nALREADY WRITTEN \xe2\x80\x94 THE MASTER'S PART. ")
            : juce::String::fromUTF8("\nALREADY WRITTEN \xe2\x80\x94 THE HERO PARTS. ");
        user += "Write to fit these: fill the gaps they leave, answer their rhythm, stay out of their register, never "
                "double their notes.\n";
        // heroParts is shared under partsMutex. Copying it keeps the lock short, and the
        // formatting below works on a snapshot that cannot change halfway.
        std::array<Part, 8> heroes;
        {
            std::lock_guard<std::mutex> lock(partsMutex);
            heroes = heroParts;
        }
        // The second hero is often absent, with -1 as its strip, and is skipped here.
        for (const int strip : {sheet.master, sheet.hero2}) {
            if (strip < 0 || strip > 7)
                continue;
            const Part& part = heroes[static_cast<std::size_t>(strip)];
            // Sixteen beats give 4 bars. A part of length 0 rounds to 0 but is announced as 1 bar,
            // and the test for less than 2 picks the singular for both.
            const int r = roundHalfAway(part.lengthBeats / 4.0);
            user += "slot " + juce::String(strip) + ": " + stripName(strip)
                + (strip == sheet.master ? " (the hero" : " (the second hero") + ", " + juce::String(std::max(r, 1))
                + (r < 2 ? " bar): " : " bars): ");
            // Empty notes have two causes that the part cannot tell apart, a loop answered as a
            // groove and a writer that failed, so the text names both.
            if (part.notes.empty())
                user += "no grid \xe2\x80\x94 a groove (the sample plays itself), or its writer did not answer\n";
            else
                user += jorv::ui::fromUtf8(partForPrompt(strip, part, tonic, "  ")) + "\n";
        }
        user += "(degrees as the writer wrote them, `@B` the chord's bass note; a written master's own line in "
                "semitones from the root; `-` holds, `+` joins notes that sound together)\n";
    }

    user += "\nWHAT THE LIBRARY HOLDS FOR YOUR INSTRUMENTS\n";
    // The section's own family comes first, in order. Sample strips given to this writer from
    // another family then add theirs once: section 2 starts with 12 and 13, and a strip holding 16
    // appends 16.
    std::vector<int> shown;
    const auto [first, last] = familyOfSection(section);
    for (int i = first; i <= last; ++i)
        shown.push_back(i);
    bool anyKit = false;
    for (int i = 0; i < 8; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (sheet.sectionOf[si] != section)
            continue;
        anyKit = anyKit || sheet.engine[si] == kKit;
        const int instrument = instrumentOf(i);
        // The range test guards the index into instrumentDigests below; an empty strip has a
        // negative instrument. Kit and synth strips add nothing, as they do not draw on the sample
        // library.
        if (sheet.engine[si] == kSample && instrument >= 0 && instrument < 18
            && std::find(shown.begin(), shown.end(), instrument) == shown.end())
            shown.push_back(instrument);
    }
    for (const int instrument : shown)
        user += instrumentDigests[static_cast<std::size_t>(instrument)] + "\n";
    // The pad list is shared by all kit strips, so it is added once however many there are.
    if (anyKit)
        user += kitBlock + "\n";
    return user;
}

// Describes the master to the writers. It is empty for the automatic anchor or a slot outside 0 to
// 7. A loop is described from its tags and hearing, a written master from the session progression.
// Both pointers may be null, as writeLeader passes them, and a loop then gets only a general
// sentence.
juce::String AiProducer::masterBlockFor(
    const Sheet& sheet, const library::SampleTags* tags, const harmony::Hearing* hearing)
{
    if (sheet.anchor == library::Anchor::automatic || sheet.master < 0 || sheet.master > 7)
        return {};
    const auto mi = static_cast<std::size_t>(sheet.master);
    std::string block = "THE MASTER \xe2\x80\x94 slot " + std::to_string(sheet.master) + ", a "
        + library::anchorName(sheet.anchor) + ": " + promptName(sheet.recipe.slots[mi].instrument).toStdString();
    if (sheet.intent[mi].isNotEmpty())
        block += " \xe2\x80\x94 " + sheet.intent[mi].toStdString();
    block += ".\nEvery other pitched part follows its harmony. Write yours in degrees (`@B`, `@1`, `@3`, `@`) so it "
             "moves when the musician changes the chords from the master; `=0` for a drone that must not.\n";

    if (library::isLoopAnchor(sheet.anchor)) {
        // Without a tonal hearing there is no key or chord to quote, so the writers are sent to
        // the session progression.
        if (tags == nullptr || hearing == nullptr || !hearing->tonal)
            return jorv::ui::fromUtf8(block
                + "It is a loop that plays itself; its chords are read when it lands. Write over the session "
                  "progression.\n");
        harmony::KeyEstimate hint;
        // A root that was itself measured from audio is not used as a hint: with full confidence
        // it would present one estimate as if it were known. A root from any other source is
        // passed on.
        if (tags->root.known() && tags->root.source != library::Source::Audio) {
            const int pc = library::semitoneOf(*tags->root.value);
            // A root name that gives no pitch class leaves the hint at its defaults, and the key
            // is then estimated without it.
            if (pc >= 0) {
                hint.tonic = pc;
                // Only the word "major" makes the hint major; a missing scale or any other word
                // counts as minor.
                hint.minor = tags->scale.known() && *tags->scale.value == "major" ? 0 : 1;
                hint.confidence = 1.0f;
                hint.source = 2;
            }
        }
        harmony::Region region;
        if (tags->bpm.known() && *tags->bpm.value > 0) {
            region.bpm = *tags->bpm.value;
            if (hearing->length > 0.0) {
                // Seconds become beats, then whole bars, so a slightly short or long file still
                // covers full bars: 7.9 s at 120 BPM is 15.8 beats or 3.95 bars, rounded to 4 bars
                // and 16 beats. The minimum of 4 beats keeps a very short loop at one bar.
                const double bars = hearing->length * region.bpm / 60.0 / 4.0;
                region.beats = std::max(4.0, std::round(bars) * 4.0);
            }
        }
        const harmony::KeyEstimate key = harmony::keyOf(*hearing, region, hint);
        block += "Its key: " + harmony::keyName(key) + (key.source == 3 ? " (heard, a guess)" : "")
            + ". The track will be in its key.\n";
        harmony::ChordTrack chords;
        // A poly loop sounds its chords, so they are read from the hearing. A mono line only
        // implies them, so harmonize proposes progressions that fit and its chosen one is quoted.
        const bool poly = sheet.anchor == library::Anchor::polyLoop;
        if (poly) {
            chords = harmony::heard(*hearing, region, key);
        } else {
            // Stays -1 when the target has no genre or names one that is not in the list.
            int genre = -1;
            for (int g = 0; g < library::kGenreCount && sheet.recipe.target.genre; ++g)
                if (*sheet.recipe.target.genre == library::kGenres[static_cast<std::size_t>(g)])
                    genre = g;
            const harmony::HarmonizeResult result = harmony::harmonize(*hearing, region, key, genre, 7, nullptr);
            if (!result.options.empty()) {
                // The chosen index is forced into the list, so a value outside it, such as -1,
                // takes the nearest option.
                const auto index = static_cast<std::size_t>(
                    std::clamp(result.chosen, 0, static_cast<int>(result.options.size()) - 1));
                chords = result.options[index].track;
            }
        }
        if (!chords.empty()) {
            block += std::string(poly ? "THE CHORDS it plays"
                                      : "THE CHORDS under it (the best fit; the musician walks simpler and more "
                                        "complex ones)")
                + ", in beats: " + producer::chordLine(chords) + "\n";
            // The degrees are counted in the loop's own key, not in the session target's, because
            // the block has just said that the track will follow the loop.
            block
                += producer::degreesLine(chords, library::projectKeyOf(key.tonic, key.minor != 0 ? "minor" : "major"));
        }
        // Shown for a mono loop alone, since heardLine keeps one number per step and would lose
        // the notes of a chord. It also needs a tempo to place the steps and a tonic to count
        // from.
        if (!poly && region.bpm > 0.0 && key.tonic >= 0)
            block += "Its line (semitones over its key's root, the first four bars): "
                + heardLine(*hearing, region.bpm, key.tonic) + "\n";
        return jorv::ui::fromUtf8(block);
    }

    harmony::ChordTrack chords;
    // With no progression the track stays empty, and the chord lines further down are left out by
    // the same test.
    if (!sheet.progression.empty())
        chords = harmony::trackOf(sheet.progression, sheetKey(sheet.recipe.target));
    block += sheet.anchor == library::Anchor::chordProgression
        ? "Its chords ARE the session progression; the musician walks simpler and richer versions of them, and every "
          "part moves with them.\n"
        : "It is written first, and the musician will choose chords that fit it, simpler or more complex; the "
          "session progression is where they start.\n";
    if (!sheet.progression.empty()) {
        block += "THE CHORDS, in beats: " + producer::chordLine(chords) + "\n";
        block += producer::degreesLine(chords, library::projectKeyOf(sheet.recipe.target));
    }
    return jorv::ui::fromUtf8(block);
}

// Draws the first four bars as 64 sixteenth cells: a number where a note starts, "-" where it
// holds, "." for silence. The numbers are semitones over the tonic, moved by whole octaves so that
// the middle of the line lies near 0.
std::string AiProducer::heardLine(const harmony::Hearing& hearing, double tempo, int tonic)
{
    std::array<std::string, 64> cells;
    cells.fill(".");
    int shift = -60;
    if (!hearing.notes.empty()) {
        std::vector<int> offsets;
        offsets.reserve(hearing.notes.size());
        // The distance from the tonic in the octave that starts at 60, so the median below tells
        // how many octaves the line lies from there.
        for (const harmony::NoteEvent& n : hearing.notes)
            offsets.push_back(n.pitch - tonic - 60);
        const auto middle = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
        std::nth_element(offsets.begin(), middle, offsets.end());
        // The median is rounded to whole octaves, so a few stray notes do not move the line. With
        // tonic 4 and pitches 40, 43 and 47 the offsets are -24, -21 and -17; the median -21 gives
        // k = -2 and a shift of -36, and the notes print as 0, 3 and 7.
        const int k = static_cast<int>(std::floor(*middle / 12.0 + 0.5));
        shift = -60 - 12 * k;
    }
    // Four steps a beat: 120 BPM gives 8 steps a second, so a note starting at 0.26 s falls on
    // step 2.
    const double stepsPerSecond = tempo / 60.0 * 4.0;
    for (const harmony::NoteEvent& n : hearing.notes) {
        const long step = std::lround(n.start * stepsPerSecond);
        if (step < 0 || step > 63)
            continue;
        // When two notes round to the same step, the later one in the list replaces the earlier. A
        // new note also replaces a hold that ran into its step.
        cells[static_cast<std::size_t>(step)] = std::to_string(n.pitch + shift - tonic);
        const long length = std::lround(n.length * stepsPerSecond);
        // Holds fill silent cells only, so they never cover a note's number. A note of 4 steps
        // starting at step 0 marks steps 1 to 3, one of a single step marks none, and a note
        // running past the fourth bar is cut there.
        for (long s = step + 1; length > 1 && s < step + length && s < 64; ++s)
            if (cells[static_cast<std::size_t>(s)] == ".")
                cells[static_cast<std::size_t>(s)] = "-";
    }
    std::string line = cells[0];
    // A bar line goes before steps 16, 32 and 48, giving four groups of sixteen.
    for (std::size_t i = 1; i < 64; ++i)
        line += (i % 16 == 0 ? " | " : " ") + cells[i];
    return line;
}

// The shared facts that open each writer's prompt. Lines whose value is missing are left out,
// while the swing and energy lines are always there.
juce::String AiProducer::sessionSheetForPrompt() const
{
    const library::Target& t = sheet.recipe.target;
    const int tonic = t.root ? library::semitoneOf(*t.root) : -1;
    std::string out = "THE SESSION SHEET\n";
    if (t.bpm)
        out += "tempo: " + std::to_string(*t.bpm) + " BPM\n";
    if (t.root)
        out += "key: " + *t.root + " " + t.scale.value_or("minor") + "\n";
    if (!sheet.genre_sheet.empty())
        out += "genre sheet: " + sheet.genre_sheet + "\n";
    if (t.genre)
        out += "genre: " + *t.genre + (t.genre2 ? " / " + *t.genre2 : std::string()) + "\n";
    if (!sheet.progression.empty()) {
        out += "chord progression (semitones from the root, beats):" + songcalls::chordsText(sheet.progression, tonic);
        // Only chords that settleProgression took from the library carry this prefix, so chords
        // from the brief or the reply are quoted without a name. If the name is empty, the id is
        // shown.
        if (sheet.progressionSource.compare(0, 8, "library ") == 0 && sheet.progressionSource.size() >= 8)
            out += "  (the library's " + (sheet.progressionName.empty() ? sheet.progression_id : sheet.progressionName)
                + ")";
        out += "\n";
    }
    // The band groove is quoted only when it is a loop's measured groove; the plain groove of
    // the sheet's swing says nothing the swing does not (and would read "sure 0.00").
    const bool measured = sheet.bandGroove && sheet.bandGroove->confidence >= bandgroove::kSureEnough;
    // Writers are asked for a straight grid because the app applies the swing afterwards; swing
    // written into the notes would be applied twice.
    out += "swing: write a STRAIGHT grid \xe2\x80\x94 the app swings it: every sequenced part is locked to "
        + (measured ? bandgroove::line(*sheet.bandGroove) : "the sheet's swing " + std::to_string(sheet.swing)) + "\n";
    out += "energy: " + std::to_string(sheet.energy) + "\n";
    return jorv::ui::fromUtf8(out);
}

juce::String AiProducer::stripName(int strip) const
{
    if (strip < 0 || strip > 7)
        return {};
    const auto si = static_cast<std::size_t>(strip);
    // A kit spreads over several pads, so no one instrument name would fit it.
    if (sheet.engine[si] == kKit)
        return "KIT";
    juce::String name = promptName(sheet.recipe.slots[si].instrument);
    if (sheet.engine[si] == kSynth)
        name += " on the SYNTH (" + jorv::ui::fromUtf8(sheet.preset[si]) + ")";
    return name;
}

// Shows a finished part in the notation its writer used, so the second wave reads it the way it is
// asked to write. A strip outside 0 to 7 gives an empty string.
std::string AiProducer::partForPrompt(int strip, const Part& part, int rootPitchClass, const char* indent) const
{
    if (strip < 0 || strip > 7)
        return {};
    const auto si = static_cast<std::size_t>(strip);
    // Seven beats are 1.75 bars and become 2, five beats are 1.25 and become 1. A length of 0 also
    // ends as one bar, so the formatters never get a count below 1.
    int bars = roundHalfAway(part.lengthBeats * 0.25);
    if (bars < 2)
        bars = 1;
    if (sheet.engine[si] == kKit) {
        std::string out;
        const std::string lanes = library::formatKitLanes(part.notes, bars);
        std::size_t start = 0;
        // Each lane goes on a line of its own with the indent before it. The line feed comes
        // first, so the lanes start under the slot's heading instead of beside it, and empty lines
        // are dropped.
        while (start < lanes.size()) {
            const std::size_t end = lanes.find('\n', start);
            const std::string lane = lanes.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!lane.empty())
                out += "\n" + std::string(indent) + lane;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return out;
    }
    // A master with a melody anchor was told to write plain semitones, so its line is shown from
    // its notes, not as degrees over chords that may still change.
    const bool writtenLine = strip == sheet.master
        && (sheet.anchor == library::Anchor::bassMelody || sheet.anchor == library::Anchor::mainMelody);
    if (writtenLine || part.degrees.notes.empty()) {
        // Instruments 10 and up have pitch. The rest, 0 to 9 and a negative empty slot, are shown
        // as a drum lane, matching the first range in familyOfSection.
        if (sheet.recipe.slots[si].instrument > 9)
            return library::formatPitchedGrid(part.notes, bars, rootPitchClass);
        return library::formatDrumLane(part.notes, bars);
    }
    // Other parts that have degrees are shown in them, so the reader sees how the notes relate to
    // the chords.
    return harmony::formatDegreeGrid(part.degrees);
}

} // namespace jorv::ui
