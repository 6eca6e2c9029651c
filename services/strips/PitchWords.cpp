/*
 * Words a track's pitch block from a Key or a State, without keeping anything between calls. The
 * key list is built by moving the song's key through each shift and naming the result, and
 * selectedItem relies on that list's order. The tooltips test the State's flags in order, and the
 * first match wins.
 */
#include "services/strips/PitchWords.h"

#include "jorv/harmony/ChordNames.h"

#include <cstdlib>

namespace jorv::ui::pitch {

juce::String name(const Key& key)
{
    if (key.root < 0)
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    // Built only to ask whether this key is spelled with flats; mode 1 stands for minor.
    const harmony::KeyEstimate k {key.root, key.minor ? 1 : 0, 1.0f, 1};
    const bool flats = harmony::keyUsesFlats(k);
    return juce::String(harmony::pitchName(key.root, flats)) + (key.minor ? "m" : "");
}

Key moved(const Key& key, int semitones)
{
    if (key.root < 0)
        return key;
    // The second modulo is needed because % keeps the sign: root 2 moved by -6 gives -4, then 8.
    return {((key.root + semitones) % 12 + 12) % 12, key.minor};
}

juce::String shiftWord(int n)
{
    if (n == 0)
        return "0";
    if (n > 0)
        return "+" + juce::String(n);
    return juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + juce::String(std::abs(n));
}

juce::StringArray keyItems(const State& s)
{
    juce::StringArray items;
    if (s.key.root < 0)
        return items;
    for (int i = -6; i <= 6; ++i) {
        juce::String item = name(moved(s.key, i)) + "   " + shiftWord(i);
        if (i == 0)
            item += "   its own key";
        items.add(item);
    }
    return items;
}

int selectedItem(const State& s)
{
    // Matches the order of keyItems: shift -6 is item 0 and +3 is item 9.
    return std::abs(s.shift) <= 6 ? s.shift + 6 : -1;
}

juce::String keyTooltip(const State& s)
{
    // Tested before the root, because a finished search without a key would otherwise read as
    // still running.
    if (s.noKey)
        return "KEY: none found in this song";
    if (s.key.root < 0)
        return "KEY: reading the song";
    if (s.linked)
        return "KEY: " + name(s.key) + ", played in the master key - move it to unlink";
    return "KEY: " + name(s.key) + " - drag or press to play it in another key";
}

juce::String linkTooltip(const State& s)
{
    if (s.noKey)
        return "No key was found in this song - nothing to shift";
    if (s.master)
        return "MASTER leads the key, so it cannot follow it";
    if (s.linked)
        return "LINK: shifted to the master key - press to play it in its own key";
    return "LINK: shift this track to the master key";
}

bool linkPressable(const State& s)
{
    return !s.noKey && !s.master;
}

juce::String masterTooltip(const State& s)
{
    if (s.master && s.autoOn)
        return "MASTER: this track's key is the master key";
    if (s.master)
        return "MASTER - leads the key when the bar's AUTO is on";
    return "MASTER: this track leads the key (the bar's AUTO follows it)";
}

} // namespace jorv::ui::pitch
