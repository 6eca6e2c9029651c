/*
 * Walks the user through steps by dimming the window around the current target and placing a card
 * near it. Buttons and keys lead to go() or finish(); go() runs the step callbacks, measures the
 * target, then lays out the card. The highlight and card are kept between calls and paint() only
 * reads them, so the highlight must be refreshed before layOut(), as resized() and the timer do.
 * Callbacks may move or end the guide themselves, so go() and next() check the state again after
 * running one.
 */
#include "ui/project/GuideOverlay.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>

namespace jorv::ui {

namespace {

constexpr float kGuideWordSize = 11.0f;

int guideClamp(int v, int lo, int hi)
{
    // std::clamp needs lo <= hi; with crossed bounds lo wins, so (50, 12, 5) gives 12.
    return std::clamp(v, lo, std::max(lo, hi));
}

} // namespace

int GuideOverlay::bodyWidth(int w)
{
    // Card margins take 24 and its padding 16 on each side. layoutCard() repeats this sum, so
    // change both together. Below 56 pixels the result is negative, which layOut() raises to 1.
    return std::min(w, 404) - 56;
}

GuideOverlay::Card GuideOverlay::layoutCard(
    int w, int h, int placement, juce::Rectangle<int> target, int lineCount, bool backShown, bool skipShown)
{
    Card c;
    const int cw = std::min(w, 404);
    const int cardWidth = cw - 24;
    const int bw = cw - 56;
    c.textHeight = kLineHeight * std::max(1, lineCount);
    // The text starts 40 down, the 28 high button row follows 12 below it and 14 stay under the
    // row: 40 + 12 + 28 + 14 = 94.
    const int ch = c.textHeight + 94;
    const bool hasTarget = !target.isEmpty();
    // The furthest positions that keep a 12 pixel margin. With w = 1000 the card is 380 wide and
    // rightX is 608, so it ends at 988. In a small overlay the top left margin wins.
    const int bottomY = std::max(h - ch - 12, 12);
    const int rightX = std::max(w - cw + 12, 12);

    int x = 0;
    int y = 0;
    if (placement == 1 || ((placement == 0 || placement == 3) && !hasTarget)) {
        x = w / 2 - cardWidth / 2;
        y = h / 2 - ch / 2;
    } else if (placement == 2) {
        x = 12;
        y = bottomY;
    } else if (placement == 3) {
        // The card ends 12 before the target: with cw = 404 and a target at 600, x is 208 and the
        // right edge 588. A target nearer than cw leaves no room, so the card stays at the left
        // margin and may cover it.
        x = target.getX() < cw ? 12 : std::min(target.getX() - cw + 12, rightX);
        y = guideClamp(target.getY(), 12, bottomY);
    } else {
        const int tx = target.getX(), ty = target.getY(), tw = target.getWidth(), th = target.getHeight();
        // Tries below, above, then right of the target, and falls back to the bottom edge, where
        // it may overlap. With h = 700, one line of text (ch = 111) and a target at y = 600, 40
        // high, below would end at 763, past 688, so the card goes above at 477.
        if (ty + th + 12 + ch <= h - 12) {
            y = ty + th + 12;
            x = guideClamp(tx, 12, rightX);
        } else if (ty - ch - 12 >= 12) {
            y = ty - ch - 12;
            x = guideClamp(tx, 12, rightX);
        } else if (tx + tw + cardWidth + 12 <= w - 12) {
            x = tx + tw + 12;
            y = guideClamp(ty, 12, bottomY);
        } else {
            x = guideClamp(tx, 12, rightX);
            y = bottomY;
        }
    }

    c.card = {x, y, cardWidth, ch};
    const int counterWidth = std::min(bw, 48);
    c.title = {x + 16, y + 14, bw - counterWidth, 18};
    c.counter = {x + 16 + bw - counterWidth, y + 14, counterWidth, 18};
    c.body = {x + 16, y + 40, bw, c.textHeight};
    // SKIP and BACK take their widths first and NEXT gets what is left, up to 90. A full row of
    // 348 leaves 202 for it, a row of 200 only 54.
    juce::Rectangle<int> row(x + 16, y + c.textHeight + 52, bw, 28);
    if (skipShown)
        c.skip = row.removeFromRight(std::min(row.getWidth(), 70));
    if (backShown) {
        c.back = row.removeFromLeft(std::min(row.getWidth(), 70));
        row.removeFromLeft(std::min(row.getWidth(), 6));
    }
    c.next = row.removeFromLeft(std::min(row.getWidth(), 90));
    return c;
}

GuideOverlay::GuideOverlay()
    : backButton("BACK", theme::dim)
    , nextButton("NEXT", theme::dim)
    , skipButton("SKIP", theme::dim)
{
    for (Pill* pill : {&backButton, &nextButton, &skipButton}) {
        pill->wordSize = kGuideWordSize;
        addChildComponent(*pill);
    }
    nextButton.on = true;
    backButton.onClick = [this] {
        if (current > 0)
            go(current - 1);
    };
    nextButton.onClick = [this] { next(); };
    skipButton.onClick = [this] { finish(); };
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

GuideOverlay::~GuideOverlay()
{
    stopTimer();
}

void GuideOverlay::start(int step)
{
    if (steps.empty())
        return;
    if (!active) {
        active = true;
        // No step counts as previous, so go() calls no onLeave and runs onEnter even for step 0.
        current = -1;
        setInterceptsMouseClicks(true, true);
        setWantsKeyboardFocus(true);
        setVisible(true);
        toFront(true);
        grabKeyboardFocus();
        startTimer(kPollMs);
    }
    go(step);
}

void GuideOverlay::go(int step)
{
    if (steps.empty())
        return;
    const int last = static_cast<int>(steps.size()) - 1;
    const int n = std::clamp(step, 0, last);
    const int previous = current;
    // Runs while current still names the old step. Going to the step already shown calls neither
    // onLeave nor onEnter.
    if (previous >= 0 && previous <= last && previous != n && steps[static_cast<std::size_t>(previous)].onLeave)
        steps[static_cast<std::size_t>(previous)].onLeave();
    // Changed before onEnter, so a callback that asks for the current step or calls go() starts
    // from the new one.
    current = n;
    const Step& s = steps[static_cast<std::size_t>(n)];
    // Visibility must be settled before layOut(), which reads it to share out the button row.
    backButton.setVisible(n > 0);
    skipButton.setVisible(n != last);
    nextButton.setVisible(true);
    nextButton.word
        = s.nextLabel.isNotEmpty() ? s.nextLabel : (n == last ? juce::String("DONE") : juce::String("NEXT"));
    nextButton.repaint();
    if (n != previous && s.onEnter)
        s.onEnter();
    if (!active || current != n)
        return; // the step's own action ended or moved the guide
    highlight = targetNow();
    layOut();
    toFront(true);
    grabKeyboardFocus();
    repaint();
}

void GuideOverlay::next()
{
    if (!active || current < 0 || current >= static_cast<int>(steps.size()))
        return;
    // Remembered so that an onNext which itself moves from step 1 to step 3 is not followed by a
    // second move.
    const int at = current;
    if (const auto& onNext = steps[static_cast<std::size_t>(at)].onNext)
        onNext();
    if (!active || current != at)
        return;
    if (at + 1 < static_cast<int>(steps.size()))
        go(at + 1);
    else
        finish();
}

void GuideOverlay::finish()
{
    if (!active)
        return;
    if (current >= 0 && current < static_cast<int>(steps.size()))
        if (const auto& onLeave = steps[static_cast<std::size_t>(current)].onLeave)
            onLeave();
    // The state is cleared before onFinished, so that handler sees an inactive guide and can start
    // it again.
    active = false;
    current = -1;
    stopTimer();
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setVisible(false);
    if (onFinished)
        onFinished();
}

juce::Rectangle<int> GuideOverlay::targetNow() const
{
    if (current < 0 || current >= static_cast<int>(steps.size()))
        return {};
    const Step& s = steps[static_cast<std::size_t>(current)];
    if (!s.target)
        return {};
    // A target outside the overlay or without area becomes the empty rectangle, which the layout
    // and paint() treat as no target.
    const juce::Rectangle<int> r = s.target().getIntersection(getLocalBounds());
    return r.getWidth() > 0 && r.getHeight() > 0 ? r : juce::Rectangle<int>();
}

juce::AttributedString GuideOverlay::bodyText() const
{
    juce::AttributedString text;
    if (current < 0 || current >= static_cast<int>(steps.size()))
        return text;
    const juce::Font& font = theme::mono(11.5f, false);
    text.append(steps[static_cast<std::size_t>(current)].text, font, theme::dim);
    // Pads the font's height to kLineHeight, the line pitch layoutCard() reserves: three lines
    // take 51 pixels.
    text.setLineSpacing(static_cast<float>(kLineHeight) - font.getHeight());
    text.setWordWrap(juce::AttributedString::byWord);
    return text;
}

void GuideOverlay::layOut()
{
    if (current < 0 || current >= static_cast<int>(steps.size()))
        return;
    juce::TextLayout layout;
    // Lines are counted first because the card's height, and so its position, depends on them.
    layout.createLayout(bodyText(), static_cast<float>(std::max(1, bodyWidth(getWidth()))));
    lines = std::max(1, layout.getNumLines());
    const Step& s = steps[static_cast<std::size_t>(current)];
    card = layoutCard(
        getWidth(), getHeight(), s.placement, highlight, lines, backButton.isVisible(), skipButton.isVisible());
    backButton.setBounds(card.back);
    nextButton.setBounds(card.next);
    skipButton.setBounds(card.skip);
}

void GuideOverlay::mouseDown(const juce::MouseEvent&)
{
    if (active)
        grabKeyboardFocus();
}

bool GuideOverlay::keyPressed(const juce::KeyPress& key)
{
    if (!active)
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::rightKey)
        next();
    else if (code == juce::KeyPress::leftKey) {
        if (current >= 1)
            go(current - 1);
    } else if (code == juce::KeyPress::escapeKey)
        finish();
    // Other keys are swallowed too, so they don't pass on to the parent components while the guide
    // is up.
    return true;
}

void GuideOverlay::resized()
{
    if (!active)
        return;
    highlight = targetNow();
    layOut();
}

void GuideOverlay::timerCallback()
{
    if (!active)
        return;
    // Something else may have hidden the overlay; an active guide shows itself again at the next
    // tick.
    if (!isVisible()) {
        setVisible(true);
        toFront(true);
        grabKeyboardFocus();
    }
    // The guide keeps the keys of its own window (whatever took them there, such as the
    // window's own focus request after start-up); another window keeps what it took.
    if (isShowing() && !hasKeyboardFocus(true)) {
        const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr || focused->getTopLevelComponent() == getTopLevelComponent())
            grabKeyboardFocus();
    }
    const juce::Rectangle<int> now = targetNow();
    // Layout and repaint happen only when the target moved, not at every tick.
    if (now != highlight) {
        highlight = now;
        layOut();
        repaint();
    }
}

