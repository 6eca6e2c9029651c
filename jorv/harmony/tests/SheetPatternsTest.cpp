// The pattern blocks of the genre sheets the program carries, read through the program's own
// grid readers: every drum lane, note line and chord line reads without a fault, in exactly the
// bars its block states, and cleans into notes that end inside those bars. The patterns pass
// the checks a musician would make: each genre's drums put the kick and the backbeat (or, for
// jazz, the ride and the hi-hat foot) where that genre has them, every bass line lands on a
// tone of the chord above it on the strong beats of one of its own sheet's progressions (a
// one-bar bass fill over any one bar of one), the chord lines name only chords the program
// knows, and the drum fills reach a band's strips and a kit's pads under button names of their
// own.
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/Fills.h"
#include "jorv/harmony/PartCleanup.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/Sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace lib = jorv::library;

namespace {

constexpr double kEps = 1e-6;

// Where a genre's drums must hit in every bar of its main grooves: each rule is a set of
// lanes and the sixteenth steps (0-15) on which one of those lanes must sound.
struct DrumRule {
    std::set<std::string> lanes;
    std::vector<int> steps;
    const char* what;
};

const std::map<std::string, std::vector<DrumRule>>& drumRules()
{
    const std::set<std::string> backbeat {"snare", "clap", "rim"};
    static const std::map<std::string, std::vector<DrumRule>> kRules {
        {"afrobeat", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {12}, "the snare or rim answers on four"}}},
        {"disco", {{{"kick"}, {0, 4, 8, 12}, "four on the floor"}, {backbeat, {4, 12}, "backbeat on two and four"}}},
        {"drum-and-bass",
            {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "the two-step snare on two and four"}}},
        {"funk", {{{"kick"}, {0}, "the one"}, {backbeat, {4, 12}, "backbeat on two and four"}}},
        {"hip-hop", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "snare or clap on two and four"}}},
        {"house", {{{"kick"}, {0, 4, 8, 12}, "four on the floor"}, {backbeat, {4, 12}, "clap on two and four"}}},
        {"hyperpop", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {8}, "half-time snare on three"}}},
        {"jazz",
            {{{"ride"}, {0, 4, 8, 12}, "the ride on every beat"}, {{"chat"}, {4, 12}, "hi-hat foot on two and four"}}},
        {"lo-fi", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "snare on two and four"}}},
        {"pop", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "backbeat on two and four"}}},
        {"psychedelic",
            {{{"kick"}, {0, 4, 8, 12}, "four on the floor"}, {{"ohat", "chat"}, {2, 6, 10, 14}, "the off-beat hat"}}},
        {"reggaeton", {{{"kick"}, {0, 4, 8, 12}, "the kick on every beat"}, {backbeat, {3, 6, 11, 14}, "the dembow"}}},
        {"rock", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "backbeat on two and four"}}},
        {"soul", {{{"kick"}, {0}, "kick on the one"}, {backbeat, {4, 12}, "backbeat on two and four"}}},
        {"techno", {{{"kick"}, {0, 4, 8, 12}, "four on the floor"}}},
    };
    return kRules;
}

const std::set<std::string>& drumLanes()
{
    static const std::set<std::string> kLanes {
        "kick", "snare", "clap", "chat", "ohat", "perc", "tom", "crash", "rim", "shaker", "ride", "htom"};
    return kLanes;
}

bool isFill(const lib::SheetPattern& p)
{
    std::string head = p.name.substr(0, 4);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head == "fill";
}

std::string lineOf(const lib::SheetPattern& p, std::string_view key)
{
    for (const auto& [k, v] : p.lines)
        if (k == key)
            return v;
    return {};
}

int pitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// One chord of a chord line: where it starts and its pitch classes.
struct ChordOnset {
    double start = 0.0;
    std::set<int> pcs;
};

struct Progression {
    std::string name;
    double beats = 0.0;
    std::vector<ChordOnset> chords;
};

Progression progressionOf(const lib::SheetPattern& p)
{
    Progression prog {p.name, 4.0 * p.bars, {}};
    for (const lib::RawNote& n : lib::parsePitchedGrid(lineOf(p, "chords"), true).notes) {
        if (prog.chords.empty() || std::abs(prog.chords.back().start - n.start) > kEps)
            prog.chords.push_back({n.start, {}});
        prog.chords.back().pcs.insert(pitchClass(n.pitch));
    }
    return prog;
}

