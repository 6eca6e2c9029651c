/*
 * Shows the current chord progression with the chord that sounds, and lets the user step through
 * chord choices and song options. refreshChordScreen turns the host's track into named chords and
 * groups of equal neighbours, relayout turns those into cells, and painting and describe read the
 * cells. tickChordScreen is the polled part: it finds the sounding chord, blinks a queued pick and
 * starts waiting option builds. Arrow clicks leave through onStep and onOption. Whatever changes
 * the groups, the lock or the presence of a row of arrows has to be followed by relayout, since
 * the cells and the page are stored, not worked out while painting.
 */
#include "ui/master/ChordScreen.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"
#include "services/master/MasterRules.h"
#include "services/master/OptionRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace jorv::ui {

namespace {

// Lengths in beats are floating point and may have been summed or scaled, so they match within
// this tolerance.
constexpr double kScreenSameBeats = 1e-6;

int screenChordWidth(float size, const juce::String& text)
{
    // Rounded up, so a text judged to fit is not short of a fraction of a pixel.
    return static_cast<int>(std::ceil(theme::textWidthF(theme::font(size, true), text)));
}

int screenMonoWidth(float size, bool bold, const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(size, bold), text)));
}

bool screenSameSpan(const harmony::ChordSpan& a, const harmony::ChordSpan& b)
{
    // The position in the track is not compared, so a later repeat of a span can match an earlier
    // one.
    return a.root == b.root && a.quality == b.quality && a.bass == b.bass
        && std::abs(a.length - b.length) < kScreenSameBeats;
}

// The first period p (dividing n) after which every item repeats the one p before it.
template <typename T, typename Same>
int screenPeriodOf(const std::vector<T>& items, Same same)
{
    const int n = static_cast<int>(items.size());
    // An empty list has period 0 and a single item period 1; callers that divide by the result
    // have to guard against the 0.
    if (n < 2)
        return n;
    // Periods are tried from the shortest up. For C G C G, 1 fails at the first G and 2 matches,
    // so the result is 2. C G C gives 3, because 2 does not divide 3.
    for (int p = 1; p < n; ++p) {
        if (n % p != 0)
            continue;
        bool repeats = true;
        // Each item is compared with its place in the first period, not with its neighbour, so
        // small differences in length cannot add up unnoticed.
        for (int i = p; i < n && repeats; ++i)
            repeats = same(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(i % p)]);
        if (repeats)
            return p;
    }
    return n;
}

const char* screenKindWord(ChordScreen::Kind kind)
{
    switch (kind) {
    case ChordScreen::prev: return "prev";
    case ChordScreen::next: return "next";
    case ChordScreen::optPrev: return "opt.prev";
    case ChordScreen::optNext: return "opt.next";
    case ChordScreen::lock: return "lock";
    case ChordScreen::chord: return "chord";
    case ChordScreen::counter: return "count";
    case ChordScreen::none: break;
    }
    return "none";
}

// An option's ready flag as the screen reads it: set, or beyond the list of flags.
bool screenOptionReady(const std::vector<bool>& ready, int i)
{
    // A negative index is not ready, while one past the end is; the order of the tests also keeps
    // the lookup inside the list.
    return i >= static_cast<int>(ready.size()) || (i >= 0 && ready[static_cast<std::size_t>(i)]);
}

} // namespace

int chordCycleOf(const harmony::ChordTrack& track)
{
    // Counts spans, not shown chords: the screen's shownCycle can be shorter, because different
    // spans may be shown under the same name.
    return screenPeriodOf(track.spans, screenSameSpan);
}

// ---- Hit ----

ChordScreen::Hit::Hit(ChordScreen& owner, int arrowKind)
    : screen(owner)
    , kind(arrowKind)
{
}

void ChordScreen::Hit::mouseEnter(const juce::MouseEvent&)
{
    // hover holds the kind of the arrow under the pointer, or -100 for none, and paintArrow
    // compares it with each arrow cell. The early return saves a repaint when nothing changes.
    if (screen.hover == kind)
        return;
    screen.hover = kind;
    screen.repaint();
}

void ChordScreen::Hit::mouseExit(const juce::MouseEvent&)
{
    if (screen.hover == -100)
        return;
    screen.hover = -100;
    screen.repaint();
}

void ChordScreen::Hit::mouseUp(const juce::MouseEvent& e)
{
    // Whether the arrow is live is asked at the release, so a state that changed while the button
    // was held down counts.
    if (e.x < 0 || e.x >= getWidth() || e.y < 0 || e.y >= getHeight() || !screen.arrowLive(kind))
        return;
    // Both backward arrows give -1 and both forward ones 1; the pair the arrow belongs to picks
    // the callback.
    const int direction = kind == prev || kind == optPrev ? -1 : 1;
    const auto& callback = kind == prev || kind == next ? screen.onStep : screen.onOption;
    if (callback)
        callback(direction);
}

