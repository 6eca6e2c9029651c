/*
 * Edits rows of the input matrix, where players come first and extra channels follow, and words
 * the result for the mixer. Adding, removing or picking writes a row's link, gain and flags and
 * has the matrix reroute or switch the row; the menu, warning and add state only read. The menu
 * built by items and the decoding in pick share one index layout, so the two must change together.
 * Saving is left to the caller.
 */
#include "services/mixer/LiveInputs.h"

#include "services/mixer/ChannelState.h"

#include <algorithm>

namespace jorv::ui {

namespace {

const juce::String kDot(juce::CharPointer_UTF8(" \xc2\xb7 "));

bool rowIsExtra(int row)
{
    return row >= InputMatrix::kPlayerRows && row < InputMatrix::kRows;
}

void clearMarks(InputMatrix& m, int row)
{
    m.clipping[static_cast<std::size_t>(row)].set(false);
    m.tooHot[static_cast<std::size_t>(row)].set(false);
}

// Calls onChange only when monitoring was really on, so a row that was already silent raises no
// extra change.
void stopMonitoring(InputMatrix& m, int row)
{
    auto& live = m.live[static_cast<std::size_t>(row)];
    if (!live.get())
        return;
    live.set(false);
    if (m.onChange)
        m.onChange();
}

} // namespace

namespace inputname {

juce::String socket(const InputMatrix::Source& s)
{
    if (s.first < 0)
        return {};
    juce::String text = "IN " + juce::String(s.first + 1);
    if (s.stereo)
        text << "+" << (s.first + 2);
    return text;
}

// A packed input is twice its first index, plus 1 for a pair: 5 gives first 2 and stereo, hence
// "IN 3+4".
juce::String socketOfResolved(int packed)
{
    if (packed < 0)
        return {};
    return socket({packed / 2, (packed & 1) != 0});
}

juce::StringArray list(int n, const juce::StringArray& names)
{
    juce::StringArray items;
    for (int i = 0; i < n; ++i) {
        juce::String item = socket({i, false});
        const juce::String name = names[i].trim();
        if (name.isNotEmpty() && name != juce::String(i + 1))
            item << kDot << name;
        items.add(item);
    }
    // Pairs overlap, and each starts at an input that has a right-hand neighbour, so zero or one
    // input gives no pair. Their place after the n mono items is what items and pick count on.
    for (int i = 0; i + 1 < n; ++i)
        items.add(socket({i, true}));
    return items;
}

} // namespace inputname

namespace extras {

int freeSlot(const InputMatrix& matrix, const jorv::Engine& engine)
{
    for (int k = 0; k < jorv::Engine::kExtras; ++k)
        if (!matrix.channel[static_cast<std::size_t>(InputMatrix::kPlayerRows + k)]
            && engine.extras[static_cast<std::size_t>(k)].available)
            return k;
    return -1;
}

} // namespace extras

namespace liveinput {

const char* const kNoInputsHint = "no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO";
const char* const kMostHint = "32 extra channels is the most";

// Tries inputs in ascending order against every row, players included. With a row on the pair 1+2,
// inputs 0 and 1 are taken and the answer is 2.
int firstUnusedInput(const InputMatrix& m)
{
    for (int c = 0; c < m.deviceInputs; ++c) {
        bool used = false;
        for (int r = 0; r < InputMatrix::kRows && !used; ++r) {
            const auto& link = m.links[static_cast<std::size_t>(r)];
            // A row on the default claims no input of its own, and a row that is neither on nor
            // monitored leaves its stored source free for others.
            if (link.follows || !(m.channel[static_cast<std::size_t>(r)] || m.live[static_cast<std::size_t>(r)].get()))
                continue;
            used = link.source.first == c || (link.source.stereo && link.source.first + 1 == c);
        }
        if (!used)
            return c;
    }
    return 0;
}

// Both refusals come before the first write to the matrix or the engine, so a failed call changes
// nothing but `input`, which is left at -1.
int addChannel(InputMatrix& m, jorv::Engine& engine, int& input)
{
    input = -1;
    if (m.deviceInputs < 1)
        return -1;
    const int u = extras::freeSlot(m, engine);
    if (u < 0)
        return -1;
    engine.resetExtraMix(u);
    const int c = firstUnusedInput(m);
    const int row = InputMatrix::kPlayerRows + u;
    // The link must be complete before reroute works from it, and the row is switched on last,
    // when its source, gain and marks are already reset.
    auto& link = m.links[static_cast<std::size_t>(row)];
    link.follows = false;
    link.source = {c, false};
    m.reroute();
    // gainDb and gain hold the same setting as decibels and as a factor, so they are reset
    // together: 0 dB is a factor of 1.
    m.gainDb[static_cast<std::size_t>(row)] = 0.0f;
    m.gain[static_cast<std::size_t>(row)].set(1.0f);
    stopMonitoring(m, row);
    clearMarks(m, row);
    m.setChannel(row, true);
    input = c;
    return row;
}

// A player row goes back to the default input and 0 dB, since the player outlives its live input.
// An extra row keeps its old link and gain, which addChannel overwrites when the slot is used
// again. Solo is cleared for both kinds.
bool removeChannel(InputMatrix& m, jorv::Engine& engine, int id, bool playerHasSound)
{
    if (id < 0 || id >= InputMatrix::kRows || !m.channel[static_cast<std::size_t>(id)])
        return false;
    auto* state = mixer::channelState(engine, id);
    if (!rowIsExtra(id)) {
        if (playerHasSound)
            return false;
        if (state != nullptr)
            state->solo.set(false);
        stopMonitoring(m, id);
        clearMarks(m, id);
        m.setFollowsDefault(id, true);
        m.gainDb[static_cast<std::size_t>(id)] = 0.0f;
        m.gain[static_cast<std::size_t>(id)].set(1.0f);
    } else {
        if (state != nullptr)
            state->solo.set(false);
        stopMonitoring(m, id);
        clearMarks(m, id);
    }
    m.setChannel(id, false);
    return true;
}

// Item 0 is the default, 1 is none, then come n mono inputs from 2 and the pairs from n + 2. With
// four inputs, IN 3 is item 4 and IN 3+4 is 4 + 2 + 2 = 8.
juce::StringArray items(const InputMatrix& m, int id, const juce::StringArray& names, int& selected)
{
    const int n = m.deviceInputs;
    juce::StringArray list;
    list.add(juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 default \xe2\x80\x94")));
    list.add(juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 none \xe2\x80\x94")));
    list.addArray(inputname::list(n, names));
    if (id < 0 || id >= InputMatrix::kRows || m.links[static_cast<std::size_t>(id)].follows) {
        selected = 0;
        return list;
    }
    const auto& s = m.links[static_cast<std::size_t>(id)].source;
    if (s.first < 0) {
        selected = 1;
    } else if (!s.stereo && s.first < n) {
        selected = s.first + 2;
    } else if (s.stereo && s.first + 1 < n) {
        selected = n + s.first + 2;
    } else {
        // The stored source stays visible although the device lacks it. Being last, it lies past
        // the last pair, where pick refuses it: item 9 with four inputs.
        list.add(inputname::socket(s) + kDot + "NOT CONNECTED");
        selected = list.size() - 1;
    }
    return list;
}

bool pick(InputMatrix& m, int id, int item)
{
    const int n = m.deviceInputs;
    if (item < 0)
        return false;
    const bool row = id >= 0 && id < InputMatrix::kRows;
    if (item == 0) {
        m.setFollowsDefault(id, true);
    } else {
        InputMatrix::Source source {-1, false};
        if (item >= 2) {
            const int k = item - 2;
            if (k < n) {
                source = {k, false};
            } else {
                // k - n is the pair's first input and the next one must exist too. With four
                // inputs, item 9 gives k = 7 and 7 - 4 + 1 = 4, so it is refused before anything
                // is written.
                if (k - n + 1 >= n)
                    return false;
                source = {k - n, true};
            }
        }
        if (!row)
            return true;
        auto& link = m.links[static_cast<std::size_t>(id)];
        link.follows = false;
        link.source = source;
        m.reroute();
    }
    // The marks told of the former input, so they are dropped with it.
    if (row)
        clearMarks(m, id);
    return true;
}

// Two passes let a clipping channel late in the list outrank a hot one before it. The name comes
// from the resolved input, not from the row's stored link.
juce::String warning(const InputMatrix& m, const std::vector<int>& shown)
{
    for (int id : shown)
        if (id >= 0 && id < InputMatrix::kRows && m.clipping[static_cast<std::size_t>(id)].get())
            return inputname::socketOfResolved(m.resolved[static_cast<std::size_t>(id)].get())
                + juce::String(juce::CharPointer_UTF8(
                    " is clipping at the interface \xe2\x80\x94 turn its gain down, or press PAD"));
    for (int id : shown)
        if (id >= 0 && id < InputMatrix::kRows && m.tooHot[static_cast<std::size_t>(id)].get())
            return inputname::socketOfResolved(m.resolved[static_cast<std::size_t>(id)].get())
                + juce::String(juce::CharPointer_UTF8(" is too hot \xe2\x80\x94 turn GAIN down"));
    return {};
}

// Makes the same two tests as addChannel, in the same order, so the column is greyed just when
// adding would return -1.
AddState addState(const InputMatrix& m, const jorv::Engine& engine)
{
    if (m.deviceInputs < 1)
        return {false, juce::String(juce::CharPointer_UTF8(kNoInputsHint))};
    if (extras::freeSlot(m, engine) < 0)
        return {false, kMostHint};
    return {};
}

} // namespace liveinput

} // namespace jorv::ui