// The chord of a time of the looped progression: the last chord struck at or before it in its
// bar; a bar whose first chord comes on an off-beat (a stab, a push) holds that chord from its
// downbeat; a bar without a chord holds the last one struck before it.
const ChordOnset& chordAt(const Progression& prog, double t)
{
    const double at = std::fmod(t, prog.beats);
    const double bar = 4.0 * std::floor((at + kEps) / 4.0);
    const ChordOnset* sounding = nullptr;
    const ChordOnset* firstInBar = nullptr;
    const ChordOnset* before = &prog.chords.back();
    for (const ChordOnset& c : prog.chords) {
        if (c.start < bar - kEps)
            before = &c;
        else if (c.start < bar + 4.0 - kEps && firstInBar == nullptr)
            firstInBar = &c;
        if (c.start >= bar - kEps && c.start <= at + kEps)
            sounding = &c;
    }
    if (sounding != nullptr)
        return *sounding;
    return firstInBar != nullptr ? *firstInBar : *before;
}

// Whether a bass line, looped against a progression until both have come round, lands on a
// tone of the sounding chord on every strong beat (one and three), and in a half bar that
// leaves its strong beat empty, on its first note there. Says the first miss otherwise.
bool sitsOnChordTones(const std::vector<lib::RawNote>& notes, double beats, const Progression& prog, std::string& miss)
{
    const double span = std::max(beats, prog.beats);
    for (double offset = 0.0; offset < span - kEps; offset += beats) {
        for (double half = 0.0; half < beats - kEps; half += 2.0) {
            // The notes struck on the strong beat, else the half bar's first note.
            std::vector<const lib::RawNote*> landing;
            for (const lib::RawNote& n : notes)
                if (std::abs(n.start - half) < kEps)
                    landing.push_back(&n);
            if (landing.empty()) {
                const lib::RawNote* first = nullptr;
                for (const lib::RawNote& n : notes)
                    if (n.start > half && n.start < half + 2.0 - kEps && (first == nullptr || n.start < first->start))
                        first = &n;
                if (first != nullptr)
                    landing.push_back(first);
            }
            for (const lib::RawNote* n : landing) {
                const double t = offset + n->start;
                if (chordAt(prog, t).pcs.count(pitchClass(n->pitch)) == 0) {
                    std::ostringstream why;
                    why << "pitch " << n->pitch << " at beat " << t << " over " << prog.name;
                    miss = why.str();
                    return false;
                }
            }
        }
    }
    return true;
}

int instrumentOfRole(const std::string& role)
{
    if (role == "bass")
        return 11;
    if (role == "chords")
        return 13;
    if (role == "melody")
        return 14;
    return 16;
}

// The notes end inside the stated bars.
void expectInsideBars(const std::vector<jorv::Note>& notes, int bars, const std::string& what)
{
    for (const jorv::Note& n : notes) {
        EXPECT_GE(n.start, 0.0) << what;
        EXPECT_LE(n.start + n.len, 4.0 * bars + kEps) << what << ": a note at beat " << n.start << " runs past the bar";
    }
}

struct Sheet {
    std::string name;
    std::vector<lib::SheetPattern> patterns;
};

const std::vector<Sheet>& sheets()
{
    static const std::vector<Sheet> kSheets = [] {
        std::vector<Sheet> out;
        for (const std::string& name : lib::genreSheetNames())
            out.push_back({name, lib::sheetPatterns(lib::genreSheet(name))});
        return out;
    }();
    return kSheets;
}

} // namespace

