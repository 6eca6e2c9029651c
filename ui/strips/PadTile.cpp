/*
 * Draws one drum pad, places its controls and turns gestures on it into callbacks. Setters store
 * what the owner pushes in, return early when nothing changed, and refresh the widgets through
 * applyFader(), applyKey() and refreshPlayPill(); they raise no callbacks, so pushed state does
 * not echo back. resized() runs one of three layouts, which set pressArea and labelArea; inPress()
 * and the painting code then read those, so they must be current before either is used. The tile's
 * timer serves only the flash that startFlash() begins.
 */
#include "ui/strips/PadTile.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// The widest name line a tile must hold before its pills give way.
const juce::String kPadWidestName = "8 CLOSED HAT";

// Rounds to the nearest step and clamps, so 0.75 gives 191.
juce::uint8 padAlpha(float a)
{
    return static_cast<juce::uint8>(std::clamp(static_cast<int>(a * 255.0f + 0.5f), 0, 255));
}

// Rounded up so that a fraction of a pixel does not cut the last letter: 41.2 becomes 42.
int padTextWidth(const juce::Font& f, const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(f, text)));
}

} // namespace

// padName is declared before fader in the class, so it already holds the moved name when fader is
// built from it.
PadTile::PadTile(int padIndex, juce::String name, juce::Colour accentColour)
    : index(padIndex)
    , padName(std::move(name))
    , accent(accentColour)
    , stepper(accentColour, Stepper::Small)
    , fader(padName, accentColour)
    , mutePill("M", theme::amber)
    , playPill({}, accentColour)
    , keyPill("SC KICK", theme::fxSidechain)
    , duckPill("DUCK", theme::fxSidechain)
    , driveKnob("DRV", 0.0f, 1.0f, 0.0f, theme::fxClipper)
{
    setRepaintsOnMouseActivity(true);
    const juce::String lower = padName.toLowerCase();
    stepper.back.setTooltip("Previous " + lower);
    stepper.forward.setTooltip("Next " + lower);
    addAndMakeVisible(stepper);

    fader.value = 2.0f / 3.0f;
    fader.centred = 0;
    fader.railLook = 1;
    addAndMakeVisible(fader);

    // addChildComponent() leaves the pills hidden. They show only once a layout gives them room
    // through place().
    for (Pill* p : {&mutePill, &playPill, static_cast<Pill*>(&keyPill), static_cast<Pill*>(&duckPill)}) {
        p->style = 1;
        addChildComponent(*p);
    }
    mutePill.neonSize = 10.0f;
    playPill.solidOn = true;
    keyPill.neonSize = 8.0f;
    keyPill.setTooltip("What pumps the kit: the KICK, the whole KIT, or OFF.");
    duckPill.neonSize = 8.0f;
    duckPill.setTooltip(juce::String("Duck this ") + (index == 3 ? "clap" : "snare")
        + " under the sidechain, with the hats, perc, tom and cymbal. Off keeps it solid, like the kick.");

    driveKnob.labelColour = theme::dim2;
    driveKnob.format = [](float v) { return juce::String(std::lround(v * 100.0f)) + "%"; };
    addChildComponent(driveKnob);

    // The tile changes its own state first and tells the owner last, so the pill answers at once
    // and the callback already sees the new value. Muting also ends a running flash.
    mutePill.onClick = [this] {
        muted = !muted;
        mutePill.on = muted;
        if (muted)
            stopFlash();
        applyFader();
        mutePill.repaint();
        repaint();
        if (onMute)
            onMute(muted);
    };
    // Unlike mute, this changes nothing in the tile. The pill's look follows when the owner pushes
    // a new part state or run state.
    playPill.onClick = [this] {
        if (onPlay)
            onPlay();
    };
    keyPill.onClick = [this] {
        // Steps 0, 1, 2 and back to 0.
        keySource = (keySource + 1) % 3;
        applyKey();
        if (onKey)
            onKey(keySource);
    };
    duckPill.onClick = [this] {
        duck = !duck;
        duckPill.on = duck;
        // With the key source off, ducking has nothing to follow, so the pill keeps its on state
        // but shows it faintly.
        duckPill.faintOn = keyOff;
        duckPill.repaint();
        if (onDuck)
            onDuck(duck);
    };
    driveKnob.onChange = [this](float v) {
        if (onDrive)
            onDrive(v);
    };

    // Brings the widgets in line with the default state, since the setters would skip a first push
    // that equals a default.
    refreshPlayPill();
    applyFader();
    applyKey();
}

