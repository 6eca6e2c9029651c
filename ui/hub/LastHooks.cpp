/*
 * Parses short texts into key steps, MIDI map controls, click points and small numbers. Nothing is
 * carried out here: parseKeyScript cuts a script at commas and turns each word into steps for the
 * caller to play, and the map parsers share parseMapControl for the control part of their items.
 * The parsers keep no state and report no errors: words and items that do not fit are dropped or
 * fall back to defaults. The split pieces are views, so the source text must outlive them.
 */
#include "ui/hub/LastHooks.h"

#include "ui/hub/HookValues.h"

#include <algorithm>
#include <cctype>

namespace jorv::ui::hooks {

// Returns one item more than there are separators: "a,,b" gives a, an empty item and b, and an
// empty text gives one empty item. The result is therefore never empty, which scriptChord relies
// on when it takes the last part.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed as tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool startsIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

using To = KeyStep::To;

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

// Presses the keys before the last plus sign, then does the last part as the action while they are
// held. "1+3+space" gives the presses 1 and 3, a space that clears its held mark, and the release.
// Longer or empty parts before the action are skipped.
void scriptChord(std::string_view word, std::vector<KeyStep>& steps)
{
    const auto parts = splitKeepingEmpty(word, '+');
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string_view part = trimmed(parts[i]);
        if (part.size() == 1) {
            const auto c = static_cast<juce::juce_wchar>(static_cast<unsigned char>(part.front()));
            steps.push_back(keyTo(To::main, static_cast<int>(c), 0, c));
        }
    }
    const std::string_view action = trimmed(parts.back());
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
    // Added even when the action is unknown, so that the pressed keys do not stay held for the
    // next word.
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
    // These words match in any letter case; the arrow words below must be lower case.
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
        if (sameIgnoringCase(word, n.word)) {
            steps.push_back(keyTo(To::window, n.code, n.modifiers));
            return true;
        }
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
    if (sameIgnoringCase(word, "r")) {
        KeyStep r = keyTo(To::main, 82, 0, 'r');
        // Lets a later r in the script count as a new press and not as a repeat of a held key.
        r.clearsRHeld = true;
        steps.push_back(r);
        return true;
    }
    if (sameIgnoringCase(word, "cmdr")) {
        steps.push_back(keyTo(To::main, 82, M::commandModifier, 'r'));
        return true;
    }
    // A digit alone is a press and a release, since a number key selects when it is let go.
    if (word.size() == 1 && word.front() >= '1' && word.front() <= '9') {
        const auto c = static_cast<juce::juce_wchar>(word.front());
        steps.push_back(keyTo(To::main, static_cast<int>(c), 0, c));
        steps.push_back(releaseKeys());
        return true;
    }
    // Tested last, after the whole words; a chord is longer than one character, so the digit test
    // has let it pass.
    if (word.find('+') != std::string_view::npos) {
        scriptChord(word, steps);
        return true;
    }
    return false;
}

} // namespace

KeyScript parseKeyScript(std::string_view text)
{
    KeyScript script;
    const auto words = splitKeepingEmpty(text, ',');
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = trimmed(words[i]);
        // A wait ends this part of the script. "1,wait=200,r,esc" gives the steps for 1, waitMs
        // 200 and the rest "r,esc", which can be parsed the same way after the wait and may hold
        // another one. A negative wait becomes 0.
        if (startsIgnoringCase(word, "wait=")) {
            script.waitMs = std::max(0, leadingInt(word.substr(word.find('=') + 1)));
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                if (j > i + 1)
                    script.rest += ',';
                // The words go back untrimmed with their commas, so the rest equals the source
                // text after the wait.
                script.rest.append(words[j]);
            }
            return script;
        }
        // The answer is ignored: an unknown word adds no steps and the script goes on.
        scriptWord(word, script.steps);
    }
    return script;
}

MapControl parseMapControl(std::string_view text, int defaultChannel)
{
    MapControl control;
    control.channel = defaultChannel;
    // The channel is cut off first, so "note60@3" leaves "note60", which gives type 1, number 60
    // and channel 3. Without an @ the caller's default channel stays.
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        control.channel = leadingInt(text.substr(at + 1));
        text = text.substr(0, at);
    }
    if (startsIgnoringCase(text, "note")) {
        control.type = 1;
        control.number = leadingInt(text.substr(4));
    } else if (startsIgnoringCase(text, "bend")) {
        control.type = 2;
        control.number = 0;
    } else if (startsIgnoringCase(text, "cc")) {
        control.number = leadingInt(text.substr(2));
    } else {
        // A bare number is read like a cc: the type keeps its default.
        control.number = leadingInt(text);
    }
    return control;
}

std::vector<MapBindingItem> parseMapList(std::string_view text)
{
    std::vector<MapBindingItem> items;
    for (const std::string_view item : splitKeepingEmpty(text, ',')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view id = trimmed(item.substr(0, colon));
        const std::string_view control = trimmed(item.substr(colon + 1));
        // An item needs both sides of its first colon; others are left out, so "a:cc7,b" gives one
        // binding. The channel is 0 unless the control names one.
        if (id.empty() || control.empty())
            continue;
        items.push_back({std::string(id), parseMapControl(control, 0)});
    }
    return items;
}

std::vector<MapMidiItem> parseMapMidi(std::string_view text)
{
    std::vector<MapMidiItem> items;
    for (const std::string_view item : splitKeepingEmpty(text, ',')) {
        const std::size_t eq = item.find('=');
        MapMidiItem out;
        // With no equals sign, substr up to npos takes the whole item. No item is dropped here, so
        // an empty text still gives one.
        out.control = parseMapControl(trimmed(item.substr(0, eq)), 1);
        out.value = eq == std::string_view::npos ? 0 : leadingInt(item.substr(eq + 1));
        // A note with value 0 is a release, and so is a note with no value: "note60" and
        // "note60=0" are alike, while "cc7=0" is not one.
        out.release = out.control.type == 1 && out.value == 0;
        items.push_back(out);
    }
    return items;
}

juce::Point<double> parseMapClick(std::string_view text)
{
    const std::size_t comma = text.find(',');
    const double x = leadingDecimal(text.substr(0, comma));
    const double y = comma == std::string_view::npos ? 0.0 : leadingDecimal(text.substr(comma + 1));
    return {x, y};
}

int clickPlayerStrip(std::string_view text)
{
    return std::clamp(leadingInt(text), 0, 7);
}

int editTabToggles(std::string_view text)
{
    const int n = leadingInt(text);
    // Capped at 8: "12" gives 8, and zero or less gives 0.
    return n >= 1 ? std::min(n, 8) : 0;
}

std::optional<int> shortcutDelay(const std::optional<std::string>& text)
{
    // Tested before the text is read, since an empty optional must not be dereferenced; a delay of
    // zero or less counts as none too.
    if (!text)
        return std::nullopt;
    const int ms = leadingInt(*text);
    return ms > 0 ? std::optional<int>(ms) : std::nullopt;
}

} // namespace jorv::ui::hooks
