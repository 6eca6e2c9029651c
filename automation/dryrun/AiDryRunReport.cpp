// The dry run's report texts: the sheet and its song, the writers' section results with the
// crates behind each strip, the arranger's results, and at the end the arpeggios, the FX on
// the song's seams and the scene row as it would land. They only read what the producer
// delivered (the crate report also grows the list of loops later crates are fitted against).
#include "automation/dryrun/AiDryRun.h"

#include "app/Utf8Text.h"
#include "jorv/state/engine/SongPlan.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/Arpeggio.h"
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/DegreeRender.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/SongForm.h"
#include "jorv/pick/Ranking.h"
#include "services/ai/FxPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jorv::ui {

namespace {

// The separator of facts on one line: a blank, a middle dot and a blank.
const juce::String kDot = juce::String::fromUTF8(" \xc2\xb7 ");

// Library texts arrive as std::string in UTF-8. juce::String built straight from a char pointer
// expects plain ASCII, so accented genre, section or file names need this conversion before they
// are printed.
juce::String str(const std::string& text)
{
    return fromUtf8(text);
}
juce::String num(long long value)
{
    // The cast selects juce::String's 64-bit integer constructor, so counts that began as size_t
    // are not narrowed on the way.
    return juce::String(static_cast<juce::int64>(value));
}

// A real number with a fixed number of decimals, whatever the locale.
juce::String fixed(double value, int decimals)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    // to_chars writes no terminating null, so the length has to come from the end pointer it
    // returns. fixed(7.0, 2) gives 7.00.
    return juce::String(buffer, static_cast<std::size_t>(end - buffer));
}

// The shortest general form with at most six significant digits.
juce::String general(double value)
{
    char buffer[64];
    // Trailing zeros are dropped: 1.0 prints as 1, 0.5 as 0.5 and a third as 0.333333. A large
    // value such as 1234567 switches to an exponent, 1.23457e+06.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return juce::String(buffer, static_cast<std::size_t>(end - buffer));
}

// Right-aligns a number in its column. Padding does not cut: with width 2, 7 becomes a blank and
// 7, while 120 keeps its three digits and pushes the rest of the line along.
juce::String right(const juce::String& text, int width)
{
    return text.paddedLeft(' ', width);
}
// Left-aligns a word in its column. A word longer than the width is kept whole, so a long style
// word shifts the file name after it instead of losing letters.
juce::String left(const juce::String& text, int width)
{
    return text.paddedRight(' ', width);
}

juce::String fileName(const std::string& path)
{
    // Created without the path check, since juce::File's normal constructor asserts on a path that
    // is not absolute for this platform, and here just the last part of the text is needed.
    return juce::File::createFileWithoutCheckingPath(str(path)).getFileName();
}
juce::String fileStem(const std::string& path)
{
    return juce::File::createFileWithoutCheckingPath(str(path)).getFileNameWithoutExtension();
}

juce::String instrumentWord(int instrument)
{
    // The range is tested on the signed value before the cast. A negative instrument, which the
    // reports treat as an empty slot, would otherwise turn into a huge index.
    return instrument >= 0 && instrument < library::kInstrumentCount
        ? juce::String(library::kInstruments[static_cast<std::size_t>(instrument)])
        : juce::String("?");
}

juce::String writerWord(int writer)
{
    // A writer index outside the table prints as a question mark, so a strip that belongs to no
    // known writer still gets a readable line.
    return writer >= 0 && writer < static_cast<int>(AiProducer::kSectionNames.size())
        ? juce::String(AiProducer::kSectionNames[static_cast<std::size_t>(writer)])
        : juce::String("?");
}

juce::String bandRoleWord(band::Role role)
{
    const int value = static_cast<int>(role);
    if (value == 0)
        return "-";
    // The upper bound is inclusive because value 0 is taken by "no role", which leaves the named
    // roles at 1 up to kRoleCount. A larger value yields an empty text.
    return value <= band::kRoleCount ? juce::String(band::roleWord(role)) : juce::String();
}

// Five anchors have a name of their own in the report; the rest read AUTO. An anchor added to the
// enum will also read AUTO until it gets a case here.
juce::String anchorWord(library::Anchor anchor)
{
    switch (anchor) {
    case library::Anchor::polyLoop:
    case library::Anchor::monoLoop:
    case library::Anchor::bassMelody:
    case library::Anchor::mainMelody:
    case library::Anchor::chordProgression:
        return library::anchorName(anchor);
    default:
        return "AUTO";
    }
}

juce::String known(const std::optional<std::string>& text)
{
    // A missing value prints a dash; a value that is present but empty prints as nothing, so the
    // two can be told apart in the report.
    return text ? str(*text) : juce::String("-");
}

int rootSemitone(const AiProducer::Sheet& sheet)
{
    // Returns -1 when the brief names no root. The callers hand that value on unchanged to the
    // chord names and the pitched grids, so it must stay distinct from 0, which is a real
    // semitone.
    return sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : -1;
}

bool hasSong(const library::SongSheet& song)
{
    // An anchor of 0 is valid, being the index of the first section. The song text, the FX and the
    // row test this before they index the sections.
    return song.anchor >= 0 && !song.sections.empty();
}

