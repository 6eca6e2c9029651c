/*
 * Reads named start-up texts and turns them into calls on a Target. `run` walks `kHooks` from top
 * to bottom; a row's function parses its text into plain values, then acts on the target at once
 * or hands a lambda to Later. Row order is part of the behaviour, because some rows depend on what
 * earlier rows set or opened. Deferred lambdas capture values and use the Target they are handed
 * when they run, since the Plan and the text last no longer than the call that made them. Bad
 * input is mostly clamped, skipped or replaced by a default.
 */
#include "automation/hooks/StartupHooks.h"

#include "automation/hooks/HookValues.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/library/Instruments.h"
#include "services/players/LoopLengths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace jorv::ui::hooks {

namespace {

// The clamp happens in 64 bits before the cast, so a result beyond the int range lands on `lo` or
// `hi` instead of wrapping.
int shClampInt(long long v, int lo, int hi)
{
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

float shDecimal(std::string_view text)
{
    // Converting a double beyond the float range is undefined, so it is held to the largest finite
    // float first: 1e300 becomes about 3.4e38.
    const double v = leadingDecimal(text);
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

bool shFirstIs(std::string_view value, char c)
{
    return !value.empty() && value.front() == c;
}

// Hundredths rounded half away from zero, kept inside the int range.
int shHundredths(double v)
{
    // The bound of two billion comes before the cast because a double too large for long long
    // can't be converted. For example 2.5 gives 250, and 1e12 gives 2000000000.
    const double r = std::round(v * 100.0);
    return shClampInt(static_cast<long long>(std::clamp(r, -2.0e9, 2.0e9)), std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max());
}

std::string shFixed1(double v)
{
    std::array<char, 64> buf {};
    // Infinities and NaN are written as 0.0, and so is a number with too many digits for the 64
    // characters.
    const auto r
        = std::to_chars(buf.data(), buf.data() + buf.size(), std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 1);
    return r.ec == std::errc() ? std::string(buf.data(), r.ptr) : std::string("0.0");
}

std::string shFileName(std::string_view path)
{
    // A path without "/" is returned whole, and one that ends in "/" gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

// A strip out of range moves to the nearest end. Hooks that should ignore a wrong strip, such as
// `hookGear`, test the range themselves and don't call this.
int clampStrip(int n)
{
    return std::clamp(n, 0, kStrips - 1);
}

// ---- Parsing ----

std::vector<SlotItem> parseSlots(std::string_view value)
{
    std::vector<SlotItem> items;
    for (std::string_view item : split(value, ',')) {
        const auto f = split(item, ':');
        // An item needs at least a strip and an instrument.
        if (f.size() < 2)
            continue;
        const int instrument = leadingInt(f[1]);
        // An unknown instrument drops the item, while a wrong strip is only clamped below.
        if (instrument < 0 || instrument >= library::kInstrumentCount)
            continue;
        // The family is worked out from the instrument, so the two can't disagree. The optional
        // third field is kept as trimmed text.
        items.push_back({clampStrip(leadingInt(f[0])), library::familyOf(instrument), instrument,
            f.size() >= 3 ? std::string(trim(f[2])) : std::string()});
    }
    return items;
}

SlotMenu parseSlotMenu(std::string_view value)
{
    const auto f = split(value, ':');
    int family = f.size() >= 2 ? leadingInt(f[1]) : -1;
    // A missing family and one outside the range both end as -1, so the menu hook has one value to
    // treat as no family.
    if (family < 0 || family >= library::kFamilyCount)
        family = -1;
    return {clampStrip(leadingInt(f[0])), family};
}

DropFiles parseDrop(std::string_view value)
{
    DropFiles drop;
    std::string_view list = value;
    // With a ":" the text before it is the strip and the files follow; without one the whole text
    // is the file list and the strip keeps its default.
    if (const auto rest = after(value, ':')) {
        drop.strip = clampStrip(leadingInt(before(value, ':')));
        list = *rest;
    }
    for (std::string_view file : split(list, ','))
        drop.files.emplace_back(file);
    return drop;
}

std::vector<LoadItem> parseLoad(std::string_view value)
{
    std::vector<LoadItem> items;
    const auto list = split(value, ',');
    // The place in the list is the player number, so a blank place leaves that player alone:
    // "a.wav, ,b.wav" loads players 0 and 2. Places from kPlayers on are ignored.
    for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(kPlayers); ++i) {
        const std::string_view path = trim(list[i]);
        if (!path.empty())
            items.push_back({static_cast<int>(i), std::string(path)});
    }
    return items;
}

namespace {

// Reads list places in strip order and stops after kStrips of them. The result may be shorter than
// that, and `shEachStrip` then leaves the remaining strips untouched. Blank places still produce a
// value, because `read` gets the empty text.
template <class T, class F> std::vector<T> shPerStrip(std::string_view value, F&& read)
{
    std::vector<T> out;
    for (std::string_view item : split(value, ',')) {
        if (out.size() == static_cast<std::size_t>(kStrips))
            break;
        out.push_back(read(trim(item)));
    }
    return out;
}

} // namespace

std::vector<int> parseModes(std::string_view value)
{
    return shPerStrip<int>(value, [](std::string_view item) {
        // Only the first letter counts, in either case, and a blank item becomes 0: "Sync,c,x"
        // gives 1, 2, 0.
        const char c = item.empty() ? '\0' : lower(item.substr(0, 1)).front();
        return c == 's' ? 1 : c == 'c' ? 2 : 0;
    });
}

std::vector<float> parsePitches(std::string_view value)
{
    return shPerStrip<float>(value, [](std::string_view item) { return shDecimal(item); });
}

std::vector<bool> parseRepitch(std::string_view value)
{
    // The number is inverted: "0" means repitch on and "1" means off.
    return shPerStrip<bool>(value, [](std::string_view item) { return leadingInt(item) == 0; });
}

std::vector<int> parseBars(std::string_view value)
{
    return shPerStrip<int>(value, [](std::string_view item) {
        // The item is an index into the table of lengths, not a length. The clamp to 0-7 keeps the
        // lookup within the first eight entries.
        return kLoopLengths[static_cast<std::size_t>(std::clamp(leadingInt(item), 0, 7))];
    });
}

// No value means that the player's repitch setting is left as it is, which happens in mode 0
// without an instrument. In mode 0, instruments 11 to 17 give false; the other combinations give
// true.
std::optional<bool> repitchForMode(int mode, int instrument)
{
    if (mode == 0 && instrument < 0)
        return std::nullopt;
    return !(mode == 0 && instrument >= 11 && instrument <= 17);
}

// Maps a position from 0 to 1 to decibels, with a steeper slope below the middle than above it: 0
// gives -40, 0.25 gives -20, 0.5 gives 0, 0.75 gives 3 and 1 gives 6.
float railGainDb(float v)
{
    if (v < 0.5f)
        return (1.0f - 2.0f * v) * -40.0f;
    if (v > 0.5f)
        return (2.0f * v - 1.0f) * 6.0f;
    return 0.0f;
}

RailSettings parseRail(std::string_view value)
{
    // The optionals tell a place that wasn't given from one given as 0. The first four places fall
    // back to the middle, 0.5, and the last four to 0. Places after the eighth are ignored.
    std::array<std::optional<float>, 8> v {};
    const auto list = split(value, ',');
    for (std::size_t i = 0; i < list.size() && i < v.size(); ++i)
        v[i] = std::clamp(shDecimal(list[i]), 0.0f, 1.0f);

    RailSettings rail;
    rail.highDb = railGainDb(v[0].value_or(0.5f));
    rail.midDb = railGainDb(v[1].value_or(0.5f));
    rail.lowDb = railGainDb(v[2].value_or(0.5f));
    // One control drives two filters, and the sign of b picks which. At 0.25, b is -0.5 and lpHz
    // is 20000 * 0.004^0.5, about 1265; at 0.75, b is 0.5 and hpHz is 20 * 400^0.5, which is 400.
    // The opposite filter goes to its open end. Exactly in the middle, both keep the defaults of
    // RailSettings.
    const float b = std::clamp(2.0f * v[3].value_or(0.5f) - 1.0f, -1.0f, 1.0f);
    if (b < 0.0f) {
        rail.lpHz = 20000.0f * std::pow(0.004f, -b);
        rail.hpHz = 20.0f;
    } else if (b > 0.0f) {
        rail.hpHz = 20.0f * std::pow(400.0f, b);
        rail.lpHz = 20000.0f;
    }
    rail.delay = v[4].value_or(0.0f);
    rail.reverb = v[5].value_or(0.0f);
    rail.drive = v[6].value_or(0.0f);
    rail.sidechain = v[7].value_or(0.0f);
    return rail;
}

std::vector<RailTap> parseRailTaps(std::string_view value)
{
    std::vector<RailTap> taps;
    for (std::string_view item : split(value, ',')) {
        // The control number is passed on unchecked, as `hookRailTap` skips those outside 0-7.
        // Without a ":" the tap is at 0.
        const auto x = after(item, ':');
        taps.push_back({leadingInt(before(item, ':')), x ? shDecimal(*x) : 0.0f});
    }
    return taps;
}

SongPlay parseSongPlay(std::string_view value, const std::optional<std::string>& hold)
{
    SongPlay song;
    song.row = leadingInt(value);
    // A delay under 100 ms is raised to 100, so "2@50" starts row 2 after 100 ms. Without "@" the
    // default delay stays.
    if (const auto ms = after(value, '@'))
        song.delayMs = std::max(100, leadingInt(*ms));
    // Only the exact text "1" holds the section; "1 " or "yes" doesn't.
    song.hold = hold.has_value() && *hold == "1";
    return song;
}

int fillHoldDelayMs(std::string_view value)
{
    const int n = leadingInt(value);
    // Numbers below 2 share one short delay, so "1" waits 1200 ms while "2" waits 2000 ms. The cap
    // of 120 is applied before the multiplication, which keeps the product small.
    return n < 2 ? 1200 : std::min(n, 120) * 1000;
}

int fillPressDelayMs(std::string_view value)
{
    // Seconds, clamped before they become milliseconds: "0" waits 1000 ms and "500" waits 120000
    // ms.
    return std::clamp(leadingInt(value), 1, 120) * 1000;
}

// Cells repeat every 117 across and 55 down. Row 1, column 2 gives (351, 112) when `whole` is set
// and (394, 112) when it isn't. The sums are made in 64 bits, so a huge row or column is clamped
// rather than overflowing.
Point sceneCellPoint(int row, int column, bool whole)
{
    const long long x = 117LL * column + (whole ? 117 : 160);
    const long long y = 55LL * row + 57;
    constexpr int lo = std::numeric_limits<int>::min();
    constexpr int hi = std::numeric_limits<int>::max();
    return {shClampInt(x, lo, hi), shClampInt(y, lo, hi)};
}

SceneHover parseSceneHover(std::string_view value)
{
    const auto f = split(value, ':');
    SceneHover hover;
    hover.row = leadingInt(f[0]);
    // Fields are read by place and missing ones keep their defaults, so a later field can be given
    // only when those before it have a place too. "1:2:full:500" is row 1, column 2, the whole
    // cell, after 500 ms.
    if (f.size() >= 2)
        hover.column = leadingInt(f[1]);
    if (f.size() >= 3)
        hover.whole = equalsIgnoringCase(trim(f[2]), "full");
    if (f.size() >= 4)
        hover.delayMs = std::clamp(leadingInt(f[3]), 1, 120000);
    return hover;
}

Bounce parseBounce(std::string_view value)
{
    // The stop always comes after the start, and a day at most later, whatever the number.
    constexpr double kMaxMs = 24.0 * 3600.0 * 1000.0;
    // The text before ":" is in seconds and its fraction of a millisecond is cut off. "2.5:x.wav"
    // puts the stop 2500 ms after the start.
    const double ms = std::clamp(std::trunc(leadingDecimal(before(value, ':')) * 1000.0), 1.0, kMaxMs);
    Bounce bounce;
    if (const auto path = after(value, ':'))
        bounce.path = std::string(*path);
    bounce.stopMs = bounce.startMs + static_cast<int>(ms);
    return bounce;
}

std::vector<PressMode> parsePressModes(std::string_view value)
{
    std::vector<PressMode> presses;
    for (std::string_view item : split(value, ',')) {
        const std::string word = lower(trim(after(item, ':').value_or(std::string_view())));
        // Two letters are compared because three of the words share their first one: "sl" gives 2,
        // "sh" 1, "sy" 3 and "ki" 4. Other text gives 0, also when the item has no ":".
        const std::string_view two = std::string_view(word).substr(0, 2);
        const int mode = two == "sl" ? 2 : two == "sh" ? 1 : two == "sy" ? 3 : two == "ki" ? 4 : 0;
        presses.push_back({clampStrip(leadingInt(before(item, ':'))), mode});
    }
    return presses;
}

std::vector<DragItem> parseDrags(std::string_view value)
{
    std::vector<DragItem> drags;
    for (std::string_view item : split(value, ',')) {
        const auto f = split(item, ':');
        // Missing fields read as empty text, so an item may stop early without an index going past
        // the end.
        const auto fieldOr = [&f](std::size_t i) { return field(f, i).value_or(std::string_view()); };
        DragItem d;
        const std::string_view first = trim(f[0]);
        // A "next=" item steps a strip's sample and skips the rest of the parsing. Its strip isn't
        // clamped here; `hookDragPlayer` checks it when the step is due.
        if (startsWithIgnoringCase(first, "next=")) {
            d.step = true;
            d.strip = leadingInt(after(item, '=').value_or(std::string_view()));
            drags.push_back(d);
            continue;
        }
        if (startsWithIgnoringCase(first, "bpm")) {
            // A tempo item has no player. Its bpm comes from after the "=", and `shDrag` uses the
            // transport's tempo when that number isn't above 0.
            d.tempo = true;
            d.bpm = leadingDecimal(after(f[0], '=').value_or(std::string_view()));
        } else {
            d.player = leadingInt(f[0]);
        }
        const std::string target = lower(trim(fieldOr(1)));
        // The second field is either a word for a header or the row of a cell. "0:row:2" aims at
        // the name of row 2, "0:2:1" at the cell in row 2, column 1.
        if (target == "row") {
            d.on = DropOn::rowName;
            d.row = leadingInt(fieldOr(2));
        } else if (target == "col") {
            d.on = DropOn::columnName;
            d.column = leadingInt(fieldOr(2));
        } else if (target == "all") {
            d.on = DropOn::all;
        } else {
            d.on = DropOn::cell;
            d.row = leadingInt(fieldOr(1));
            d.column = leadingInt(fieldOr(2));
        }
        // The two flags have fixed places, fourth and fifth, whatever the target is. A target that
        // needs fewer fields still has to fill the gap, as in "0:all:-:-:drop".
        d.whole = equalsIgnoringCase(trim(fieldOr(3)), "full");
        d.drop = equalsIgnoringCase(trim(fieldOr(4)), "drop");
        drags.push_back(d);
    }
    return drags;
}

// A name's point takes one coordinate from the grid and fixes the other, so it follows the cell
// layout. The name of row 2 is at (52, 167), and the name of column 1 at (271, 19), which is 117 +
// 117 + 37 across.
Point dropPoint(const DragItem& drag)
{
    switch (drag.on) {
    case DropOn::cell:
        return sceneCellPoint(drag.row, drag.column, drag.whole);
    case DropOn::rowName:
        return {52, sceneCellPoint(drag.row, 0, true).y};
    case DropOn::columnName:
        return {sceneCellPoint(0, drag.column, true).x + 37, 19};
    case DropOn::all:
        return {52, 19};
    }
    return {};
}

// Only the coordinates the target uses are compared, so a row name is accepted whatever `column`
// holds. With a 0 x 0 grid nothing but `DropOn::all` exists.
bool dragTargetExists(const DragItem& drag, int rows, int columns)
{
    switch (drag.on) {
    case DropOn::cell:
        return drag.row >= 0 && drag.row < rows && drag.column >= 0 && drag.column < columns;
    case DropOn::rowName:
        return drag.row >= 0 && drag.row < rows;
    case DropOn::columnName:
        return drag.column >= 0 && drag.column < columns;
    case DropOn::all:
        return true;
    }
    return false;
}

// Walks the grid row by row and skips empty cells. Rows, columns and players are written counting
// from 1, for example: drag: cell 1:2 fill "Verse" bpm 120.0 p1 in kick.wav.
std::vector<std::string> occupiedCellLines(const SceneGrid& grid, const DragItem& drag)
{
    std::vector<std::string> lines;
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.colCount(); ++c) {
            const SceneCell* cell = grid.cellAt(r, c);
            if (cell == nullptr || !cell->occupied)
                continue;
            std::string line = "drag: cell " + std::to_string(r + 1) + ":" + std::to_string(c + 1);
            if (cell->fill)
                line += " fill";
            line += " \"" + cell->name + "\" bpm " + shFixed1(cell->session.bpm);
            const auto& players = cell->session.players;
            // The player part is left out for tempo drags and for a player that the cell's session
            // doesn't hold.
            if (!drag.tempo && drag.player >= 0 && static_cast<std::size_t>(drag.player) < players.size()) {
                // The comparison with kSceneSlots must stay first, since it guards the index into
                // `running`. A player beyond the slots is written as "out".
                const bool in = drag.player < kSceneSlots && cell->running[static_cast<std::size_t>(drag.player)];
                line += " p" + std::to_string(drag.player + 1) + (in ? " in " : " out ")
                    + shFileName(players[static_cast<std::size_t>(drag.player)].samplePath);
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

Point parseSceneMenu(std::string_view value)
{
    const auto f = split(value, ':');
    // The text has the row first but a Point keeps the column in x, so "3:1" becomes {1, 3}.
    return {f.size() >= 2 ? leadingInt(f[1]) : 0, leadingInt(f[0])};
}

void applyCreateSlots(CreateSettings& settings, std::string_view value)
{
    for (std::string_view item : split(value, ',')) {
        const auto f = split(item, ':');
        // Slot, on or off, and source are all required. Items are applied in order, so a later
        // item for the same slot overwrites an earlier one.
        if (f.size() < 3)
            continue;
        auto& slot = settings.slots[static_cast<std::size_t>(std::clamp(leadingInt(f[0]), 0, 7))];
        slot.on = equalsIgnoringCase(trim(f[1]), "on");
        const std::string source = lower(trim(f[2]));
        // The first letter decides: "m" gives 1, "r" gives 2 and anything else 0.
        slot.source = source.starts_with('m') ? 1 : source.starts_with('r') ? 2 : 0;
        // Without a fourth field the slot keeps the kit, preset and instrument it had.
        if (f.size() < 4)
            continue;
        const std::string_view fourth = trim(f[3]);
        slot.kit = equalsIgnoringCase(fourth, "kit");
        // The dereference relies on the prefix test, which guarantees that there is an "=". Any
        // other fourth field clears the preset.
        slot.preset = startsWithIgnoringCase(fourth, "synth=") ? upper(*after(fourth, '=')) : std::string();
        if (slot.kit || !slot.preset.empty()) {
            // A kit or a preset takes the place of an instrument, so both numbers become -1.
            slot.instrument = slot.family = -1;
            continue;
        }
        slot.random = equalsIgnoringCase(fourth, "any");
        // "any" and negative numbers give -1, and a number past the last instrument becomes the
        // last one. The family is then looked up again to match.
        const int n = slot.random ? -1 : leadingInt(fourth);
        slot.instrument = n < 0 ? -1 : std::min(n, library::kInstrumentCount - 1);
        slot.family = library::familyOf(slot.instrument);
    }
}

void applyKeep(CreateSettings& settings, std::string_view value)
{
    // Both flags are written on each call, so naming one switches the other off: "key" keeps the
    // key and clears keepBpm. The words are searched for anywhere in the text.
    settings.keepBpm = containsIgnoringCase(value, "bpm");
    settings.keepKey = containsIgnoringCase(value, "key");
}

void applyCreateSong(CreateSettings& settings, std::string_view value, const std::optional<std::string>& energies,
    const std::optional<std::string>& fills, const SectionReader& sectionOf)
{
    // "0" switches the song off and leaves sections, energies and fills as they were.
    if (value == "0") {
        settings.song = false;
        return;
    }
    settings.song = true;
    // "1" keeps the current choice of sections. Any other text replaces it: all sections go off,
    // then the listed ones come on. Words that `sectionOf` doesn't place within the range are
    // skipped.
    if (value != "1") {
        settings.sections.fill(false);
        for (std::string_view word : split(value, ',')) {
            const int type = sectionOf ? sectionOf(trim(word)) : -1;
            if (type >= 0 && type < CreateSettings::kSections)
                settings.sections[static_cast<std::size_t>(type)] = true;
        }
    }
    if (energies && !energies->empty()) {
        const auto list = split(*energies, ',');
        std::size_t next = 0;
        // Energies are dealt out to the sections that are on, in section order rather than in the
        // order the sections were named. With sections 1 and 3 on, "2,1" gives section 1 the 2 and
        // section 3 the 1. `next` moves only for a section that is on, and sections left when the
        // list runs out keep their energy.
        for (int s = 0; s < CreateSettings::kSections && next < list.size(); ++s) {
            if (settings.sections[static_cast<std::size_t>(s)])
                settings.energy[static_cast<std::size_t>(s)]
                    = std::clamp(leadingInt(list[next++]), 0, CreateSettings::kMaxEnergy);
        }
    }
    if (fills && !fills->empty())
        settings.fills = std::clamp(leadingInt(*fills), CreateSettings::kMinFills, CreateSettings::kMaxFills);
}

std::optional<CreateRender> parseCreateRender(std::string_view value)
{
    // The first character alone picks the kind, from "1" for 0 to "3" for 2. "2@100" is kind 1
    // after 500 ms, the shortest delay that can be asked for.
    if (value.empty() || value.front() < '1' || value.front() > '3')
        return std::nullopt;
    CreateRender render;
    render.kind = value.front() - '1';
    if (const auto ms = after(value, '@'))
        render.delayMs = std::max(500, leadingInt(*ms));
    return render;
}

int parseSettingsPage(std::string_view value)
{
    return std::clamp(leadingInt(value), 0, 10);
}

float parseFraction(std::string_view value)
{
    return std::clamp(shDecimal(value), 0.0f, 1.0f);
}

int scrollTop(float fraction, int contentHeight, int viewHeight)
{
    // The fraction applies to the distance that can be scrolled: 0.5 with content 1000 and view
    // 400 gives 300. Content shorter than the view makes the distance negative, which ends as 0.
    // Working in double keeps the subtraction from overflowing.
    const double y = std::round(static_cast<double>(fraction) * (static_cast<double>(contentHeight) - viewHeight));
    return std::max(
        0, shClampInt(static_cast<long long>(std::clamp(y, -2.0e9, 2.0e9)), 0, std::numeric_limits<int>::max()));
}

std::vector<BandWord> parseViewTags(std::string_view value)
{
    std::vector<BandWord> tags;
    for (std::string_view item : split(value, ',')) {
        const std::size_t colon = item.find(':');
        // An item needs text before its colon, while the text after it may be empty.
        if (colon == std::string_view::npos || colon == 0)
            continue;
        tags.push_back({std::string(trim(item.substr(0, colon))), std::string(trim(item.substr(colon + 1)))});
    }
    return tags;
}

Sort parseSort(std::string_view value)
{
    const std::size_t colon = value.find(':');
    Sort sort;
    // A colon in first place doesn't separate anything, so the whole text is then the column.
    sort.column = std::string(colon == std::string_view::npos || colon == 0 ? value : value.substr(0, colon));
    // Ascending unless the text after the first colon is exactly "desc": "bpm:desc" sorts down,
    // "bpm:down" sorts up.
    sort.ascending = !(colon != std::string_view::npos && trim(value.substr(colon + 1)) == "desc");
    return sort;
}

std::optional<CellEdit> parseEditCell(std::string_view value)
{
    const std::size_t colon = value.find(':');
    // Without a row in front of the colon there is nothing to edit, and the hook then does
    // nothing.
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    CellEdit edit;
    edit.row = leadingInt(value.substr(0, colon));
    const std::string_view rest = trim(value.substr(colon + 1));
    const std::size_t eq = rest.find('=');
    // "3:genre=House" gives row 3, column "genre" and value "House". With no "=", or one in first
    // place, the rest is the column and the value keeps its default.
    if (eq == std::string_view::npos || eq == 0) {
        edit.column = std::string(rest);
    } else {
        edit.column = std::string(rest.substr(0, eq));
        edit.value = std::string(trim(rest.substr(eq + 1)));
    }
    return edit;
}

RowEdit parseEditRow(std::string_view value)
{
    RowEdit edit;
    edit.row = leadingInt(before(value, ':'));
    // The text is filled only from "bpm="; with anything else just the row is set.
    if (const auto rest = after(value, ':'); rest && rest->starts_with("bpm="))
        edit.text = std::string(trim(rest->substr(4)));
    return edit;
}

VocabItem parseVocabItem(std::string_view item)
{
    // An item without ":" gets an empty second part.
    return {std::string(before(item, ':')), std::string(after(item, ':').value_or(std::string_view()))};
}

std::vector<VocabItem> parseVocabItems(std::string_view value)
{
    std::vector<VocabItem> items;
    for (std::string_view item : split(value, '|'))
        items.push_back(parseVocabItem(item));
    return items;
}

std::optional<Words> parseWords(std::string_view value)
{
    const std::size_t bar = value.find('|');
    // Both words are cut from around the first "|"; the first may not be missing, the second may
    // be empty.
    if (bar == std::string_view::npos || bar == 0)
        return std::nullopt;
    return Words {std::string(trim(value.substr(0, bar))), std::string(trim(value.substr(bar + 1)))};
}

std::vector<MidiGlue> parseMidiGlue(std::string_view value)
{
    std::vector<MidiGlue> glues;
    for (std::string_view item : split(value, ',')) {
        const int player = leadingInt(before(item, ':'));
        // Players are written from 1 and stored from 0. A wrong number drops the item, because
        // clamping it would glue some other player.
        if (player < 1 || player > kPlayers)
            continue;
        const std::string_view channel = trim(after(item, ':').value_or(std::string_view()));
        // "*" and "0" both give 0, and larger numbers end at 16.
        glues.push_back({player - 1, channel == "*" ? 0 : std::clamp(leadingInt(channel), 0, 16)});
    }
    return glues;
}

std::vector<InputGlue> parseInputGlue(std::string_view value)
{
    std::vector<InputGlue> glues;
    for (std::string_view item : split(value, ',')) {
        const int row = leadingInt(before(item, ':'));
        // Rows are written from 1 to 56 and stored from 0; others are dropped.
        if (row < 1 || row > 56)
            continue;
        const std::string_view channel = after(item, ':').value_or(std::string_view());
        // Channels are counted from 1 and not clamped: one the device lacks leaves the row
        // unrouted, which -1 and 64 (past the largest device) do as well.
        const int first = shClampInt(static_cast<long long>(leadingInt(channel)) - 1, -1, 64);
        // "3:2+" becomes row 2 with first channel 1, and the "+" at the very end sets the last
        // field. A space after the "+" would hide it, as the text isn't trimmed here.
        glues.push_back({row - 1, first, !channel.empty() && channel.back() == '+'});
    }
    return glues;
}

Snap parseSnap(std::string_view value)
{
    // Anything but "off" switches snapping on, with a number held to 0-5.
    if (equalsIgnoringCase(trim(value), "off"))
        return {false, 0};
    return {true, std::clamp(leadingInt(value), 0, 5)};
}

std::optional<Slice> parseSlice(std::string_view value)
{
    const auto f = split(value, ':');
    if (f.size() < 2)
        return std::nullopt;
    Slice slice;
    slice.strip = clampStrip(leadingInt(f[0]));
    const std::string method = lower(trim(f[1]));
    // "man" and "beat" must be written out; any other word, also an empty one, gives type 2.
    slice.type = method == "man" ? 0 : method == "beat" ? 1 : 2;
    // What the third field means depends on the type: a list of markers, a grid division or an
    // amount. Without it the defaults of Slice stay.
    if (f.size() >= 3) {
        if (slice.type == 0) {
            std::vector<float> markers;
            for (std::string_view m : split(f[2], ';'))
                markers.push_back(std::clamp(shDecimal(m), 0.0f, 1.0f));
            // The markers are sorted so that their order in the text doesn't matter: "0.8;0.2"
            // gives 0.2, 0.8.
            std::sort(markers.begin(), markers.end());
            slice.markers = std::move(markers);
        } else if (slice.type == 1) {
            const int n = leadingInt(f[2]);
            // Divisions below 2, zero and negative ones included, become 1.
            slice.gridDiv32 = n < 2 ? 1 : n;
        } else {
            const double n = leadingInt(f[2]);
            // Maps 1-100 to 0-1: "1" gives 0, "50" gives 49/99 or about 0.495, and "100" gives 1.
            // Numbers outside are clamped.
            slice.transientAmount = static_cast<float>(std::clamp((n - 1.0) / 99.0, 0.0, 1.0));
        }
    }
    return slice;
}

std::optional<WaveTaps> parseSliceTaps(std::string_view value)
{
    const auto f = split(value, ':');
    if (f.size() < 2)
        return std::nullopt;
    WaveTaps taps;
    taps.strip = clampStrip(leadingInt(f[0]));
    // The positions keep their order and are not clamped, so a tap can be aimed outside the
    // waveform.
    for (std::string_view x : split(f[1], ';'))
        taps.xs.push_back(shDecimal(x));
    if (f.size() >= 3)
        taps.y = shDecimal(f[2]);
    return taps;
}

std::vector<WaveDrag> parseSliceDrags(std::string_view value)
{
    std::vector<WaveDrag> drags;
    for (std::string_view item : split(value, ',')) {
        const auto f = split(item, ':');
        if (f.size() < 3)
            continue;
        // The fourth field defaults to 0.5; the positions are passed on as written, without a
        // clamp.
        drags.push_back(
            {clampStrip(leadingInt(f[0])), shDecimal(f[1]), shDecimal(f[2]), f.size() >= 4 ? shDecimal(f[3]) : 0.5f});
    }
    return drags;
}

EditWin parseEditWin(std::string_view value)
{
    const auto f = split(value, ':');
    return {clampStrip(leadingInt(f[0])), f.size() >= 2 && equalsIgnoringCase(trim(f[1]), "roll") ? 1 : 0};
}

std::vector<WinRec> parseWinRec(std::string_view value)
{
    std::vector<WinRec> words;
    for (std::string_view item : split(value, ',')) {
        const std::string_view word = trim(item);
        // Unknown words are dropped, while the order and repeats of the known ones are kept, as
        // `hookWinRec` sends them one by one.
        if (word == "1234")
            words.push_back(WinRec::countIn);
        else if (equalsIgnoringCase(word, "loop"))
            words.push_back(WinRec::overdub);
    }
    return words;
}

std::vector<CardNotesItem> parseCardNotes(std::string_view value)
{
    std::vector<CardNotesItem> items;
    for (std::string_view raw : split(value, ',')) {
        const std::string_view item = trim(raw);
        if (item.empty())
            continue;
        const std::string_view kind = trim(after(item, ':').value_or(std::string_view()));
        // A missing or unknown kind counts as `CardNotes::line`.
        items.push_back({clampStrip(leadingInt(before(item, ':'))),
            equalsIgnoringCase(kind, "kit")        ? CardNotes::kit
                : equalsIgnoringCase(kind, "wide") ? CardNotes::wide
                                                   : CardNotes::line});
    }
    return items;
}

std::vector<CardView> parseCardViews(std::string_view value)
{
    std::vector<CardView> views;
    for (std::string_view raw : split(value, ',')) {
        const std::string_view item = trim(raw);
        if (item.empty())
            continue;
        const auto view = after(item, ':');
        // A bare strip number means the roll, the same as "roll"; any other word after the colon
        // gives false.
        views.push_back({clampStrip(leadingInt(before(item, ':'))), !view || equalsIgnoringCase(trim(*view), "roll")});
    }
    return views;
}

std::vector<CardPitch> parseCardPitches(std::string_view value)
{
    std::vector<CardPitch> pitches;
    for (std::string_view raw : split(value, ',')) {
        const auto f = split(trim(raw), ':');
        if (f.size() < 2)
            continue;
        pitches.push_back({clampStrip(leadingInt(f[0])), shDecimal(f[1])});
    }
    return pitches;
}

std::optional<CardTap> parseCardTap(std::string_view value)
{
    const auto f = split(value, ':');
    // Strip and both positions are required, but the click count may be left out and is never
    // below 1.
    if (f.size() < 3)
        return std::nullopt;
    const int clicks = f.size() >= 4 ? leadingInt(f[3]) : 1;
    return CardTap {clampStrip(leadingInt(f[0])), shDecimal(f[1]), shDecimal(f[2]), clicks < 2 ? 1 : clicks};
}

std::optional<CardDrag> parseCardDrag(std::string_view value)
{
    const auto f = split(value, ':');
    // A drag needs the strip and all four numbers; with fewer there is no drag at all.
    if (f.size() < 5)
        return std::nullopt;
    return CardDrag {clampStrip(leadingInt(f[0])), shDecimal(f[1]), shDecimal(f[2]), shDecimal(f[3]), shDecimal(f[4])};
}

std::vector<int> parseStripList(std::string_view value)
{
    std::vector<int> strips;
    for (std::string_view item : split(value, ','))
        strips.push_back(clampStrip(leadingInt(item)));
    return strips;
}

RollFill parseRollFill(std::string_view value)
{
    const auto f = split(value, ':');
    RollFill fill;
    fill.strip = clampStrip(leadingInt(f[0]));
    if (f.size() >= 2) {
        const int ms = leadingInt(f[1]);
        // A delay below 1 stays unset, which `hookRollFill` takes as at once. Longer ones end at
        // one minute.
        if (ms >= 1)
            fill.delayMs = std::min(ms, 60000);
    }
    return fill;
}

std::optional<RollLoop> parseRollLoop(std::string_view value)
{
    const auto f = split(value, ',');
    if (f.size() < 2)
        return std::nullopt;
    RollLoop loop;
    // Start and length are kept in whole hundredths: "1.5,4" gives 150 and 400.
    loop.startX100 = shHundredths(leadingDecimal(f[0]));
    loop.lengthX100 = shHundredths(leadingDecimal(f[1]));
    // Zoom and factor are set only when their fields are given, so the receiver can tell "not
    // given" from 0.
    if (f.size() >= 3)
        loop.zoom = std::clamp(shDecimal(f[2]), 0.0f, 1.0f);
    if (f.size() >= 4)
        loop.factor = leadingDecimal(f[3]);
    return loop;
}

// Moves between two zooms by ratio rather than by difference. With a loop of 4 in an extent of 16,
// m is 0.25: z = 0 gives 0.25, z = 1 gives 4, and z = 0.5 gives 0.25 * 16^0.5 = 1.
double loopZoom(double z, double loopBeats, double extentBeats)
{
    // The floor under the extent avoids a division by zero.
    const double m = loopBeats / std::max(extentBeats, 1e-9);
    // Written as a negation so that NaN is caught as well as zero and negative values. They are
    // returned as they are, because the formula below divides by m.
    if (!(m > 0.0))
        return m;
    return m * std::pow(std::max(m, loopBeats) / m, std::clamp(z, 0.0, 1.0));
}

int parseRollLength(std::string_view value)
{
    const double bars = leadingDecimal(value);
    // Every negative length becomes exactly -1, so -1 can serve as a marker; "2" gives 200.
    return bars < 0.0 ? -1 : shHundredths(bars);
}

std::vector<Note> demoLine(std::optional<int> lowSemi)
{
    static constexpr std::array<int, 8> kSemis {0, 3, 7, 10, 12, 10, 7, 3};
    std::vector<Note> notes;
    // Sixteen notes, half a beat apart, play the eight semitones twice. (5 * i) % 7 scatters the
    // last field between 0.35 and 0.95 without any randomness: at i = 1 it is 5, giving 0.85. The
    // same notes come out on each call.
    for (int i = 0; i < 16; ++i)
        notes.push_back({0.5 * i, 0.4, kSemis[static_cast<std::size_t>(i % 8)],
            0.35f + 0.6f * static_cast<float>((5 * i) % 7) / 6.0f});
    // The optional low note lies under the whole line, from 0 for 8 beats.
    if (lowSemi)
        notes.push_back({0.0, 8.0, *lowSemi, 0.9f});
    return notes;
}

std::vector<Note> kitPattern()
{
    std::vector<Note> notes;
    // The same four beats are written twice, starting at 0 and at 4.
    for (double b : {0.0, 4.0}) {
        notes.push_back({b, 0.25, 0, 0.95f});
        notes.push_back({b + 2.5, 0.25, 0, 0.95f});
        for (double beat : {b + 1.0, b + 3.0}) {
            notes.push_back({beat, 0.25, 1, 0.9f});
            notes.push_back({beat, 0.25, 2, 0.6f});
        }
        // Eight steps, half a beat apart. The last step of each bar uses 4 instead of 3, and even
        // steps are stronger than odd ones.
        for (int k = 0; k < 8; ++k)
            notes.push_back({b + 0.5 * k, 0.2, k == 7 ? 4 : 3, k % 2 == 0 ? 0.8f : 0.5f});
        notes.push_back({b + 1.75, 0.2, 5, 0.6f});
    }
    // These three hits close the second bar only, which makes the two bars differ.
    for (double t : {7.0, 7.25, 7.5})
        notes.push_back({t, 0.2, 6, 0.8f});
    notes.push_back({0.0, 1.0, 7, 0.7f});
    return notes;
}

std::vector<Note> demoFill()
{
    std::vector<Note> notes;
    // Sixteen notes a quarter beat apart fill four beats, with the last field rising evenly from
    // 0.3 to 1.0.
    for (int i = 0; i < 16; ++i)
        notes.push_back({0.25 * i, 0.2, 0, 0.3f + 0.7f * static_cast<float>(i) / 15.0f});
    return notes;
}

// ---- The table ----

Env processEnvironment()
{
    // Nothing is stored here: each lookup calls `value` again.
    return [](const char* name) { return value(name); };
}

namespace {

std::optional<std::string> shRead(const Plan& p, const char* name)
{
    // An empty Env reads as if no variable were set, so callers needn't test it.
    return p.env ? p.env(name) : std::nullopt;
}

bool shSetAndNotEmpty(const std::optional<std::string>& v)
{
    return v.has_value() && !v->empty();
}

// Every per-strip row acts on the player the strip shows.
template <class T, class F> void shEachStrip(Target& t, const std::vector<T>& values, F&& act)
{
    // Stops at the end of `values`, so strips beyond a short list keep their settings.
    for (std::size_t s = 0; s < values.size(); ++s)
        act(t.playerAt(static_cast<int>(s)), values[s]);
}

void shOpenScenesIfHidden(Target& t)
{
    // The Target offers a toggle and no plain open, so an unguarded call would close a panel that
    // is already showing.
    if (!t.scenesVisible())
        t.toggleScenesPanel();
}

// Grid size, 0 x 0 while the window has no grid.
std::pair<int, int> shGridSize(const Target& t)
{
    // Zero sizes make the callers' row and column checks fail, so a missing grid needs no test of
    // its own there.
    const SceneGrid* grid = t.sceneGrid();
    return grid != nullptr ? std::pair {grid->rowCount(), grid->colCount()} : std::pair {0, 0};
}

// Opening, loading, slots and scenes ---------------------------------------------------

void hookOpen(std::string_view value, Plan& p)
{
    const std::string path(value);
    if (p.target.isFile(path))
        p.target.replaceWithFile(path);
}

void hookLoad(std::string_view value, Plan& p)
{
    for (const LoadItem& item : parseLoad(value))
        if (p.target.isFile(item.path))
            p.target.loadInto(item.player, item.path);
}

void hookSlot(std::string_view value, Plan& p)
{
    for (const SlotItem& slot : parseSlots(value))
        p.target.setSlot(slot);
}

void hookSlotMenu(std::string_view value, Plan& p)
{
    const SlotMenu menu = parseSlotMenu(value);
    // Only the small parsed value is captured, since the text is gone when the menu opens.
    p.later.after(1500, [menu](Target& t) { t.openInstrumentMenu(menu.strip, menu.family); });
}

void hookDrop(std::string_view value, Plan& p)
{
    const DropFiles drop = parseDrop(value);
    p.target.dragFilesOver(drop.strip, drop.files);
    // The drag over the strip is sent in any case; the drop follows only when JORV_DROP_GO starts
    // with "1". Without it the window stays in its dragged-over state.
    if (const auto go = shRead(p, "JORV_DROP_GO"); go && shFirstIs(*go, '1'))
        p.target.dropFiles(drop.strip, drop.files);
}

void hookSampleBpm(std::string_view value, Plan& p)
{
    const float bpm = shDecimal(value);
    for (int player = 0; player < kPlayers; ++player)
        p.target.setSampleBpm(player, bpm);
}

void hookMode(std::string_view value, Plan& p)
{
    // The order matters: the mode is set first, then the repitch that suits this mode and the
    // player's instrument, and `reconcileLoopKey` last so that it runs with both in place.
    shEachStrip(p.target, parseModes(value), [&t = p.target](int player, int mode) {
        t.setMode(player, mode);
        if (const auto repitch = repitchForMode(mode, t.instrumentOf(player)))
            t.setRepitch(player, *repitch);
        t.reconcileLoopKey(player);
    });
}

void hookPitch(std::string_view value, Plan& p)
{
    shEachStrip(p.target, parsePitches(value), [&t = p.target](int player, float semis) { t.setPitch(player, semis); });
}

void hookTs(std::string_view value, Plan& p)
{
    // JORV_TS stands below JORV_MODE in the table, so an explicit value here replaces the repitch
    // that `hookMode` chose.
    shEachStrip(
        p.target, parseRepitch(value), [&t = p.target](int player, bool repitch) { t.setRepitch(player, repitch); });
}

void stepMasterHooks(std::string_view, Plan& p)
{
    p.target.runMasterHooks();
}

// JORV_META_SAVE: a strip 0-7 after 500 ms; other numbers do nothing.
template <void (Target::*Op)(int)> void hookStripAfter500(std::string_view value, Plan& p)
{
    const int strip = leadingInt(value);
    if (strip < 0 || strip >= kStrips)
        return;
    p.later.after(500, [strip](Target& t) { (t.*Op)(strip); });
}

// The gear menu once a menu would stay open: looked at every 100 ms, at most `triesLeft`
// times, then opened anyway (on a busy machine the window may not have the focus yet).
void shGearOnceMenusStay(Target& t, Later& later, int strip, int triesLeft)
{
    // Each look that fails books the next with one try fewer, and at 0 the menu opens regardless.
    // Starting from kGearMenuLooks, that is at most 100 ms times that number after the first look.
    if (triesLeft <= 0 || t.menuWouldStay(strip)) {
        t.showGearMenu(strip);
        return;
    }
    // The next look is booked through the Later handed to the callback. Capturing the outer
    // `later` by reference would leave it dangling, as it may end with the call.
    later.afterChained(100,
        [strip, triesLeft](Target& target, Later& next) { shGearOnceMenusStay(target, next, strip, triesLeft - 1); });
}

// JORV_GEAR: a strip 0-7's gear menu after 500 ms; other numbers do nothing.
void hookGear(std::string_view value, Plan& p)
{
    const int strip = leadingInt(value);
    if (strip < 0 || strip >= kStrips)
        return;
    p.later.afterChained(
        500, [strip](Target& t, Later& later) { shGearOnceMenusStay(t, later, strip, kGearMenuLooks); });
}

void hookMetaEdit(std::string_view value, Plan& p)
{
    const int strip = leadingInt(before(value, ':'));
    std::string genre;
    // "2:genre=House" passes "House", and substr(6) skips the six characters of "genre=". Without
    // that prefix an empty genre is passed on.
    if (const auto rest = after(value, ':'); rest && rest->starts_with("genre="))
        genre = std::string(trim(rest->substr(6)));
    if (strip < 0 || strip >= kStrips)
        return;
    p.later.after(500, [strip, genre](Target& t) { t.editSampleMeta(strip, genre); });
}

void hookBars(std::string_view value, Plan& p)
{
    shEachStrip(p.target, parseBars(value), [&t = p.target](int player, int x100) { t.setLoopLength(player, x100); });
}

void hookRail(std::string_view value, Plan& p)
{
    const RailSettings rail = parseRail(value);
    // There is one rail setting for all players, unlike the lists that give a value per strip.
    for (int player = 0; player < kPlayers; ++player)
        p.target.setRail(player, rail);
}

void shSyncAllStrips(Target& t)
{
    for (int s = 0; s < kStrips; ++s)
        t.syncControls(s);
}

void stepSyncStrips(std::string_view, Plan& p)
{
    // Placed below the rows that change mode, pitch, length and rail on the players directly, so
    // the strips catch up with all of them in one pass.
    shSyncAllStrips(p.target);
}

void hookRailTap(std::string_view value, Plan& p)
{
    p.later.async([taps = parseRailTaps(value)](Target& t) {
        // Taps run in list order, and each goes to all strips before the next one. Controls
        // outside 0-7 are skipped, and the strips are synced once at the end.
        for (const RailTap& tap : taps)
            if (tap.control >= 0 && tap.control < 8)
                for (int s = 0; s < kStrips; ++s)
                    t.tapRail(s, tap.control, tap.x);
        shSyncAllStrips(t);
    });
}

void hookAutoplay(std::string_view value, Plan& p)
{
    if (!shFirstIs(value, '1'))
        return;
    Target& t = p.target;
    // The transport starts before any player is asked to. A player with a sample starts in any
    // mode; without one, mode 3 still starts, and mode 4 does if its kit is loaded.
    t.startTransport();
    for (int player = 0; player < kPlayers; ++player) {
        const int mode = t.modeOf(player);
        if (t.hasSample(player) || mode == 3 || (mode == 4 && t.kitLoaded(player)))
            t.requestStart(player);
    }
}

void hookScenes(std::string_view value, Plan& p)
{
    p.later.async([demo = value == "demo"](Target& t) {
        t.toggleScenesPanel();
        if (!demo)
            return;
        // The demo captures two cells and then triggers the second. Whether that one became a fill
        // is known only after the capture, so the grid is read here and not earlier.
        t.captureSceneInto(0, 0);
        t.captureSceneInto(0, 1);
        const SceneGrid* grid = t.sceneGrid();
        const SceneCell* cell
            = grid != nullptr && grid->rowCount() >= 1 && grid->colCount() >= 2 ? grid->cellAt(0, 1) : nullptr;
        // A fill cell is fired and any other is armed; a missing grid or cell takes the second
        // path too.
        if (cell != nullptr && cell->fill)
            t.fireFillCell(0, 1, 0);
        else
            t.armScene(0, 1);
    });
}

void hookSongPlay(std::string_view value, Plan& p)
{
    const SongPlay song = parseSongPlay(value, shRead(p, "JORV_SONG_HOLD"));
    p.later.after(song.delayMs, [song](Target& t) {
        // The size is read when the action is due, since the grid may have changed during the
        // delay.
        const auto [rows, columns] = shGridSize(t);
        if (song.row < 0 || song.row >= rows)
            return;
        shOpenScenesIfHidden(t);
        // A row without cells is filled first, so that the song has something to play: up to three
        // captured and named cells, fewer if the grid is narrower. A row that has cells is left as
        // it is.
        if (const SceneGrid* grid = t.sceneGrid(); grid != nullptr && !grid->rowHasCells(song.row)) {
            static constexpr std::array<const char*, 3> kNames {"INTRO", "VERSE", "CHORUS"};
            for (int c = 0; c < columns && c < 3; ++c) {
                t.captureSceneInto(song.row, c);
                t.nameSceneCell(song.row, c, kNames[static_cast<std::size_t>(c)]);
            }
            t.setSongBars(song.row, 0, 4);
        }
        // The hold comes after the start because it acts on a song that is under way.
        t.startSong(song.row);
        if (song.hold)
            t.holdSongSection();
    });
}

void hookFillHold(std::string_view value, Plan& p)
{
    p.later.after(fillHoldDelayMs(value), [](Target& t) {
        shOpenScenesIfHidden(t);
        t.holdFillKey();
    });
}

void hookFillPress(std::string_view value, Plan& p)
{
    p.later.after(fillPressDelayMs(value), [](Target& t) {
        const Point cursor = t.fillCursor();
        // A negative row means that there is no fill cell to press. The log then shows 0 for both
        // numbers, while real ones count from 1; x is the column and y the row.
        const bool has = cursor.y >= 0;
        t.log("fill hook: press on row " + std::to_string(has ? cursor.y + 1 : 0) + ", cell "
            + std::to_string(has ? cursor.x + 1 : 0));
        if (has)
            t.fireFillCell(cursor.y, cursor.x, 1);
    });
}

void hookSceneHover(std::string_view value, Plan& p)
{
    const SceneHover hover = parseSceneHover(value);
    p.later.after(hover.delayMs, [hover](Target& t) {
        // Unlike the neighbouring hooks, this one doesn't open the panel, so a hidden panel gets
        // no hover.
        if (t.scenesVisible())
            t.hoverScenes(sceneCellPoint(hover.row, hover.column, hover.whole));
    });
}

void hookBounce(std::string_view value, Plan& p)
{
    // Checked before anything is set, so without a possible recording neither the target file nor
    // the timers are touched.
    if (!p.target.canRecordMaster())
        return;
    const Bounce bounce = parseBounce(value);
    p.target.setBounceTarget(bounce.path);
    p.later.after(bounce.startMs, [](Target& t) { t.toggleMasterRecord(); });
    // Both timers count from now, so the length to wait for is their difference: a stop 2500 ms
    // after the start gives 2.5 seconds.
    const double seconds = (bounce.stopMs - bounce.startMs) / 1000.0;
    p.later.after(bounce.stopMs, [seconds](Target& t) { t.stopMasterRecordOnceItHolds(seconds); });
}

// Presses, drags, the CREATE flow, AI and library -------------------------------------

void hookPressMode(std::string_view value, Plan& p)
{
    const auto presses = parsePressModes(value);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const PressMode press = presses[i];
        // Presses are 600 ms apart, beginning at 2000 ms, so the third comes at 3200. The cap on
        // the index keeps the product inside the int range: 2000 + 600 * 1000000 is 600002000.
        p.later.after(2000 + 600 * static_cast<int>(std::min<std::size_t>(i, 1000000)), [press](Target& t) {
            // The chip belongs to the edit window, so the window must show the right strip before
            // the click. It is not opened again when it already does.
            if (t.editWindowStrip() != press.strip)
                t.showEditWindow(press.strip, 1);
            t.clickModeChip(press.mode);
        });
    }
}

void stepSynthHooks(std::string_view, Plan& p)
{
    p.target.runSynthHooks();
}

void stepKitHooks(std::string_view, Plan& p)
{
    p.target.runKitHooks();
}

void shDrag(Target& t, const DragItem& drag)
{
    // Tempo drags pass this test too. The parser leaves their `player` at its default, so changing
    // that default to something outside the range would stop them.
    if (drag.player < 0 || drag.player >= kPlayers)
        return;
    const auto [rows, columns] = shGridSize(t);
    // Tested before the panel is opened, so a drag to a target that doesn't exist changes nothing.
    if (!dragTargetExists(drag, rows, columns))
        return;
    shOpenScenesIfHidden(t);
    // A player drag passes 0. A tempo drag passes its own number or, failing that, the transport's
    // tempo at the moment of the drag.
    const double bpm = drag.tempo ? (drag.bpm > 0.0 ? drag.bpm : t.transportBpm()) : 0.0;
    t.dragOntoScenes(drag, bpm, dropPoint(drag));
    if (!drag.drop)
        return;
    // The cells are listed only after a real drop, and thus show its result.
    if (const SceneGrid* grid = t.sceneGrid())
        for (const std::string& line : occupiedCellLines(*grid, drag))
            t.log(line);
}

void hookDragPlayer(std::string_view value, Plan& p)
{
    const auto drags = parseDrags(value);
    for (std::size_t i = 0; i < drags.size(); ++i) {
        const DragItem drag = drags[i];
        // Drags and sample steps share one clock, 400 ms apart from 1500 ms, so a "next=" item
        // takes effect between the drags around it. The third item comes at 2300.
        const int ms = 1500 + 400 * static_cast<int>(std::min<std::size_t>(i, 1000000));
        if (drag.step)
            p.later.after(ms, [strip = drag.strip](Target& t) {
                if (strip >= 0 && strip < kStrips)
                    t.cycleSample(strip, +1);
            });
        else
            p.later.after(ms, [drag](Target& t) { shDrag(t, drag); });
    }
}

void hookSceneMenu(std::string_view value, Plan& p)
{
    const Point cell = parseSceneMenu(value);
    p.later.after(1500, [cell](Target& t) {
        const auto [rows, columns] = shGridSize(t);
        // A cell outside the grid leaves the panel closed.
        if (cell.y < 0 || cell.y >= rows || cell.x < 0 || cell.x >= columns)
            return;
        shOpenScenesIfHidden(t);
        t.showCellMenu(cell.y, cell.x);
    });
}

// JORV_SHARE "what:index": the share sheet opens on a song or row (what 0 or 1, a row) or a
// column (what 2) after 1.5 s, the scenes panel shown first; index -1 opens the default target.
// The sheet's place on the screen is logged ("share geom: sheet X,Y WxH") for scripted clicks.
void hookShare(std::string_view value, Plan& p)
{
    const auto f = split(value, ':');
    const int what = std::clamp(leadingInt(f.empty() ? std::string_view() : f[0]), 0, 2);
    const int index = f.size() >= 2 ? leadingInt(f[1]) : -1;
    p.later.after(1500, [what, index](Target& t) {
        shOpenScenesIfHidden(t);
        t.openShare(what, index);
        if (const std::string place = t.shareSheetPlace(); !place.empty())
            t.log("share geom: sheet " + place);
    });
}

template <class F> void shEditCreate(Plan& p, F&& edit)
{
    // Does nothing when there are no settings. The edit runs before this function returns, which
    // is why callers may capture text views and references. The change is announced once, after
    // the whole edit.
    if (CreateSettings* settings = p.target.createSettings()) {
        edit(*settings);
        p.target.createSettingsChanged();
    }
}

void hookCreateSet(std::string_view value, Plan& p)
{
    shEditCreate(p, [value](CreateSettings& s) { applyCreateSlots(s, value); });
}

void hookKeep(std::string_view value, Plan& p)
{
    shEditCreate(p, [value](CreateSettings& s) { applyKeep(s, value); });
}

void hookCreateSong(std::string_view value, Plan& p)
{
    // The energies and fills are read only for a song.
    const bool song = value != "0";
    const auto energies = song ? shRead(p, "JORV_SONG_ENERGY") : std::nullopt;
    const auto fills = song ? shRead(p, "JORV_CREATE_FILLS") : std::nullopt;
    Target& t = p.target;
    shEditCreate(p, [&](CreateSettings& s) {
        applyCreateSong(s, value, energies, fills, [&t](std::string_view word) { return t.sectionOf(word); });
    });
}

void hookCreatePanel(std::string_view value, Plan& p)
{
    if (!shFirstIs(value, '1'))
        return;
    p.later.async([](Target& t) {
        if (!t.createVisible())
            t.toggleCreatePanel();
    });
    // Opening is deferred by one turn and the description by 1.5 s, so the cells are described
    // with the panel already showing. If it has been closed by then, nothing is logged.
    p.later.after(1500, [](Target& t) {
        if (!t.createVisible())
            return;
        const std::string cells = t.describeCreateCells();
        for (std::string_view line : split(cells, '\n')) {
            // Dropping "\r" makes both kinds of line ending give the same log lines.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!line.empty())
                t.log("create geom: " + std::string(line));
        }
    });
}

void hookCreateOutside(std::string_view value, Plan& p)
{
    if (shFirstIs(value, '1'))
        p.later.after(1200, [](Target& t) { t.pressOutsideCreate(); });
}

void hookCreateRender(std::string_view value, Plan& p)
{
    // Text that doesn't start with "1", "2" or "3" schedules nothing.
    if (const auto render = parseCreateRender(value))
        p.later.after(render->delayMs, [kind = render->kind](Target& t) { t.startCreateRender(kind); });
}

void hookBuild(std::string_view value, Plan& p)
{
    if (!value.empty())
        p.target.buildTrack(std::string(value));
}

void hookAi(std::string_view value, Plan& p)
{
    if (shFirstIs(value, '1'))
        p.target.openSettings(kAiPage);
}

void hookForget(std::string_view value, Plan& p)
{
    p.target.openSettings(kAiPage);
    // Only the exact lower-case "all" sets the flag; the text itself is passed along in both
    // cases.
    p.target.forgetLibrary(std::string(value), value == "all");
}

void hookNewProject(std::string_view value, Plan& p)
{
    if (shFirstIs(value, '1'))
        p.later.async([](Target& t) { t.startFreshProject(); });
}

void hookSettings(std::string_view value, Plan& p)
{
    p.later.async([page = parseSettingsPage(value)](Target& t) { t.openSettings(page); });
    // JORV_SETTINGS_SCROLL is read here alone, so it has no effect unless JORV_SETTINGS is set.
    // The scroll waits until the page has been opened.
    if (const auto scroll = shRead(p, "JORV_SETTINGS_SCROLL"); shSetAndNotEmpty(scroll))
        p.later.after(1500, [fraction = parseFraction(*scroll)](Target& t) { t.scrollSettingsPage(fraction); });
}

void hookViewFolder(std::string_view value, Plan& p)
{
    p.later.async([n = leadingInt(value)](Target& t) { t.viewFolder(n); });
}

void hookAnalyze(std::string_view value, Plan& p)
{
    // Being set is enough: "0" counts as yes, just like "1".
    const bool all = shRead(p, "JORV_ANALYZE_ALL").has_value();
    p.later.async([folder = std::string(value), all](Target& t) { t.analyzeFolder(folder, all); });
}

void hookTagBench(std::string_view value, Plan& p)
{
    p.target.startTagBench(std::string(value), shRead(p, "JORV_BENCH_FOLDER").value_or(std::string()));
}

void hookViewTag(std::string_view value, Plan& p)
{
    p.later.async([tags = parseViewTags(value)](Target& t) {
        for (const BandWord& tag : tags)
            t.toggleTag(tag);
    });
}

void hookSort(std::string_view value, Plan& p)
{
    p.later.async([sort = parseSort(value)](Target& t) { t.sortLibrary(sort); });
}

void hookAiSetup(std::string_view value, Plan& p)
{
    p.later.async([shown = shFirstIs(value, '1')](Target& t) { t.setAiSetupShown(shown); });
}

void hookAvoidRepeats(std::string_view value, Plan& p)
{
    p.later.async([on = shFirstIs(value, '1')](Target& t) { t.setAvoidRepeats(on); });
}

void hookEditCell(std::string_view value, Plan& p)
{
    // The second turn puts this behind the hooks that use `async`, such as JORV_VIEW_FOLDER and
    // JORV_SORT, so the row number counts in the list they leave.
    if (const auto edit = parseEditCell(value))
        p.later.secondTurn([e = *edit](Target& t) { t.editLibraryCell(e); });
}

void hookEditRow(std::string_view value, Plan& p)
{
    p.later.secondTurn([e = parseEditRow(value)](Target& t) { t.editLibraryRow(e); });
}

void hookVocabAdd(std::string_view value, Plan& p)
{
    p.later.secondTurn([items = parseVocabItems(value)](Target& t) {
        for (const VocabItem& item : items)
            t.openVocabEditor(item, true);
    });
}

void hookVocabOpen(std::string_view value, Plan& p)
{
    p.later.secondTurn([item = parseVocabItem(value)](Target& t) { t.openVocabEditor(item, false); });
}

void hookVocabRemove(std::string_view value, Plan& p)
{
    p.later.secondTurn([word = std::string(value)](Target& t) { t.removeVocab(word); });
}

void hookPromptDump(std::string_view value, Plan& p)
{
    // JORV_WORDS is read when the dump is written, not now.
    p.later.after(1500, [path = std::string(value), env = p.env](Target& t) {
        // The lambda owns a copy of the lookup, because the Plan no longer exists when it runs. If
        // JORV_WORDS is unset or malformed, the dump is written without words.
        const auto words = env ? env("JORV_WORDS") : std::nullopt;
        t.writePromptDump(path, words ? parseWords(*words) : std::nullopt);
    });
}

// MIDI, editing, slicing, rolls and cards ----------------------------------------------

void hookMidiFake(std::string_view value, Plan& p)
{
    std::vector<std::string> names;
    for (std::string_view name : split(value, ','))
        names.emplace_back(trim(name));
    p.target.setMidiOpenDevices(names);
}

void hookMidiGlue(std::string_view value, Plan& p)
{
    for (const MidiGlue& glue : parseMidiGlue(value))
        p.target.glueMidi(glue);
    // One refresh after the whole list, made even when no item was usable.
    p.target.refreshInputBadges();
}

void hookGlue(std::string_view value, Plan& p)
{
    for (const InputGlue& glue : parseInputGlue(value))
        p.target.glueInput(glue);
    p.target.refreshInputBadges();
}

void hookRender(std::string_view value, Plan& p)
{
    // Other first characters open nothing; "1" and "2" become the numbers 1 and 2.
    if (shFirstIs(value, '1') || shFirstIs(value, '2'))
        p.target.openRenderPage(value.front() - '0');
}

void hookEdit(std::string_view value, Plan& p)
{
    // Unlike hooks that ignore everything but "1", this one closes the parameters for any other
    // text.
    p.target.setParamsOpen(shFirstIs(value, '1'));
}

void hookTopRow(std::string_view value, Plan& p)
{
    p.target.setTopRowClosed(equalsIgnoringCase(value, "shut"));
}

void hookSnap(std::string_view value, Plan& p)
{
    p.target.setSnap(parseSnap(value));
}

void hookSlice(std::string_view value, Plan& p)
{
    const auto slice = parseSlice(value);
    if (!slice)
        return;
    // The slice belongs to the player, whereas the controls belong to the strip, so both numbers
    // are needed. The slices are refreshed after the new settings are in, and the strip's controls
    // last.
    const int player = p.target.playerAt(slice->strip);
    p.target.setSlice(player, *slice);
    p.target.refreshSlices(player);
    p.target.syncControls(slice->strip);
}

void hookSliceTap(std::string_view value, Plan& p)
{
    if (const auto taps = parseSliceTaps(value))
        p.later.async([taps = *taps](Target& t) {
            for (float x : taps.xs)
                t.tapWaveform(taps.strip, x, taps.y);
        });
}

void hookSliceDrag(std::string_view value, Plan& p)
{
    p.later.async([drags = parseSliceDrags(value)](Target& t) {
        for (const WaveDrag& drag : drags)
            t.dragWaveform(drag);
    });
}

void hookRoll(std::string_view value, Plan& p)
{
    p.target.showEditWindow(clampStrip(leadingInt(value)), 1);
}

void hookEditWin(std::string_view value, Plan& p)
{
    const EditWin win = parseEditWin(value);
    p.target.showEditWindow(win.strip, win.mode);
}

void hookWinRec(std::string_view value, Plan& p)
{
    // Needs an edit window that is already open. JORV_ROLL and JORV_EDITWIN stand above this row
    // and can open one.
    if (p.target.editWindowStrip() < 0)
        return;
    for (WinRec word : parseWinRec(value))
        p.target.winRec(word);
}

void hookDemoPattern(std::string_view value, Plan& p)
{
    // The notes go into whatever the edit window shows, so without a window there is no place for
    // them.
    if (shFirstIs(value, '1') && p.target.editWindowStrip() >= 0)
        p.target.setEditNotes(demoLine(-12));
}

void hookCardNotes(std::string_view value, Plan& p)
{
    for (const CardNotesItem& item : parseCardNotes(value)) {
        std::vector<Note> notes = item.kind == CardNotes::kit ? kitPattern()
            : item.kind == CardNotes::wide                    ? demoLine(-24)
                                                              : demoLine(std::nullopt);
        // Patterns belong to players, so the strip is translated first; when a strip is listed
        // twice the later item is applied last.
        p.target.applyPattern(p.target.playerAt(item.strip), std::move(notes));
    }
}

void hookCardView(std::string_view value, Plan& p)
{
    for (const CardView& view : parseCardViews(value))
        p.target.setRollView(view.strip, view.roll);
}

void hookCardPitch(std::string_view value, Plan& p)
{
    p.later.async([pitches = parseCardPitches(value)](Target& t) {
        for (const CardPitch& pitch : pitches)
            t.dragPitch(pitch.strip, pitch.amount);
    });
}

void hookCardTap(std::string_view value, Plan& p)
{
    if (const auto tap = parseCardTap(value))
        p.later.async([tap = *tap](Target& t) { t.tapRoll(tap); });
}

void hookCardDrag(std::string_view value, Plan& p)
{
    if (const auto drag = parseCardDrag(value))
        p.later.async([drag = *drag](Target& t) { t.dragRoll(drag); });
}

void hookDemoFill(std::string_view value, Plan& p)
{
    for (int strip : parseStripList(value))
        p.target.applyFill(p.target.playerAt(strip), demoFill());
}

void shRollFill(Target& t, int strip)
{
    // The window has to show this strip before the fill view is switched, as `setFillView` takes
    // no strip.
    if (t.editWindowStrip() != strip)
        t.showEditWindow(strip, 1);
    t.setFillView(true);
}

void hookRollFill(std::string_view value, Plan& p)
{
    const RollFill fill = parseRollFill(value);
    // Without a delay the view changes at once, so the rows below, such as JORV_ROLL_LOOP, already
    // find the window open.
    if (fill.delayMs)
        p.later.after(*fill.delayMs, [strip = fill.strip](Target& t) { shRollFill(t, strip); });
    else
        shRollFill(p.target, fill.strip);
}

void hookRollLoop(std::string_view value, Plan& p)
{
    if (p.target.editWindowStrip() < 0)
        return;
    if (const auto loop = parseRollLoop(value))
        p.target.rollLoop(*loop);
}

void hookRollLen(std::string_view value, Plan& p)
{
    if (p.target.editWindowStrip() >= 0)
        p.target.rollLength(parseRollLength(value));
}

void hookNamePop(std::string_view value, Plan& p)
{
    p.target.popName(clampStrip(leadingInt(value)));
}

constexpr Presence kSet = Presence::nonEmpty;

// A new row goes below the rows whose windows, modes or settings it relies on. The names in
// parentheses are labels for rows that run in any case; they are not looked up.
const Hook kHooks[] = {
    // Opening, loading, slots and scenes.
    {"JORV_OPEN", kSet, hookOpen},
    {"JORV_LOAD", kSet, hookLoad},
    {"JORV_SLOT", kSet, hookSlot},
    {"JORV_SLOT_MENU", kSet, hookSlotMenu},
    {"JORV_DROP", kSet, hookDrop}, // reads JORV_DROP_GO
    {"JORV_SAMPLE_BPM", kSet, hookSampleBpm},
    {"JORV_MODE", kSet, hookMode},
    {"JORV_PITCH", kSet, hookPitch},
    {"JORV_TS", kSet, hookTs},
    {"(master hooks)", Presence::always, stepMasterHooks},
    {"JORV_GEAR", kSet, hookGear},
    {"JORV_META_SAVE", kSet, hookStripAfter500<&Target::saveSampleMeta>},
    {"JORV_META_EDIT", kSet, hookMetaEdit},
    {"JORV_BARS", kSet, hookBars},
    {"JORV_RAIL", kSet, hookRail},
    {"(strips re-read their controls)", Presence::always, stepSyncStrips},
    {"JORV_RAIL_TAP", kSet, hookRailTap},
    {"JORV_AUTOPLAY", kSet, hookAutoplay},
    {"JORV_SCENES", kSet, hookScenes},
    {"JORV_SONG_PLAY", kSet, hookSongPlay}, // reads JORV_SONG_HOLD
    {"JORV_FILL_HOLD", kSet, hookFillHold},
    {"JORV_FILL_PRESS", kSet, hookFillPress},
    {"JORV_SCENE_HOVER", kSet, hookSceneHover},
    {"JORV_BOUNCE", kSet, hookBounce},
    // Presses, drags, the CREATE flow, AI and library.
    {"JORV_PRESS_MODE", kSet, hookPressMode},
    {"(synth preset hooks)", Presence::always, stepSynthHooks},
    {"(kit hooks)", Presence::always, stepKitHooks},
    {"JORV_DRAG_PLAYER", kSet, hookDragPlayer},
    {"JORV_SCENE_MENU", kSet, hookSceneMenu},
    {"JORV_SHARE", kSet, hookShare},
    {"JORV_CREATE_SET", kSet, hookCreateSet},
    {"JORV_KEEP", kSet, hookKeep},
    {"JORV_CREATE_SONG", kSet, hookCreateSong}, // reads JORV_SONG_ENERGY, JORV_CREATE_FILLS
    {"JORV_CREATE_PANEL", kSet, hookCreatePanel},
    {"JORV_CREATE_OUTSIDE", kSet, hookCreateOutside},
    {"JORV_CREATE_RENDER", kSet, hookCreateRender},
    {"JORV_BUILD", kSet, hookBuild},
    {"JORV_AI", kSet, hookAi},
    {"JORV_FORGET", kSet, hookForget},
    {"JORV_NEW_PROJECT", kSet, hookNewProject},
    {"JORV_SETTINGS", kSet, hookSettings}, // reads JORV_SETTINGS_SCROLL
    {"JORV_VIEW_FOLDER", kSet, hookViewFolder},
    {"JORV_ANALYZE", kSet, hookAnalyze}, // reads JORV_ANALYZE_ALL
    {"JORV_TAG_BENCH", kSet, hookTagBench}, // reads JORV_BENCH_FOLDER
    {"JORV_VIEW_TAG", kSet, hookViewTag},
    {"JORV_SORT", kSet, hookSort},
    {"JORV_AI_SETUP", kSet, hookAiSetup},
    {"JORV_AVOID_REPEATS", kSet, hookAvoidRepeats},
    {"JORV_EDIT_CELL", kSet, hookEditCell},
    {"JORV_EDIT_ROW", kSet, hookEditRow},
    {"JORV_VOCAB_ADD", kSet, hookVocabAdd},
    {"JORV_VOCAB_OPEN", kSet, hookVocabOpen},
    {"JORV_VOCAB_REMOVE", kSet, hookVocabRemove},
    {"JORV_PROMPT_DUMP", kSet, hookPromptDump}, // its action reads JORV_WORDS
    // MIDI, editing, slicing, rolls and cards.
    {"JORV_MIDI_FAKE", kSet, hookMidiFake},
    {"JORV_MIDI_GLUE", kSet, hookMidiGlue},
    {"JORV_GLUE", kSet, hookGlue},
    {"JORV_RENDER", kSet, hookRender},
    {"JORV_EDIT", kSet, hookEdit},
    {"JORV_TOP_ROW", kSet, hookTopRow},
    {"JORV_SNAP", kSet, hookSnap},
    {"JORV_SLICE", kSet, hookSlice},
    {"JORV_SLICE_TAP", kSet, hookSliceTap},
    {"JORV_SLICE_DRAG", kSet, hookSliceDrag},
    {"JORV_ROLL", kSet, hookRoll},
    {"JORV_EDITWIN", kSet, hookEditWin},
    {"JORV_WIN_REC", kSet, hookWinRec},
    {"JORV_DEMO_PATTERN", kSet, hookDemoPattern},
    {"JORV_CARD_NOTES", kSet, hookCardNotes},
    {"JORV_CARD_VIEW", kSet, hookCardView},
    {"JORV_CARD_PITCH", kSet, hookCardPitch},
    {"JORV_CARD_TAP", kSet, hookCardTap},
    {"JORV_CARD_DRAG", kSet, hookCardDrag},
    {"JORV_DEMO_FILL", kSet, hookDemoFill},
    {"JORV_ROLL_FILL", kSet, hookRollFill},
    {"JORV_ROLL_LOOP", kSet, hookRollLoop},
    {"JORV_ROLL_LEN", kSet, hookRollLen},
    {"JORV_NAMEPOP", kSet, hookNamePop},
};

} // namespace

std::span<const Hook> table()
{
    // The array is static, so the span stays valid for the whole run of the program. `run` walks
    // the same array.
    return kHooks;
}

void run(const Env& env, Target& target, Later& later)
{
    Plan plan {env, target, later};
    for (const Hook& hook : kHooks) {
        if (hook.presence == Presence::always) {
            // These steps get an empty text, which they ignore.
            hook.plan({}, plan);
            continue;
        }
        const auto value = env ? env(hook.variable) : std::nullopt;
        // An unset variable skips its row; an empty one does so only for `nonEmpty` rows.
        if (!value || (hook.presence == Presence::nonEmpty && value->empty()))
            continue;
        // The text lives in `value`, which ends with this pass of the loop. A hook that defers
        // work must therefore copy what it needs instead of keeping the view.
        hook.plan(*value, plan);
    }
}

} // namespace jorv::ui::hooks
