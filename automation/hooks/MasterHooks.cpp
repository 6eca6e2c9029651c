/*
 * Turns the texts of two start-up hooks into values: chord tracks whose spans are laid end to end,
 * and the slot, voicing and word of the master hook. Both cut the text at separators and read the
 * pieces by place. One chord name that can't be read rejects the whole chord text, whereas a
 * missing master field keeps its default.
 */
#include "automation/hooks/MasterHooks.h"

#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "services/master/MasterRules.h"

#include <algorithm>
#include <string>

namespace jorv::ui::master {

std::vector<harmony::ChordTrack> parseHearingHook(std::string_view text)
{
    constexpr std::string_view kPrefix = "fake:";
    if (text.substr(0, kPrefix.size()) == kPrefix)
        text.remove_prefix(kPrefix.size());
    std::vector<std::string_view> trackTexts = hooks::split(text, '|');
    // A closing "|" adds no track, and a closing "." below adds no chord.
    if (trackTexts.size() > 1 && trackTexts.back().empty())
        trackTexts.pop_back();
    std::vector<harmony::ChordTrack> tracks;
    for (const std::string_view trackText : trackTexts) {
        std::vector<std::string_view> names = hooks::split(trackText, '.');
        if (names.size() > 1 && names.back().empty())
            names.pop_back();
        harmony::ChordTrack track;
        for (const std::string_view name : names) {
            std::optional<harmony::ChordSpan> span = parseChordName(name);
            if (!span)
                return {};
            // The running length is the next start, so the third chord of "C.G.Am" starts at beat
            // 8.
            span->start = track.length;
            span->length = 4.0;
            track.length += 4.0;
            track.spans.push_back(std::move(*span));
        }
        if (track.spans.empty())
            return {};
        track.key.tonic = track.spans.front().root;
        track.key.minor = track.spans.front().quality.starts_with("m") ? 1 : 0;
        track.key.confidence = 0.0f;
        track.key.source = 3;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

MasterHook parseMasterHook(const juce::String& text)
{
    const std::string value = text.toStdString();
    const std::vector<std::string_view> fields = hooks::split(value, ':');
    MasterHook hook;
    hook.slot = std::clamp(hooks::leadingInt(fields.front()), 0, 23);
    // An empty middle field leaves the voicing unset; "mono" gives 1 and other words 2.
    if (fields.size() > 1 && !fields[1].empty())
        hook.voicing = hooks::equalsIgnoringCase(fields[1], "mono") ? 1 : 2;
    if (fields.size() > 2)
        hook.screenWord = fromUtf8(hooks::lower(fields[2]));
    return hook;
}

} // namespace jorv::ui::master