// Each line of a multi-line text behind an indent, every one ended by a line feed.
juce::String indented(const std::string& text, const char* indent)
{
    juce::String out;
    if (text.empty())
        return out;
    juce::StringArray lines;
    // Empty tokens are kept, so a blank line inside the text still comes out as a line and the
    // lanes below it keep their place.
    lines.addTokens(str(text), "\n", "");
    for (const juce::String& line : lines)
        out << indent << line << "\n";
    return out;
}

long long roundedBars(double beats)
{
    // Counts four beats to the bar and rounds to the nearest bar, with halves going up for
    // positive lengths: 15.9 beats give 4 bars, 2 beats give 1 and a single beat gives 0.
    return std::lround(beats / 4.0);
}

} // namespace

// ---- The sheet and the song ----

juce::String AiDryRun::describe(const AiProducer::Sheet& s) const
{
    const library::Target& t = s.recipe.target;
    const int root = rootSemitone(s);
    // One non-empty intent among the strips is enough to report the sheet as coming from the
    // model; a sheet whose intents are all empty reads fromModel=no.
    const bool fromModel
        = std::any_of(s.intent.begin(), s.intent.end(), [](const juce::String& i) { return i.isNotEmpty(); });
    juce::String out;
    // Tempo, key, genre and folder are optional and print a dash when absent, so a missing tempo
    // cannot be mistaken for a tempo of 0.
    out << "fromModel=" << (fromModel ? "yes" : "no") << kDot << "sheet=" << str(s.genre_sheet) << kDot
        << "tempo=" << (t.bpm ? num(*t.bpm) : juce::String("-")) << kDot << "key=" << known(t.root) << " "
        << known(t.scale) << kDot << "genre=" << known(t.genre) << "/" << known(t.genre2) << kDot << "swing=" << s.swing
        << " (stored, not applied)" << kDot << "energy=" << s.energy << kDot << "master=" << s.master << " ("
        << anchorWord(s.anchor) << ")" << kDot << "hero2=" << s.hero2 << kDot
        << "folder=" << (t.folder ? str(t.folder->name) : juce::String("-")) << "\n";
    out << "typed style words (the only track-level ones):";
    for (const std::string& word : t.styles)
        out << " " << str(word);
    // A step prints as its token, its beats in brackets and then the chord's name. The name is
    // worked out from the root, so it depends on the sheet's key while the token is made from the
    // step alone.
    out << "\nprogression:";
    for (const library::ChordStep& step : s.progression)
        out << " " << str(library::chordToken(step)) << "(" << step.beats
            << ")=" << str(library::chordName(step, root));
    out << "\nprogression source: " << (s.progressionSource.empty() ? juce::String("none") : str(s.progressionSource))
        << kDot << "richness " << s.richness << kDot << num(static_cast<long long>(s.toneFits.size()))
        << " chords of melody facts\n";
    for (std::size_t n = 0; n < 8; ++n) {
        const library::Slot& slot = s.recipe.slots[n];
        out << "slot " << static_cast<int>(n) << ": ";
        // A negative instrument marks an empty slot. Leaving the loop turn here keeps the role,
        // writer and engine facts of such a slot out of the report.
        if (slot.instrument < 0) {
            out << "-\n";
            continue;
        }
        out << "[" << bandRoleWord(s.role[n]);
        if (s.addedByBand[n])
            out << ", added by the band check";
        // A pick has two halves: the text the producer gave and the path it led to. Text without a
        // path means the pick was dropped, and the crate report further down puts a pick first
        // only when the path is there.
        if (!s.pick[n].empty())
            out << ", pick " << str(s.pick[n]) << (s.pickPath[n].empty() ? " (not shown: dropped)" : " (kept)");
        out << "] ";
        const juce::String writer = writerWord(s.sectionOf[n]);
        // The engine decides which facts are worth printing: a synth has a preset, a kit has pads,
        // and whatever remains is shown with its style words. The instrument alone would not tell
        // these apart.
        if (s.engine[n] == AiProducer::kSynth) {
            out << "SYNTH " << str(s.preset[n]) << " (" << instrumentWord(slot.instrument) << ")" << kDot << "writer "
                << writer;
        } else if (s.engine[n] == AiProducer::kKit) {
            out << "KIT \"" << s.kit[n].name << "\"" << kDot << "writer " << writer << kDot << "pads:";
            for (std::size_t p = 0; p < 8; ++p) {
                out << " " << static_cast<int>(p + 1) << " " << library::kKitPadTable[p].lane;
                // Bit p of the mask stands for pad p + 1, because the report counts pads from 1. A
                // mask of binary 101 fills pads 1 and 3 and prints the other six as empty.
                if ((s.kit[n].padMask >> p) & 1u) {
                    juce::StringArray words;
                    for (const std::string& w : s.kit[n].pads[p])
                        words.add(str(w));
                    out << "[" << words.joinIntoString(" ") << "]";
                } else {
                    out << "[empty]";
                }
            }
        } else {
            out << instrumentWord(slot.instrument) << kDot << "writer " << writer << kDot << "style";
            for (const std::string& w : slot.styles)
                out << " " << str(w);
        }
        if (slot.folder)
            out << kDot << "own folder " << str(slot.folder->name);
        // The master's crate is tested first, so a slot for which both conditions hold is reported
        // as the master and not as a strip that plays notes.
        if (slot.mastersCrate())
            out << kDot << "THE MASTER's crate: heard " << (slot.heardPoly ? "POLY" : "MONO") << " loops, ranked";
        else if (slot.playsWrittenNotes)
            out << kDot << "plays NOTES (no loop beside the master)";
        out << kDot << "intent: " << s.intent[n] << "\n";
    }
    out << "groove: every sequenced part locks to "
        << (s.grooveReason.empty() ? juce::String("nothing") : str(s.grooveReason)) << "\n";
    out << "band: "
        << (s.briefOwnBand ? "the brief's own (\"" + str(s.brief_asks) + "\")" : juce::String("the default six"))
        << "\n";
    for (const std::string& line : s.bandNotes)
        out << "  band check: " << str(line) << "\n";
    // This comes from the producer, not from the sheet passed in, so it is there only once the
    // producer has built it. The block is printed as it stands, and the next heading starts on a
    // new line only if the block ends with a line feed.
    if (producer.masterBlock.isNotEmpty())
        out << "THE MASTER block, as every writer reads it:\n" << producer.masterBlock;
    out << "wave 1 writers:";
    for (const int writer : s.heroSections())
        out << " " << writerWord(writer);
    out << "\n" << describe(s.song);
    return out;
}

