/*
 * Parses the last group of start-up hooks (clicks, key scripts, control mapping and mapped MIDI)
 * and carries them out on a Target. The parsers turn text into plain values and touch no window;
 * runLast() reads the variables in a fixed order and either calls the Target at once or hands the
 * work to Later. A key script runs up to its first wait, then schedules the remainder as a new
 * script. Work that is put off captures values, never views, because the variable's text is gone
 * by the time it runs.
 */
#include "automation/hooks/LastHooks.h"

#include "automation/hooks/HookValues.h"

#include <algorithm>

namespace jorv::ui::hooks {

namespace {

using To = KeyStep::To;

// Leaves the marks for clearing a held key at their defaults; the callers that need one set it on
// the returned step.
KeyStep keyTo(To to, int code, int modifiers, juce::juce_wchar character = 0)
{
    KeyStep step;
    step.to = to;
    step.code = code;
    step.modifiers = modifiers;
    step.character = character;
    return step;
}

KeyStep releaseKeys()
{
    KeyStep step;
    step.to = To::releasePlayerKeys;
    return step;
}

// Presses the keys before the last "+", then performs the last part, then releases the player
// keys. "1+2+space" gives four steps: 1, 2, space and the release. Earlier parts longer than one
// character are passed over, and the last part acts only as lower-case "space" or "enter".
void scriptChord(std::string_view word, std::vector<KeyStep>& steps)
{
    const auto parts = split(word, '+');
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string_view part = trim(parts[i]);
        if (part.size() == 1) {
            // Going through unsigned char keeps a byte above 127 from turning into a negative
            // value.
            const auto c = static_cast<juce::juce_wchar>(static_cast<unsigned char>(part.front()));
            steps.push_back(keyTo(To::main, static_cast<int>(c), 0, c));
        }
    }
    const std::string_view action = trim(parts.back());
    if (action == "space") {
        KeyStep space = keyTo(To::main, juce::KeyPress::spaceKey, 0, ' ');
        space.clearsSpaceHeld = true;
        steps.push_back(space);
    } else if (action == "enter") {
        steps.push_back(keyTo(To::scenes, juce::KeyPress::returnKey, 0));
        KeyStep up;
        up.to = To::scenesKeysUp;
        steps.push_back(up);
    }
    // Comes last so that the keys pressed above are not released before the action has been sent,
    // and is added even when the action is unknown, so no chord ends without a release.
    steps.push_back(releaseKeys());
}

// One word's steps; false when the word matches no row.
bool scriptWord(std::string_view word, std::vector<KeyStep>& steps)
{
    using M = juce::ModifierKeys;
    struct Named {
        const char* word;
        int code;
        int modifiers;
    };
    // These words match in any case, while the scene words further down must be lower case.
    static const Named windowKeys[] = {
        {"stab", juce::KeyPress::tabKey, M::shiftModifier},
        {"ctab", juce::KeyPress::tabKey, M::ctrlModifier},
        {"otab", juce::KeyPress::tabKey, M::altModifier},
        {"ctrlm", 'm', M::ctrlModifier},
        {"ctrll", 'l', M::ctrlModifier},
        {"ctrlt", 't', M::ctrlModifier},
        {"esc", juce::KeyPress::escapeKey, 0},
    };
    for (const Named& n : windowKeys)
        if (equalsIgnoringCase(word, n.word)) {
            steps.push_back(keyTo(To::window, n.code, n.modifiers));
            return true;
        }
    // A lone "enter" sends just the key press; the chord form also sends the scenes their keys-up
    // step.
    static const Named arrows[] = {
        {"up", juce::KeyPress::upKey, 0},
        {"down", juce::KeyPress::downKey, 0},
        {"left", juce::KeyPress::leftKey, 0},
        {"right", juce::KeyPress::rightKey, 0},
        {"enter", juce::KeyPress::returnKey, 0},
    };
    for (const Named& n : arrows)
        if (word == n.word) {
            steps.push_back(keyTo(To::scenes, n.code, 0));
            return true;
        }
    if (equalsIgnoringCase(word, "r")) {
        // Uses the same key code as "cmdr" below; only the plain key asks for the R-held state to
        // be cleared afterwards.
        KeyStep r = keyTo(To::main, 82, 0, 'r');
        r.clearsRHeld = true;
        steps.push_back(r);
        return true;
    }
    if (equalsIgnoringCase(word, "cmdr")) {
        steps.push_back(keyTo(To::main, 82, M::commandModifier, 'r'));
        return true;
    }
    // "0" is not accepted here and matches no later row either. The size test comes first, so
    // front() is not reached for an empty word.
    if (word.size() == 1 && word.front() >= '1' && word.front() <= '9') {
        const auto c = static_cast<juce::juce_wchar>(word.front());
        steps.push_back(keyTo(To::main, static_cast<int>(c), 0, c));
        steps.push_back(releaseKeys());
        return true;
    }
    if (word.find('+') != std::string_view::npos) {
        scriptChord(word, steps);
        return true;
    }
    return false;
}

} // namespace

