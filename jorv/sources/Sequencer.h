// The pattern sequencer of one player: plays its note pattern against the transport.
//
// Audio thread only. Each block the engine first lets it take new patterns, fills and
// follow patterns from the player's rings (syncPattern), then asks which notes start inside
// the block (notesStartingIn) and which of the notes it started end inside it (noteEndsIn).
//
// Times inside the sequencer are player beats: the song beat minus the player's startBeat.
// A bar is four beats. Patterns loop; a one-bar fill replaces the pattern in the bars it is
// staged for; a follow pattern takes over from a given bar with its phase locked to the
// song, to the player's own start or to another player's loop, and when it takes over in
// the middle of a note, the notes already sounding there start at that moment (a chase).
// Whoever pushes into the follow ring stores the player's followTag and followBar first;
// every follow taken from the ring lands on that bar, or at once when the bar has begun,
// even when it is the bar the previous follow landed on.
//
// Starts are scanned ahead by the player's output latency so that they sound on time once
// the source's latency has passed; note ends keep their own time.
//
// Nothing here allocates or frees: a pattern the sequencer lets go of goes to a parking place
// or the player's pattern retire ring, and one that fits in neither stays where it was.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace jorv {

struct Pattern;
struct PlayerState;
struct Transport;

// Each player's start beat while it plays, NaN otherwise.
struct PhaseOrigins {
    const double* beats = nullptr;
    std::int32_t count = 0;
};

class Sequencer {
public:
    static constexpr int kMaxHeld = 16;

    struct Hit {
        std::int32_t offset = 0; // frames into the block
        std::int32_t note = 0; // semitone, pad or slice index
        float velocity = 1.0f; // 0-1
    };
    struct EndHit {
        std::int32_t offset = 0;
        std::int32_t note = 0;
    };
    // A note started and not yet ended, in player beats.
    struct HeldNote {
        double end = 0.0;
        std::int32_t note = 0;
        double start = 0.0;
        // The earliest end that still falls after the frame the note started on: a note never
        // ends on its own note-on frame, where the note-off would be taken first.
        double minEnd = 0.0;
    };

    using PatternPtr = std::shared_ptr<const Pattern>;

    // Lets go of p: nothing to do for an empty p; else into an empty parking place, else
    // into the player's pattern retire ring. False when neither has room: p is left as it
    // was and the caller keeps it.
    static bool retire(PlayerState& state, PatternPtr&& p, PatternPtr& parked);

    // Scene landings. Each leaves p untouched (and returns false) when what it replaces
    // cannot be let go of yet, so the caller still owns it.
    bool stagePattern(PlayerState& state, PatternPtr&& p);
    bool stageFill(PlayerState& state, PatternPtr&& p);
    bool stageFollow(PlayerState& state, PatternPtr&& p, int tag, std::int64_t bar);

    // The staged follow becomes the playing pattern; false without one or when the pattern
    // it replaces cannot be let go of.
    bool promoteFollow(PlayerState& state);
    void takeFollowNow(PlayerState& state);
    void adoptFollow(PlayerState& state);
    void adoptFill(PlayerState& state);
    // Once per block before the scan: lands a follow that reached its bar, then takes new
    // patterns, fills and follows from the rings as far as what they replace can be let go.
    void syncPattern(PlayerState& state);
    // Pushes parked patterns into the retire ring while it has room.
    void flushRetired(PlayerState& state);
    // There is a pattern, follow or fill to play.
    bool hasWork() const;

    // The loop length in beats and where the loop starts inside the pattern.
    static double patternBeats(const PlayerState& state, const Pattern* pattern);
    static double loopStartBeats(const PlayerState& state);

    // The notes that start inside [blockStart, blockStart + n), scanned `latency` frames
    // ahead, as hits with frame offsets into the block (at most `capacity`). Hits come in the
    // order they are found, not sorted by offset.
    int notesStartingIn(const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n, Hit* hits,
        int capacity, int latency, PhaseOrigins origins);
    // Records a started note (player beats) hit at `offset` in the current block.
    void rememberEnd(double end, int note, double start, int offset);
    // The held notes that end inside the block (at their own time, never shifted).
    int noteEndsIn(const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n, EndHit* ends,
        int capacity);
    // Every held note that started before `beat` and ends after it ends there instead (a
    // note still never ends on its own note-on frame).
    void cutHeld(double beat);
    // Forgets the position, the held notes and the fill window; keeps every pattern.
    void resetPosition();

    PatternPtr pattern;
    PatternPtr patternParked;
    PatternPtr playing;
    PatternPtr follow;
    PatternPtr followParked;
    bool followStaged = false;
    std::int32_t playingTag = -1;
    std::int32_t stagedTag = -1;
    std::int64_t lastFollowBar = -1;
    double playingOrigin = 0.0;
    double followOrigin = 0.0;
    bool followLanded = false;
    std::int64_t landedBar = -1;
    bool chasePending = false;
    double chaseBeat = 0.0;
    PatternPtr fill;
    PatternPtr fillParked;
    PatternPtr nextFill;
    PatternPtr nextFillParked;
    bool nextFillArmed = false;
    bool fillBarEnded = false;
    double beatReadout = -1.0;
    double barReadout = -1.0;
    std::int64_t fillFrom = -1;
    std::int64_t fillTo = -1;
    double lastScanned = -1e18;
    bool started = false;
    std::array<HeldNote, kMaxHeld> held {};
    std::int32_t heldCount = 0;
    double blockBeat = 0.0;
    double framesPerBeat = 0.0;

private:
    // One pattern as the scan sees it: its notes, loop length, loop start and phase origin.
    struct Source {
        const Pattern* notes = nullptr;
        double len = 4.0;
        double ls = 0.0;
        double origin = 0.0;
        bool hasNotes() const;
        double phase(double x) const; // position of player beat x inside the loop, 0 … len
    };

    // What one scan works with (block window, fill window, landing).
    struct Scan;

    Source sourceFor(const PlayerState& state, const Pattern* own, double origin) const;
    Source currentSource(const PlayerState& state) const;
    Source nextSource(const PlayerState& state) const;
    void applyPhaseTags(const PlayerState& state, double songBeat, PhaseOrigins origins);
    const Pattern* fillForBar(const Scan& scan, std::int64_t bar) const;
    bool inFillBar(const Scan& scan, double beat) const;
    bool addHit(Scan& scan, int offset, int note, float velocity);
    void chase(Scan& scan, const Source& source, double b);
    void scanNotes(Scan& scan, const Source& source, bool fromLanding);
    void moveFillWindow(Scan& scan, const PlayerState& state);
    void soundMissedStart(Scan& scan, const Source& current);
    void scanFills(Scan& scan);
    void landFollow(Scan& scan, const PlayerState& state);
};

} // namespace jorv