TEST(GenreSheetPatterns, EveryBlockReadsInItsGridAndRendersInsideItsBars)
{
    EXPECT_EQ(sheets().size(), 15u);
    int blocks = 0;
    for (const Sheet& sheet : sheets()) {
        for (const lib::SheetPattern& p : sheet.patterns) {
            ++blocks;
            const std::string what = sheet.name + " / " + p.name;
            SCOPED_TRACE(what);
            EXPECT_FALSE(p.name.empty());
            ASSERT_TRUE(p.bars == 1 || p.bars == 2);
            if (p.swing)
                EXPECT_TRUE(*p.swing >= 50 && *p.swing <= 75) << *p.swing;
            if (p.tempo)
                EXPECT_TRUE(*p.tempo >= 60 && *p.tempo <= 200) << *p.tempo;
            ASSERT_FALSE(p.lines.empty());

            if (p.instrument == "drums") {
                std::vector<std::pair<std::string, std::string>> padLanes;
                std::size_t hits = 0;
                for (const auto& [lane, text] : p.lines) {
                    EXPECT_EQ(drumLanes().count(lane), 1u) << lane << " is no kit lane";
                    const lib::RawPart read = lib::parseDrumLane(text);
                    EXPECT_TRUE(read.ok) << lane << ": " << text;
                    EXPECT_EQ(read.bars, p.bars) << lane << ": " << text;
                    const std::vector<jorv::Note> notes
                        = lib::sanitisePart(read.notes, lib::fillLaneInstrument(lane), p.bars, -1);
                    EXPECT_EQ(notes.size(), read.notes.size()) << lane;
                    expectInsideBars(notes, p.bars, lane);
                    hits += notes.size();
                    if (lib::kitPadForLane(lane) >= 0)
                        padLanes.emplace_back(lane, text);
                }
                EXPECT_GT(hits, 0u);
                const lib::KitLanes kit = lib::readKitLanes(padLanes);
                EXPECT_TRUE(kit.ok);
                if (!padLanes.empty()) {
                    EXPECT_EQ(kit.bars, p.bars);
                    const std::vector<jorv::Note> kitNotes = lib::sanitiseKitPart(kit.pads, p.bars);
                    EXPECT_FALSE(kitNotes.empty());
                    expectInsideBars(kitNotes, p.bars, "kit");
                }
                continue;
            }

            ASSERT_EQ(p.lines.size(), 1u) << "one grid line";
            const bool chords = p.instrument == "chords";
            ASSERT_EQ(p.lines[0].first, chords ? "chords" : "notes");
            ASSERT_TRUE(p.instrument == "bass" || p.instrument == "melody" || p.instrument == "other" || chords)
                << p.instrument;
            const std::string& text = p.lines[0].second;
            const lib::RawPart read = lib::parsePitchedGrid(text, true);
            EXPECT_TRUE(read.ok) << text;
            EXPECT_EQ(read.bars, p.bars) << text;
            ASSERT_FALSE(read.notes.empty());
            for (const lib::RawNote& n : read.notes)
                EXPECT_LE(n.start + n.length, 4.0 * p.bars + kEps) << "a hold runs past the bar";
            const int instrument = instrumentOfRole(p.instrument);
            const std::vector<jorv::Note> notes = lib::sanitisePart(read.notes, instrument, p.bars, 0);
            EXPECT_FALSE(notes.empty());
            if (!chords)
                EXPECT_EQ(notes.size(), read.notes.size());
            expectInsideBars(notes, p.bars, p.instrument);
            // A chord line played on keys keeps every tone of every chord.
            if (chords)
                EXPECT_EQ(lib::sanitisePart(read.notes, 12, p.bars, 0).size(), read.notes.size());
        }
    }
    EXPECT_EQ(blocks, 405);
}

TEST(GenreSheetPatterns, ChordLinesNameOnlyKnownChords)
{
    for (const Sheet& sheet : sheets()) {
        for (const lib::SheetPattern& p : sheet.patterns) {
            if (p.instrument != "chords")
                continue;
            SCOPED_TRACE(sheet.name + " / " + p.name);
            std::istringstream tokens(lineOf(p, "chords"));
            std::string token;
            int struck = 0;
            while (tokens >> token) {
                if (token == "." || token == "-" || token == "|")
                    continue;
                if (token.back() == '!' || token.back() == '~')
                    token.pop_back();
                const std::optional<lib::ChordStep> step = lib::readChordToken(token, 4);
                ASSERT_TRUE(step.has_value()) << token;
                EXPECT_FALSE(step->quality.empty()) << token << ": every chord names its quality";
                EXPECT_EQ(step->bass, -1) << token;
                EXPECT_TRUE(step->root >= 0 && step->root <= 11) << token;
                ++struck;
            }
            EXPECT_GE(struck, 1);
        }
    }
}

TEST(GenreSheetPatterns, DrumsPutEachGenresKickAndBackbeatInPlace)
{
    for (const Sheet& sheet : sheets()) {
        const auto rules = drumRules().find(sheet.name);
        ASSERT_NE(rules, drumRules().end()) << sheet.name;
        int grooves = 0;
        for (const lib::SheetPattern& p : sheet.patterns) {
            if (p.instrument != "drums" || isFill(p))
                continue;
            ++grooves;
            SCOPED_TRACE(sheet.name + " / " + p.name);
            // Per bar and step: the lanes that sound there.
            std::vector<std::set<std::string>> sounding(static_cast<std::size_t>(16 * p.bars));
            for (const auto& [lane, text] : p.lines)
                for (const lib::RawNote& n : lib::parseDrumLane(text).notes) {
                    const auto step = static_cast<std::size_t>(std::lround(n.start * 4.0));
                    if (step < sounding.size())
                        sounding[step].insert(lane);
                }
            for (const DrumRule& rule : rules->second)
                for (int bar = 0; bar < p.bars; ++bar)
                    for (int step : rule.steps) {
                        const auto& at = sounding[static_cast<std::size_t>(16 * bar + step)];
                        const bool hit = std::any_of(
                            at.begin(), at.end(), [&](const std::string& l) { return rule.lanes.count(l); });
                        EXPECT_TRUE(hit) << rule.what << ": nothing on step " << step + 1 << " of bar " << bar + 1;
                    }
        }
        EXPECT_EQ(grooves, 4) << sheet.name;
    }
}