bool ChordScreen::Hit::hitTest(int x, int y)
{
    // The boxes of neighbouring cells share a border line. Leaving out the outer ring gives that
    // line to neither, so an option arrow and the chord arrow below it do not compete for it.
    return x > 0 && x <= std::max(0, getWidth() - 2) && y > 0 && y <= getHeight() - 2;
}

// ---- The screen ----

ChordScreen::ChordScreen()
    : masterColour(theme::channel[0])
{
    // Added hidden: relayout shows an arrow through place when its row exists.
    for (Hit* hit : {&prevHit, &nextHit, &optPrevHit, &optNextHit})
        addChildComponent(*hit);
}

ChordScreen::~ChordScreen() = default;

void ChordScreen::resized()
{
    relayout();
}

juce::String ChordScreen::triadOf(const juce::String& name)
{
    // A second character of # or b belongs to the root, so Bbm7 splits into Bb and m7. The length
    // test comes first because a name may be a single letter.
    const int rootLength = name.length() >= 2 && (name[1] == '#' || name[1] == 'b') ? 2 : 1;
    const juce::String root = name.substring(0, rootLength);
    juce::String q = name.substring(rootLength);
    // The bass is cut off before the quality is read: Am7/G leaves m7 and ends as Am.
    if (const int slash = q.indexOfChar('/'); slash >= 0)
        q = q.substring(0, slash);
    // Has to come before the test for a plain m, or Bm7b5 would end as Bm instead of Bdim.
    if (q.startsWith("m7b5") || q.startsWith("dim"))
        return root + "dim";
    // maj starts with m too, so it is also tested before the minor case: Cmaj7 becomes C.
    if (q.startsWith("maj") || q.startsWith("M"))
        return root;
    if (q.startsWith("m"))
        return root + "m";
    if (q.startsWith("sus"))
        return root + q.substring(0, 4);
    if (q.startsWith("aug") || q.startsWith("+"))
        return root + "aug";
    if (q.startsWith("5"))
        return root + "5";
    return root;
}

juce::String ChordScreen::triadWithBass(const juce::String& name)
{
    const int slash = name.indexOfChar('/');
    // Am7/G becomes Am/G; without a slash this equals triadOf.
    return slash < 0 ? triadOf(name) : triadOf(name) + "/" + name.substring(slash + 1);
}

int ChordScreen::floorAt(int g) const
{
    // A group is named by its first chord, since its members share one name.
    const auto nameOf = [this](int i) { return chords[static_cast<std::size_t>(groups[static_cast<std::size_t>(i)].first)].name; };
    const int n = static_cast<int>(groups.size());
    if (g < 0 || g >= n)
        return 6;
    const juce::String name = nameOf(g);
    const juce::String triad = triadOf(name);
    // If a neighbour shortens to the same triad, the short label would hide the change of chord. C
    // beside C/E therefore reserves room for C/E, and Am beside Am7 for the full Am7.
    const bool clash = (g > 0 && triadOf(nameOf(g - 1)) == triad) || (g + 1 < n && triadOf(nameOf(g + 1)) == triad);
    juce::String label = triad;
    if (clash) {
        const juce::String withBass = triadWithBass(name);
        label = withBass != triad ? withBass : name;
    }
    // The 6 belongs to fitOf's margin: relayout makes a cell 2 wider than this floor and fitOf
    // keeps 8 clear, so the label just fits a cell at its floor. Change these numbers together.
    return screenChordWidth(11, label) + 6;
}

ChordScreen::Fit ChordScreen::fitOf(const Cell& cell) const
{
    const int w = cell.area.getWidth();
    const juce::String name = cell.index >= 0 && cell.index < static_cast<int>(chords.size())
        ? chords[static_cast<std::size_t>(cell.index)].name
        : juce::String();
    const juce::String withBass = triadWithBass(name), triad = triadOf(name);
    // In order of preference: a longer name in small type beats a shorter name in large type. The
    // entries point at the locals above, and the returned Fit gets its text from them before they
    // go.
    const std::pair<const juce::String*, float> tries[]
        = {{&name, 13.0f}, {&name, 11.0f}, {&withBass, 13.0f}, {&withBass, 11.0f}, {&triad, 13.0f}, {&triad, 11.0f}};
    for (const auto& [text, size] : tries)
        if (screenChordWidth(size, *text) <= w - 8)
            return {*text, size, false};
    // Not even the triad fits. The squeezed flag makes paintChordCell draw the text by another
    // call.
    return {triad, 11.0f, true};
}

