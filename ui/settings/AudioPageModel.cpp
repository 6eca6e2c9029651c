/*
 * Translates between positions in the source lists and sources in the input matrix, and applies
 * the tab's choices to that matrix. Both lists hold the mono inputs first and then neighbouring
 * pairs, and a row's list has one more entry in front, so the list builders, the decoders and
 * their inverses must change together. The functions that choose a source save the matrix and
 * return a line for the log.
 */
#include "ui/settings/AudioPageModel.h"

#include "services/mixer/LiveInputs.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::audiopage {

namespace {

const juce::String kAudioDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

juce::String noneEntry()
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 none \xe2\x80\x94"));
}
juce::String audioFollowDefault()
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 default \xe2\x80\x94"));
}

bool validInputRow(int row)
{
    return row >= 0 && row < InputMatrix::kRows;
}

juce::String inputSourceWords(const InputMatrix::Source& s)
{
    return s.first < 0 ? juce::String("none") : inputname::socket(s);
}

void notifyInputs(InputMatrix& matrix)
{
    if (matrix.onChange)
        matrix.onChange();
}

} // namespace

juce::StringArray defaultItems(int n, const juce::StringArray& channelNames)
{
    juce::StringArray items;
    items.add(noneEntry());
    items.addArray(inputname::list(n, channelNames));
    return items;
}

juce::StringArray rowItems(int n, const juce::StringArray& channelNames)
{
    juce::StringArray items;
    items.add(audioFollowDefault());
    items.addArray(defaultItems(n, channelNames));
    return items;
}

InputMatrix::Source decodeDefault(int index, int n)
{
    if (index >= 1 && index <= n)
        return {index - 1, false};
    // With n = 4, entry 0 is none, 1 to 4 are mono and 5 to 7 are the pairs; entry 6 gives first =
    // 1, the second and third channels.
    if (index >= n + 1 && index <= 2 * n - 1)
        return {index - n - 1, true};
    return {};
}

RowChoice decodeRow(int index, int n)
{
    if (index == 0)
        return {true, {}};
    if (index >= 2 && index <= n + 1)
        return {false, {index - 2, false}};
    // One further on than in the default list: with n = 4, entry 7 gives first = 1. Entry 1 is
    // none and reaches the last return.
    if (index >= n + 2 && index <= 2 * n)
        return {false, {index - n - 2, true}};
    return {false, {}};
}

int defaultIndex(const InputMatrix::Source& source, int n)
{
    if (source.first < 0)
        return 0;
    return source.stereo ? source.first + n + 1 : source.first + 1;
}

bool notConnected(const InputMatrix& matrix, int row)
{
    if (!validInputRow(row))
        return false;
    const auto& link = matrix.links[static_cast<std::size_t>(row)];
    // A row that follows the default is left out, since its own source is not in use.
    return !link.follows && link.source.first >= 0 && matrix.resolved[static_cast<std::size_t>(row)].get() < 0;
}

RowView rowView(const InputMatrix& matrix, int row, const juce::StringArray& rowList)
{
    RowView view {rowList, 0};
    if (!validInputRow(row))
        return view;
    const auto& link = matrix.links[static_cast<std::size_t>(row)];
    // Tested first, because the glued source has no entry of its own in the list. With n = 4 the
    // list ends at entry 8 and the added one is 9.
    if (notConnected(matrix, row)) {
        view.items.add(inputname::socket(link.source) + kAudioDot + "NOT CONNECTED");
        view.selected = view.items.size() - 1;
    } else if (link.follows) {
        view.selected = 0;
    } else if (link.source.first < 0) {
        view.selected = 1;
    } else {
        const int n = matrix.deviceInputs;
        view.selected = link.source.stereo ? link.source.first + n + 2 : link.source.first + 2;
    }
    return view;
}

juce::String chooseDefault(InputMatrix& matrix, int index)
{
    const auto source = decodeDefault(index, matrix.deviceInputs);
    matrix.setDefaultSource(source);
    // A failed save does not undo the choice; it shows in the returned text.
    const bool saved = matrix.save();
    return "default " + inputSourceWords(source) + (saved ? "" : " (could not write inputs.json)");
}

juce::String chooseRow(InputMatrix& matrix, int row, int index)
{
    if (!validInputRow(row))
        return {};
    const RowChoice choice = decodeRow(index, matrix.deviceInputs);
    juce::String words;
    if (choice.follows) {
        matrix.setFollowsDefault(row, true);
        words = "follows the default";
    } else {
        auto& link = matrix.links[static_cast<std::size_t>(row)];
        // Both fields are set before reroute(), so it does not meet a new source on a row still
        // marked as following.
        link.source = choice.source;
        link.follows = false;
        matrix.reroute();
        words = inputSourceWords(choice.source);
    }
    const bool saved = matrix.save();
    return "player " + juce::String(row + 1) + " " + words + (saved ? "" : " (could not write inputs.json)");
}

bool hearResponds(const InputMatrix& matrix, int row)
{
    return validInputRow(row) && matrix.resolved[static_cast<std::size_t>(row)].get() >= 0;
}

bool toggleHear(InputMatrix& matrix, int row)
{
    if (!hearResponds(matrix, row))
        return false;
    auto& live = matrix.live[static_cast<std::size_t>(row)];
    // Flipped before the listener runs, so it can read the new state. Nothing is saved here.
    live.set(!live.get());
    notifyInputs(matrix);
    return true;
}

bool anyMonitored(const InputMatrix& matrix)
{
    for (int r = 0; r < InputMatrix::kRows; ++r)
        if (matrix.live[static_cast<std::size_t>(r)].get() && matrix.resolved[static_cast<std::size_t>(r)].get() >= 0)
            return true;
    return false;
}

bool muteAll(InputMatrix& matrix)
{
    bool any = false;
    for (auto& live : matrix.live) {
        // Read before it is cleared, and the loop goes on after a hit so that all switches end up
        // off. If none was on, there is no notice and no save.
        any = any || live.get();
        live.set(false);
    }
    if (any) {
        notifyInputs(matrix);
        matrix.save();
    }
    return any;
}

juce::String countText(int n)
{
    if (n < 1)
        return juce::String(juce::CharPointer_UTF8("NO INPUTS \xe2\x80\x94 CHECK THE AUDIO DEVICE TAB"));
    return juce::String(n) + " INPUT" + (n == 1 ? "" : "S") + " AVAILABLE";
}

MeterBar meterBar(float level, int width)
{
    // NaN would pass through clamp unchanged, so it is counted as silence.
    const float v = std::clamp(std::isnan(level) ? 0.0f : level, 0.0f, 1.0f);
    if (v <= 0.0005f)
        return {};
    MeterBar bar;
    // The square root gives quiet levels more length: on a meter 40 wide, 0.25 fills 19 of the
    // inner 38 px, not 9.5.
    bar.width = std::max(0.0f, static_cast<float>(width - 2)) * std::sqrt(v);
    bar.colour = v >= 0.99f ? MeterBar::red : v > 0.7f ? MeterBar::yellow : MeterBar::green;
    return bar;
}

} // namespace jorv::ui::audiopage