TEST(GenreSheetPatterns, BassLinesLandOnChordTonesOfTheirSheetsProgressions)
{
    for (const Sheet& sheet : sheets()) {
        std::vector<Progression> progressions;
        for (const lib::SheetPattern& p : sheet.patterns)
            if (p.instrument == "chords")
                progressions.push_back(progressionOf(p));
        ASSERT_FALSE(progressions.empty()) << sheet.name;
        for (const lib::SheetPattern& p : sheet.patterns) {
            if (p.instrument != "bass")
                continue;
            SCOPED_TRACE(sheet.name + " / " + p.name);
            const lib::RawPart read = lib::parsePitchedGrid(lineOf(p, "notes"), true);
            // A fill is one bar played in place of a section's last: it may sit over any one
            // bar of a progression.
            std::vector<Progression> harmonies = progressions;
            if (isFill(p))
                for (const Progression& prog : progressions)
                    for (int bar = 1; 4.0 * bar < prog.beats + kEps && prog.beats > 4.0 + kEps; ++bar) {
                        Progression one {prog.name + " bar " + std::to_string(bar), 4.0, {}};
                        const double from = 4.0 * (bar - 1);
                        one.chords.push_back({0.0, chordAt(prog, from).pcs});
                        for (const ChordOnset& c : prog.chords)
                            if (c.start > from + kEps && c.start < from + 4.0 - kEps)
                                one.chords.push_back({c.start - from, c.pcs});
                        harmonies.push_back(std::move(one));
                    }
            std::string misses;
            bool fits = false;
            for (const Progression& prog : harmonies) {
                std::string miss;
                if (sitsOnChordTones(read.notes, 4.0 * p.bars, prog, miss)) {
                    fits = true;
                    break;
                }
                misses += "\n  " + miss;
            }
            EXPECT_TRUE(fits) << "fits none of the sheet's progressions:" << misses;
        }
    }
}

TEST(GenreSheetPatterns, FillsReachTheBandUnderNamesOfTheirOwn)
{
    // A band of one strip per drum instrument, and a kit that holds every pad.
    const std::array<int, 8> band {0, 2, 3, 5, 1, 7, 4, 6};
    const std::array<int, 8> kitBand {lib::kBandKit, -1, -1, -1, -1, -1, -1, -1};
    const std::array<std::uint8_t, 8> noPads {};
    const std::array<std::uint8_t, 8> allPads {0xFF, 0, 0, 0, 0, 0, 0, 0};
    for (const Sheet& sheet : sheets()) {
        SCOPED_TRACE(sheet.name);
        const std::string_view text = lib::genreSheet(sheet.name);
        std::set<std::string> names;
        std::size_t drumFills = 0;
        for (const lib::SheetPattern& p : sheet.patterns) {
            if (!isFill(p))
                continue;
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.bars, 1) << "a fill is the last bar of a section";
            EXPECT_TRUE(p.instrument == "drums" || p.instrument == "bass") << p.instrument;
            const std::string button = lib::fillCellName(p.name);
            EXPECT_NE(button, "FILL");
            EXPECT_TRUE(names.insert(button).second) << button << " names two fills";
            if (p.instrument == "drums") {
                ++drumFills;
                continue;
            }
            const std::vector<jorv::Note> bar = lib::readFillLane(lineOf(p, "notes"), 11, 0);
            EXPECT_FALSE(bar.empty());
            expectInsideBars(bar, 1, "bass fill");
        }
        EXPECT_GE(drumFills, 4u);

        const std::vector<lib::FillIdea> onStrips = lib::sheetFills(text, band, 8, noPads);
        EXPECT_EQ(onStrips.size(), drumFills) << "every drum fill plays on a band of drum strips";
        const std::vector<lib::FillIdea> onKit = lib::sheetFills(text, kitBand, 8, allPads);
        EXPECT_EQ(onKit.size(), drumFills) << "every drum fill plays on a kit";
        for (const lib::FillIdea& idea : onKit) {
            EXPECT_TRUE(names.count(idea.name)) << idea.name;
            expectInsideBars(idea.parts[0], 1, idea.name);
        }
    }
}