int ChordScreen::groupOf(int s) const
{
    if (s < 0)
        return -1;
    // A group covers first up to, but not including, first plus count; -1 means that no group
    // holds the chord.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].first <= s && s < groups[i].first + groups[i].count)
            return static_cast<int>(i);
    return -1;
}

int ChordScreen::pageOf(int s) const
{
    const int g = groupOf(s);
    // No sounding chord gives group -1 and so page 0. With four groups to a page, group 5 is on
    // page 1.
    return g > 0 && perPage > 0 ? g / perPage : 0;
}

void ChordScreen::place(Kind kind, int index, juce::Rectangle<int> area, Hit* arrow, int count)
{
    cells.push_back({kind, index, count, area});
    // Cells that take no clicks pass null. For an arrow, the component gets the box that is
    // painted, so picture and click area agree.
    if (arrow != nullptr) {
        arrow->setBounds(area);
        arrow->setVisible(true);
    }
}

void ChordScreen::relayout()
{
    cells.clear();
    // All arrows are hidden first, so one whose row has gone does not keep taking clicks.
    for (Hit* hit : {&prevHit, &nextHit, &optPrevHit, &optNextHit})
        hit->setVisible(false);
    const int W = getWidth(), H = getHeight();
    if (W <= 0)
        return;

    int y0 = 0;
    if (optionCount >= 1) {
        // paint repeats this formula for its dividing lines. At a height of 40, oh is 18: the
        // option row covers 0 to 19, and the chord row starts at 19 on the shared border line.
        const int oh = (std::max(0, H - 2) - 1) / 2;
        place(optPrev, -1, {0, 0, 24, oh + 2}, &optPrevHit, 1);
        place(optNext, -1, {W - 24, 0, 24, oh + 2}, &optNextHit, 1);
        y0 = oh + 1;
    }
    int rowH = H - y0;
    int L = 0, R = W;
    if (choiceCount >= 2 && !chords.empty()) {
        place(prev, -1, {0, y0, 24, rowH}, &prevHit, 1);
        place(next, -1, {W - 24, y0, 24, rowH}, &nextHit, 1);
        // Arrow boxes are 24 wide, so starting the chords at 23 and ending them before W - 23
        // makes each side share one border column with its arrow.
        L = 23;
        R = W - 23;
    }
    // With an option row there is no heading to put the lock in, so paintCounter draws it instead.
    if (locked && !chords.empty() && optionCount <= 0)
        place(lock, -1, {L + 5, H >= 32 ? 4 : 2, 7, 8}, nullptr, 1);
    if (optionCount >= 1) {
        if (!chords.empty() && (choiceCount >= 2 || locked)) {
            place(counter, -1, {R - 40, y0, 40, rowH}, nullptr, 1);
            // One less than the counter's width, again to share the border column.
            R -= 39;
        }
    } else {
        // Without an option row the top holds the heading, so the chords start below it. The
        // arrows were placed earlier and keep the full height.
        y0 = H >= 32 ? 13 : 11;
        rowH = H - y0;
    }
    if (chords.empty()) {
        place(none, -1, {L, y0, R - L, rowH}, nullptr, 1);
        return;
    }

    const int n = static_cast<int>(groups.size());
    // At most eight groups to a page, fewer if their floors do not fit.
    perPage = std::min(n, 8);
    if (n >= 2) {
        for (;;) {
            bool tooWide = false;
            // Every page is measured, not just the visible one, so the page size does not change
            // as the music moves on.
            for (int a = 0; a < n && !tooWide; a += perPage) {
                int sum = 0;
                for (int g = a; g < std::min(n, a + perPage); ++g)
                    sum += floorAt(g) + 1;
                tooWide = sum >= R - L;
            }
            if (!tooWide)
                break;
            // Stops at one group to a page even if that is still too wide; fitOf then shortens or
            // squeezes the name.
            const int before = perPage--;
            if (before <= 2)
                break;
        }
        // Evens out the pages without adding one: ten groups at eight to a page would split into 8
        // and 2, but two pages of five are used instead.
        if (perPage > 0 && perPage < n) {
            const int pages = (n + perPage - 1) / perPage;
            perPage = (n + pages - 1) / pages;
        }
    }
    // perPage has to be final before this, since pageOf divides by it.
    page = pageOf(sounding);

    const int a = page * perPage, b = std::min(a + perPage, n);
    if (a >= b)
        return;
    std::vector<int> floors;
    std::vector<double> weights;
    int S = 0;
    double T = 0.0;
    for (int g = a; g < b; ++g) {
        floors.push_back(floorAt(g));
        const double beats = groups[static_cast<std::size_t>(g)].beats;
        // A group without a length weighs as one beat, which also keeps the total T above zero for
        // the division below.
        weights.push_back(beats > 0.0 ? beats : 1.0);
        S += floors.back() + 1;
        T += weights.back();
    }
    // What is left after the floors is shared out by length. When there is nothing left, the cells
    // stay at their floors.
    const int extra = std::max(0, (R - L) - S - 1);
    int x = L;
    for (int g = a; g < b; ++g) {
        const auto k = static_cast<std::size_t>(g - a);
        // The last cell takes the remainder, including pixels lost by rounding down. With 254
        // pixels from x 23, five equal groups and floors of 30, extra is 98: four cells get 30 +
        // 19 = 49 and the last 52.
        const int width = g == b - 1 ? R - x - 2 : floors[k] + static_cast<int>(std::floor(weights[k] * extra / T));
        const Group& group = groups[static_cast<std::size_t>(g)];
        place(chord, group.first, {x, y0, width + 2, rowH}, nullptr, group.count);
        // One more than the width, while the box is two more, so neighbours overlap by one border
        // column.
        x += width + 1;
    }
}