PadTile::~PadTile()
{
    // The timer is a base class and outlives the members, so it is stopped before they are
    // destroyed.
    stopTimer();
}

// ---- Setters ----

void PadTile::setAccent(juce::Colour c)
{
    if (c == accent)
        return;
    // These widgets hold their own copy of the accent, so each one has to be given the new colour.
    accent = c;
    stepper.colour = c;
    fader.colour = c;
    playPill.colour = c;
    stepper.repaint();
    fader.repaint();
    playPill.repaint();
    repaint();
}

void PadTile::setState(PadState s)
{
    if (s == state)
        return;
    state = s;
    // Press, hover and flash belong to a loaded pad. Clearing them here keeps an old highlight
    // from coming back when a sample is loaded again.
    if (state != PadState::loaded) {
        pressed = false;
        hover = false;
        stopFlash();
    }
    applyFader();
    repaint();
}

void PadTile::setLabel(const juce::String& text)
{
    if (text == label)
        return;
    label = text;
    applyFader();
    repaint();
}

void PadTile::setFileName(const juce::String& text)
{
    if (text == fileName)
        return;
    fileName = text;
    // The file name appears only in the fader's hover text, so the tile needs no repaint.
    applyFader();
}

void PadTile::setLayout(Layout l)
{
    if (l == layout)
        return;
    layout = l;
    applyFader();
    // The bounds have not changed, so JUCE will not call resized() by itself. Without this the
    // controls would keep the places of the old layout.
    resized();
    repaint();
}

void PadTile::setMuted(bool on)
{
    if (on == muted)
        return;
    muted = on;
    mutePill.on = on;
    mutePill.repaint();
    if (muted)
        stopFlash();
    applyFader();
    repaint();
}

void PadTile::setPlayerRunning(bool on)
{
    if (on == playerRunning)
        return;
    playerRunning = on;
    refreshPlayPill();
}

void PadTile::setBlink(bool on)
{
    if (on == blink)
        return;
    blink = on;
    refreshPlayPill();
}

void PadTile::setPartState(int s)
{
    if (s == partState)
        return;
    partState = s;
    refreshPlayPill();
}

void PadTile::setKeySource(int k)
{
    if (k == keySource)
        return;
    keySource = k;
    applyKey();
}

// Both values feed the pill: duck lights it and keyIsOff only makes the lit look faint.
void PadTile::setDuck(bool on, bool keyIsOff)
{
    if (on == duck && keyIsOff == keyOff)
        return;
    duck = on;
    keyOff = keyIsOff;
    duckPill.on = duck;
    duckPill.faintOn = keyOff;
    duckPill.repaint();
}

void PadTile::setDropTarget(bool on, const juce::String& caption)
{
    if (on == dropTarget && caption == dropCaption)
        return;
    dropTarget = on;
    dropCaption = caption;
    repaint();
}

// A new hit during a flash starts it again at full strength. Each 16 ms tick takes off a ninth, so
// it fades in about 150 ms.
void PadTile::startFlash()
{
    flash = 1.0f;
    startTimer(16);
    repaint();
}

// Does not repaint; its callers do that after their other changes.
void PadTile::stopFlash()
{
    flash = 0.0f;
    stopTimer();
}

void PadTile::timerCallback()
{
    flash -= 1.0f / 9.0f;
    // Clamped at 0 because rounding can carry the last step below it. The timer stops here so that
    // an idle tile costs no ticks.
    if (flash <= 0.0f) {
        flash = 0.0f;
        stopTimer();
    }
    repaint();
}

