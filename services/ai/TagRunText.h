// What the AI page says about a tagging run: the progress line while it goes, the one-line
// outcome when it ends, and the resting status between runs. Plain values in, text and a
// tone out, so the wording is checked without a page or a tagger.
#pragma once

#include <string>

namespace jorv::ui::runtext {

// The status colours by meaning; the page maps them onto the theme.
enum class Tone { dim2, blue, green, amber, red };

struct Line {
    std::string text;
    Tone tone = Tone::dim2;
    bool operator==(const Line&) const = default;
};

struct RunProgress {
    int answered = 0; // files the model has answered
    int sent = 0; // files sent or to be sent
    int kept = 0; // answered in an earlier run and kept
    int inFlight = 0; // batches out at the model
    int batchesDone = 0;
    int batchesTotal = 0;
    double seconds = 0.0;
};

// "model: A of S (K already answered, kept) · F in flight · ~T s left".
std::string progressLine(const RunProgress& p);

struct RunOutcome {
    int rows = 0; // rows of the run
    int genreKnown = 0;
    int styleKnown = 0;
    int answered = 0;
    int sent = 0;
    int kept = 0;
    int failedBatches = 0;
    int stoppedAt = 0; // files the workers had taken up when the run stopped
    bool usedModel = false; // a key was present and the model was asked
    bool cancelled = false;
    bool gaveUp = false;
    bool hardFailure = false; // a failure that is not retried (key refused, no credit)
    std::string error; // the last error
    double seconds = 0.0;
};

// The message the page holds after a run.
Line outcomeLine(const RunOutcome& o);

// The resting status when no run is going and no message is held. `keyProblem` is the
// problem the stored key has for the provider ("" when none).
Line restingLine(bool keyLoaded, const std::string& keyProblem, bool folderChosen, bool keyEmpty);

// Whole seconds or minutes rounded half up (never half to even).
long long roundHalfUp(double value);

} // namespace jorv::ui::runtext
