/*
 * Translates between positions in the tab's lists and the links in the matrix, and carries out the
 * choices made there. routeItems, indexToLink and linkToIndex share one numbering: a fixed block
 * for no link and the default device, then an equal block for each named device in namedDevices
 * order. A change to that order or to a block's size must be made in all three. An index holds
 * only for the present device list, since another open device or default can shift the blocks. The
 * choosing functions change the matrix first, then save it, and return the words for the log.
 */
#include "ui/settings/MidiPageModel.h"
#include "app/Utf8Text.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::midipage {

namespace {

const juce::String kMidiDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

juce::String midiChannelWord(int channel)
{
    return channel == 0 ? juce::String("OMNI") : "CH " + juce::String(channel);
}

bool validMidiPlayer(int player)
{
    return player >= 0 && player < MidiMatrix::kPlayers;
}

// Does the saving itself, so a caller must have finished its changes before it builds its log
// text. Empty when the file was written.
juce::String midiSavedWords(const MidiMatrix& matrix)
{
    return matrix.save() ? juce::String() : juce::String(" (could not write midi-routing.json)");
}

} // namespace

juce::StringArray namedDevices(const MidiMatrix& matrix)
{
    juce::StringArray names;
    // The default device is skipped because the entries without a device name already stand for
    // it.
    for (const auto& name : matrix.openDevices)
        if (name != matrix.defaultDevice)
            names.add(jorv::ui::fromUtf8(name));
    return names;
}

juce::StringArray routeItems(const MidiMatrix& matrix)
{
    juce::StringArray items;
    items.add(juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 none \xe2\x80\x94")));
    // Starts at 0, the OMNI entry, so these 17 and the one before them make up kDefaultEntries.
    for (int c = 0; c <= MidiMatrix::kMaxChannel; ++c)
        items.add(midiChannelWord(c));
    for (const auto& device : namedDevices(matrix))
        for (int c = 0; c <= MidiMatrix::kMaxChannel; ++c)
            items.add(device + kMidiDot + midiChannelWord(c));
    return items;
}

bool indexToLink(const MidiMatrix& matrix, int index, juce::String& device, int& channel)
{
    if (index <= 0)
        return false;
    // Index 1 is OMNI, channel 0, and index 17 is CH 16.
    if (index < kDefaultEntries) {
        device = {};
        channel = index - 1;
        return true;
    }
    // Index 39 gives 39 - 18 = 21, and 21 / 17 = 1 with remainder 4: the second named device on CH
    // 4. linkToIndex goes back the same way, 18 + 17 * 1 + 4 = 39.
    const int k = (index - kDefaultEntries) / kDeviceEntries;
    const auto named = namedDevices(matrix);
    if (k >= named.size())
        return false;
    device = named[k];
    channel = (index - kDefaultEntries) % kDeviceEntries;
    return true;
}

int linkToIndex(const MidiMatrix& matrix, int player)
{
    if (!validMidiPlayer(player))
        return 0;
    const auto& link = matrix.links[static_cast<std::size_t>(player)];
    if (!link.on)
        return 0;
    // Keeps a channel out of range from running into the next block: 20 on the default device
    // would give index 21, which is the first named device's CH 3.
    const int channel = std::clamp(link.channel, 0, MidiMatrix::kMaxChannel);
    if (link.device.empty())
        return channel + 1;
    const int k = namedDevices(matrix).indexOf(jorv::ui::fromUtf8(link.device));
    return k < 0 ? 0 : kDefaultEntries + kDeviceEntries * k + channel;
}

bool notConnected(const MidiMatrix& matrix, int player)
{
    // The player number is checked first because it indexes both arrays.
    return validMidiPlayer(player) && matrix.links[static_cast<std::size_t>(player)].on
        && matrix.routes[static_cast<std::size_t>(player)].get() < 0;
}

juce::String notConnectedEntry(const MidiMatrix::Link& link)
{
    const juce::String device = link.device.empty() ? juce::String("DEFAULT") : jorv::ui::fromUtf8(link.device);
    return device + kMidiDot + midiChannelWord(link.channel) + kMidiDot + "NOT CONNECTED";
}

juce::StringArray defaultItems(const MidiMatrix& matrix)
{
    juce::StringArray items;
    items.add(juce::String(juce::CharPointer_UTF8("\xe2\x80\x94 none \xe2\x80\x94")));
    for (const auto& name : matrix.openDevices)
        items.add(jorv::ui::fromUtf8(name));
    return items;
}

int defaultIndex(const MidiMatrix& matrix)
{
    if (matrix.defaultDevice.empty())
        return 0;
    const auto at = std::find(matrix.openDevices.begin(), matrix.openDevices.end(), matrix.defaultDevice);
    // One is added for the "none" entry at the top. A default device that is not open at the
    // moment shows as none too.
    return at == matrix.openDevices.end() ? 0 : static_cast<int>(at - matrix.openDevices.begin()) + 1;
}

juce::String chooseDefault(MidiMatrix& matrix, int index)
{
    std::string name;
    // Entry 0 and any index past the open devices leave the name empty, which means no default
    // device.
    if (index >= 1 && index <= static_cast<int>(matrix.openDevices.size()))
        name = matrix.openDevices[static_cast<std::size_t>(index - 1)];
    if (name != matrix.defaultDevice) {
        matrix.defaultDevice = name;
        matrix.republish();
    }
    return "default " + (name.empty() ? juce::String("none") : jorv::ui::fromUtf8(name)) + midiSavedWords(matrix);
}

juce::String chooseRoute(MidiMatrix& matrix, int player, int index)
{
    if (!validMidiPlayer(player))
        return {};
    juce::String device;
    int channel = 0;
    juce::String words;
    if (indexToLink(matrix, index, device, channel)) {
        matrix.setLink(player, device.toStdString(), channel);
        words = (device.isEmpty() ? juce::String("DEFAULT") : device) + kMidiDot + midiChannelWord(channel);
    } else {
        matrix.clearLink(player);
        words = "none";
    }
    return "player " + juce::String(player + 1) + " " + words + midiSavedWords(matrix);
}

juce::String clearAll(MidiMatrix& matrix)
{
    for (int p = 0; p < MidiMatrix::kPlayers; ++p)
        matrix.clearLink(p);
    return "clear all" + midiSavedWords(matrix);
}

juce::String countText(int openCount)
{
    if (openCount < 1)
        return juce::String(juce::CharPointer_UTF8("NO CONTROLLERS \xe2\x80\x94 SWITCH ONE ON IN I/O"));
    return juce::String(openCount) + " CONTROLLER" + (openCount == 1 ? "" : "S") + " OPEN";
}

int lightAlpha(float level)
{
    // Written as a negated comparison so that a NaN level counts as dark too and never reaches the
    // rounding below.
    if (!(level > 0.01f))
        return -1;
    // The floor keeps a weak signal visible: level 0.05 is raised to 0.15 and gives alpha 38,
    // while 0.5 gives 128.
    const float a = std::clamp(level, 0.15f, 1.0f);
    return static_cast<int>(std::lround(255.0f * a));
}

} // namespace jorv::ui::midipage
