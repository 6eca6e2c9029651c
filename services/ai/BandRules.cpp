/*
 * Settles which role each of eight strips plays and fills in missing core roles. `settle` first
 * corrects the roles with `fits` and `defaultRoleOf`; then, unless the brief wants its own band,
 * it looks for open strips to give up and has `fillFor` choose a sample, synth or kit from the
 * stock. The role words serve prompts, answers and notes alike, and `briefSays` searches a brief
 * for whole words. The tables are constant and indexed by role or instrument number, so their
 * order must match those numbers.
 */
#include "services/ai/BandRules.h"

#include "jorv/library/Instruments.h"

#include <algorithm>

namespace jorv::ui::band {

namespace {

// The word of role number r stands at r - 1, so reordering either side alone changes what every
// word means.
constexpr std::array<const char*, kRoleCount> kWords {
    "CHORDS", "BASS", "MAIN MELODY", "ARP", "DRUM KIT", "TOP LOOP", "AMBIENT", "DRUM LOOP", "PERC", "FX"};

// The six roles a default band holds, in the order missing ones are counted and added.
constexpr std::array<Role, 6> kCore {
    Role::drumKit, Role::bass, Role::chords, Role::mainMelody, Role::topLoop, Role::arp};

// Indexed by instrument number; the entries must keep the order of the `Instrument` values below.
constexpr std::array<Role, 18> kRoleOfInstrument {
    Role::drumKit, // kick
    Role::drumKit, // toms
    Role::drumKit, // snare
    Role::drumKit, // claps
    Role::perc, // percussion
    Role::drumKit, // hihat
    Role::perc, // shakers
    Role::drumKit, // cymbals
    Role::topLoop, // top-loops
    Role::drumLoop, // drum-loops
    Role::bass, // 808
    Role::bass, // bass
    Role::chords, // keys/piano
    Role::chords, // chords
    Role::mainMelody, // leads
    Role::mainMelody, // vocals
    Role::ambient, // ambient
    Role::fx, // fx
};

// Unscoped, so the names compare directly with a strip's `instrument`. `instrumentWord` uses the
// same numbers as positions in `library::kInstruments`.
enum Instrument : int {
    kick = 0,
    toms = 1,
    snare = 2,
    claps = 3,
    percussion = 4,
    hihat = 5,
    shakers = 6,
    cymbals = 7,
    topLoops = 8,
    drumLoops = 9,
    eightOhEight = 10,
    bassInstrument = 11,
    keys = 12,
    chordsInstrument = 13,
    leads = 14,
    vocals = 15,
    ambientInstrument = 16,
    fxInstrument = 17,
};

// The four roles outside `kCore`; `settle` may give up an open strip playing one of them for a
// missing core role.
bool isExtra(Role role)
{
    return role == Role::ambient || role == Role::drumLoop || role == Role::perc || role == Role::fx;
}

// Makes spellings comparable by keeping only ASCII letters and digits: "Main-melody" and "MAIN
// MELODY" both become "MAINMELODY".
std::string compacted(std::string_view word)
{
    std::string out;
    for (const char c : word) {
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// Letters and digits lower-cased, every run of other characters one space between words.
std::string normalised(std::string_view text)
{
    std::string out;
    bool gap = false;
    // Writes the pending space only when another word character follows, so the result has no
    // space at either end. `briefSays` relies on that.
    const auto put = [&](char c) {
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += c;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z')
                put(static_cast<char>(b - 'A' + 'a'));
            else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))
                put(static_cast<char>(b));
            else
                gap = true;
            continue;
        }
        // The UTF-8 no-break space separates words like a plain one.
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xa0) {
            gap = true;
            ++i;
            continue;
        }
        // Covers U+2010 to U+201F, which hold the hyphens, dashes and curly quotes, so an en dash
        // between two words splits them. Other non-ASCII bytes are kept unchanged as parts of a
        // word.
        if (b == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0x90 && third <= 0x9f) {
                gap = true;
                i += 2;
                continue;
            }
        }
        put(static_cast<char>(b));
    }
    return out;
}