void PadTile::refreshPlayPill()
{
    // A part that is on lights the pill while the player runs, and one that is off leaves it
    // unlit. A part turning on blinks its outline whether or not the player runs. A part turning
    // off swaps between lit and outlined while the player runs; when it is stopped, only the
    // outline blinks.
    bool on = false, marked = false, filledIcon = true;
    switch (partState) {
    case 0:
        on = playerRunning;
        break;
    case 1:
        filledIcon = false;
        break;
    case 2:
        marked = blink;
        filledIcon = false;
        break;
    default:
        on = playerRunning && !blink;
        marked = blink;
        break;
    }
    const int glyph = filledIcon ? 2 : 3;
    // The inputs can change without changing the look, for example blink while the part state is
    // 0, so the result is compared before repainting.
    if (on == playPill.on && marked == playPill.outlined && glyph == playPill.glyph)
        return;
    playPill.on = on;
    playPill.outlined = marked;
    playPill.glyph = glyph;
    playPill.repaint();
}

// Works out every value first and then writes them in one go. The result depends on the tile's
// height as well as its state, which is why resized() calls it too.
void PadTile::applyFader()
{
    juce::String word = padName;
    juce::Colour colour = theme::text;
    const bool isLoaded = state == PadState::loaded;
    const bool isMissing = state == PadState::missing;
    switch (layout) {
    case Layout::pad:
        // A full tile paints the pad name itself, so its fader is free to name the sample. The
        // other two layouts have only the fader for the pad name.
        word = isLoaded || isMissing ? label : juce::String("empty");
        colour = isLoaded ? theme::text : theme::dim;
        break;
    case Layout::line:
        word = isMissing ? juce::String("missing") : padName;
        colour = state == PadState::empty ? theme::dim : theme::text;
        break;
    case Layout::levels:
        colour = state == PadState::empty ? theme::dim : theme::text;
        break;
    }
    // A muted pad keeps its word and colour but loses the fill and the light.
    const bool filled = isLoaded && !muted;
    const float size = layout == Layout::pad && getHeight() >= 48 ? 9.0f : 8.0f;

    // Outside the pad layout the sample's label is not drawn, so the tile's hover text gives it.
    juce::String tileTip;
    if (layout != Layout::pad)
        tileTip = isMissing ? "missing: " + label : label;
    juce::String faderTip;
    if (state != PadState::empty) {
        // The file name is preferred and the label stands in when there is none. An empty pad has
        // no fader hover text.
        faderTip = fileName.isNotEmpty() ? fileName : label;
        if (faderTip.isNotEmpty() && isMissing)
            faderTip = "missing: " + faderTip;
    }

    // Compared before the assignments below, which would make each test equal. Hover texts are
    // left out because they are not painted.
    const bool changed = fader.label != word || fader.textColour != colour || fader.fill != filled
        || fader.lit != filled || fader.fontSize != size;
    fader.label = word;
    fader.textColour = colour;
    fader.fill = filled;
    fader.lit = filled;
    fader.fontSize = size;
    if (getTooltip() != tileTip)
        setTooltip(tileTip);
    if (fader.getTooltip() != faderTip)
        fader.setTooltip(faderTip);
    if (changed)
        fader.repaint();
}

void PadTile::applyKey()
{
    static const char* const words[] = {"SC KICK", "SC KIT", "SC OFF"};
    // setKeySource() stores any number, so the clamp guards the table index.
    const juce::String word = words[std::clamp(keySource, 0, 2)];
    const bool on = keySource != 2;
    if (word == keyPill.word && on == keyPill.on)
        return;
    keyPill.word = word;
    keyPill.on = on;
    keyPill.repaint();
}

// ---- Layout ----

void PadTile::place(juce::Component& c, juce::Rectangle<int> r)
{
    c.setBounds(r);
    c.setVisible(true);
}

// layoutPad() measures with this font and paint() draws with it. Both must use the same one, or
// names would be cut or pills dropped too early.
const juce::Font& PadTile::nameFont() const
{
    return theme::mono(getHeight() >= 48 ? 10.0f : 9.0f, true);
}