juce::String AiDryRun::describe(const library::SongSheet& song) const
{
    // Two reasons for having no song are kept apart: the brief asked for one and no usable sheet
    // came back, or the brief wanted a loop from the start.
    if (!hasSong(song))
        return songAsk.any() ? "song: asked for and NOT parsed\n" : "song: none (LOOP)\n";
    const library::SongSection& anchor = song.sections[static_cast<std::size_t>(song.anchor)];
    juce::String out;
    out << "song: " << num(static_cast<long long>(song.sections.size())) << " sections, anchor " << str(anchor.name)
        << " (" << library::sectionTypeWord(anchor.type) << ")\n";
    for (std::size_t i = 0; i < song.sections.size(); ++i) {
        const library::SongSection& section = song.sections[i];
        out << "  section " << static_cast<int>(i) << ": " << str(section.name).toUpperCase() << " ("
            << library::sectionTypeWord(section.type) << ")" << kDot << section.bars << " bars" << kDot << "energy "
            << section.energy << " (velocity x" << fixed(library::energyVelocityScale(section.energy), 1) << ")";
        // Compared by position, not by name, so of two sections that share a name just the real
        // anchor gets the mark.
        if (static_cast<int>(i) == song.anchor)
            out << kDot << "ANCHOR";
        if (section.fill)
            out << kDot << "fill out";
        out << kDot << "plays:";
        for (int strip = 0; strip < 8; ++strip)
            if (section.plays[static_cast<std::size_t>(strip)])
                out << " " << strip;
        if (!section.progression.empty()) {
            out << kDot << "progression";
            for (const library::ChordStep& step : section.progression)
                out << " " << str(library::chordToken(step)) << "(" << step.beats << ")";
        }
        out << "\n";
        // A strip's intent is shown only where the strip plays in this section. An intent written
        // for a silent strip does not appear.
        for (std::size_t strip = 0; strip < 8; ++strip)
            if (section.plays[strip] && !section.intents[strip].empty())
                out << "      strip " << static_cast<int>(strip) << ": " << str(section.intents[strip]) << "\n";
    }
    out << "  order:";
    // The order lists visits, and a visit holds the index of a section, so one section can appear
    // several times. With VERSE as 0 and HOOK as 1, the order 0, 1, 0 prints VERSE HOOK VERSE'
    // when the third visit counts as a repeat.
    for (std::size_t v = 0; v < song.order.size(); ++v) {
        const int index = song.order[v];
        if (index >= 0 && index < static_cast<int>(song.sections.size()))
            out << " " << str(song.sections[static_cast<std::size_t>(index)].name).toUpperCase();
        // The question is asked of the position in the order, not of the section index, since the
        // same section is a first visit at one position and a repeat at another.
        if (song.isRepeatVisit(static_cast<int>(v)))
            out << "'";
    }
    out << "  (' = a repeat visit, written as a variation)\n";
    return out;
}

juce::String AiDryRun::describe(const AiProducer::SongResult& result) const
{
    juce::String out;
    if (result.error.isNotEmpty())
        out << "error: " << result.error << "\n";
    const int root = rootSemitone(sheet);
    // Cells and variants have the same layout, by section and then by strip, so one printer serves
    // both and the suffix tells them apart. Instrument and engine come from the sheet, which must
    // therefore be the one the result was written for.
    const auto cells = [&](const std::vector<AiProducer::SongResult::Cell>& list, const char* suffix) {
        // Both sizes bound the loop: the list may be shorter than the song, and an entry beyond
        // the sheet's sections would have no name to print.
        for (std::size_t c = 0; c < list.size() && c < sheet.song.sections.size(); ++c)
            for (std::size_t f = 0; f < 8; ++f) {
                // The flag separates a strip that was not written from one that was written
                // without notes. The first is skipped, the second is reported below as a groove.
                if (!list[c].written[f])
                    continue;
                const AiProducer::Part& part = list[c].parts[f];
                const int instrument = sheet.recipe.slots[f].instrument;
                const bool kit = sheet.engine[f] == AiProducer::kKit;
                const int bars = static_cast<int>(roundedBars(part.lengthBeats));
                out << "  " << str(sheet.song.sections[c].name).toUpperCase() << suffix << " slot "
                    << static_cast<int>(f) << ": "
                    << (kit                     ? juce::String("KIT")
                               : instrument < 0 ? juce::String("?")
                                                : instrumentWord(instrument))
                    << kDot << num(static_cast<long long>(part.notes.size())) << " notes" << kDot << bars << " bars";
                // The peak is left out for a part without notes, where the starting value of 0.00
                // would look like a measured silence.
                if (!part.notes.empty()) {
                    float peak = 0.0f;
                    for (const Note& note : part.notes)
                        peak = std::max(peak, note.vel);
                    out << kDot << "peak velocity " << fixed(peak, 2);
                }
                out << "\n";
                // The order of these tests matters. A kit is recognised by its engine and needs a
                // lane per pad, so it goes before the instrument test; instruments 0 to 9 then fit
                // on a single drum lane and the others get the pitched grid.
                if (part.notes.empty())
                    out << "      (groove)\n";
                else if (kit)
                    out << indented(library::formatKitLanes(part.notes, bars), "      ");
                else if (instrument >= 0 && instrument <= 9)
                    out << "      " << str(library::formatDrumLane(part.notes, bars)) << "\n";
                else
                    out << "      " << str(library::formatPitchedGrid(part.notes, bars, root)) << "\n";
            }
    };
    cells(result.cells, "");
    cells(result.variants, "' (variant)");
    return out;
}