void ChordScreen::refreshTips()
{
    const juce::String noun = locked ? "chord loop" : "chord progression";
    const juce::String now = locked && loopName.isNotEmpty() ? " Now: " + loopName + "." : juce::String();
    // choice counts from zero, but the text counts from one.
    const juce::String at = " (" + juce::String(choice + 1) + " of " + juce::String(choiceCount) + ")";
    prevHit.setTooltip("Previous " + noun + at + ". The band follows from the next bar." + now);
    nextHit.setTooltip("Next " + noun + at + ". The band follows from the next bar." + now);
    if (locked)
        setTooltip("Chords from the loop that leads" + (loopName.isNotEmpty() ? ": " + loopName : juce::String())
            + ". The band follows them.");
    else
        setTooltip({});
    const juce::String optionNow = optionName.isNotEmpty() ? " Now: " + optionName + " leads." : juce::String();
    for (const int d : {-1, 1}) {
        Hit& hit = d < 0 ? optPrevHit : optNextHit;
        const int t = option + d;
        // The text about building appears when a flag exists and is false. Past either end, or
        // with no flag yet, the ordinary text is used.
        if (t < 0 || t >= optionCount || t >= static_cast<int>(optionReady.size())
            || optionReady[static_cast<std::size_t>(t)])
            hit.setTooltip(juce::String(d < 0 ? "Previous" : "Next") + " option (" + juce::String(option + 1) + " of "
                + juce::String(optionCount) + "). The drums stay; the music around them changes." + optionNow);
        else
            hit.setTooltip(
                "Option " + juce::String(t + 1) + " is still being built. It opens when it is ready." + optionNow);
    }
}

bool ChordScreen::arrowLive(int kind) const
{
    // Shared by clicking and painting, so an arrow drawn faded does not respond either. An option
    // arrow also needs the option it leads to to be ready.
    switch (kind) {
    case prev: return choiceCount >= 2 && !chords.empty() && choice > 0;
    case next: return choiceCount >= 2 && !chords.empty() && choice < choiceCount - 1;
    case optPrev: return optionCount > 1 && option > 0 && screenOptionReady(optionReady, option - 1);
    case optNext: return optionCount >= 2 && option < optionCount - 1 && screenOptionReady(optionReady, option + 1);
    default: return false;
    }
}

juce::String ChordScreen::countText(int index, int count)
{
    return juce::String(index + 1) + " / " + juce::String(count);
}

juce::String ChordScreen::describe() const
{
    // A one-line snapshot of the state and layout. Two merged chords read like chord2-3'Am'
    // 123+49, the numbers being the left edge and the width without the two border columns.
    juce::String s = "chords " + juce::String(getX()) + "," + juce::String(getY()) + " " + juce::String(getWidth()) + "x"
        + juce::String(getHeight()) + " rows " + (optionCount > 0 ? "2" : "1");
    s << (chords.empty() ? " empty" : locked ? " locked" : choiceCount >= 2 ? " walk" : " one");
    s << " choice " << (choice + 1) << "/" << choiceCount << " cycle " << shownCycle << " of " << spansInCycle;
    if (optionCount > 0) {
        s << " option " << (option + 1) << "/" << optionCount << " '" << optionName << "' ready ";
        for (int i = 0; i < optionCount; ++i)
            s << (screenOptionReady(optionReady, i) ? "+" : ".");
    }
    s << " sounding " << sounding << (queued ? " queued" : "") << " page " << page << " |";
    for (const Cell& cell : cells) {
        s << " ";
        if (cell.kind == chord) {
            s << "chord" << cell.index;
            if (cell.count > 1)
                s << "-" << (cell.index + cell.count - 1);
            s << "'" << fitOf(cell).text << "'";
        } else {
            s << screenKindWord(cell.kind);
        }
        s << " " << cell.area.getX() << "+" << (cell.area.getWidth() - 2);
    }
    return s;
}