void PadTile::resized()
{
    // Each layout starts with the optional controls hidden and empty, so it only has to place
    // those it wants and nothing stays behind from the layout before.
    for (juce::Component* c : {static_cast<juce::Component*>(&mutePill), static_cast<juce::Component*>(&playPill),
             static_cast<juce::Component*>(&keyPill), static_cast<juce::Component*>(&duckPill),
             static_cast<juce::Component*>(&driveKnob)}) {
        c->setVisible(false);
        c->setBounds({});
    }
    labelArea = {};
    stepper.setVisible(layout != Layout::levels);
    const int w = getWidth(), h = getHeight();
    switch (layout) {
    case Layout::levels: {
        // With an empty press area inPress() is false everywhere, so this layout takes no presses
        // of its own.
        pressArea = {};
        const int f = std::min(h, 18);
        fader.setBounds(0, (h - f) / 2, w, f);
        break;
    }
    case Layout::line:
        layoutLine(w, h);
        break;
    case Layout::pad:
        layoutPad(w, h);
        break;
    }
    // The fader's font size depends on the new height.
    applyFader();
}

void PadTile::layoutLine(int w, int h)
{
    const int r = std::min(h, 18);
    const int y = (h - r) / 2;
    // Hands out up to the wanted width from the left and moves x on, but not past the right edge.
    // On a very narrow tile the later parts shrink to zero instead of going negative.
    const auto take = [&](int& x, int want) {
        const int got = std::clamp(w - x, 0, std::max(want, 0));
        x += got;
        return got;
    };
    int x = 0;
    const int box = take(x, 14);
    pressArea = {0, y, box, r};
    take(x, 2);
    const int stepperX = x;
    stepper.setBounds(stepperX, y, take(x, 33), r);
    take(x, 2);
    int faderEnd = w;
    // Narrower rows drop both pills and leave the fader the whole rest. At 200 by 24 the row is 18
    // high at y 3: number box 0 to 14, stepper 16 to 49, fader 51 to 163, mute 165 to 183, play
    // 182 to 200.
    if (w >= 130) {
        const int block = std::min(35, std::max(0, w - x));
        const int blockX = w - block;
        const int muteW = std::min(18, block);
        place(mutePill, {blockX, y, muteW, r});
        // The pills overlap by one pixel so that their frames share a line.
        const int playX = std::max(blockX, blockX + muteW - 1);
        place(playPill, {playX, y, w - playX, r});
        mutePill.neonSize = 10.0f;
        faderEnd = blockX - std::min(2, std::max(0, blockX - x));
    }
    fader.setBounds(x, y, std::max(0, faderEnd - x), r);
}

// Places the bottom row first, then the top row from the right edge leftwards, and gives the name
// what is left. For pad 2 at 160 by 100: m = 4, the stepper covers x 4 to 37 at y 78, play starts
// at 138, mute at 121, the duck pill at 86, and the name runs from 5 to 83.
void PadTile::layoutPad(int w, int h)
{
    const int m = h >= 48 ? 4 : 3;
    const int W = std::max(0, w - 2 * m), H = std::max(0, h - 2 * m);
    const int R = m + W, B = m + H;

    // The bottom row: stepper, a gap, the fader.
    const int b = std::min(H, 18);
    const int yb = B - b;
    const int stepW = std::min(W, 33);
    stepper.setBounds(m, yb, stepW, b);
    int x = m + stepW;
    x += std::min(3, std::max(0, R - x));
    juce::Rectangle<int> faderBox {x, yb, std::max(0, R - x), b};
    // Everything above the bottom row takes a press, across the full width. inPress() cuts the
    // controls out of it.
    pressArea = {0, 0, w, yb};

    // The top row: play, mute and, on a wide tile, the kit's sidechain pills.
    const bool tall = h >= 42;
    const bool wide = tall && h >= 60 && W >= 120;
    // On a low tile the top row gets only the height the bottom row leaves: at h = 30, H is 24 and
    // the row is 6 high.
    const int rowH = tall ? 18 : std::max(0, std::min(H - b, 12));
    const int playW = std::min(W, tall ? 18 : 16);
    const int playX = R - playW;
    place(playPill, {playX, m, playW, rowH});
    const int muteW = std::clamp(playX + 1 - m, 0, tall ? 18 : 16);
    const int muteX = playX + 1 - muteW;
    place(mutePill, {muteX, m, muteW, rowH});
    mutePill.neonSize = tall ? 10.0f : 8.0f;
    int leftmost = muteX;
    // Pad 1 gets the key pill, pads 2 and 3 the duck pill.
    if (wide && index <= 3) {
        const int sideW = std::clamp(muteX + 1 - m, 0, 36);
        const int sideX = muteX + 1 - sideW;
        place(index == 1 ? static_cast<Pill&>(keyPill) : static_cast<Pill&>(duckPill), {sideX, m, sideW, rowH});
        leftmost = sideX;
    }
    // Ends 3 px before the leftmost pill.
    labelArea = {m + 1, m, std::max(0, leftmost - m - 4), tall ? 18 : 12};

    // A wide tile's drive knob in the bottom-right corner, beside a shorter fader.
    if (wide) {
        // The size grows from 30 at H = 61 to 48 at H = 79 and then stays. The limit H - 21 keeps
        // the knob 3 px below the top row. In the 160 by 100 example the knob is 48 by 58 at x
        // 108, and the fader shrinks from 116 to 65, ending 3 px before it.
        const int k = H >= 61 ? std::min(H, 79) - 31 : 30;
        const int kh = std::min(k + 10, H - 21);
        place(driveKnob, {R - k, B - kh, k, kh});
        faderBox.setWidth(faderBox.getWidth() - std::min(k + 3, faderBox.getWidth()));
    } else if (labelArea.getWidth() < padTextWidth(nameFont(), kPadWidestName)) {
        // The name line needs the room more than the pills do.
        for (Pill* p : {&mutePill, &playPill}) {
            p->setVisible(false);
            p->setBounds({});
        }
        labelArea.setWidth(std::max(0, R - labelArea.getX()));
    }
    fader.setBounds(faderBox);
}