// Collects steps up to the first wait and leaves the remainder as text for a later call.
// "1,wait=200,r" gives the press and release of 1, a wait of 200 and the rest "r".
KeyScript parseKeyScript(std::string_view text)
{
    KeyScript script;
    const auto words = split(text, ',');
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = trim(words[i]);
        if (startsWithIgnoringCase(word, "wait=")) {
            // A negative or unreadable time becomes 0, which still counts as a wait: the remainder
            // is scheduled, not run at once.
            script.waitMs = std::max(0, leadingInt(word.substr(word.find('=') + 1)));
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                if (j > i + 1)
                    script.rest += ',';
                // Words are put back untrimmed; the next parse trims them.
                script.rest.append(words[j]);
            }
            return script;
        }
        // The result is ignored, so an unknown or empty word adds no step and the script goes on.
        scriptWord(word, script.steps);
    }
    return script;
}

// The channel is cut off first, so the number is read from what stands before the "@": "note60@3"
// gives type 1, number 60, channel 3. A bare number is treated like "cc" and keeps the default
// type.
MapControl parseMapControl(std::string_view text, int defaultChannel)
{
    MapControl control;
    control.channel = defaultChannel;
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        control.channel = leadingInt(text.substr(at + 1));
        text = text.substr(0, at);
    }
    if (startsWithIgnoringCase(text, "note")) {
        control.type = 1;
        control.number = leadingInt(text.substr(4));
    } else if (startsWithIgnoringCase(text, "bend")) {
        control.type = 2;
        control.number = 0;
    } else if (startsWithIgnoringCase(text, "cc")) {
        control.number = leadingInt(text.substr(2));
    } else {
        control.number = leadingInt(text);
    }
    return control;
}

std::vector<MapBindingItem> parseMapList(std::string_view text)
{
    std::vector<MapBindingItem> items;
    for (const std::string_view item : split(text, ',')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view id = trim(item.substr(0, colon));
        const std::string_view control = trim(item.substr(colon + 1));
        // Both sides are needed: "x:" and ":cc7" are skipped, as is an item without a colon.
        if (id.empty() || control.empty())
            continue;
        items.push_back({std::string(id), parseMapControl(control, 0)});
    }
    return items;
}

std::vector<MapMidiItem> parseMapMidi(std::string_view text)
{
    std::vector<MapMidiItem> items;
    for (const std::string_view item : split(text, ',')) {
        const std::size_t eq = item.find('=');
        MapMidiItem out;
        if (eq != std::string_view::npos && trim(item.substr(0, eq)) == "wait") {
            if (const int ms = leadingInt(item.substr(eq + 1)); ms > 0) {
                out.waitMs = ms;
                items.push_back(out);
                continue;
            }
        }
        // Without "=", eq is npos and substr takes the whole item as the control. Messages default
        // to channel 1, whereas bindings default to 0.
        out.control = parseMapControl(trim(item.substr(0, eq)), 1);
        out.value = eq == std::string_view::npos ? 0 : leadingInt(item.substr(eq + 1));
        // For a note, the value 0 means letting go: "note60=100" is a press, while "note60=0" and
        // plain "note60" are releases.
        out.release = out.control.type == 1 && out.value == 0;
        items.push_back(out);
    }
    return items;
}

// Clamps every part to what a MIDI message can carry, so a typed value out of range still gives a
// valid message: "cc200=300" becomes controller 127 with value 127.
juce::MidiMessage mapMidiMessage(const MapMidiItem& item)
{
    const int channel = std::clamp(item.control.channel, 1, 16);
    const int number = std::clamp(item.control.number, 0, 127);
    switch (item.control.type) {
    case 1:
        // The velocity starts at 1 because MIDI reads a note-on with velocity 0 as a note-off; the
        // release mark decides that case instead.
        return item.release
            ? juce::MidiMessage::noteOff(channel, number)
            : juce::MidiMessage::noteOn(channel, number, static_cast<juce::uint8>(std::clamp(item.value, 1, 127)));
    case 2:
        // Pitch bend has 14 bits, with 8192 as the centre.
        return juce::MidiMessage::pitchWheel(channel, std::clamp(item.value, 0, 16383));
    default:
        return juce::MidiMessage::controllerEvent(channel, number, std::clamp(item.value, 0, 127));
    }
}

// A missing second number gives 0: "0.5" is the point (0.5, 0).
juce::Point<double> parseMapClick(std::string_view text)
{
    const std::size_t comma = text.find(',');
    const double x = leadingDecimal(text.substr(0, comma));
    const double y = comma == std::string_view::npos ? 0.0 : leadingDecimal(text.substr(comma + 1));
    return {x, y};
}

