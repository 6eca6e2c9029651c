// The background thread ("jorv render") that carries out one batch of the render page: per
// player it bounces the player offline to a 24-bit stereo WAV file, copies its sample file
// unchanged, or writes its notes as a MIDI file. It works on a copy of the session taken when
// the batch started, waits for a player's stems when the player plays a stem selection, keeps
// a one-line status and the list of files it wrote, and ends with a one-line summary.
//
// Stopping: `requestStop` (the page's STOP) ends the batch after the job in progress;
// `stopNow` (the page going away, the program quitting) also cancels the job in progress —
// a bounce stops at its next block and an unfinished file is deleted — and joins the thread
// without ever killing it. The destructor does `stopNow`.
#pragma once

#include "jorv/engine/SessionData.h"
#include "services/edit/RenderKind.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace jorv {
struct KitSet;
struct SampleData;
} // namespace jorv

namespace jorv::stems {
struct StemSet;
}

namespace jorv::ui {

class RenderWorker : public juce::Thread {
public:
    // The part of a song a RENDER job of a TRACK player plays; all zero for other jobs.
    struct TrackSpan {
        bool isTrack = false;
        double bpm = 0.0; // the song's own tempo, 0 when unknown
        double firstDownbeatSec = 0.0;
        int startBar = 0;
        double startSec = 0.0; // the start used when bpm is 0
        double lengthSec = 0.0; // 0: to the end of the song
    };

    struct Job {
        int player = 0; // 0-23
        RenderKind kind = RenderKind::render;
        std::shared_ptr<const SampleData> sample;
        std::shared_ptr<const KitSet> kit;
        juce::File source; // the file a COPY job copies
        juce::String name; // as the page's row shows it
        std::shared_ptr<const stems::StemSet> stems; // RENDER jobs playing a stem selection
        TrackSpan track;
    };

    RenderWorker(SessionData session, std::vector<Job> jobs, juce::File folder, double sampleRate,
        std::function<bool()> stemsPreparing);
    ~RenderWorker() override;

    void run() override;

    // Ends the batch after the job in progress (or at the next check of a stem wait).
    void requestStop();
    // Cancels the job in progress too and waits for the thread to end; never kills it.
    void stopNow();

    // "<base> <tempo>bpm <bars>bar": the session tempo rounded, the bars with at most two
    // decimals and no trailing zeros ("07 Pad 90bpm 1.5bar").
    juce::String passLabel(const juce::String& base, double bars) const;
    // "<player + 1, two digits> <name up to its last dot>", made legal for a file name and cut
    // to 128 characters.
    static juce::String baseName(int player, const juce::String& name);
    // `stem` + `extension` in `folder`, or with "(2)", "(3)"… before the extension when taken.
    static juce::File freeFile(const juce::File& folder, const juce::String& stem, const juce::String& extension);
    // The stem wait's line from segment counts: "WAITING FOR STEMS n%" or "PREPARING STEMS".
    static juce::String stemWaitLine(int done, int total, bool preparing);
    // Writes both channels as a 24-bit PCM stereo WAV at `rate`. False with "could not open
    // <name>" or "could not write <name>" when it fails, the partial file deleted; a set
    // `cancel` stops between chunks, deletes the file and returns false with no message.
    static bool writeWav(const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
        double rate, juce::String& error, const std::atomic<bool>* cancel = nullptr);

    // Copies under the lock, for the message thread.
    juce::String statusNow() const;
    juce::StringArray writtenNow() const;

    const SessionData session;
    const std::vector<Job> jobs;
    const juce::File folder;
    const double sampleRate;
    const int total;
    std::atomic<int> done {0};
    std::atomic<bool> finished {false};
    mutable juce::CriticalSection lock; // guards status and written
    juce::String status;
    const std::function<bool()> stemsPreparing;
    std::atomic<bool> waitingForStems {false};
    juce::StringArray written;

private:
    void setStatus(const juce::String& text);
    // One job: true when written, else false with the reason (empty when stopped).
    bool runJob(const Job& job, juce::String& why, bool& clipped);
    bool waitForStems(const Job& job);
    bool copyFile(const juce::File& from, const juce::File& to);

    std::atomic<bool> cancel {false}; // set by stopNow: the job in progress stops too
};

} // namespace jorv::ui