// ---- Section results and their crates ----

juce::String AiDryRun::describe(const AiProducer::SectionResult& result) const
{
    juce::String out;
    const int root = rootSemitone(sheet);
    if (result.error.isNotEmpty())
        out << "error: " << result.error << "\n";
    for (std::size_t i = 0; i < 8; ++i) {
        // A result carries arrays for all eight strips, but it speaks only for those flagged as
        // its own; the other entries are passed over.
        if (!result.mine[i])
            continue;
        const AiProducer::Part& part = result.parts[i];
        const int instrument = sheet.recipe.slots[i].instrument;
        const int bars = static_cast<int>(roundedBars(part.lengthBeats));
        juce::String sound;
        if (sheet.engine[i] == AiProducer::kSynth)
            sound << "SYNTH " << str(sheet.preset[i]) << " (" << instrumentWord(instrument) << ")";
        else if (sheet.engine[i] == AiProducer::kKit)
            sound = "KIT";
        else
            sound = instrumentWord(instrument);
        out << "slot " << static_cast<int>(i) << ": " << sound << kDot << num(static_cast<long long>(part.notes.size()))
            << " notes" << kDot << bars << " bars";
        if (!result.styles[i].empty()) {
            out << kDot << "style";
            for (const std::string& word : result.styles[i])
                out << " " << str(word);
        }
        out << "\n";
        if (part.notes.empty()) {
            out << "    (groove)\n";
        } else if (!part.degrees.notes.empty()) {
            // A part written as degrees is shown twice: the roles as written and the notes they
            // turned into. This test comes before the kit and drum tests, so such a part keeps
            // both views whatever its instrument is.
            out << "    roles (" << num(static_cast<long long>(part.degrees.notes.size()))
                << "): " << str(harmony::formatDegreeGrid(part.degrees)) << "\n";
            out << "    renders: " << str(library::formatPitchedGrid(part.notes, bars, root)) << "\n";
        } else if (sheet.engine[i] == AiProducer::kKit) {
            out << "    onto the KIT's pads:\n" << indented(library::formatKitLanes(part.notes, bars), "      ");
        } else if (instrument >= 0 && instrument <= 9) {
            out << "    " << str(library::formatDrumLane(part.notes, bars)) << "\n";
        } else {
            out << "    " << str(library::formatPitchedGrid(part.notes, bars, root)) << "\n";
        }
    }
    // Not a pure read, although the method is const: the crate report adds this result's first
    // picks to fitList. Describing the same result twice would add its loops twice, and the order
    // in which results are described decides what later crates are fitted against.
    return out + describeCrates(result);
}

