// "midi-map.json": the bindings, the takeover mode and the pad grid. Learn state, device
// lists, masks and the run-time fields of a binding are never stored.
#include "app/Diagnostics.h"
#include "app/MidiMap.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// These words are the file format and must match typeOf: a word changed on one side only would be
// read back as "cc". The return after the switch serves Cc.
const char* typeWord(MidiMap::CtrlType t)
{
    switch (t) {
    case MidiMap::CtrlType::Note:
        return "note";
    case MidiMap::CtrlType::Bend:
        return "bend";
    case MidiMap::CtrlType::Pressure:
        return "pressure";
    case MidiMap::CtrlType::Cc:
        break;
    }
    return "cc";
}

// Paired with encodingOf in the same way; a word that function does not know comes back as
// Absolute.
const char* encodingWord(MidiMap::Encoding e)
{
    switch (e) {
    case MidiMap::Encoding::SignedBit:
        return "signed-bit";
    case MidiMap::Encoding::BinOffset:
        return "bin-offset";
    case MidiMap::Encoding::TwosComp:
        return "twos-comp";
    case MidiMap::Encoding::Absolute:
        break;
    }
    return "absolute";
}

// Words are compared exactly, case included; anything else is the first choice.
MidiMap::CtrlType typeOf(const juce::String& w)
{
    if (w == "note")
        return MidiMap::CtrlType::Note;
    if (w == "bend")
        return MidiMap::CtrlType::Bend;
    if (w == "pressure")
        return MidiMap::CtrlType::Pressure;
    return MidiMap::CtrlType::Cc;
}

MidiMap::Encoding encodingOf(const juce::String& w)
{
    if (w == "signed-bit")
        return MidiMap::Encoding::SignedBit;
    if (w == "bin-offset")
        return MidiMap::Encoding::BinOffset;
    if (w == "twos-comp")
        return MidiMap::Encoding::TwosComp;
    return MidiMap::Encoding::Absolute;
}

// Builds the tree that both toText and saveTo format, so the text and the file hold the same
// fields. A field added here also needs reading in adopt, or it is lost at the next load.
juce::var toJson(const MidiMap& map)
{
    auto* root = new juce::DynamicObject();
    // The var takes shared ownership of the reference-counted object, so root needs no delete and
    // stays valid while out lives.
    juce::var out(root);
    root->setProperty("takeover", map.takeover == MidiMap::Takeover::Jump ? "jump" : "pickup");
    root->setProperty("padRows", map.padRows);
    root->setProperty("padCols", map.padCols);
    juce::Array<juce::var> list;
    for (const auto& b : map.bindings) {
        auto* o = new juce::DynamicObject();
        o->setProperty("target", fromUtf8(b.target));
        o->setProperty("device", fromUtf8(b.ctrl.device));
        o->setProperty("channel", b.ctrl.channel);
        o->setProperty("type", typeWord(b.ctrl.type));
        o->setProperty("number", b.ctrl.number);
        o->setProperty("min", static_cast<double>(b.min));
        o->setProperty("max", static_cast<double>(b.max));
        o->setProperty("invert", b.invert);
        o->setProperty("encoding", encodingWord(b.encoding));
        o->setProperty("press", b.press == MidiMap::PressMode::Momentary ? "momentary" : "toggle");
        o->setProperty("step", static_cast<double>(b.step));
        list.add(juce::var(o));
    }
    root->setProperty("bindings", list);
    return out;
}

float unitField(const juce::var& o, const char* key, float fallback)
{
    // Brings a number outside the range to the nearest end: 1.5 becomes 1 and -0.2 becomes 0.
    const float v = settings::floatField(o, key, fallback);
    return std::clamp(v, 0.0f, 1.0f);
}