// ---- Painting ----

bool ChordScreen::cellSounding(const Cell& cell) const
{
    // A merged cell with index 2 and count 2 lights up for chords 2 and 3. A queued pick lights
    // none, and neither does sounding at -1.
    return !queued && cell.index <= sounding && sounding < cell.index + cell.count;
}

void ChordScreen::paintArrow(juce::Graphics& g, const Cell& cell) const
{
    const auto& r = cell.area;
    const int wp = std::max(0, r.getWidth() - 2), hp = std::max(0, r.getHeight() - 2);
    const int cx = r.getX() + wp / 2, cy = r.getY() + hp / 2;
    // An option still being built shows three dots in place of its arrow. Missing flags count as
    // ready, as in arrowLive.
    if ((cell.kind == optPrev || cell.kind == optNext) && optionCount >= 2) {
        const int t = option + (cell.kind == optPrev ? -1 : 1);
        if (t >= 0 && t < optionCount && t < static_cast<int>(optionReady.size())
            && !optionReady[static_cast<std::size_t>(t)]) {
            g.setColour(theme::dim);
            for (const int dx : {-4, 0, 4})
                g.fillRect(cx + dx, cy, 2, 2);
            return;
        }
    }
    const bool right = cell.kind == next || cell.kind == optNext;
    const juce::Rectangle<float> box(static_cast<float>(cx - 4), static_cast<float>(cy - 5), 10.0f, 12.0f);
    if (!arrowLive(cell.kind)) {
        g.beginTransparencyLayer(0.38f);
        theme::chevronSide(g, box, theme::dim, right);
        g.endTransparencyLayer();
    } else if (hover == cell.kind) {
        g.setColour(theme::panel2);
        g.fillRect(r.getX() + 1, r.getY() + 1, wp, hp);
        theme::chevronSide(g, box, theme::text, right);
    } else {
        theme::chevronSide(g, box, theme::dim, right);
    }
}

void ChordScreen::paintCounter(juce::Graphics& g, const Cell& cell) const
{
    const auto& r = cell.area;
    const int wp = std::max(0, r.getWidth() - 2), hp = std::max(0, r.getHeight() - 2);
    g.setColour(theme::borderStrong);
    g.fillRect(r.getX(), r.getY() + 1, 1, r.getHeight() - 2);
    // While a pick is queued the number comes and goes with blinkOn.
    const bool shown = choiceCount >= 2 && !chords.empty() && (!queued || blinkOn);
    const juce::String text = shown ? juce::String(choice + 1) + "/" + juce::String(choiceCount) : juce::String();
    const int tw = text.isEmpty() ? 0 : screenMonoWidth(11, true, text);
    int start = r.getX() + 1 + (wp - tw) / 2;
    if (locked) {
        // The lock is 7 wide, with a gap of 4 when a number follows; both are centred as one
        // block.
        const int lw = tw > 0 ? 11 : 7;
        start = r.getX() + 1 + (wp - tw - lw) / 2;
        theme::lockIcon(g, {static_cast<float>(start), static_cast<float>(r.getY() + hp / 2 - 3), 7.0f, 8.0f}, theme::dim);
        start += lw;
    }
    g.setColour(theme::text);
    g.setFont(theme::mono(11, true));
    g.drawText(text, start, r.getY() + 1, tw + 1, hp, juce::Justification::centredLeft, false);
}

void ChordScreen::paintChordCell(juce::Graphics& g, const Cell& cell) const
{
    if (cell.index < 0 || cell.index >= static_cast<int>(chords.size()))
        return;
    const auto& r = cell.area;
    const int wp = std::max(0, r.getWidth() - 2), hp = std::max(0, r.getHeight() - 2);
    const bool sound = cellSounding(cell);
    if (sound) {
        g.setColour(theme::panel2);
        g.fillRect(r.getX() + 1, r.getY() + 1, wp, hp);
    }
    const int iw = std::max(0, getWidth() - 2);
    const bool arrows = choiceCount >= 2 && !chords.empty();
    // paint has already drawn the line beside an arrow, so the cell does not draw its own there.
    const bool onArrowEdge = arrows && (r.getX() == 23 || r.getX() == iw - 22);
    if (r.getX() > 0 && !onArrowEdge) {
        g.setColour(theme::borderStrong);
        g.fillRect(r.getX(), r.getY() + 1, 1, hp);
    }
    const Fit f = fitOf(cell);
    g.setColour(sound ? theme::text : theme::dim);
    const juce::Rectangle<int> box(r.getX() + 4, r.getY() + 1, std::max(0, r.getWidth() - 8), hp);
    if (f.squeezed) {
        theme::drawTextLine(g, theme::font(f.size, true), f.text, box, juce::Justification::centred);
    } else {
        g.setFont(theme::font(f.size, true));
        g.drawText(f.text, box, juce::Justification::centred, false);
    }
}

