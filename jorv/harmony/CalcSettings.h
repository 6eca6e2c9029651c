// The tuning of the clean-up of heard notes (CalcNotes.h) and of the pYIN ear. The caller
// fills every field; the values here are the ones the hearing pass uses. Times are in
// seconds, pitch steps in semitones.
#pragma once

namespace jorv::harmony {

struct CalcSettings {
    double pyinLowestHz = 27.5; // lowest pitch of the pYIN ear
    int onsetShift = 512; // sample frames added to an onset's position to place its transient
    double onsetFloor = 0.1; // weakest onset strength kept as a transient
    double ghostSameStart = 0.05; // ghosts: start difference above which the ghost's own attack is examined
    double attackBefore = 0.08; // attack window: how far before a note's start a transient may lie
    double attackAfter = 0.03; // attack window: how far after a note's start a transient may lie
    bool rehitMerge = true; // re-hits on or off
    double rehitGap = 0.15; // longest gap after a note's end for a same-pitch note to count as a re-hit
    double rehitSpacing = 0.15; // shortest start-to-start spacing of a genuine re-attack
    bool ghostDrop = true; // ghosts on or off (note-model ear only)
    double ghostOverlap = 0.5; // share of the ghost's length that the stronger note must cover
    double ghostLouder = 1.0; // the stronger note's amp must exceed the ghost's times this
    bool ghostChordGuard = true; // spare a note that a higher note within the octave covers
    bool tidyLines = true; // gates re-pitching and slides
    bool tidyModelNotes = false; // slides also for the note-model ear
    bool repitchLines = true; // re-pitching of line notes on or off
    double slideLength = 0.15; // longest note that can be a slide
    int slideStepLine = 7; // largest pitch step to the following note, line ears
    int slideStepModel = 2; // largest pitch step to the following note, note-model ear
    double slideGap = 0.04; // latest start of the following note after the slide's end
    bool dropOutside = false; // dropping notes outside the name's key on or off
    double accentStrength = 0.3; // transient strength that excuses an accented note outside the key
    double accentBeats = 0.5; // shortest excused note, in beats
    double onBeat = 0.05; // how close to the beat grid a start must be to count as on the beat
    double disagreeBelow = 0.1; // share under which the notes disagree with the name's key
    bool repairGlides = true; // passing notes on or off (CREPE ear only)
    double glideLength = 0.3; // longest passing note
    double glideGap = 0.35; // largest gap on each side of the passing note
    int glideStepBefore = 3; // largest step from the note before
    int glideStepAfter = 3; // largest step to the note after
    bool glideKeepOnBeat = false; // spare passing notes on the beat
    bool glideKeepAttacked = true; // spare passing notes with their own attack
    bool loudnessFromAudio = true; // loudness measured in the audio on or off
    double loudnessWindow = 0.03; // length of the window after a note's start
    bool snapToOnsets = true; // notes start at their attack
    double lineConfidence = 0.5; // line ears: lowest frame confidence that counts as voiced
    double lineDrift = 0.6; // line ears: largest drift from a note's running pitch before a new note starts
    double lineGap = 0.03; // line ears: longest unvoiced stretch bridged inside a note
};

} // namespace jorv::harmony