juce::String AiDryRun::describeCrates(const AiProducer::SectionResult& result) const
{
    const library::TagStore& store = library.store;
    // The searches and scores for the ordinary crates use this recipe, built from the sheet and
    // the result together. The KIT crates further down are built from the sheet instead.
    const library::Recipe recipe = AiProducer::searchRecipe(sheet, result);
    const auto key = library::projectKeyOf(recipe.target);
    // Stays empty when the brief gives no usable key. Later code tests it as the switch for the
    // whole fit, from the second search to the FIT and MOVE columns.
    std::optional<library::FitContext> base;
    if (key) {
        base.emplace();
        base->mapOf = [this](const std::string& path) { return sampleMaps.find(path); };
        base->key = *key;
        // Copies the list as it stands now. Picks added to fitList at the end of this call
        // therefore reach the next result, not the other strips of this one.
        base->against = fitList;
        base->weight = 0.6;
    }
    // Runs the search without any fit. Seed and repeat ring are the same as in the fitted search
    // below, so a difference between the two lists comes from the fit and not from chance.
    const auto wordsAlone = library::pickCrates(store, recipe, crateSeed, avoidRing, nullptr, nullptr, nullptr);
    std::array<library::FitContext, 8> contexts;
    auto fitted = library::pickCrates(
        store, recipe, crateSeed, avoidRing, base ? &*base : nullptr, base ? &contexts : nullptr, nullptr);

    juce::String out;
    for (std::size_t i = 0; i < 8; ++i)
        if (result.mine[i] && !sheet.pickPath[i].empty()) {
            // Done after both searches and on the fitted crates only, so the "words alone" list
            // does not show the effect of the pick. It has to precede the reports below, because
            // they treat the first entry as the loop this strip will play.
            AiProducer::putPickFirst(fitted[i], store, sheet.pickPath[i]);
            out << "  slot " << static_cast<int>(i) << ": the producer's pick " << str(sheet.pick[i]) << " is entry 0 ("
                << fileName(sheet.pickPath[i]) << ")\n";
        }
    if (!base)
        out << "  THE CALCULATOR: the brief names no key, so every crate is the words' alone\n";

    for (std::size_t i = 0; i < 8; ++i) {
        if (!result.mine[i] || sheet.notesOnly[i] || sheet.engine[i] != AiProducer::kKit)
            continue;
        const AiProducer::KitPlan& plan = sheet.kit[i];
        // Built with the same seed and ring as the other crates. Each pad has its own list, empty
        // when nothing was found or when the plan does not use the pad.
        const auto pads = AiProducer::kitCrates(store, sheet, static_cast<int>(i), crateSeed, avoidRing);
        out << "  KIT crates, slot " << static_cast<int>(i) << " \"" << plan.name << "\"\n";
        for (std::size_t p = 0; p < 8; ++p) {
            out << "    pad " << static_cast<int>(p + 1) << " " << library::kKitPadTable[p].name << ": ";
            if (pads[p].empty()) {
                // The mask tells the two kinds of empty pad apart: a set bit means the plan wanted
                // the pad and the library had nothing, a clear bit means the pad was not asked
                // for.
                out << "empty (" << (((plan.padMask >> p) & 1u) ? "no stock" : "the plan leaves it out") << ")\n";
                continue;
            }
            out << num(static_cast<long long>(pads[p].size())) << " picks" << kDot << "words";
            for (const std::string& word : plan.pads[p])
                out << " " << str(word);
            out << "\n";
            for (std::size_t k = 0; k < pads[p].size(); ++k) {
                const library::SampleTags& row = *pads[p][k].tags;
                out << "      " << right(num(static_cast<long long>(k + 1)), 2) << ". "
                    << (pads[p][k].wild ? "WILD  " : "ranked") << kDot
                    << left(row.style.known() ? str(*row.style.value) : juce::String("-"), 22) << kDot
                    << fileName(row.path) << "\n";
            }
        }
    }

    for (std::size_t i = 0; i < 8; ++i) {
        const std::vector<library::CrateEntry>& crate = fitted[i];
        // Ownership is not tested here. Whichever slot came back from the search with entries is
        // reported, so the recipe decides what appears; an empty crate must be skipped because
        // front() is read below.
        if (crate.empty())
            continue;
        const library::Slot& slot = recipe.slots[i];
        // The strip's own folder outranks the track's. Just one of them is counted, and the report
        // says when it is the strip's own.
        const std::optional<library::Folder> folder = slot.folder ? slot.folder : recipe.target.folder;
        // Without a folder this is false for every entry, so the PACK column stays blank and the
        // count is 0.
        const auto under
            = [&](const library::CrateEntry& e) { return folder && library::isUnderFolder(e.tags->path, *folder); };
        const long long inFolder = std::count_if(crate.begin(), crate.end(), under);
        const juce::String size = num(static_cast<long long>(crate.size()));
        out << "  crate, slot " << static_cast<int>(i) << " (" << instrumentWord(slot.instrument) << ", "
            << (slot.sequenced ? "sequenced" : "groove") << "): " << size << " picks, repeat penalty "
            << (avoidRing != nullptr ? "ON" : "off");
        if (folder)
            out << kDot << "folder " << str(folder->name) << (slot.folder ? " (this strip's own)" : "") << ": "
                << num(inFolder) << " of " << size << " picks";
        out << "\n";

        // Gives the map of the loop at the top of the crate, or null when it has none or one the
        // calculator cannot use. Both places that add a loop to a fit list go through it, so
        // neither receives an unusable map.
        const auto firstMap = [&]() -> std::shared_ptr<const harmony::SampleMap> {
            auto map = sampleMaps.find(crate.front().tags->path);
            return map != nullptr && harmony::calculator::calculable(*map) ? map : nullptr;
        };
        // A known key is not enough: the slot must also be of a kind that is ranked by fit.
        // Otherwise the FIT and MOVE columns are left out and the first pick is not remembered.
        const bool isFitted = base && library::fitRanks(slot);
        library::FitContext entryContext;
        if (isFitted) {
            const library::FitContext& ctx = contexts[i];
            out << "    THE CALCULATOR in " << str(ctx.key.name) << ", FIT against: ";
            if (ctx.against.empty()) {
                // An empty list is normal for the first crate. The master's crate then has its own
                // first pick to go by, while another strip has nothing to be measured against yet.
                out << (slot.mastersCrate() ? "its own first pick (the master's crate)" : "nothing yet");
            } else {
                juce::StringArray labels;
                for (const library::FitAgainst& against : ctx.against)
                    labels.add(str(against.name) + (against.weight != 1.0 ? " (x2, the master)" : ""));
                out << labels.joinIntoString(", ");
            }
            out << "\n    words alone:";
            // Shows at most five names, fewer when the search found fewer, for comparison with the
            // fitted order printed below.
            for (std::size_t k = 0; k < std::min<std::size_t>(5, wordsAlone[i].size()); ++k)
                out << " " << static_cast<int>(k + 1) << "." << fileStem(wordsAlone[i][k].tags->path);
            out << "\n";
            entryContext = ctx;
            // The rest of the master's crate is also measured against its own first pick, at
            // double weight. Only the local copy grows, so the context that came out of the search
            // stays as it was.
            if (slot.mastersCrate())
                if (const auto map = firstMap())
                    entryContext.against.push_back({map, 2.0, map->name});
        }
        for (std::size_t k = 0; k < crate.size(); ++k) {
            const library::SampleTags& row = *crate[k].tags;
            out << "    ";
            if (isFitted) {
                // The first row uses the context without itself. With entryContext the master's
                // first pick would be compared with its own map, and its FIT would say nothing
                // about the other loops.
                const library::RowFit fit = library::rowFit(row, k == 0 ? contexts[i] : entryContext);
                // Three outcomes: a number, a dash when the row can be calculated but has no fit
                // value, and "no map" when it cannot be calculated. Each text is nine characters
                // wide, so the columns after it line up.
                if (fit.fit)
                    out << "FIT " << right(fixed(*fit.fit, 1), 5);
                else
                    out << (fit.calculable ? "FIT     -" : "no map   ");
                // The plus sign is added by hand because the number brings only its own minus: a
                // move of 3 prints as + 3 and a move of -3 as -3.
                out << kDot << "MOVE "
                    << (fit.move > 0           ? "+"
                               : fit.move == 0 ? " "
                                               : "")
                    << right(num(fit.move), 2) << "    ";
            }
            // This score is worked out from the row, the target and the slot, without the fit
            // context. In a fitted crate the rows therefore need not fall in order of score.
            out << right(num(static_cast<long long>(k + 1)), 2) << ". " << (crate[k].wild ? "WILD  " : "ranked")
                << " score " << right(fixed(library::scoreForSlot(row, recipe.target, slot), 2), 6) << kDot
                << (under(crate[k]) ? "PACK" : "    ") << kDot
                << (!row.kind.known()                                  ? "?     "
                           : *row.kind.value == library::Kind::OneShot ? "1-shot"
                                                                       : "loop  ")
                << kDot << (row.bpm.known() ? right(num(*row.bpm.value), 3) : juce::String("  -")) << kDot
                << left(row.genre.known() ? str(*row.genre.value) : juce::String("-"), 10) << kDot
                << left(row.style.known() ? str(*row.style.value) : juce::String("-"), 22) << kDot << fileName(row.path)
                << "\n";
        }
        // The first pick is remembered after its crate has been printed. It counts double if it is
        // the master's, and a strip whose first pick has no usable map adds nothing to the list.
        if (isFitted)
            if (const auto map = firstMap())
                fitList.push_back({map, slot.mastersCrate() ? 2.0 : 1.0, map->name});
    }
    return out;
}