void ChordScreen::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int iw = std::max(0, W - 2), ih = std::max(0, H - 2);
    const int oh = (ih - 1) / 2;
    g.setColour(theme::panel);
    g.fillRect(1, 1, iw, ih);

    g.setColour(theme::borderStrong);
    int yT = 1;
    if (optionCount > 0) {
        // These lines have to lie on the shared borders that relayout leaves between the boxes, so
        // both places must use the same numbers.
        g.fillRect(1, oh + 1, iw, 1);
        g.fillRect(23, 1, 1, oh);
        g.fillRect(iw - 22, 1, 1, oh);
        yT = oh + 2;
    }
    const bool arrows = choiceCount >= 2 && !chords.empty();
    if (arrows) {
        g.fillRect(23, yT, 1, ih - yT + 1);
        g.fillRect(iw - 22, yT, 1, ih - yT + 1);
    }

    if (optionCount > 0) {
        const juce::Rectangle<int> B(28, 1, std::max(54, iw) - 54, std::max(0, oh));
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), "OPTION", B, juce::Justification::centredLeft);
        const juce::String count = countText(option, optionCount);
        // The number is dimmed while the shown option itself is not ready.
        const bool dimCount = option >= 0 && option < static_cast<int>(optionReady.size())
            && !optionReady[static_cast<std::size_t>(option)];
        g.setColour(dimCount ? theme::dim2 : theme::text);
        g.setFont(theme::mono(12, true));
        g.drawText(count, B, juce::Justification::centredRight, false);
        if (optionName.isNotEmpty()) {
            const int wO = screenMonoWidth(8, true, "OPTION"), wC = screenMonoWidth(12, true, count);
            g.setColour(theme::dim);
            // The name starts 6 after the word OPTION, which begins at 28, and ends 6 before the
            // count.
            theme::drawTextLine(g, theme::mono(9, true), optionName,
                {wO + 34, 1, std::max(0, std::max(0, B.getWidth() - wO - 6) - wC - 6), std::max(0, oh)},
                juce::Justification::centredLeft);
        }
    } else {
        int x = arrows ? 28 : 5;
        int w = std::max(8, arrows ? iw - 46 : iw) - 8;
        juce::String label = "CHORDS";
        // ROOTS or ROOT replaces CHORDS when no chord shown has more than a root.
        const bool roots = !chords.empty()
            && std::all_of(chords.begin(), chords.end(), [](const Chord& c) { return c.rootOnly; });
        if (roots)
            label = groups.size() >= 2 ? "ROOTS" : "ROOT";
        if (locked && !chords.empty()) {
            label += juce::String(juce::CharPointer_UTF8(" \xc2\xb7 FROM LOOP"));
            // Leaves room for the lock cell: 7 for the icon and 4 for the gap.
            const int d = std::min(11, w);
            x += d;
            w -= d;
        }
        const juce::Rectangle<int> box(x, H >= 32 ? 4 : 2, w, 10);
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::mono(8, true), label, box, juce::Justification::centredLeft);
        if (arrows && (!queued || blinkOn)) {
            g.setColour(theme::text);
            g.setFont(theme::mono(9, true));
            g.drawText(countText(choice, choiceCount), box, juce::Justification::centredRight, false);
        }
    }

    for (const Cell& cell : cells) {
        switch (cell.kind) {
        case prev:
        case next:
        case optPrev:
        case optNext: paintArrow(g, cell); break;
        case lock: theme::lockIcon(g, cell.area.toFloat(), theme::dim); break;
        case none: {
            const auto& r = cell.area;
            g.setColour(theme::dim);
            g.setFont(theme::font(11, true));
            g.drawText("none yet", r.getX() + 1, r.getY() + 1, std::max(0, r.getWidth() - 2),
                std::max(0, r.getHeight() - 2), juce::Justification::centred, false);
            break;
        }
        case counter: paintCounter(g, cell); break;
        case chord: paintChordCell(g, cell); break;
        }
    }
    // Drawn after all cells, or the neighbours' separators would paint over the shared border of
    // the frame.
    g.setColour(theme::reshade(masterColour));
    for (const Cell& cell : cells)
        if (cell.kind == chord && cellSounding(cell))
            g.drawRect(cell.area.toFloat(), 1.0f);
}

