/*
 * Works out a pad's whole drawing as plain numbers in look, then paints them without further
 * layout decisions. setCue stores the cue with its number and span, while state, blink and isNext
 * are written from outside, and look combines them with the pad's size and the hover flag. Because
 * look is const and takes hover as an argument, a drawing can be examined without a mouse or a
 * graphics context.
 */
#include "ui/strips/CuePad.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// "LOOP 4", "LOOP 1/2": a loop of a bar or more by its bars, a shorter one as a fraction.
juce::String loopWords(double bars)
{
    // The division below needs bars above zero, which the caller ensures by testing loopBars
    // first. A quarter bar gives 1 / 0.25 = 4, so "LOOP 1/4".
    if (bars >= 1.0)
        return "LOOP " + juce::String(std::lround(bars));
    return "LOOP 1/" + juce::String(std::lround(1.0 / bars));
}

} // namespace

CuePad::CuePad(juce::Colour c)
    : colour(c)
{
    setOpaque(true);
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

CuePad::~CuePad() = default;

void CuePad::setCue(int n, const deck::Cue& c, int s)
{
    number = n;
    cue = c;
    span = s;
    leftRule = n >= 2;
    // sameAs counts from zero and is negative when there is no match, so 2 reads as cue 3. The
    // empty string clears the tip of an earlier cue.
    setTooltip(cue.isSet() && cue.sameAs >= 0 ? "the same material as cue " + juce::String(cue.sameAs + 1) : "");
    repaint();
}

void CuePad::mouseDown(const juce::MouseEvent& e)
{
    // A pop-up click without an onMenu handler does nothing; it never falls through to onPress.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown()) {
        if (onMenu)
            onMenu();
    } else if (onPress) {
        onPress();
    }
}

CuePad::Look CuePad::look(bool hovered) const
{
    Look k;
    const int w = getWidth(), h = getHeight();
    const auto accent = theme::reshade(colour);
    // Tiny implies compact, since both of its limits are lower. A tiny pad keeps only its centred
    // badge and the loop mark.
    k.compact = w < 72 || h < 34;
    k.tiny = w < 40 || h < 18;
    k.state = shownState();
    const bool empty = k.state == Empty;
    const bool loop = !empty && cue.loopBars > 0.0;
    k.rule = leftRule;
    k.content = leftRule ? juce::Rectangle<int>(1, 0, w - 1, h) : juce::Rectangle<int>(0, 0, w, h);
    const auto& R = k.content;
    k.tint = k.state == Playing;
    k.outline = k.state == Queued && blink;

    const int S = std::min(std::max(h, 10) - 2, k.compact ? 14 : 16);
    const int y = h / 2 - S / 2;
    const int x = k.tiny ? R.getX() + R.getWidth() / 2 - S / 2 : R.getX() + (k.compact ? 4 : 6);
    k.badge = {x, y, S, S};
    k.badgeFilled = !empty;
    k.badgeColour = !empty || isNext ? accent : theme::borderStrong;
    k.number.text = juce::String(number);
    // In a compact pad the loop mark lies inside the badge, so the number is centred in the height
    // left above the 3-pixel bar. A larger pad has room for the bar below the badge.
    k.number.box = k.compact && loop ? juce::Rectangle<int>(x, y, S, S - 3) : k.badge;
    k.number.size = k.compact ? 9.0f : 10.0f;
    k.number.bold = true;
    k.number.centred = true;
    k.number.colour = !empty ? theme::onAccent : hovered ? theme::text : theme::dim2;
    if (loop) {
        if (k.compact) {
            k.loopBar = {x, y + S - 3, S, 3};
            k.loopLine = {x, y + S - 4, S, 1};
        } else {
            k.loopBar = {x, y + S + 1, S, 2};
        }
    }

    // For a compact pad 60 by 28 with a left rule, S is 14 and x is 5, so x0 is 24 and r, the
    // width left to the content's right edge, is 36.
    const int x0 = x + S - (k.compact ? 1 : 0) + 6; // where the plus or the labels start
    const int r = R.getX() + R.getWidth() - x0;
    if (empty) {
        if (k.tiny || !isNext)
            return k;
        const float mid = h / 2.0f;
        k.plusColour = hovered ? theme::text : theme::dim;
        k.plusH = {static_cast<float>(x0), mid - 0.75f, 7.0f, 1.5f};
        k.plusV = {x0 + 2.75f, mid - 3.5f, 1.5f, 7.0f};
        // The plus is 7 wide and the word starts 4 pixels after it, hence the 11. With r = 40, 29
        // pixels remain: enough for SET but under the 47 that SET HERE needs.
        if (r - 11 >= 19)
            k.labels.push_back({k.compact || r - 11 < 47 ? "SET" : "SET HERE", {x0 + 11, 0, r - 14, h},
                k.compact ? 9.0f : 10.0f, true, k.plusColour});
        return k;
    }
    if (k.tiny || r < 4)
        return k;

    const bool lit = hovered || k.state == Playing;
    const auto main = lit ? theme::text : theme::dim;
    const auto second = lit ? theme::text : theme::dim2;
    const int a = r - 3;
    const juce::String same = cue.sameAs >= 0 ? "=" + juce::String(cue.sameAs + 1) : juce::String();
    if (k.compact) {
        const juce::String where = cue.start ? "START" : cue.bar >= 0 ? juce::String(cue.bar + 1) : "-";
        k.labels.push_back({where, {x0, 0, a, h}, 10.0f, false, main});
        // Widths are estimated from a fixed advance per character, so look needs no font. Bar "17"
        // takes 11 and "=3" takes 10; with the gap of 4 that is 25, which fits when a is 33.
        // Otherwise the match is dropped, not cut.
        const int w1 = static_cast<int>(std::ceil(where.length() * 5.172));
        const int w2 = static_cast<int>(std::ceil(same.length() * 4.6548));
        if (same.isNotEmpty() && w1 + w2 + 4 <= a)
            k.labels.push_back({same, {x0 + w1 + 4, 0, w2 + 2, h}, 9.0f, false, second});
        return k;
    }
    const juce::String line1 = cue.start ? "START" : cue.bar >= 0 ? "BAR " + juce::String(cue.bar + 1) : "CUE";
    juce::String line2;
    // A loop's length takes precedence over the span, and a matching cue is appended to either, as
    // in "LOOP 4 =3". With none of them the line stays empty and paint skips it.
    if (loop)
        line2 = loopWords(cue.loopBars);
    else if (span > 0)
        line2 = juce::String(span) + (span == 1 ? " BAR" : " BARS");
    if (same.isNotEmpty())
        line2 += (line2.isEmpty() ? "" : " ") + same;
    k.labels.push_back({line1, {x0, h / 2 - 12, a, 12}, 10.0f, false, main});
    k.labels.push_back({line2, {x0, h / 2 + 1, a, 11}, 9.0f, false, second, false, true});
    return k;
}

