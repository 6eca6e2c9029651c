// The texts the AI tagger sends: the system prompt, built once per run from the library's
// word lists and the musician's own vocabulary, and the prompt of one batch of files, with a
// folder line for each run of files that share a folder and each file's draft. Also the words
// a path is reduced to, since the model sees words only, never audio.
//
// Pure functions, callable from any thread.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/UserVocab.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace jorv::ui::tagging {

// " · ": put between the parts of the tagger's log lines.
inline const juce::String kDot = juce::String::fromUTF8(" \xc2\xb7 ");

// Files looked at: compared with the file's extension lower-cased.
inline constexpr const char* kAudioExtensions[] = {".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a"};

// Appends the audio files under `folder` (recursively, hidden ones included, following links
// to folders but never round in a circle), sorted by full path ignoring case. `stop`, when
// given, is asked before every entry of the walk: true ends it, and nothing is appended.
void collectAudio(
    const juce::File& folder, std::vector<juce::File>& out, const std::function<bool()>& stop = {});

// An instrument's word as prompts write it ("keys_piano", "top_loops"); empty outside 0-17.
juce::String promptName(int instrument);

// The words of a batch's folder line: empty for the home folder; the start folder's own name
// for the start folder; otherwise the words below the start folder (or below home when the
// start folder is home).
juce::String folderWords(const juce::File& folder, const juce::File& root);
// The words of a file's name without its extension.
juce::String nameWords(const juce::File& file);
// The words of a file's path below the start folder (or below home when that is home).
juce::String wordsForSample(const juce::File& file, const juce::File& root);

juce::String systemPrompt(const jorv::library::UserVocab& vocab);
// One line per file for the first min(files, drafts) files, numbered from 1.
juce::String batchPrompt(const std::vector<juce::File>& files, const std::vector<jorv::library::SampleTags>& drafts,
    const juce::File& startFolder);

} // namespace jorv::ui::tagging