// Strips count from 0 here, with nothing subtracted: "2" is index 2, "12" is held at 7 and "x"
// gives 0.
int clickPlayerStrip(std::string_view text)
{
    return std::clamp(leadingInt(text), 0, 7);
}

int editTabToggles(std::string_view text)
{
    const int n = leadingInt(text);
    // The cap keeps a large number from flipping the window for long: "20" gives 8 toggles, "-3"
    // none.
    return n >= 1 ? std::min(n, 8) : 0;
}

// Nothing means run straight away, so unset, unreadable, zero and negative delays are all alike to
// the caller.
std::optional<int> shortcutDelay(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const int ms = leadingInt(*text);
    return ms > 0 ? std::optional<int>(ms) : std::nullopt;
}

// ---- Acting on them ----

namespace {

// A variable that is set and not empty.
std::optional<std::string> lastHookValue(const Env& env, const char* name)
{
    // Env may hold no function, and calling an empty one would throw.
    auto value = env ? env(name) : std::nullopt;
    if (value && value->empty())
        return std::nullopt;
    return value;
}

void runShortcutHook(const Env& env, const std::string& script, Target& target, Later& later)
{
    // The script is captured as a string of its own, since the caller's copy ends with runLast().
    if (const auto delay = shortcutDelay(env ? env("JORV_SHORTCUT_DELAY") : std::nullopt))
        later.afterChained(*delay, [script](Target& t, Later& l) { runKeyScript(script, t, l); });
    else
        runKeyScript(script, target, later);
}

} // namespace

// The strip press, edit window toggles and bindings happen during this call, as does the key
// script up to its first wait when it has no delay. The overlay click, the MIDI messages and map
// mode go through later.async(), in that order.
void runLast(const Env& env, Target& target, Later& later)
{
    if (const auto v = lastHookValue(env, "JORV_CLICK_PLAYER"))
        target.pressStrip(clickPlayerStrip(*v));
    if (const auto v = lastHookValue(env, "JORV_EDITTAB"))
        for (int i = editTabToggles(*v); i > 0; --i)
            target.toggleEditWindow();
    if (const auto v = lastHookValue(env, "JORV_SHORTCUT"))
        runShortcutHook(env, *v, target, later);
    if (const auto v = lastHookValue(env, "JORV_MAP")) {
        for (const auto& item : parseMapList(*v))
            target.bindMap(item);
        // Told once after the whole list, not per binding, and also when no item could be read.
        target.mapBindingsChanged();
    }
    if (const auto v = lastHookValue(env, "JORV_MAP_CLICK"))
        later.async([at = parseMapClick(*v)](Target& t) {
            // Map mode goes on before the press, so the overlay is asked for before it is clicked.
            t.setMapMode(true);
            t.pressMapOverlay(at.x, at.y);
        });
    if (const auto v = lastHookValue(env, "JORV_MAP_MIDI")) {
        // With a JORV_BOUNCE take asked for, the waits count from the take's start, so what
        // the messages move is recorded however late a busy machine starts the take.
        const bool afterTake = lastHookValue(env, "JORV_BOUNCE") && target.canRecordMaster();
        // Whether to wait for a take is settled now and captured, not asked again when the
        // messages are played.
        later.async([items = parseMapMidi(*v), afterTake](Target& t) { t.playMapMidi(items, afterTake); });
    }
    // front() is valid because lastHookValue() turns an empty value into nothing. Only the first
    // character counts, so "10" also switches the mode on.
    if (const auto v = lastHookValue(env, "JORV_MAP_MODE"); v && v->front() == '1')
        later.async([](Target& t) { t.setMapMode(true); });
}

void runKeyScript(std::string_view script, Target& target, Later& later)
{
    const KeyScript run = parseKeyScript(script);
    for (const auto& step : run.steps)
        sendKey(target, step);
    if (!run.waitMs)
        return;
    // Each wait leads to one more call with a shorter script, until a part without a wait ends the
    // chain. The rest is copied because run ends with this call.
    later.afterChained(*run.waitMs, [rest = run.rest](Target& t, Later& l) { runKeyScript(rest, t, l); });
}

void sendKey(Target& target, const KeyStep& step)
{
    switch (step.to) {
    case To::window:
        target.shortcutKey(step.key());
        break;
    case To::scenes:
        // Visibility is checked as each step is sent; a scene key is dropped, not kept for later,
        // while the scenes are hidden.
        if (target.scenesVisible())
            target.scenesKey(step.key());
        break;
    case To::main:
        // The key goes first and the held state is cleared after it, as the script has no key-up
        // step for R or space.
        target.keyboardKey(step.key());
        if (step.clearsRHeld)
            target.clearRHeld();
        if (step.clearsSpaceHeld)
            target.clearSpaceHeld();
        break;
    case To::releasePlayerKeys:
        target.releasePlayerKeys();
        break;
    case To::scenesKeysUp:
        if (target.scenesVisible())
            target.scenesKeysUp();
        break;
    }
}

} // namespace jorv::ui::hooks