void CuePad::paint(juce::Graphics& g)
{
    const Look k = look(isMouseOver());
    const auto accent = theme::reshade(colour);
    // The constructor declares the pad opaque, so the whole area has to be filled here before
    // anything else is drawn.
    g.fillAll(theme::panel);
    if (k.rule) {
        g.setColour(theme::borderStrong);
        g.fillRect(0, 0, 1, getHeight());
    }
    if (k.tint) {
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x4c)));
        g.fillRect(k.content);
    } else if (k.outline) {
        g.setColour(accent);
        g.drawRect(k.content, 1);
    }
    g.setColour(k.badgeColour);
    if (k.badgeFilled)
        g.fillRect(k.badge);
    else
        g.drawRect(k.badge, 1);
    const auto draw = [&g](const Text& t) {
        if (t.text.isEmpty())
            return;
        g.setColour(t.colour);
        const auto& f = theme::mono(t.size, t.bold);
        const auto just = t.centred ? juce::Justification::centred : juce::Justification::centredLeft;
        if (t.ellipsis) {
            theme::drawTextLine(g, f, t.text, t.box, just);
        } else {
            g.setFont(f);
            g.drawText(t.text, t.box, just, false);
        }
    };
    draw(k.number);
    if (!k.loopBar.isEmpty()) {
        g.setColour(theme::green);
        g.fillRect(k.loopBar);
        if (!k.loopLine.isEmpty()) {
            g.setColour(theme::onAccent);
            g.fillRect(k.loopLine);
        }
    }
    if (!k.plusH.isEmpty()) {
        g.setColour(k.plusColour);
        g.fillRect(k.plusH);
        g.fillRect(k.plusV);
    }
    for (const Text& t : k.labels)
        draw(t);
}

} // namespace jorv::ui
