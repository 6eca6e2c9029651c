/*
 * Draws the MIDI-learn layer and turns clicks and keys on it into callbacks; it edits no binding
 * itself. Hit testing, map mode painting and the ghosts share onScreen, which decides whether a
 * target can be seen and where it lies in overlay coordinates. A click only calls onArm, and the
 * armed state comes back in through setArmed. Outside map mode the frame callback runs pollGhosts,
 * which stores rounded positions in ghosts for paintGhosts to draw. showWhenDrawing has to follow
 * a change of mapMode or ghosts, since the two decide visibility.
 */
#include "ui/mapping/MapOverlay.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Faders.h"
#include "app/widgets/Knob.h"

#include <cmath>

namespace jorv::ui {

namespace {

// A component counts as on screen when it and every parent up to the top are visible.
bool visibleChain(const juce::Component* c)
{
    // A null start falls straight through to true, so the caller tests for null first, as onScreen
    // does.
    for (; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

// CharPointer_UTF8 is needed because juce::String's plain char constructor expects ASCII.
const juce::String kDot = juce::String(juce::CharPointer_UTF8("\xc2\xb7"));
const juce::String kArrow = juce::String(juce::CharPointer_UTF8("\xe2\x86\x92"));

} // namespace

std::string pickTarget(const std::vector<HitCandidate>& candidates, juce::Point<int> at)
{
    const HitCandidate* best = nullptr;
    long long bestArea = 0;
    for (const auto& c : candidates) {
        if (!c.bounds.contains(at))
            continue;
        const long long area = static_cast<long long>(c.bounds.getWidth()) * c.bounds.getHeight();
        // Controls can be nested, and the inner one should win: a 40 x 40 knob (1600) beats the
        // 200 x 100 panel around it (20000). The strict comparison keeps the earlier of two equal
        // areas.
        if (best == nullptr || area < bestArea) {
            best = &c;
            bestArea = area;
        }
    }
    return best != nullptr ? best->id : std::string();
}

juce::String mapBannerText(const std::string& armedLabel, bool armed)
{
    if (armed)
        return "MOVE A KNOB OR PRESS A PAD  " + kArrow + "  " + juce::String(armedLabel);
    return "MIDI MAP  " + kDot + "  CLICK A CONTROL, THEN MOVE IT ON YOUR CONTROLLER  " + kDot
        + "  RIGHT-CLICK TO UNMAP  " + kDot + "  ESC TO EXIT";
}

MapOverlay::MapOverlay(MapRegistry& r, MidiMap& m)
    : registry(r)
    , map(m)
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    // The callback uses ghosts and lastPoll, both declared before frames, so they exist before it
    // can run and are destroyed after it.
    frames = juce::VBlankAttachment(this, [this] {
        const auto now = juce::Time::getMillisecondCounter();
        // Unsigned subtraction keeps the interval right when the millisecond counter wraps round
        // to 0.
        if (now - lastPoll < 50)
            return;
        lastPoll = now;
        pollGhosts();
    });
}

MapOverlay::~MapOverlay() = default;

void MapOverlay::setMapMode(bool on)
{
    if (on == mapMode)
        return;
    mapMode = on;
    // Cleared on entering and on leaving, without calling onCancel: whoever leaves map mode
    // disarms the MIDI map too, as MappingFlow::setMapMode does.
    armedId.clear();
    hoverId.clear();
    setInterceptsMouseClicks(on, false);
    setWantsKeyboardFocus(on);
    // Comes before the focus request, because a hidden component is not showing and could not take
    // the keyboard.
    showWhenDrawing();
    if (on && isShowing())
        grabKeyboardFocus();
    repaint();
}

// An empty id takes the armed look away; the map's own learn state is not touched here.
void MapOverlay::setArmed(std::string id)
{
    if (id == armedId)
        return;
    armedId = std::move(id);
    repaint();
}

juce::Component* MapOverlay::onScreen(const MapTarget& t, juce::Rectangle<int>& area) const
{
    juce::Component* c = t.highlight;
    if (c == nullptr || !visibleChain(c))
        return nullptr;
    // Converts through every parent between the two components. A control that has no size yet
    // gives an empty area and is left out. Callers read `area` only when the result is not null.
    area = getLocalArea(c, c->getLocalBounds());
    if (area.isEmpty() || !area.intersects(getLocalBounds()))
        return nullptr;
    return c;
}

std::string MapOverlay::targetAt(juce::Point<int> local) const
{
    std::vector<HitCandidate> candidates;
    for (const auto& t : registry.all()) {
        juce::Rectangle<int> area;
        if (onScreen(t, area) != nullptr)
            candidates.push_back({t.id, area});
    }
    return pickTarget(candidates, local);
}

std::vector<std::pair<std::string, float>> MapOverlay::ghostPositions() const
{
    std::vector<std::pair<std::string, float>> out;
    if (!map.anyStandingApart())
        return out; // the usual case: no control to ask the registry's many targets about
    for (const auto& t : registry.all()) {
        float position = 0.0f;
        juce::Rectangle<int> area;
        // The area serves only as the visibility test here; paintGhosts works it out afresh, so a
        // ghost follows a control that moved between polls.
        if (map.hardwarePosition(t.id, position) && onScreen(t, area) != nullptr)
            out.emplace_back(t.id, position);
    }
    return out;
}

void MapOverlay::mouseMove(const juce::MouseEvent& e)
{
    if (!mapMode)
        return;
    std::string hit = targetAt(e.getPosition());
    if (hit != hoverId) {
        hoverId = std::move(hit);
        repaint();
    }
}

void MapOverlay::mouseExit(const juce::MouseEvent&)
{
    if (hoverId.empty())
        return;
    hoverId.clear();
    repaint();
}

void MapOverlay::cancelArmed()
{
    // Cleared before the callback, so an owner that calls setArmed with an empty id from onCancel
    // finds nothing left to do.
    armedId.clear();
    if (onCancel)
        onCancel();
    repaint();
}

void MapOverlay::mouseDown(const juce::MouseEvent& e)
{
    if (!mapMode)
        return;
    const std::string hit = targetAt(e.getPosition());
    const auto& mods = e.mods;
    if (!hit.empty()) {
        // Unmapping leaves armedId alone, so a learn armed on another control goes on waiting.
        if (mods.isPopupMenu() || mods.isCtrlDown() || mods.isAltDown()) {
            if (onUnmap)
                onUnmap(hit);
            repaint();
        } else if (onArm) {
            onArm(hit);
        }
        return;
    }
    if (!armedId.empty())
        cancelArmed();
}

bool MapOverlay::keyPressed(const juce::KeyPress& key)
{
    if (!mapMode)
        return false;
    const auto mods = key.getModifiers();
    // Keys with a modifier are passed on unhandled, which leaves shortcuts to the rest of the
    // window.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey) {
        // Escape works in two steps: the first press gives up an armed learn, the next one leaves
        // map mode.
        if (!armedId.empty())
            cancelArmed();
        else if (onExit)
            onExit();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey) {
        if (armedId.empty())
            return false;
        if (onUnmap)
            onUnmap(armedId);
        repaint();
        return true;
    }
    return false;
}

void MapOverlay::paint(juce::Graphics& g)
{
    if (mapMode)
        paintMapMode(g);
    else
        paintGhosts(g);
}

void MapOverlay::paintMapMode(juce::Graphics& g)
{
    // The cast picks the overload that takes alpha from 0 to 255; 107 darkens by about 42 %.
    g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(107)));
    for (const auto& t : registry.all()) {
        juce::Rectangle<int> area;
        if (onScreen(t, area) == nullptr)
            continue;
        const bool armed = t.id == armedId;
        const bool hovered = t.id == hoverId;
        const std::string label = map.labelForTarget(t.id);
        juce::Colour colour = theme::blue;
        if (armed) {
            // Moves each channel away from the background: in the light theme 100 becomes 71,
            // otherwise it becomes 144 (255 - 155 / 1.4, cut to a whole number).
            auto shade = [&](juce::uint8 c) {
                return theme::mode() == theme::light ? static_cast<juce::uint8>(c / 1.4)
                                                     : static_cast<juce::uint8>(255 - (255 - c) / 1.4);
            };
            colour = juce::Colour(shade(colour.getRed()), shade(colour.getGreen()), shade(colour.getBlue()));
        }
        // The first match wins: armed, then bound, then hovered. A bound control therefore looks
        // the same with or without the mouse over it.
        const float fill = armed ? 0.34f : !label.empty() ? 0.24f : hovered ? 0.2f : 0.11f;
        const float line = armed ? 1.0f : !label.empty() ? 0.85f : 0.45f;
        g.setColour(colour.withAlpha(fill));
        g.fillRect(area);
        g.setColour(colour.withAlpha(line));
        g.drawRect(area.toFloat().reduced(0.5f), armed ? 2.0f : 1.0f);
        if (area.getWidth() > 33 && area.getHeight() > 12 && !label.empty()) {
            const auto& font = theme::mono(8.5f, true);
            const float w = font.getStringWidthFloat(label) + 6.0f;
            const auto centre = area.toFloat().getCentre();
            const juce::Rectangle<float> plate(centre.x - w / 2.0f, centre.y - 5.5f, w, 11.0f);
            g.setColour(theme::panel);
            g.fillRect(plate);
            g.setColour(theme::text);
            g.setFont(font);
            g.drawText(label, plate, juce::Justification::centred, false);
        }
    }

    const bool armed = !armedId.empty();
    // The id stands in for the label when the registry does not know the armed target.
    std::string armedLabel = armedId;
    if (const auto* t = registry.find(armedId))
        armedLabel = t->label;
    const juce::String text = mapBannerText(armedLabel, armed);
    const auto& font = theme::mono(9.5f, armed);
    // 16 pixels of padding on each side of the text, but at least 12 left free at each window
    // edge: a 500 pixel text in a 1000 pixel window gives a banner of 532 at x = 234. A longer
    // text is cut with an ellipsis.
    const int width = std::min(static_cast<int>(std::round(font.getStringWidthFloat(text))) + 32, getWidth() - 24);
    const juce::Rectangle<int> banner((getWidth() - width) / 2, getHeight() - 34, width, 26);
    g.setColour(theme::panel);
    g.fillRect(banner);
    g.setColour(theme::blue);
    g.drawRect(banner, 1);
    g.setColour(armed ? theme::text : theme::dim);
    g.setFont(font);
    g.drawText(text, banner, juce::Justification::centred, true);
}

