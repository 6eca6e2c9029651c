/*
 * Turns a slot into pointers to the store's rows that may fill it. A pad goes to the kit pad
 * table; an instrument starts from TagStore::candidates and is then narrowed by voicing and by the
 * one-shot rule. The rows are not copied, so a result must be used before the store next changes.
 * The loop count goes through the same path and so obeys the same filters.
 */
#include "jorv/library/SlotCandidates.h"

#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/NoteName.h"

#include <algorithm>

namespace jorv::library {

namespace {

bool isLoop(const SampleTags& row)
{
    return row.kind.value && *row.kind.value == Kind::Loop;
}

bool heardAs(const SampleTags& row, Voicing voicing)
{
    // A voicing read from a file name or set by the user does not count here; it must have been
    // found in the audio.
    return isLoop(row) && row.voicing.value && row.voicing.source == Source::Audio && *row.voicing.value == voicing;
}

void keepHeard(std::vector<const SampleTags*>& rows, Voicing voicing)
{
    std::erase_if(rows, [voicing](const SampleTags* r) { return !heardAs(*r, voicing); });
}

// A pitched one-shot can follow the chords when its root was stated, or heard on a single
// note (not a poly sound, not a chord sample).
bool followsChords(const SampleTags& row)
{
    if (!row.root.value)
        return false;
    if (row.root.source != Source::Audio)
        return true;
    const bool poly = row.voicing.value && *row.voicing.value == Voicing::Poly;
    return !poly && !(row.instrument.value && *row.instrument.value == 13);
}

} // namespace

std::vector<const SampleTags*> slotCandidates(const TagStore& store, const Slot& slot)
{
    if (slot.pad >= 0)
        return padCandidates(store, slot.pad);
    if (slot.instrument < 0 || slot.instrument >= kInstrumentCount)
        return {};
    const int family = familyOf(slot.instrument);
    std::vector<const SampleTags*> rows = store.candidates(family, slot.instrument, slot.userInstrument);
    if (slot.voicing) {
        keepHeard(rows, *slot.voicing);
        // The user instrument may have rows of which none was heard with this voicing; the whole
        // instrument is then tried.
        if (rows.empty() && !slot.userInstrument.empty()) {
            rows = store.candidates(family, slot.instrument, {});
            keepHeard(rows, *slot.voicing);
        }
    }
    if (slot.oneShotsOnly) {
        // A row whose kind is unset is not a loop, so it stays.
        std::erase_if(rows, [](const SampleTags* r) { return isLoop(*r); });
        if (slot.instrument >= 10)
            std::erase_if(rows, [](const SampleTags* r) { return !followsChords(*r); });
    }
    return rows;
}

int heardLoops(const TagStore& store, int instrument, Voicing voicing)
{
    if (instrument < 0 || instrument >= kInstrumentCount)
        return 0;
    Slot slot;
    slot.instrument = instrument;
    slot.voicing = voicing;
    return static_cast<int>(slotCandidates(store, slot).size());
}

int transposeToC(const SampleTags& row)
{
    if (!row.instrument.value || *row.instrument.value < 10 || *row.instrument.value > 17)
        return 0;
    if (!row.root.value || row.root.value->empty())
        return 0;
    const int p = semitoneOf(*row.root.value);
    if (p < 0)
        return 0;
    // Takes the shorter way round the octave: 7 becomes 12 - 7 = 5 up, while 6 becomes 6 down.
    return p > 6 ? 12 - p : -p;
}

} // namespace jorv::library