std::string instrumentWord(int instrument)
{
    return instrument >= 0 && instrument < library::kInstrumentCount
        ? library::kInstruments[static_cast<std::size_t>(instrument)]
        : "";
}

// How an added strip is described in its note.
std::string addedWhat(const Strip& s)
{
    // The engine is asked first because an added kit carries instrument 0, which would otherwise
    // be named as an ordinary instrument.
    if (s.engine == kKit)
        return "a KIT";
    if (s.engine == kSynth)
        return "the SYNTH, " + s.preset;
    return instrumentWord(s.instrument);
}

// The strip stays open, yet `settle` does not take it again in the same run: its new role is
// neither an extra nor a duplicate.
Strip made(std::uint8_t engine, int instrument, Role role, std::string preset = {})
{
    Strip s;
    s.instrument = instrument;
    s.engine = engine;
    s.role = role;
    s.open = true;
    s.preset = std::move(preset);
    return s;
}

// Has no range check: the instrument must be 0 to 17.
int at(const std::array<std::int32_t, 18>& counts, int instrument)
{
    return counts[static_cast<std::size_t>(instrument)];
}

} // namespace

// A number outside the table gives an empty word, never null, so the result can be appended to a
// string.
const char* roleWord(Role role)
{
    const auto r = static_cast<int>(role);
    return r >= 1 && r <= kRoleCount ? kWords[static_cast<std::size_t>(r - 1)] : "";
}

// The whole compacted word must match: "top-loop" is found, "bass line" is not. The spellings
// after the loop are further accepted names for the same roles.
std::optional<Role> roleFromWord(std::string_view word)
{
    const std::string c = compacted(word);
    if (c.empty())
        return std::nullopt;
    for (int r = 1; r <= kRoleCount; ++r)
        if (c == compacted(kWords[static_cast<std::size_t>(r - 1)]))
            return static_cast<Role>(r);
    if (c == "MELODY")
        return Role::mainMelody;
    if (c == "PERCUSSION" || c == "PERCRHYTHM")
        return Role::perc;
    if (c == "LONGSTRING" || c == "AMBIENTLONGSTRING")
        return Role::ambient;
    if (c == "SECONDDRUMLOOP")
        return Role::drumLoop;
    return std::nullopt;
}

// Quotes the words from the table that `roleFromWord` compares with, so an answer repeating one of
// them is recognised.
std::string rolesForPrompt()
{
    std::string out;
    for (const char* word : kWords) {
        if (!out.empty())
            out += ", ";
        out += '"';
        out += word;
        out += '"';
    }
    return out;
}

// Indexed like `kWords`: CHORDS comes first and gives 2, BASS gives 1. A role outside the table
// gives -1.
int sectionOfRole(Role role)
{
    static constexpr std::array<int, kRoleCount> kSections {2, 1, 3, 4, 0, 0, 4, 0, 0, 4};
    const auto r = static_cast<int>(role);
    return r >= 1 && r <= kRoleCount ? kSections[static_cast<std::size_t>(r - 1)] : -1;
}

Role defaultRoleOf(int instrument)
{
    return instrument >= 0 && instrument < 18 ? kRoleOfInstrument[static_cast<std::size_t>(instrument)] : Role::none;
}

// A kit is judged by its engine alone, whatever its instrument. The same instrument can suit
// several roles: toms fit both DRUM KIT and PERC, but not when the synth plays them.
bool fits(Role role, int instrument, std::uint8_t engine)
{
    if (engine == kKit)
        return role == Role::drumKit;
    const bool synth = engine == kSynth;
    const auto is = [instrument](std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), instrument) != list.end();
    };
    switch (role) {
    case Role::chords:
        return is({keys, chordsInstrument});
    case Role::bass:
        return is({eightOhEight, bassInstrument});
    case Role::mainMelody:
        return is({keys, leads, vocals});
    case Role::arp:
        // The ambient instrument can play an arp only through the synth; keys are likewise
        // accepted as AMBIENT only there.
        return is({keys, leads}) || (synth && instrument == ambientInstrument);
    case Role::drumKit:
        return !synth && is({kick, toms, snare, claps, hihat, cymbals});
    case Role::topLoop:
        return !synth && is({percussion, hihat, shakers, topLoops});
    case Role::ambient:
        return instrument == ambientInstrument || (synth && instrument == keys);
    case Role::drumLoop:
        return !synth && instrument == drumLoops;
    case Role::perc:
        return !synth && is({toms, percussion, shakers});
    case Role::fx:
        return instrument == fxInstrument;
    default:
        return false;
    }
}