// Draws the ghosts the last poll found: every repaint of a control below the overlay paints
// it, so it does not look through the registry and the bindings again.
void MapOverlay::paintGhosts(juce::Graphics& g)
{
    if (ghosts.empty())
        return;
    g.setColour(theme::amber.withAlpha(static_cast<juce::uint8>(230)));
    for (const auto& [id, position] : ghosts) {
        const auto* t = registry.find(id);
        juce::Rectangle<int> area;
        // Looked up again because the control may have been hidden or moved since the poll.
        auto* c = t != nullptr ? onScreen(*t, area) : nullptr;
        if (c == nullptr)
            continue;
        const float p = static_cast<float>(position) / 200.0f;
        const auto r = area.toFloat();
        if (auto* knob = dynamic_cast<Knob*>(c)) {
            const auto dial = getLocalArea(knob, knob->geometry().dial.toNearestInt()).toFloat();
            // Clockwise from twelve o'clock over 270 degrees: p = 0 gives 225 degrees (lower
            // left), 0.5 gives 360 (top) and 1 gives 495, the same as 135 (lower right).
            const float angle = (1.25f + 1.5f * p) * juce::MathConstants<float>::pi;
            const float radius = 0.46f * dial.getWidth();
            const auto centre = dial.getCentre();
            const juce::Point<float> at(centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle));
            g.fillEllipse(at.x - 2.5f, at.y - 2.5f, 5.0f, 5.0f);
        } else if (dynamic_cast<Fader*>(c) != nullptr) {
            // Faders rise from the bottom edge: at p = 0.25 on a 100 pixel height the 2 pixel line
            // is centred 25 above it. The branch below runs from left to right instead.
            g.fillRect(r.getX(), r.getBottom() - p * r.getHeight() - 1.0f, r.getWidth(), 2.0f);
        } else {
            g.fillRect(r.getX() + p * r.getWidth() - 1.0f, r.getY(), 2.0f, r.getHeight());
        }
    }
}

void MapOverlay::showWhenDrawing()
{
    setVisible(mapMode || !ghosts.empty());
}

void MapOverlay::pollGhosts()
{
    // The list from before map mode is kept meanwhile; the first poll after leaving replaces it.
    if (mapMode)
        return;
    std::vector<std::pair<std::string, int>> now;
    // Rounding to whole steps keeps tiny changes from repainting: 0.500 and 0.502 both become 100.
    for (const auto& [id, p] : ghostPositions())
        now.emplace_back(id, static_cast<int>(std::lround(p * 200.0f)));
    if (now != ghosts) {
        ghosts = std::move(now);
        repaint();
    }
    showWhenDrawing();
}

} // namespace jorv::ui
