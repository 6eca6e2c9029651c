/*
 * Turns the kit variables into a list of delayed actions without carrying any out. The blocks run
 * in a fixed order, which is the order of the plan; it is not sorted by delay. Save, step, drop
 * and pad entries with too few fields add nothing, and numbers that pick a strip or pad are
 * clamped rather than refused. The views cut from a variable live only as long as its block, so
 * the actions hold strings of their own.
 */
#include "automation/hooks/KitHooks.h"

#include "automation/hooks/HookValues.h"
#include "automation/hooks/StartupHooks.h"

#include <algorithm>

namespace jorv::ui::hooks {

namespace {

// Splits an item at its first or last "@": the text before and the delay after (nothing
// without an "@").
std::pair<std::string_view, std::optional<int>> kitHookDelay(std::string_view item, bool last)
{
    // The choice matters when the text itself holds an "@": cut at the last one, "a@b@500" gives
    // "a@b" and 500; cut at the first, it gives "a" and 0, as "b@500" has no leading digits.
    const auto at = last ? item.rfind('@') : item.find('@');
    if (at == std::string_view::npos)
        return {item, std::nullopt};
    return {item.substr(0, at), leadingInt(item.substr(at + 1))};
}

// Puts back the colons that split() removed, from one field to the end.
std::string kitHookJoin(const std::vector<std::string_view>& fields, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < fields.size(); ++i) {
        if (i > from)
            out += ':';
        out += fields[i];
    }
    return out;
}

} // namespace

std::vector<KitAction> kitHookPlan(const std::function<std::optional<std::string>(const char*)>& lookup)
{
    const auto get = [&lookup](const char* name) -> std::optional<std::string> {
        auto v = lookup(name);
        if (!v || v->empty())
            return std::nullopt;
        return v;
    };
    std::vector<KitAction> plan;
    // With 400, buttons are clicked at 400, stored kits opened at 600, a file dropped at 2400 and
    // a kit saved at 2900 unless it names a time. Text that is not a number gives 0, not 400.
    const int d = get("JORV_KIT_DELAY") ? leadingInt(*get("JORV_KIT_DELAY")) : 400;

    if (const auto v = get("JORV_KIT")) {
        KitAction a;
        a.kind = KitAction::Kind::kitButtons;
        a.delayMs = d;
        for (const auto item : split(*v, ','))
            a.strips.push_back(clampStrip(leadingInt(item)));
        plan.push_back(std::move(a));
    }
    if (const auto v = get("JORV_KIT_OPEN")) {
        KitAction a;
        a.kind = KitAction::Kind::open;
        a.delayMs = d + 200;
        for (const auto item : split(*v, ',')) {
            // An item without a colon is kept, with an empty name.
            const auto name = after(item, ':');
            a.opens.emplace_back(clampStrip(leadingInt(before(item, ':'))), std::string(trim(name.value_or(""))));
        }
        plan.push_back(std::move(a));
    }
    if (const auto v = get("JORV_KIT_SAVE")) {
        const auto fields = split(*v, ':');
        if (fields.size() >= 2) {
            KitAction a;
            a.kind = KitAction::Kind::save;
            // A third field counts even when it reads as 0, unlike step and pad items, where a
            // time below 1 falls back to the default.
            a.delayMs = fields.size() >= 3 ? leadingInt(fields[2]) : d + 2500;
            a.strip = clampStrip(leadingInt(fields[0]));
            a.stripText = std::string(fields[0]);
            a.name = std::string(fields[1]);
            plan.push_back(std::move(a));
        }
    }
    if (const auto v = get("JORV_KIT_STEP")) {
        for (const auto item : split(*v, ',')) {
            const auto [body, ms] = kitHookDelay(item, false);
            const auto fields = split(body, ':');
            if (fields.size() < 3)
                continue;
            KitAction a;
            a.delayMs = ms && *ms >= 1 ? *ms : d + 3000;
            a.strip = clampStrip(leadingInt(fields[0]));
            a.stripText = std::string(fields[0]);
            a.direction = leadingInt(fields[2]);
            if (equalsIgnoringCase(trim(fields[1]), "kit")) {
                a.kind = KitAction::Kind::cycle;
            } else {
                a.kind = KitAction::Kind::step;
                // Pads are written 1 to 8 and stored 0 to 7: "3" gives 2, while "0" and "x" are
                // raised to 1 and give 0.
                a.pad = std::clamp(leadingInt(fields[1]), 1, 8) - 1;
            }
            plan.push_back(std::move(a));
        }
    }
    if (const auto v = get("JORV_KIT_DROP")) {
        const auto fields = split(*v, ':');
        if (fields.size() >= 4) {
            KitAction a;
            a.kind = KitAction::Kind::drop;
            a.delayMs = d + 2000;
            a.strip = clampStrip(leadingInt(fields[0]));
            a.stripText = std::string(fields[0]);
            a.fx = leadingDecimal(fields[1]);
            a.fy = leadingDecimal(fields[2]);
            // "1:0.5:0.5:C:/a.wav" splits into five pieces; joining from the fourth gives back
            // "C:/a.wav".
            a.path = kitHookJoin(fields, 3);
            plan.push_back(std::move(a));
        }
    }
    if (const auto v = get("JORV_KIT_PROJECT")) {
        const auto [path, ms] = kitHookDelay(*v, true);
        KitAction a;
        a.kind = KitAction::Kind::project;
        a.delayMs = ms.value_or(4000);
        a.path = std::string(path);
        plan.push_back(std::move(a));
    }
    if (const auto v = get("JORV_KIT_PAD")) {
        for (const auto item : split(*v, ',')) {
            const auto [body, ms] = kitHookDelay(item, true);
            const auto fields = split(body, ':');
            if (fields.size() < 3)
                continue;
            KitAction a;
            a.kind = KitAction::Kind::pad;
            a.delayMs = ms && *ms >= 1 ? *ms : d + 3000;
            a.strip = clampStrip(leadingInt(fields[0]));
            a.stripText = std::string(fields[0]);
            a.pad = std::clamp(leadingInt(fields[1]), 1, 8) - 1;
            a.padText = std::string(fields[1]);
            a.action = lower(trim(fields[2]));
            plan.push_back(std::move(a));
        }
    }
    if (const auto v = get("JORV_KIT_GEOM")) {
        KitAction a;
        a.kind = KitAction::Kind::geometry;
        const int ms = leadingInt(*v);
        // The time is used as written, not added to the base delay. Text without a number reads as
        // 0 and gets the default.
        a.delayMs = ms >= 2 ? ms : 2500;
        plan.push_back(std::move(a));
    }
    return plan;
}

} // namespace jorv::ui::hooks