void GuideOverlay::paint(juce::Graphics& g)
{
    if (!active || current < 0 || current >= static_cast<int>(steps.size()))
        return;
    {
        // The clip must end with this block: the card may overlap the target and has to be drawn
        // there.
        juce::Graphics::ScopedSaveState keep(g);
        if (!highlight.isEmpty())
            g.excludeClipRegion(highlight);
        // 0x6b of 255 is about 42% black.
        g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x6b)));
    }
    if (!highlight.isEmpty()) {
        g.setColour(theme::text);
        // Grown by its own thickness, the outline lies wholly outside the target.
        g.drawRect(highlight.expanded(2), 2);
    }
    g.setColour(theme::panel);
    g.fillRect(card.card);
    g.setColour(theme::borderStrong);
    g.drawRect(card.card, 1);

    const Step& s = steps[static_cast<std::size_t>(current)];
    g.setColour(theme::text);
    theme::drawTextLine(g, theme::mono(14.5f, true), s.title, card.title, juce::Justification::centredLeft);
    g.setColour(theme::dim2);
    theme::drawTextLine(g, theme::mono(10.0f, false),
        juce::String(current + 1) + " / " + juce::String(static_cast<int>(steps.size())), card.counter,
        juce::Justification::centredRight);
    juce::TextLayout layout;
    // The same text and width as in layOut(), so the lines break where they were counted.
    layout.createLayout(bodyText(), static_cast<float>(card.body.getWidth()));
    layout.draw(g, card.body.toFloat());
}

} // namespace jorv::ui
