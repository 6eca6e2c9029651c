/*
 * Parses the synth start-up variables into a Plan and acts on nothing itself. readPlan queries the
 * reader it is handed and fills one optional field per hook, so an empty field means that hook was
 * not asked for. Malformed text raises no error: a missing number reads as 0, and so means strip
 * 0.
 */
#include "automation/hooks/SynthHooks.h"

#include "automation/hooks/HookValues.h"
#include "jorv/state/synth/SynthParams.h"

#include <algorithm>

namespace jorv::ui::synthhooks {

namespace {

int stripOf(std::string_view text)
{
    return std::clamp(hooks::leadingInt(text), 0, 7);
}

// A set variable with a value that is not empty.
std::optional<std::string> given(const std::function<std::optional<std::string>(const char*)>& value, const char* name)
{
    auto v = value(name);
    if (!v || v->empty())
        return std::nullopt;
    return v;
}

} // namespace

int pageOfWord(std::string_view word)
{
    for (std::size_t i = 0; i < jorv::synth::kPages.size(); ++i)
        if (hooks::equalsIgnoringCase(word, jorv::synth::kPages[i].word))
            return static_cast<int>(i);
    return -1;
}

std::optional<int> Plan::presetsAt() const
{
    // Only a negative delay means at once; a delay of 0 still returns a time.
    if (delay < 0)
        return std::nullopt;
    return delay;
}

std::optional<int> Plan::sustainAt() const
{
    if (delay < 0)
        return std::nullopt;
    // Keeps the sustain items behind the presets: a delay of 500 gives presets at 500 and sustain
    // at 700.
    return delay + 200;
}

Plan readPlan(const std::function<std::optional<std::string>(const char*)>& value)
{
    Plan plan;
    // Must come before JORV_SYNTH_GEOM, whose time is computed here through shift().
    if (const auto d = given(value, "JORV_SYNTH_DELAY"))
        plan.delay = hooks::leadingInt(*d);

    if (const auto v = given(value, "JORV_SYNTH")) {
        plan.presets.emplace();
        // Empty pieces are kept, so a trailing comma adds an item for strip 0 with an empty name.
        for (const std::string_view item : hooks::split(*v, ',')) {
            const std::string_view name = hooks::after(item, ':').value_or(std::string_view());
            plan.presets->push_back({stripOf(hooks::before(item, ':')), std::string(hooks::trim(name))});
        }
    }

    if (const auto v = given(value, "JORV_SUSTAIN")) {
        plan.sustains.emplace();
        for (const std::string_view item : hooks::split(*v, ',')) {
            const auto parts = hooks::split(item, ':');
            SustainItem s;
            s.strip = stripOf(parts[0]);
            // Markers need both ends: "2:0.1" leaves them off, "2:0.1:0.8" sets them, neither
            // clamped nor ordered here.
            if (parts.size() >= 3) {
                s.markers = true;
                s.start = hooks::leadingDecimal(parts[1]);
                s.end = hooks::leadingDecimal(parts[2]);
            }
            plan.sustains->push_back(s);
        }
    }

    if (const auto v = given(value, "JORV_PRESET_MENU")) {
        const auto parts = hooks::split(*v, ':');
        MenuPress m;
        m.strip = stripOf(parts[0]);
        m.secondPress = parts.size() > 1 && hooks::equalsIgnoringCase(hooks::trim(parts[1]), "swap");
        // Replaces the 2500 default outright, and the synth delay is not added.
        if (const auto d = given(value, "JORV_PRESET_MENU_DELAY"))
            m.at = hooks::leadingInt(*d);
        plan.menu = m;
    }

    if (const auto v = given(value, "JORV_SYNTH_PAGE")) {
        const auto parts = hooks::split(*v, ':');
        PageOpen p;
        p.strip = stripOf(parts[0]);
        // An unknown word gives -1, raised here to page 0.
        if (parts.size() > 1)
            p.page = std::max(pageOfWord(hooks::trim(parts[1])), 0);
        plan.page = p;
    }

    if (const auto v = given(value, "JORV_SYNTH_CARD")) {
        plan.cards.emplace();
        for (const std::string_view item : hooks::split(*v, ',')) {
            const int page = pageOfWord(hooks::trim(hooks::after(item, ':').value_or(std::string_view())));
            // Unlike JORV_SYNTH_PAGE, an unknown page word drops the item, so the list can end up
            // present but empty.
            if (page >= 0)
                plan.cards->push_back({stripOf(hooks::before(item, ':')), page});
        }
    }

    if (const auto v = given(value, "JORV_SYNTH_GEOM")) {
        const int n = hooks::leadingInt(*v);
        // Values below 2, such as "1" or plain text, select 2500; "800" with a delay of 300 gives
        // 1100.
        plan.geomAt = plan.shift() + (n < 2 ? 2500 : n);
    }

    if (const auto v = given(value, "JORV_PRESET_SAVE"))
        plan.save = SaveItem {
            stripOf(hooks::before(*v, ':')), std::string(hooks::after(*v, ':').value_or(std::string_view()))};

    return plan;
}

} // namespace jorv::ui::synthhooks
