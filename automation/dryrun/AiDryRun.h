// The offline dry run of the AI producer: the whole producer runs against the user's library
// without a window, an audio device or a network request. Every chat call is answered by the
// local fake model (FakeModel.h), and every prompt, reply and parsed result, and at the end
// what would land in the session, goes into a plain-text report.
//
// The application creates one when JORV_AI_DRY is set and not empty and calls `start`; the
// producer's callbacks arrive on the message thread and the last one calls `done`. The report
// is "1" (standard output, line feeds) or a file (UTF-8, CR LF, emptied at the start).
//
// The report is the same byte for byte for the same library, brief and environment: the chat
// calls that the producer's writer pool makes at the same time take their turns one by one, in
// the order of their labels, each only once every other call of its stage is waiting and the
// call before it has delivered its result (ChatTurns) and that result's callback has run on
// the message thread. That orders the report and the results without changing what the
// producer computes.
#pragma once

#include "automation/dryrun/ChatTurns.h"
#include "automation/dryrun/FakeModel.h"
#include "jorv/library/Target.h"
#include "jorv/pick/SongSheet.h"
#include "services/ai/AiProducer.h"
#include "services/ai/GrooveMaps.h"
#include "services/ai/SampleMaps.h"
#include "services/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class AiDryRun {
public:
    AiDryRun();
    ~AiDryRun();
    AiDryRun(const AiDryRun&) = delete;
    AiDryRun& operator=(const AiDryRun&) = delete;

    // Message thread, once. `reportPath` is "1" (standard output) or the report file (a
    // relative path is taken from the working directory). `done` is called when the producer
    // has finished, or at once when it refuses to start (the exit status then becomes 1).
    void start(const juce::String& brief, const juce::String& reportPath, std::function<void()> done);

    // Appends text to the report exactly as given (CR LF for every line feed in a file). Any
    // thread; one call is one block that never interleaves with another.
    void emit(const juce::String& text);

    // ---- Report texts (message thread) ----
    juce::String describe(const AiProducer::Sheet& sheet) const;
    juce::String describe(const library::SongSheet& song) const;
    juce::String describe(const AiProducer::SongResult& result) const;
    juce::String describe(const AiProducer::SectionResult& result) const;
    juce::String describeCrates(const AiProducer::SectionResult& result) const;
    juce::String describeArps() const;
    juce::String describeFx() const;
    juce::String describeRow() const;

    // ---- The producer's callbacks and the chat override (public for the tests) ----
    bool chat(const juce::String& label, const juce::String& system, const juce::String& user, juce::String& reply,
        juce::String& error);
    void onSheet(const AiProducer::Sheet& delivered);
    void onSection(const AiProducer::SectionResult& result);
    void onSong(const AiProducer::SongResult& result);
    void onFills(const AiProducer::FillsResult& result);
    void onTrans(const AiProducer::TransResult& result);
    void onError(const juce::String& message);
    void onDone(const std::function<void()>& done);

    // The song request of JORV_CREATE_SONG and JORV_SONG_ENERGY (null: unset).
    static AiProducer::Constraints constraintsFrom(const char* createSong, const char* songEnergy);

    TagLibrary library;
    AiProducer producer;
    juce::File reportFile;
    bool toStdout = false;
    juce::CriticalSection reportLock;
    juce::String brief;
    library::Target target;
    AiProducer::Sheet sheet;
    std::unique_ptr<FakeModel> model;
    std::vector<AiProducer::SongResult> songs;
    std::uint32_t crateSeed = 20260916;
    const library::RecentRing* avoidRing = nullptr;
    library::SongAsk songAsk;
    mutable SampleMaps sampleMaps;
    mutable std::vector<library::FitAgainst> fitList;
    std::vector<Note> mainMelody;
    mutable GrooveMaps grooveMaps;
    mutable FxMaps fxMaps;

private:
    void measure();

    ChatTurns turns;
};

} // namespace jorv::ui