// ---- Refresh and tick ----

void refreshChordScreen(ChordScreen& screen, ChordHost& host)
{
    const auto& mcp = host.progression();
    const int shift = master::displayShift(host.keyRoot(), host.writtenRoot());
    // The shift goes into a copy for display; the host's own track keeps its written pitch.
    const harmony::ChordTrack copy = master::shiftTrack(mcp.track, shift);
    const int n = chordCycleOf(copy);
    std::vector<ChordScreen::Chord> chords;
    for (int i = 0; i < n; ++i) {
        const harmony::ChordSpan& span = copy.spans[static_cast<std::size_t>(i)];
        ChordScreen::Chord c;
        c.beats = span.length;
        // A negative root means that no chord is played.
        if (span.root < 0) {
            c.name = "N.C.";
        } else if (span.quality == "1") {
            c.name = juce::String(harmony::pitchName(span.root, harmony::keyUsesFlats(copy.key)));
            c.rootOnly = true;
        } else {
            c.name = juce::String(harmony::chordName(harmony::bandChord(span, copy.key), copy.key));
        }
        chords.push_back(c);
    }
    screen.spansInCycle = n;
    // A second search, now by name and length, because spans that differ can read the same. Four
    // spans shown as Am F Am F give spansInCycle 4 but shownCycle 2.
    const int shownPeriod = n < 2 ? 1 : screenPeriodOf(chords, [](const ChordScreen::Chord& a, const ChordScreen::Chord& b) {
        return a.name == b.name && std::abs(a.beats - b.beats) < kScreenSameBeats;
    });
    screen.shownCycle = std::min(shownPeriod, n);
    chords.resize(static_cast<std::size_t>(screen.shownCycle));
    screen.chords = std::move(chords);

    screen.groups.clear();
    for (int i = 0; i < static_cast<int>(screen.chords.size()); ++i) {
        const ChordScreen::Chord& c = screen.chords[static_cast<std::size_t>(i)];
        // Merges neighbours with the same name, but not the last chord with the first across the
        // repeat.
        if (screen.groups.empty() || c.name != screen.chords[static_cast<std::size_t>(screen.groups.back().first)].name) {
            screen.groups.push_back({i, 1, std::max(c.beats, 0.0)});
            continue;
        }
        ChordScreen::Group& g = screen.groups.back();
        ++g.count;
        // Lengths add up, 2 and 2 beats giving 4. Once a member has no length the sum stays at 0,
        // and relayout weighs the group as one beat.
        g.beats = g.beats > 0.0 && c.beats > 0.0 ? g.beats + c.beats : 0.0;
    }
    screen.relayout();

    const int pending = host.pendingChoice();
    // A pick that has not landed yet is shown at once, ahead of the one in force.
    const int shown = pending >= 0 ? pending : mcp.chosen;
    const int count = static_cast<int>(mcp.options.size());
    if (shown != screen.choice || count != screen.choiceCount) {
        const bool fewBefore = screen.choiceCount < 2;
        screen.choice = shown;
        screen.choiceCount = count;
        screen.refreshTips();
        // Going from one choice to several, or back, adds or removes the arrows and so needs a new
        // layout; otherwise a repaint will do.
        if ((count < 2) != fewBefore)
            screen.relayout();
        else
            screen.repaint();
    }
    if ((mcp.source == 1) != screen.locked) {
        screen.locked = mcp.source == 1;
        screen.refreshTips();
        screen.relayout();
    }
    const int slot = host.masterSlot();
    screen.loopName = mcp.source == 1 && slot >= 0
        ? juce::File(host.samplePath(slot)).getFileNameWithoutExtension()
        : juce::String();
    screen.refreshTips();
    // Colours repeat after eight: slot 9 takes that of slot 1. No slot is tested first, so the
    // index is not negative.
    const juce::Colour colour = slot < 0 ? theme::text : theme::channel[slot % 8];
    if (colour != screen.masterColour) {
        screen.masterColour = colour;
        screen.repaint();
    }
    host.refreshOptionRow();
}