bool briefSays(std::string_view brief, std::string_view phrase)
{
    const std::string p = normalised(phrase);
    // Phrases of one or two characters, or without an ASCII letter, are never found: "fx" and
    // "808" both give false.
    if (p.size() <= 2 || std::none_of(p.begin(), p.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return false;
    // The added spaces make it match whole words only: "arp" is not found in "sharp lead", but is
    // in "an arp, please".
    return (" " + normalised(brief) + " ").find(" " + p + " ") != std::string::npos;
}

// Prefers samples the library holds and falls back to a synth preset. DRUM KIT and TOP LOOP have
// no synth fallback, so they can give none.
std::optional<Strip> fillFor(Role role, const Stock& stock, const std::array<Strip, 8>& strips)
{
    switch (role) {
    case Role::chords:
        if (at(stock.playable, keys) > 0)
            return made(kSample, keys, role);
        return made(kSynth, keys, role, "POLY STAB");
    case Role::bass:
        if (at(stock.playable, bassInstrument) > 0)
            return made(kSample, bassInstrument, role);
        if (at(stock.playable, eightOhEight) > 0)
            return made(kSample, eightOhEight, role);
        return made(kSynth, bassInstrument, role, "HOUSE BASS");
    case Role::mainMelody:
        if (at(stock.playable, leads) > 0)
            return made(kSample, leads, role);
        return made(kSynth, leads, role, "SQUARE LEAD");
    case Role::arp:
        // Shares the melody's instrument when that is a keys or lead sample in stock. `kCore` puts
        // the melody before the arp, so a melody that `settle` has just added is seen too.
        for (const Strip& s : strips)
            if (s.role == Role::mainMelody && s.engine == kSample && (s.instrument == keys || s.instrument == leads)
                && at(stock.playable, s.instrument) > 0)
                return made(kSample, s.instrument, role);
        return made(kSynth, keys, role, "TRANCE PLUCK");
    case Role::drumKit:
        if (stock.kitPads > 0)
            return made(kKit, 0, role);
        return std::nullopt;
    case Role::topLoop:
        // Tries the instruments in order of preference and counts only loops, not everything
        // playable.
        for (const int instrument : {topLoops, percussion, shakers})
            if (at(stock.loops, instrument) > 0)
                return made(kSample, instrument, role);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Works on a copy of the strips. `changed` marks only strips filled by the second half; a
// corrected role shows in the notes alone.
Verdict settle(const std::array<Strip, 8>& strips, bool ownBand, const Stock& stock)
{
    Verdict v;
    v.strips = strips;
    for (std::size_t i = 0; i < 8; ++i) {
        Strip& s = v.strips[i];
        const bool kit = s.engine == kKit;
        // A negative instrument without a kit means an empty strip. Clearing its role lets the
        // search below find it as empty.
        if (s.instrument < 0 && !kit) {
            s.role = Role::none;
            continue;
        }
        const Role own = kit ? Role::drumKit : defaultRoleOf(s.instrument);
        if (s.role == Role::none) {
            s.role = own;
            continue;
        }
        // For example, a snare sample given BASS gets a note and becomes DRUM KIT.
        if (!fits(s.role, s.instrument, s.engine)) {
            v.notes.push_back("strip " + std::to_string(i) + ": " + roleWord(s.role) + " does not fit "
                + (kit ? std::string("a KIT") : instrumentWord(s.instrument)) + ", plays " + roleWord(own));
            s.role = own;
        }
    }
    // Comes after the corrections, so an own band still has its unfitting roles put right.
    if (ownBand) {
        v.notes.emplace_back("the brief asked for its own band: the default six are not enforced");
        return v;
    }

    // Counts only roles on strips that are not open. A core role on an open strip is therefore
    // listed here too and reserves one of the free strips.
    std::vector<Role> missing;
    for (const Role role : kCore)
        if (std::none_of(
                v.strips.begin(), v.strips.end(), [role](const Strip& s) { return !s.open && s.role == role; }))
            missing.push_back(role);
    const auto free = static_cast<std::size_t>(
        std::count_if(v.strips.begin(), v.strips.end(), [](const Strip& s) { return s.open; }));
    // Drops from the end of the `kCore` order: with bass, chords, melody and arp missing and two
    // strips free, bass and chords stay.
    if (free < missing.size()) {
        for (std::size_t m = free; m < missing.size(); ++m)
            v.notes.push_back("only " + std::to_string(free) + " strips free: no " + roleWord(missing[m]));
        missing.resize(free);
    }

    for (const Role role : missing) {
        // Here open strips count as well, so a role that one already plays is left where it is.
        if (std::any_of(v.strips.begin(), v.strips.end(), [role](const Strip& s) { return s.role == role; }))
            continue;
        // Four searches follow, from the least loss to the greatest. Each runs only while `target`
        // is negative, so their order is the priority. The first takes the lowest open strip
        // without a role.
        int target = -1;
        for (int i = 0; i < 8 && target < 0; ++i)
            if (v.strips[static_cast<std::size_t>(i)].open && v.strips[static_cast<std::size_t>(i)].role == Role::none)
                target = i;
        // Next, an open extra with at least two extras before it, open or not. With extras on
        // strips 0, 1 and 4, strip 4 goes if it is open. Starting at 2 is enough, since two strips
        // must come before it.
        for (int i = 2; i < 8 && target < 0; ++i) {
            const Strip& s = v.strips[static_cast<std::size_t>(i)];
            const auto extrasBefore
                = std::count_if(v.strips.begin(), v.strips.begin() + i, [](const Strip& b) { return isExtra(b.role); });
            if (s.open && isExtra(s.role) && extrasBefore >= 2)
                target = i;
        }
        // Next, an open strip whose role another strip also plays. Searching from the end keeps
        // the earlier one: with BASS open on 2 and 6, strip 6 goes.
        for (int i = 7; i >= 0 && target < 0; --i) {
            const Strip& s = v.strips[static_cast<std::size_t>(i)];
            if (!s.open || s.role == Role::none)
                continue;
            for (int j = 0; j < 8; ++j)
                if (j != i && v.strips[static_cast<std::size_t>(j)].role == s.role)
                    target = i;
        }
        // Last, the first open extra, even one of the first two.
        for (int i = 0; i < 8 && target < 0; ++i)
            if (v.strips[static_cast<std::size_t>(i)].open && isExtra(v.strips[static_cast<std::size_t>(i)].role))
                target = i;
        if (target < 0) {
            v.notes.push_back(std::string("no free strip for ") + roleWord(role));
            continue;
        }
        // Asked before anything is overwritten, so when the stock has nothing for the role the
        // target strip keeps what it had.
        const auto fill = fillFor(role, stock, v.strips);
        if (!fill) {
            v.notes.push_back(std::string("nothing in the library can play ") + roleWord(role));
            continue;
        }
        Strip& t = v.strips[static_cast<std::size_t>(target)];
        // Saved before the whole strip is replaced, because the note names the role that gave way,
        // as in "strip 5: ARP added (the SYNTH, TRANCE PLUCK, in place of FX)".
        const Role old = t.role;
        t = *fill;
        v.changed[static_cast<std::size_t>(target)] = true;
        std::string note = "strip " + std::to_string(target) + ": " + roleWord(role) + " added (" + addedWhat(t);
        note += old == Role::none ? std::string(", on an empty strip)")
                                  : std::string(", in place of ") + roleWord(old) + ")";
        v.notes.push_back(note);
    }
    return v;
}

} // namespace jorv::ui::band
