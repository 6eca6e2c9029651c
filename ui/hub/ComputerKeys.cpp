/*
 * Stateless arithmetic from a key press to a note: semitoneOfKey finds the key's place in a
 * string, and noteFor adds the octave that stepOctave keeps in range.
 */
#include "ui/hub/ComputerKeys.h"

#include <algorithm>

namespace jorv::ui::keys {

int upperCase(int keyCode)
{
    return keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
}

int semitoneOfKey(int keyCode)
{
    static constexpr char kKeys[] = "AWSEDFTGYHUJKOLP;";
    const int code = upperCase(keyCode);
    for (int i = 0; kKeys[i] != '\0'; ++i)
        if (code == kKeys[i])
            return i;
    return -1;
}

int stepOctave(int octave, int step)
{
    return std::clamp(octave + step, kLowestOctave, kHighestOctave);
}

int noteFor(int semitone, int octave, bool kit)
{
    // Drop a semitone of -1 before calling: at octave 0 it gives note -1, which is in range and
    // comes back as a note.
    const int note = semitone + (kit ? 0 : 12 * octave);
    return note >= -36 && note <= 36 ? note : kNoNote;
}

} // namespace jorv::ui::keys
