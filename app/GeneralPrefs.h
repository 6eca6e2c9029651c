// The per-user choices that are not part of a project, kept in "general.json".
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

struct GeneralPrefs {
    bool editRowOpen = false;
    int gridIndex = 2; // 0 to 5
    bool topRowClosed = false;
    bool rollBeside = false;
    bool bounceMp3 = false; // last master-take format: MP3 (true) or WAV
    juce::String bounceFolder;
    bool guideSeen = false;
    juce::String shareArtist;
    bool hearNotesOnGrid = true;

    // The program's one record, read from the file on first use.
    static GeneralPrefs& current();
    // A record read from "general.json"; defaults for anything missing or unreadable.
    static GeneralPrefs load();
    // Writes every field to "general.json" (CRLF line ends); a failed write is ignored and
    // reported only through the result.
    bool save() const;

    // The record from JSON text: keys that are present replace the defaults; text that is not
    // a JSON object leaves them all.
    static GeneralPrefs fromText(const juce::String& text);
    // The nine keys in order as multi-line JSON with LF line ends.
    juce::String toText() const;

    static juce::File file();
};

} // namespace jorv::ui
