/*
 * Composes the texts of a build from counts and settings handed in by the caller. The functions
 * keep no state between calls, so the same arguments give the same text.
 */
#include "ui/create/BuildLines.h"

#include "app/Utf8Text.h"
#include "jorv/library/Instruments.h"

namespace jorv::ui::create {

namespace {

// The escapes are UTF-8 bytes, so they go through fromUTF8; a juce::String made straight from a
// char pointer expects plain ASCII.
const juce::String kMid = juce::String::fromUTF8(" \xc2\xb7 "); // " · "
const juce::String kDash = juce::String::fromUTF8(" \xe2\x80\x94 "); // " — "

// A space goes before each word, so the result can follow a colon directly: bits 6 (binary 00110)
// give " bass chords". Bits above the fifth are ignored.
juce::String roleWords(int bits)
{
    juce::String out;
    for (int b = 0; b < static_cast<int>(kRoleWords.size()); ++b) {
        if ((bits & (1 << b)) != 0)
            out << " " << kRoleWords[static_cast<std::size_t>(b)];
    }
    return out;
}

} // namespace

juce::String statusLine(const BuildProgress& p, int arrangersPending, int songRow, bool anchorCaptured,
    std::optional<int> tempo, const juce::String& note)
{
    juce::String line = juce::String(p.landed) + " of 8";
    if (p.sequenced > 0)
        line << ", " << p.sequenced << " sequenced";
    if (p.grooved > 0)
        line << ", " << p.grooved << " groove";
    if (p.parked > 0)
        line << ", " << p.parked << " parked on loop strips";
    if (tempo)
        line << " at " << *tempo;
    // One stage is shown at a time: pending writers hide pending arrangers, and both hide the
    // finished song. Rows count from 0, so row 0 reads "song on row 1".
    if (p.writersPending != 0)
        line << kMid << "writing:" << roleWords(p.writersPending);
    else if (arrangersPending != 0)
        line << kMid << "arranging the song:" << roleWords(arrangersPending);
    else if (songRow >= 0 && anchorCaptured)
        line << kMid << "song on row " << (songRow + 1);
    if (note.isNotEmpty())
        line << kMid << note;
    else if (p.note.isNotEmpty())
        line << kMid << p.note;
    return line;
}

juce::String rndOnlyMessage(int randomized, int asked)
{
    if (randomized <= 0)
        return "nothing to randomize" + kDash + "point the strips at instruments the library holds";
    juce::String m = juce::String(randomized) + (randomized == 1 ? " strip" : " strips") + " randomized";
    if (asked > randomized)
        m << ", " << (asked - randomized) << " with nothing indexed";
    return m;
}

juce::String settingsLine(const CreateSettings& s)
{
    // The dash loses its trailing space because the loop puts a space before each slot number.
    juce::String line = "build: settings" + kDash.trimEnd();
    for (int i = 0; i < CreateSettings::kSlots; ++i) {
        const auto& slot = s.slots[static_cast<std::size_t>(i)];
        line << " " << (i + 1) << ":";
        if (!slot.on) {
            line << "keep";
            continue;
        }
        line << (slot.source == CreateSettings::Midi ? "midi" : slot.source == CreateSettings::Rnd ? "rnd" : "ai");
        // Details follow AI slots only. A kit wins over a preset and a preset over an instrument;
        // an instrument outside the table leaves a bare "ai".
        if (slot.source != CreateSettings::Ai)
            continue;
        if (slot.kit)
            line << "(kit)";
        else if (!slot.preset.empty())
            line << "(synth " << fromUtf8(slot.preset) << ")";
        else if (slot.instrument >= 0 && slot.instrument < library::kInstrumentCount)
            line << "(" << library::kInstruments[static_cast<std::size_t>(slot.instrument)] << ")";
    }
    if (s.keepBpm)
        line << kMid << "keep bpm";
    if (s.keepKey)
        line << kMid << "keep key";
    return line;
}

juce::String byNameStatus(int filled, std::optional<int> tempo, int midiSlots)
{
    juce::String text = juce::String(filled) + " of 8";
    if (tempo)
        text << " at " << *tempo;
    text << kDash << "no model, name parser only";
    if (midiSlots > 0)
        text << ", " << midiSlots << " MIDI-only strips need a key";
    return text;
}

const char* sharpName(int pitchClass)
{
    static constexpr std::array<const char*, 12> kNames {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again: -1 gives 11, "B", and 14 gives 2, "D".
    return kNames[static_cast<std::size_t>(((pitchClass % 12) + 12) % 12)];
}

} // namespace jorv::ui::create
