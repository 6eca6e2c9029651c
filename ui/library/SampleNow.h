// NOW as the session makes it: the tempo and key the samples browser matches against. By
// default the bar's (the transport tempo, the master bar's key and mood); while a song plays on
// a TRACK deck, that song's key moved by the deck's PITCH, at the transport tempo. The main
// window gathers what it knows into a `Session` and asks here; nothing is kept between calls.
// Message thread (plain values only).
#pragma once

#include "jorv/harmony/SongKey.h"
#include "services/library/SampleMatch.h"

#include <juce_core/juce_core.h>

#include <array>

namespace jorv::ui::samplenow {

// One player as NOW looks at it.
struct Deck {
    bool track = false; // holds a song as a TRACK deck
    bool playing = false; // its run state is playing
    bool muted = false;
    float pitch = 0.0f; // PITCH in semitones
    jorv::track::SongKey key; // the song's key (the user's when set); tonic -1 when unknown
    juce::String name; // what the player's strip shows
    double gridBpm = 0.0; // the song's grid tempo; 0 or less when none
};

struct Session {
    bool playing = false; // the transport runs
    double bpm = 0.0;
    int barRoot = 0; // the master bar's key root, 0-11
    int barMood = 0; // its mood index: 0 minor, 1 major, 2 dorian, 3 phrygian, 4 mixolydian
    int master = -1; // the player with the DJ-key MASTER flag, -1 none
    std::array<Deck, 24> decks {};
};

// The player whose TRACK deck sets NOW, or -1: only while the transport plays; a deck qualifies
// when it is not `skip`, holds a song, plays and is not muted; the MASTER deck when it
// qualifies, else the lowest-numbered one.
int nowDeck(const Session& session, int skip);

// NOW, with its short label and longer tip written through the pointers that are given (both
// texts are skipped when neither is).
samplematch::Now matchNow(const Session& session, juce::String* label, juce::String* tip);

} // namespace jorv::ui::samplenow