void tickChordScreen(ChordScreen& screen, ChordHost& host)
{
    host.landDueLoopPicks();
    const std::int64_t polls = host.pollCount();
    // A requested option is asked for again every sixth poll for as long as the host reports it as
    // requested.
    if (host.requestedOption() >= 0 && polls % 6 == 0)
        host.requestOption(host.requestedOption());

    // The next waiting option is built whenever nothing else is: the options' pump rule.
    if (host.buildingOption() < 0 && !host.producerBusy()) {
        std::vector<int> states;
        for (int i = 0; i < host.optionCount(); ++i)
            states.push_back(host.optionState(i));
        if (const int next = options::nextToBuild(states, host.currentOption()); next >= 0)
            host.buildOption(next);
    }

    const juce::String word = host.hookScreenWord();
    const harmony::ChordTrack& track = host.progression().track;
    const bool playing = host.playing();
    int s = -1;
    if (playing && track.length > 0.0) {
        double beat = host.beatNow();
        // With a master slot, beats count from the master's origin when it has one.
        if (host.masterSlot() >= 0)
            if (const auto origin = host.masterOrigin())
                beat -= *origin;
        // The span pointer minus the start of the list is the index. It is folded into one cycle,
        // and the max keeps the divisor above zero.
        if (const harmony::ChordSpan* span = track.at(beat))
            s = static_cast<int>(span - track.spans.data()) % std::max(1, chordCycleOf(track));
    }
    // The hook's word overrides the playing position: a word ending in 3 after sounding selects
    // chord 3.
    if (word.startsWith("sounding"))
        s = word.getTrailingIntValue();
    // Folds again, as the shown cycle may be shorter than that of the spans: index 3 becomes 1
    // when two chords are shown.
    if (s >= 0 && screen.shownCycle > 0)
        s %= screen.shownCycle;
    if (s != screen.sounding) {
        // Taken before sounding is overwritten, to tell a move within a merged cell, which looks
        // the same, from a move to another.
        const int oldGroup = screen.groupOf(screen.sounding);
        screen.sounding = s;
        if (screen.pageOf(s) != screen.page)
            screen.relayout();
        else if (screen.groupOf(s) != oldGroup)
            screen.repaint();
    }

    const std::int64_t followBar = host.lastFollowBar();
    // Queued means that a pick is pending, or that playback has not yet reached the bar where the
    // band follows.
    const bool q = word == "queued" || host.pendingChoice() >= 0
        || (followBar >= 0 && playing && host.barNow() < followBar);
    // On for three polls and off for three; the hook's word holds it on.
    const bool phase = q && ((polls / 3) % 2 == 0 || word == "queued");
    if (q != screen.queued || phase != screen.blinkOn) {
        screen.queued = q;
        screen.blinkOn = phase;
        screen.repaint();
    }
}

int optionStep(const std::vector<int>& states, int current, int d)
{
    const int n = static_cast<int>(states.size());
    if (n < 2)
        return -1;
    // State 3 is the failed one, which stepping passes over.
    const auto failed = [&states](int i) { return states[static_cast<std::size_t>(i)] == 3; };
    int t = current + d;
    // Stops at either end, so the lookup stays in the list. From 0 in states 1, 3, 2 a step
    // forward lands on 2. d must not be 0, or a failed option in the middle would loop forever.
    while (t > 0 && t < n - 1 && failed(t))
        t += d;
    t = std::clamp(t, 0, n - 1);
    // -1 means no move: already at the end, or the end option itself has failed.
    return t != current && !failed(t) ? t : -1;
}

void stepOption(ChordHost& host, int direction)
{
    std::vector<int> states;
    for (int i = 0; i < host.optionCount(); ++i)
        states.push_back(host.optionState(i));
    const int target = optionStep(states, host.currentOption(), direction);
    if (target >= 0)
        host.requestOption(target);
}

void showOptionRow(ChordScreen& screen, int option, int count, const std::vector<bool>& ready, const juce::String& name)
{
    if (screen.option != option || screen.optionCount != count) {
        const bool rowChanges = (screen.optionCount > 0) != (count > 0);
        screen.option = option;
        screen.optionCount = count;
        // Added options start as not ready until the list below says otherwise.
        screen.optionReady.resize(static_cast<std::size_t>(count));
        screen.refreshTips();
        if (rowChanges)
            screen.relayout();
        else
            screen.repaint();
    }
    for (std::size_t i = 0; i < ready.size(); ++i) {
        // A new flag is filled with the opposite value, so the comparison below sees a change and
        // refreshes the tips.
        if (screen.optionReady.size() <= i)
            screen.optionReady.resize(i + 1, !ready[i]);
        if (screen.optionReady[i] != ready[i]) {
            screen.optionReady[i] = ready[i];
            screen.refreshTips();
            screen.repaint();
        }
    }
    if (screen.optionName != name) {
        screen.optionName = name;
        screen.refreshTips();
        screen.repaint();
    }
}

} // namespace jorv::ui
