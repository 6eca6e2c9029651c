/*
 * Chooses the deck that sets NOW and works out the tempo and key to match samples against.
 * matchNow asks nowDeck for the deck, offers its key and pitch to landingKey, and keeps the bar's
 * key when that gives no result. The tempo is the session's in either case. The label and tip are
 * composed last from the values already chosen, so asking for them cannot change the answer.
 */
#include "ui/library/SampleNow.h"

#include "jorv/harmony/KeyAnchors.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::samplenow {

namespace {

// Indexed by the session's barMood, so the order must stay as it is.
constexpr const char* kNowModeWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};

// Dorian and phrygian fall on the minor side, as does any scale word not named here.
bool nowMajorFamily(const std::string& scale)
{
    return scale == "major" || scale == "mixolydian";
}

// The range check comes first, so a master of -1 can be passed straight in.
bool nowDeckQualifies(const Session& s, int p, int skip)
{
    if (p < 0 || p >= static_cast<int>(s.decks.size()) || p == skip)
        return false;
    const Deck& d = s.decks[static_cast<std::size_t>(p)];
    return d.track && d.playing && !d.muted;
}

// Half away from zero, as every displayed rounding of the browser.
long nowRoundAway(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The limit fits a 32-bit long, so the cast below cannot overflow. Mirroring negative values
    // around the floor turns -2.5 into -3, as 2.5 becomes 3.
    v = std::clamp(v, -1e9, 1e9);
    return static_cast<long>(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

juce::String nowOneDecimal(double v)
{
    // 127.96 becomes 1279.6, then 1280, and is shown as 128.0.
    const double r = static_cast<double>(nowRoundAway(v * 10.0)) / 10.0;
    return juce::String(r, 1);
}

} // namespace

int nowDeck(const Session& s, int skip)
{
    if (!s.playing)
        return -1;
    if (nowDeckQualifies(s, s.master, skip))
        return s.master;
    for (int p = 0; p < static_cast<int>(s.decks.size()); ++p)
        if (nowDeckQualifies(s, p, skip))
            return p;
    return -1;
}

samplematch::Now matchNow(const Session& s, juce::String* label, juce::String* tip)
{
    samplematch::Now now;
    now.root = 0;
    now.minor = true;
    now.scale = "minor";
    now.deckKey = false;
    now.deck = -1;
    now.songKey = false;
    now.keyPending = false;
    now.bpm = s.bpm;

    const int barRoot = s.barRoot;
    const std::string barScale = kNowModeWords[std::clamp(s.barMood, 0, 4)];

    jorv::track::SongKey song; // tonic -1: none
    float pitch = 0.0f;
    const int d = nowDeck(s, -1);
    const Deck* deck = d >= 0 ? &s.decks[static_cast<std::size_t>(d)] : nullptr;
    if (deck != nullptr) {
        now.deck = d;
        if (deck->key.tonic >= 0 && deck->key.tonic <= 11) {
            song = deck->key;
            pitch = deck->pitch;
        } else {
            // The deck still sets NOW, but its song has no usable key yet, so song keeps its tonic
            // of -1.
            now.keyPending = true;
        }
    }

    int root = barRoot;
    std::string scale = barScale;
    if (const auto landed = jorv::library::landingKey(barRoot, barScale, song, pitch)) {
        root = landed->first;
        scale = landed->second;
        now.songKey = true;
    }
    now.root = root;
    now.scale = scale;
    now.minor = !nowMajorFamily(scale);
    // Differs from songKey: this one says the deck's song has a known key, while songKey says
    // landingKey returned a key to use.
    now.deckKey = now.deck >= 0 && song.tonic >= 0 && song.tonic <= 11;

    if (label == nullptr && tip == nullptr)
        return now;

    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    juce::String l, t;
    if (deck == nullptr) {
        l = "from the bar";
        t = "The bar's BPM and KEY - play a TRACK and NOW follows it";
    } else {
        const juce::String n = "TRACK " + juce::String(d + 1);
        // The short label gives up the name while the key is pending; the tip keeps it.
        l = n + dot + (now.keyPending ? juce::String::fromUTF8("key \xe2\x80\xa6") : deck->name);
        t = n + dot + deck->name;
        if (now.deckKey) {
            // The code is that of the song's own key, before PITCH. The shift follows in whole
            // semitones and is left out when it rounds to zero: 0.4 adds nothing, 0.6 adds "moved
            // 1".
            t << dot << juce::String(samplematch::camelotCode(song.tonic, song.minor));
            const long moved = nowRoundAway(pitch);
            if (moved != 0)
                t << " moved " << juce::String(static_cast<juce::int64>(moved)) << " by its PITCH";
        }
        if (deck->gridBpm > 0.0)
            t << "\nits grid " << nowOneDecimal(deck->gridBpm) << " BPM, played at the master's "
              << nowOneDecimal(now.bpm);
        t << (now.songKey ? "\nsamples land in this song's key, not the bar's" : "\nsamples land in this key");
    }
    if (label != nullptr)
        *label = l;
    if (tip != nullptr)
        *tip = t;
    return now;
}

} // namespace jorv::ui::samplenow