// ---- Arpeggios, FX and the row ----

juce::String AiDryRun::describeArps() const
{
    juce::String out;
    const int root = rootSemitone(sheet);
    const auto key = library::projectKeyOf(sheet.recipe.target);
    for (std::size_t i = 0; i < 8; ++i) {
        if (sheet.role[i] != band::Role::arp || sheet.recipe.slots[i].instrument < 0)
            continue;
        out << "\n===== the ARP on slot " << static_cast<int>(i) << ", written by the engine (round 2) =====\n";
        if (!key) {
            out << "  no key the calculator counts in: no ARP\n";
            continue;
        }
        const harmony::arp::Shape shape = AiProducer::arpShapeFor(sheet, static_cast<int>(i), false, crateSeed);
        // A null melody tells the engine that there is no main melody to work around; the "hand"
        // text below reports the same case.
        const harmony::DegreePart part
            = AiProducer::arpPartFor(shape, sheet, mainMelody.empty() ? nullptr : &mainMelody);
        juce::String melody = "none: the stack's hand";
        if (!mainMelody.empty())
            melody = num(static_cast<long long>(mainMelody.size())) + " notes, centre "
                + juce::String(harmony::arp::centreOf(Pattern {mainMelody, 16.0}));
        out << "  shape: " << (shape.broken ? "broken chord" : "synth arp") << kDot << "rate "
            << static_cast<int>(shape.rate) << kDot << "order " << static_cast<int>(shape.order) << kDot << "octaves "
            << shape.octaves << kDot << "gate " << general(shape.gate) << kDot << "colour " << general(shape.colour)
            << kDot << "passing " << general(shape.passing) << kDot << "bars " << shape.bars << kDot << "hand "
            << (part.hand ? juce::String(*part.hand) : juce::String("-")) << kDot << "main melody " << melody << kDot
            << num(static_cast<long long>(part.notes.size())) << " roles\n";

        // The same part is rendered over up to two chord tracks, so the report shows whether it
        // holds on the session's chords and on the library's own version of the progression.
        std::vector<std::pair<juce::String, harmony::ChordTrack>> tracks;
        // The session's entry is added even without chords. Its empty track then makes the loop
        // below print "no chords" instead of leaving the line out.
        tracks.emplace_back("the session's ("
                + (sheet.progressionSource.empty() ? juce::String("none") : str(sheet.progressionSource)) + ")",
            sheet.progression.empty() ? harmony::ChordTrack {}
                                      : harmony::trackOf(sheet.progression, AiProducer::sheetKey(sheet.recipe.target)));
        if (!sheet.progression_id.empty())
            if (const auto found = harmony::progressionById(sheet.progression_id, *key, -1);
                found && !found->track.empty())
                tracks.emplace_back(
                    "the library's " + str(found->id) + " (" + str(found->numerals) + ")", found->track);

        std::array<bool, 12> inKey {};
        // Scale steps are semitones above the root, folded into one octave: root 9 and step 7 give
        // 16, which is pitch class 4. The second modulo keeps the index from going negative.
        for (const int degree : key->scale)
            inKey[static_cast<std::size_t>(((key->root + degree) % 12 + 12) % 12)] = true;
        for (const auto& [label, track] : tracks) {
            if (track.empty()) {
                out << "  over " << label << ": no chords\n";
                continue;
            }
            harmony::RenderOptions options;
            options.stackNotes = true;
            options.keepRegister = true;
            const Pattern rendered = harmony::renderDegrees(part, track, harmony::Role::melody,
                harmony::calculator::followOptions(*key, harmony::Role::melody, options));
            int outOfKey = 0;
            int wholeBeat = 0;
            int offChord = 0;
            for (const Note& note : rendered.notes) {
                // In C++ the remainder keeps the sign of the number, so -1 % 12 is -1. Adding 12
                // and folding again turns it into 11, a valid index.
                const int pc = ((note.semi % 12) + 12) % 12;
                if (!inKey[static_cast<std::size_t>(pc)])
                    ++outOfKey;
                const double nearest = note.start < 0 ? -std::floor(-note.start + 0.5) : std::floor(note.start + 0.5);
                // Notes between the beats are tested against the key alone; the chord test below
                // is for notes on a whole beat. The small tolerance keeps a start that is off by
                // rounding on its beat.
                if (std::abs(note.start - nearest) > 0.000001)
                    continue;
                ++wholeBeat;
                // The chords repeat for as long as the part runs, so the start is folded into the
                // track: over 16 beats, a note at 18 is judged at 2. fmod keeps the sign, so a
                // note pushed ahead to -1 is moved to 15.
                double t = std::fmod(note.start, track.length);
                if (t < 0)
                    t += track.length;
                const harmony::ChordSpan* under = nullptr;
                for (const harmony::ChordSpan& span : track.spans)
                    if (span.root >= 0 && span.start - 0.000000001 <= t && span.start + span.length - 0.000000001 > t) {
                        under = &span;
                        break;
                    }
                // A note with no chord under it stays in the whole-beat count but is not held
                // against the part.
                if (under == nullptr)
                    continue;
                bool onChord = false;
                // Chord tones are compared as pitch classes, so the octave of the note plays no
                // part.
                for (const int interval : library::chordIntervals(under->quality))
                    onChord = onChord || ((under->root + interval) % 12 + 12) % 12 == pc;
                if (!onChord)
                    ++offChord;
            }
            const int bars = std::max(1, static_cast<int>(std::lround(rendered.lengthBeats / 4.0)));
            juce::String lock;
            if (sheet.bandGroove) {
                // The groove is tried on a copy. The grid printed below and the counts above
                // therefore describe the part before it is locked.
                std::vector<Note> moved = rendered.notes;
                groove::lockToGroove(moved, *sheet.bandGroove, groove::LockOptions {1.0f, false});
                int count = 0;
                double most = 0.0;
                // Notes are compared by position, which relies on the lock leaving their order
                // alone; a reordered list would report moves that did not happen.
                for (std::size_t n = 0; n < moved.size() && n < rendered.notes.size(); ++n) {
                    const double change = std::abs(moved[n].start - rendered.notes[n].start);
                    if (change > 0.000000001)
                        ++count;
                    most = std::max(most, change);
                }
                // Starts are in beats and a beat holds four sixteenths, so a largest shift of 0.02
                // beats prints as 0.080 of a sixteenth.
                lock << "\n    locked: " << count << " of " << num(static_cast<long long>(moved.size()))
                     << " starts moved, the most by " << fixed(most * 4.0, 3) << " of a sixteenth";
            }
            out << "  over " << label << ": " << num(static_cast<long long>(rendered.notes.size())) << " notes, "
                << outOfKey << " out of " << str(key->name) << ", " << offChord << " of " << wholeBeat
                << " whole-beat notes off the chord under them\n    "
                << str(library::formatPitchedGrid(rendered.notes, std::min(bars, 4), root)) << lock << "\n";
        }
    }
    return out;
}

