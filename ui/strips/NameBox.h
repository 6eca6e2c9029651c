// What a strip's name box says and marks: the slot name of its family or instrument, the
// synth preset, kit or song title it shows instead, whether the live sound still equals the
// stored preset or kit of that name, and which pick list a press opens.
#pragma once

#include "jorv/engine/SessionData.h"
#include "ui/strips/StripMenus.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

namespace jorv::ui::namebox {

// "KEYS/PIANO – MONO", "CHORDS – POLY", "DRUMS-BASS": the family's name without an
// instrument, else the role name or the instrument's word, with the voicing of keys and
// chords after an en dash; in capitals.
juce::String slotName(int family, int instrument, const std::string& roleName);
// The same without the voicing.
juce::String slotNameShort(int family, int instrument, const std::string& roleName);

struct Facts {
    int mode = 0;
    juce::String synthName; // the player's synth patch name
    juce::String kitName; // the strip's kit name
    bool isTrack = false;
    juce::String songTitle, songShortTitle;
    int family = 0;
    int instrument = -1;
    std::string roleName;
};
struct Texts {
    juce::String full;
    juce::String shortText;
    bool preset = false; // a SYNTH or KIT player: a stored preset's or kit's name
    juce::String tooltip;
    juce::String key() const { return full + "\n" + shortText; }
};
Texts texts(const Facts& f);

// Whether the live kit differs from the stored one: the key source, any pad's sample, its
// volume or drive by more than 0.0005, and the duck flag of the pads that read it (1, 2).
bool kitChanged(const SessionData::Player::Kit& live, const SessionData::Player::Kit& stored);

// A press of the name box counts as a second press when a list is open, or when the open
// list closed no more than 40 ms before the press began (the same click closed it).
bool secondPress(bool listOpen, std::int64_t openedAt, std::int64_t closedAt, std::int64_t pressAt);
// The list a press opens: the next after the last for a second press, else the kits for a
// KIT player, the synth presets for a SYNTH player and the instruments otherwise.
StripList listToOpen(bool second, StripList last, bool bound, int mode);

} // namespace jorv::ui::namebox