// Replaces the map's saved state with what root holds, using defaults for missing fields. The old
// bindings are dropped at once, so callers check that root is an object before coming here.
void adopt(MidiMap& map, const juce::var& root)
{
    map.bindings.clear();
    map.takeover = settings::stringField(root, "takeover", "pickup") == "jump" ? MidiMap::Takeover::Jump
                                                                               : MidiMap::Takeover::Pickup;
    map.padRows = std::clamp(settings::intField(root, "padRows", MidiMap::kPadRows), 1, 8);
    map.padCols = std::clamp(settings::intField(root, "padCols", MidiMap::kPadColumns), 1, 8);
    const juce::var list = root["bindings"];
    // When "bindings" is missing or not an array, getArray gives null and the map ends up with no
    // bindings.
    if (const auto* items = list.getArray()) {
        for (const auto& item : *items) {
            if (!settings::isObject(item))
                continue;
            const juce::String target = settings::stringField(item, "target", {});
            // A binding without a target could drive nothing, so the entry is skipped and the rest
            // of the list is still read.
            if (target.isEmpty())
                continue;
            MidiMap::Binding b;
            b.target = target.toStdString();
            b.ctrl.device = settings::stringField(item, "device", {}).toStdString();
            b.ctrl.channel = std::clamp(settings::intField(item, "channel", 0), 0, 16);
            b.ctrl.type = typeOf(settings::stringField(item, "type", "cc"));
            b.ctrl.number = std::clamp(settings::intField(item, "number", 0), 0, 127);
            // Each end is limited on its own and the two are not put in order, so a min above max
            // is kept as a reversed range.
            b.min = unitField(item, "min", 0.0f);
            b.max = unitField(item, "max", 1.0f);
            b.invert = settings::boolField(item, "invert", false);
            b.encoding = encodingOf(settings::stringField(item, "encoding", "absolute"));
            b.press = settings::stringField(item, "press", "toggle") == "momentary" ? MidiMap::PressMode::Momentary
                                                                                    : MidiMap::PressMode::Toggle;
            // The lower limit keeps an encoder moving: a stored step of 0 becomes 1/1024. At the
            // upper limit of 0.5, two ticks cross the full range.
            b.step = std::clamp(
                settings::floatField(item, "step", MidiMap::kDefaultStep), MidiMap::kMinStep, MidiMap::kMaxStep);
            // Not stored, so it is worked out again here. If the test is set only after loading,
            // setButtonTest fills it in.
            b.isButton = map.buttonTest ? map.buttonTest(b.target) : false;
            // In pickup mode a loaded control starts uncaught, so its first message does not make
            // the target jump unless it is already close. Jump mode skips that wait.
            b.engaged = map.takeover == MidiMap::Takeover::Jump;
            // Added directly rather than through bind, which would set its own defaults and
            // rebuild the masks for each entry.
            map.bindings.push_back(std::move(b));
        }
    }
    // One rebuild after the loop covers the whole list, and also clears the old note bits when the
    // new list is empty.
    map.republish();
}

} // namespace

juce::File MidiMap::file()
{
    return supportFolder().getChildFile("midi-map.json");
}

std::string MidiMap::toText() const
{
    return settings::formatJson(toJson(*this)).toStdString();
}

bool MidiMap::readText(const std::string& text)
{
    // Parsed and checked before adopt runs, so text that is refused leaves the present bindings
    // untouched.
    const juce::var root = settings::parseObject(fromUtf8File(text));
    if (!settings::isObject(root))
        return false;
    adopt(*this, root);
    return true;
}

bool MidiMap::saveTo(const juce::File& f) const
{
    return settings::writeWhole(f, settings::formatJson(toJson(*this)));
}

void MidiMap::save() const
{
    // A failed write is only logged; callers that need the result use saveTo.
    if (!saveTo(file()))
        diag::log("midi map: could not write " + file().getFullPathName());
}

void MidiMap::loadFrom(const juce::File& f)
{
    // A missing file, as on a first run, is no error: the map stays as it is and nothing is
    // logged.
    if (!f.existsAsFile())
        return;
    const juce::var root = settings::readObject(f);
    if (!settings::isObject(root)) {
        // Kept aside before the next save replaces it, so a damaged map is not lost.
        const juce::File kept = settings::keepUnreadable(f);
        // An empty File from keepUnreadable means there is no kept copy to name, so the message
        // leaves that part out.
        diag::log("midi map: could not read " + f.getFullPathName() + ", using no bindings"
            + (kept != juce::File() ? ", kept as " + kept.getFileName() : juce::String()));
        return;
    }
    adopt(*this, root);
}

void MidiMap::load()
{
    loadFrom(file());
}

} // namespace jorv::ui