juce::String AiDryRun::describeFx() const
{
    const library::SongSheet& song = sheet.song;
    if (!hasSong(song))
        return {};
    // The seams need a tempo to turn beats into time, so a brief without one is worked out at 120.
    const double tempo = sheet.recipe.target.bpm ? static_cast<double>(*sheet.recipe.target.bpm) : 120.0;
    juce::String out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (sheet.role[i] != band::Role::fx || sheet.recipe.slots[i].instrument < 0)
            continue;
        out << "\n===== the FX on slot " << static_cast<int>(i) << ", on the song's seams (round 4) =====\n";
        auto crate = library::mixCrate(library.store, sheet.recipe.target, sheet.recipe.slots[i], crateSeed, avoidRing,
            static_cast<unsigned>(i + 1), nullptr, nullptr, library::CrateDepth::standard);
        // Must run before the candidates are collected: the choice below takes candidate 0 as the
        // producer's pick, which holds only once the pick is at the front.
        AiProducer::putPickFirst(crate, library.store, sheet.pickPath[i]);
        std::vector<fxplan::Candidate> candidates;
        for (const library::CrateEntry& entry : crate)
            candidates.push_back({entry.tags->path, fxMaps.find(entry.tags->path)});
        // This text stands when the producer named a file. Without a pick, choose is given its
        // address and can replace it with its own reason.
        std::string why = "the producer's pick";
        int chosen = -1;
        if (!sheet.pickPath[i].empty())
            chosen = candidates.empty() ? -1 : 0;
        else
            chosen = fxplan::choose(candidates, song, tempo, 64, &why);
        // Covers an empty crate, no choice, and a file that was not measured. An unmeasured pick
        // by the producer is therefore not placed, and no other file is tried in its stead.
        if (chosen < 0 || chosen >= static_cast<int>(candidates.size())
            || !candidates[static_cast<std::size_t>(chosen)].shape) {
            out << "  no measured FX in the crate: placed on no seam\n";
            continue;
        }
        const fxplan::Candidate& pick = candidates[static_cast<std::size_t>(chosen)];
        out << "  " << fileName(pick.path) << " (" << str(why) << "): " << str(fxplan::line(*pick.shape, tempo))
            << "\n";
        std::vector<std::string> skipped;
        // The skipped seams are filled in by this call, so they can be read only after it. The
        // list belongs to this strip and starts empty for the next.
        for (const fxplan::Note& note : fxplan::plan(*pick.shape, song, tempo, 1.0, 64, &skipped)) {
            out << "  " << str(note.text) << "\n    -> cell ";
            // A note whose section lies outside the song still prints its beat and length, just
            // without a cell name.
            if (note.section >= 0 && note.section < static_cast<int>(song.sections.size())) {
                const library::SongSection& section = song.sections[static_cast<std::size_t>(note.section)];
                out << str(section.name) << " (" << section.bars << " bars)";
            }
            out << ", the note at beat " << fixed(note.beat, 2) << ", " << fixed(note.length, 2) << " beats long\n";
        }
        for (const std::string& seam : skipped)
            out << "  skipped: " << str(seam) << "\n";
    }
    return out;
}

