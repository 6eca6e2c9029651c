// The dry run's local chat model: it answers every chat call of the AI producer with a canned
// reply in the format that call expects, filled in from the call's user prompt, the brief, the
// embedded genre sheets and a few environment variables a developer steers it with
// (JORV_AI_PROG, JORV_AI_ANCHOR, JORV_AI_CHORD_LOOP, JORV_AI_BAND). It reaches no network, file
// or clock: the same brief, environment and prompt always give the same text.
//
// The object holds no state between calls; `reply` may run on several producer threads at once.
#pragma once

#include "jorv/library/Target.h"
#include "jorv/pick/SongSheet.h"

#include <juce_core/juce_core.h>

#include <string>

namespace jorv::ui {

class FakeModel {
public:
    FakeModel(juce::String brief, library::Target target, library::SongAsk songAsk);

    // The reply to one call: "producer" gets the executive producer's plan; a label ending in
    // "wave 3" the arrangement; one ending in "fills" or "transitions" those replies; any other
    // label (the writers' waves, an option's leader) the writer reply. Never fails.
    juce::String reply(const juce::String& label, const juce::String& userPrompt) const;

    // The "song" object of the executive producer's reply for a genre sheet's name.
    juce::String song(const std::string& genre) const;
    // The whole reply to an arranger call, read from its user prompt.
    juce::String arrangement(const juce::String& prompt) const;

    const juce::String brief;
    const library::Target target;
    const library::SongAsk songAsk;

private:
    std::string producerReply(const std::string& prompt) const;
};

} // namespace jorv::ui