// In the pad layout the press area also spans the pills and the upper part of the knob, so a point
// on a visible one is refused.
bool PadTile::inPress(juce::Point<int> p) const
{
    if (!pressArea.contains(p))
        return false;
    for (const juce::Component* c : {static_cast<const juce::Component*>(&mutePill),
             static_cast<const juce::Component*>(&playPill), static_cast<const juce::Component*>(&keyPill),
             static_cast<const juce::Component*>(&duckPill), static_cast<const juce::Component*>(&driveKnob)})
        if (c->isVisible() && c->getBounds().contains(p))
            return false;
    return true;
}

// ---- Mouse ----

void PadTile::setHover(bool on)
{
    if (on == hover)
        return;
    // hover must be set before updateMouseCursor(), because JUCE then asks getMouseCursor(), which
    // reads it.
    hover = on;
    updateMouseCursor();
    repaint();
}

void PadTile::mouseMove(const juce::MouseEvent& e)
{
    setHover(state == PadState::loaded && inPress(e.getPosition()));
}

void PadTile::mouseEnter(const juce::MouseEvent& e)
{
    setHover(state == PadState::loaded && inPress(e.getPosition()));
}

void PadTile::mouseExit(const juce::MouseEvent&)
{
    setHover(false);
}

void PadTile::mouseDown(const juce::MouseEvent& e)
{
    if (state != PadState::loaded || !inPress(e.getPosition()))
        return;
    // The pad sounds on the press, not on the release. The highlight is set before the callback
    // runs.
    pressed = true;
    repaint();
    if (onPress)
        onPress();
}

void PadTile::mouseUp(const juce::MouseEvent&)
{
    // JUCE sends the release to the component that took the press, so this clears the highlight
    // even when the mouse has left the tile.
    if (!pressed)
        return;
    pressed = false;
    repaint();
}

