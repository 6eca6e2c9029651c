/*
 * Keeps the links between players and MIDI inputs and compiles them into one packed integer per
 * player, so the reading side compares no names. Link edits, a changed list of open inputs and a
 * loaded file first change plain fields and then call republish, which works out each route from
 * scratch. Links hold device names, and indexes are derived anew because the order of the open
 * inputs can change. Saving turns the same fields into JSON, and loading passes parsed JSON
 * through adoptJson.
 */
#include "app/MidiMatrix.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

#include <algorithm>

namespace jorv::ui {

MidiMatrix::MidiMatrix()
{
    for (auto& r : routes)
        r.set(-1);
}

void MidiMatrix::republish()
{
    const int open = std::min<int>(static_cast<int>(openDevices.size()), kMaxDevices);
    // The first match wins, so of two inputs with the same name the lower index is used. The -1
    // for no match equals kDefaultNotOpen and can go into defaultSlot unchanged.
    const auto indexOf = [&](const std::string& name) {
        for (int i = 0; i < open; ++i)
            if (openDevices[static_cast<std::size_t>(i)] == name)
                return i;
        return -1;
    };
    for (int p = 0; p < kPlayers; ++p) {
        const Link& link = links[p];
        std::int32_t route = -1;
        if (link.on) {
            const std::string& name = link.device.empty() ? defaultDevice : link.device;
            const int index = name.empty() ? -1 : indexOf(name);
            // Channel 10 on the input at index 2 gives 10 | 64 = 74. A link whose device is not
            // open publishes -1 but stays in links, so it works again once the device is back.
            if (index >= 0)
                route = (link.channel & 31) | (index << 5);
        }
        routes[p].set(route);
    }
    defaultSlot.set(defaultDevice.empty() ? kNoDefaultDevice : indexOf(defaultDevice));
    if (onChange)
        onChange();
}

void MidiMatrix::setOpenDevices(std::vector<std::string> names)
{
    if (names.size() > kMaxDevices)
        names.resize(kMaxDevices);
    if (names == openDevices)
        return;
    openDevices = std::move(names);
    // Until a file has been adopted, the first open input becomes the default. After that an empty
    // default stays empty. This has to precede republish, which looks up the default's index.
    if (!loaded && defaultDevice.empty() && !openDevices.empty())
        defaultDevice = openDevices.front();
    republish();
}

void MidiMatrix::setWantedDevices(std::vector<std::string> names)
{
    if (names.size() > kMaxDevices)
        names.resize(kMaxDevices);
    wantedDevices = std::move(names);
}

void MidiMatrix::decayActivity()
{
    for (auto& a : activity) {
        const float v = a.get();
        // A light set to 1 falls below 0.001 after 66 calls and then keeps that last small value
        // rather than reaching zero.
        if (v > 0.001f)
            a.set(v * 0.9f);
    }
}

void MidiMatrix::setLink(int player, const std::string& device, int channel)
{
    if (player < 0 || player >= kPlayers)
        return;
    links[player] = {true, device, std::clamp(channel, 0, kMaxChannel)};
    republish();
}

void MidiMatrix::clearLink(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    links[player] = Link {};
    republish();
}

juce::File MidiMatrix::file()
{
    return supportFolder().getChildFile("midi-routing.json");
}

juce::var MidiMatrix::toJson() const
{
    const auto text = [](const std::string& s) { return fromUtf8(s); };
    auto* root = new juce::DynamicObject();
    root->setProperty("defaultDevice", text(defaultDevice));
    juce::Array<juce::var> list;
    for (int p = 0; p < kPlayers; ++p) {
        if (!links[p].on)
            continue;
        auto* o = new juce::DynamicObject();
        o->setProperty("player", p);
        o->setProperty("device", text(links[p].device));
        o->setProperty("channel", links[p].channel);
        list.add(juce::var(o));
    }
    root->setProperty("links", list);
    juce::Array<juce::var> devices;
    for (const auto& d : wantedDevices)
        devices.add(text(d));
    root->setProperty("devices", devices);
    return juce::var(root);
}

void MidiMatrix::adoptJson(const juce::var& object)
{
    using namespace settings;
    if (!settings::isObject(object))
        return;
    loaded = true;
    defaultDevice = stringField(object, "defaultDevice", {}).toStdString();
    if (const auto* devices = object["devices"].getArray()) {
        wantedDevices.clear();
        for (const auto& d : *devices)
            wantedDevices.push_back(d.isObject() || d.isArray() ? std::string {} : d.toString().toStdString());
    }
    if (const auto* list = object["links"].getArray()) {
        for (const auto& element : *list) {
            const int player = intField(element, "player", -1);
            if (player < 0 || player >= kPlayers)
                continue;
            // Players absent from the list keep the link they had, and a player listed twice gets
            // the later entry.
            Link& link = links[player];
            link.on = true;
            link.device = stringField(element, "device", {}).toStdString();
            link.channel = std::clamp(intField(element, "channel", 0), 0, kMaxChannel);
        }
    }
    republish();
}

bool MidiMatrix::save() const
{
    const bool ok = settings::writeWhole(file(), settings::formatJson(toJson()));
    if (!ok)
        diag::log("midi routing: could not write " + file().getFullPathName());
    return ok;
}

void MidiMatrix::load()
{
    const juce::File f = file();
    const juce::var object = settings::readObject(f);
    if (!settings::isObject(object)) {
        if (f.exists()) {
            const juce::File kept = settings::keepUnreadable(f);
            diag::log("midi routing: could not read " + f.getFullPathName() + ", using defaults"
                + (kept != juce::File() ? ", kept as " + kept.getFileName() : juce::String()));
        }
        // `loaded` stays false on this path, so setOpenDevices may still choose a default.
        return;
    }
    adoptJson(object);
}

} // namespace jorv::ui