juce::String AiDryRun::describeRow() const
{
    const library::SongSheet& song = sheet.song;
    if (!hasSong(song))
        return {};
    juce::String out = "\n===== the row, as it would land =====\n";
    const std::vector<int> first = song.firstVisits();
    // Turns the list of first visits around, from section to cell, with -1 for a section the order
    // does not visit. With three sections and first visits 2, 0 it becomes 1, -1, 0. It is filled
    // completely before the plan at the end reads it.
    std::vector<int> cellOf(song.sections.size(), -1);
    for (std::size_t k = 0; k < first.size(); ++k)
        cellOf[static_cast<std::size_t>(first[k])] = static_cast<int>(k);
    for (std::size_t k = 0; k < first.size(); ++k) {
        const auto index = static_cast<std::size_t>(first[k]);
        const library::SongSection& section = song.sections[index];
        std::vector<std::size_t> running;
        // A strip runs only if the section calls for it and the slot is filled; a section may name
        // a strip that the sheet left empty.
        for (std::size_t s = 0; s < 8; ++s)
            if (section.plays[s] && sheet.recipe.slots[s].instrument >= 0)
                running.push_back(s);
        out << "cell " << static_cast<int>(k) << ": " << str(section.name).toUpperCase() << " ("
            << library::sectionTypeWord(section.type) << (first[k] == song.anchor ? ", anchor" : "") << ")" << kDot
            << section.bars << " bars" << kDot << "running:";
        for (const std::size_t s : running)
            out << " " << static_cast<int>(s);
        out << "\n";
        for (const std::size_t s : running) {
            // Walks the arranger's results from the newest back, so a later version of a strip
            // wins while one it did not write is still found in an older result. The pointer leads
            // into songs and is good for as long as that list is unchanged.
            const auto latest = [&](bool variants) -> const AiProducer::Part* {
                for (auto it = songs.rbegin(); it != songs.rend(); ++it) {
                    const auto& list = variants ? it->variants : it->cells;
                    // The size test comes first because a result may hold fewer cells than the
                    // song has sections.
                    if (index < list.size() && list[index].written[s])
                        return &list[index].parts[s];
                }
                return nullptr;
            };
            const AiProducer::Part* arranged = latest(false);
            const AiProducer::Part* variant = latest(true);
            juce::String label;
            if (sheet.engine[s] == AiProducer::kSynth)
                label = "SYNTH " + str(sheet.preset[s]);
            else if (sheet.engine[s] == AiProducer::kKit)
                label = "KIT";
            else
                label = instrumentWord(sheet.recipe.slots[s].instrument);
            // No arranged part is an ordinary case, not an error: the strip then carries over what
            // it plays in the anchor section.
            out << "    strip " << static_cast<int>(s) << " " << label << ": "
                << (arranged != nullptr ? num(static_cast<long long>(arranged->notes.size())) + " notes, arranged"
                                        : juce::String("the anchor's part"));
            if (variant != nullptr)
                out << kDot << "variant " << num(static_cast<long long>(variant->notes.size())) << " notes";
            out << "\n";
        }
    }
    // The plan is made from the song and the finished section-to-cell table, so its columns match
    // the cell numbers printed above.
    out << "plan: " << str(formatSongPlan(library::makeSongPlan(song, cellOf))) << "  (col:bars[:type[:variant]])\n";
    return out;
}

} // namespace jorv::ui