juce::MouseCursor PadTile::getMouseCursor()
{
    return hover ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

// ---- Painting ----

void PadTile::paint(juce::Graphics& g)
{
    if (layout == Layout::levels)
        return;
    // The body is the whole tile in the pad layout but only the number box in a line, where
    // pressArea is that box.
    const auto area = layout == Layout::pad ? getLocalBounds() : pressArea;
    const auto c = theme::reshade(accent);
    const bool isLoaded = state == PadState::loaded;

    // The body.
    if (!isLoaded) {
        g.setColour(theme::panel2);
        g.fillRect(area);
        g.setColour(theme::border);
        g.drawRect(area, 1);
    } else if (pressed) {
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(area);
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0xBF)));
        g.drawRect(area, 1);
    } else {
        g.setColour(hover ? theme::panel3 : theme::panel2);
        g.fillRect(area);
        g.setColour(hover ? theme::borderStrong : theme::border);
        g.drawRect(area, 1);
        // At full strength the flash has nearly the same opacities as the pressed look above, so a
        // triggered pad looks pressed and then fades to plain.
        if (flash > 0.0f) {
            g.setColour(c.withAlpha(padAlpha(flash * 0.3f)));
            g.fillRect(area);
            g.setColour(c.withAlpha(padAlpha(flash * 0.75f)));
            g.drawRect(area, 1);
        }
    }

    // Frames.
    if (state == PadState::missing) {
        // Drawn after the body so that red replaces the plain border.
        g.setColour(theme::red);
        g.drawRect(area, 1);
    }
    g.setColour(theme::borderStrong);
    for (const Pill* p : {static_cast<const Pill*>(&mutePill), static_cast<const Pill*>(&playPill),
             static_cast<const Pill*>(&keyPill), static_cast<const Pill*>(&duckPill)})
        if (p->isVisible())
            g.drawRect(p->getBounds(), 1);

    // The number and the name.
    const juce::Colour numberColour = isLoaded && (pressed || flash > 0.0f || hover) ? theme::text : theme::dim;
    const juce::String number(index);
    if (layout == Layout::line) {
        g.setColour(numberColour);
        theme::drawTextLine(g, theme::mono(9.0f, true), number, pressArea, juce::Justification::centred);
        // In a line the fader already carries the pad name.
        return;
    }
    // The parts are cut from the line in order: "missing" from the right, the number from the
    // left, and the name takes the rest. On a short line the name is thus the first to be cut.
    auto line = labelArea;
    const auto& f = nameFont();
    if (state == PadState::missing) {
        const int wordW = std::min(padTextWidth(f, "missing"), line.getWidth());
        g.setColour(theme::red);
        theme::drawTextLine(g, f, "missing", line.removeFromRight(wordW), juce::Justification::centredRight);
        line.removeFromRight(std::min(padTextWidth(f, " "), line.getWidth()));
    }
    const int numberW = std::min(padTextWidth(f, number + " "), line.getWidth());
    g.setColour(numberColour);
    theme::drawTextLine(g, f, number, line.removeFromLeft(numberW), juce::Justification::centredLeft);
    g.setColour(state == PadState::empty ? theme::dim : theme::text);
    theme::drawTextLine(g, f, padName, line, juce::Justification::centredLeft);
}

void PadTile::paintOverChildren(juce::Graphics& g)
{
    // paint() draws nothing in this layout, so the fader's frame is the only mark of a missing or
    // muted pad. Missing wins when both apply.
    if (layout == Layout::levels) {
        if (state == PadState::missing || muted) {
            g.setColour(state == PadState::missing ? theme::red : theme::amber);
            g.drawRect(fader.getBounds(), 1);
        }
    }
    if (!dropTarget)
        return;
    const auto c = theme::reshade(accent);
    g.setColour(c.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRect(getLocalBounds());
    g.setColour(c);
    g.drawRect(getLocalBounds(), 2);
    const int w = getWidth(), h = getHeight();
    // A low tile still gets the tint and border, but no caption.
    if (dropCaption.isEmpty() || h < 40)
        return;
    // A tile of 100 by 90 gets a box of 88 by 22 at (6, 34). Below a width of 52 the box stays 40
    // wide.
    const int bw = std::max(w, 52) - 12, bh = std::min(h / 3, 22);
    const juce::Rectangle<int> box((w - bw) / 2, (h - bh) / 2, bw, bh);
    g.setColour(c.withAlpha(static_cast<juce::uint8>(0xFF)));
    g.fillRect(box);
    g.setColour(theme::onAccent);
    theme::drawTextLine(g, theme::font(11.0f, true), dropCaption, box.reduced(4), juce::Justification::centred);
}

} // namespace jorv::ui
