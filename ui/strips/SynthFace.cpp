/*
 * Turns a player's patch into eight macro knobs plus an optional card, and mouse input back into
 * patch values. Data runs two ways: sync reads the player and refreshes the knobs and the shown
 * and macroPage arrays, while turnMacro and the card write to the player and then call onChange.
 * Positions come from synthgrid, and resized, paint, tabAt and describe each ask cardMode afresh,
 * so drawing and hit tests follow the same layout. No player is touched until bind supplies one,
 * and the pointer is not owned: bind another, or none, before that player is destroyed.
 */
#include "ui/strips/SynthFace.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace jorv::ui {

namespace {

// Position, then size, for describe: a box at 4,4 that is 212 wide and 112 high reads "4,4
// 212x112".
juce::String faceBoxText(juce::Rectangle<int> b)
{
    using namespace jorv::synth;
    return juce::String(b.getX()) + "," + juce::String(b.getY()) + " " + juce::String(b.getWidth()) + "x"
        + juce::String(b.getHeight());
}

// The clamp keeps the table index legal but turns -1 into page 0's word, so callers with a "no
// page" value must test for it first, as describe does.
juce::String facePageTitle(int page)
{
    using namespace jorv::synth;
    return juce::String(std::string(kPages[static_cast<std::size_t>(std::clamp(page, 0, 3))].word));
}

// A name alone is enough, even with no routes. Routes whose target is kFirstMacro or above do not
// count, the same rule synthpages::macroPage applies when it picks the knob's colour.
bool faceMacroInUse(const jorv::synth::Macro& m)
{
    using namespace jorv::synth;
    if (!m.nameView().empty())
        return true;
    return std::any_of(m.routes.begin(), m.routes.end(), [](const MacroRoute& r) { return r.target < kFirstMacro; });
}

juce::String faceMacroLabel(const jorv::synth::Macro& m, int index)
{
    using namespace jorv::synth;
    const auto name = m.nameView();
    return name.empty() ? "MACRO " + juce::String(index + 1) : fromUtf8(name);
}

// Whether `word` already reads as macro `index`'s label, found without building the label:
// the poll asks it of every knob and the answer is nearly always yes.
bool faceMacroLabelIs(const juce::String& word, const jorv::synth::Macro& m, int index)
{
    using namespace jorv::synth;
    // The view borrows the string's UTF-8 bytes, so the comparison allocates nothing.
    const std::string_view shown(word.toRawUTF8());
    if (const auto name = m.nameView(); !name.empty())
        return shown == name;
    // This array has no terminating zero, which is why the view below is given its length. There
    // is room for one digit: index 0 gives "MACRO 1", and an index outside 0 to 8 never matches.
    const char numbered[] = {'M', 'A', 'C', 'R', 'O', ' ', static_cast<char>('1' + index)};
    return index >= 0 && index < 9 && shown == std::string_view(numbered, sizeof numbered);
}

// Lets sync leave a knob alone while the user is dragging it. JUCE keeps reporting the pressed
// component during a drag, so this stays true when the pointer slides off the knob.
bool faceHeldByMouse(const juce::Component& c)
{
    using namespace jorv::synth;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == &c)
            return true;
    return false;
}

} // namespace

SynthMacroFace::SynthMacroFace(juce::Colour c)
    : colour(c)
{
    using namespace jorv::synth;
    for (int i = 0; i < 8; ++i) {
        auto& knob = knobs[static_cast<std::size_t>(i)];
        // All eight knobs exist for the life of the face and start hidden; resized shows those in
        // use. The label here is a placeholder until sync finds a name in the patch.
        knob = std::make_unique<WordKnob>("MACRO " + juce::String(i + 1), colour);
        knob->format = [](float v) { return juce::String(std::lround(v * 100.0f)) + "%"; };
        knob->onChange = [this, i](float v) { turnMacro(i, v); };
        addChildComponent(*knob);
    }
    addChildComponent(pages);
    // An edit on the card may change what the macro knobs should show, so they are synced before
    // the owner is told. There is no loop: sync polls the card, and polling never calls onChange.
    pages.onChange = [this] {
        sync();
        if (onChange)
            onChange();
    };
}

SynthMacroFace::~SynthMacroFace() = default;

void SynthMacroFace::bind(jorv::PlayerState* state)
{
    using namespace jorv::synth;
    player = state;
    pages.player = state;
    pages.accent = colour;
    // Both caches are reset to values that force a fresh comparison. -2 is neither a page nor the
    // "no single page" result -1, so the next sync recomputes each knob's colour.
    shown.fill(false);
    macroPage.fill(-2);
    pages.poll();
    sync();
    // Needed even after sync, which returns at once without a player and lays out only when the
    // set of shown macros changed. With no player this call is what hides the knobs and the card.
    resized();
}

// An unbound face never has a card, whatever its size.
bool SynthMacroFace::cardMode() const
{
    using namespace jorv::synth;
    return cardAllowed && player != nullptr && synthgrid::cardFits(getWidth(), getHeight());
}

void SynthMacroFace::setTopRowOpen(bool allowed)
{
    using namespace jorv::synth;
    // Repeated calls with the same permission cost no layout or repaint.
    if (allowed == cardAllowed)
        return;
    cardAllowed = allowed;
    resized();
    repaint();
}

void SynthMacroFace::turnMacro(int macro, float value)
{
    using namespace jorv::synth;
    if (player == nullptr)
        return;
    // `macro` is zero-based and unchecked here; the knob callbacks pass 0 to 7.
    const P p = static_cast<P>(kFirstMacro + macro);
    // std::clamp would let a NaN through, so a non-finite value is first replaced by the
    // parameter's default.
    const float v = std::clamp(std::isfinite(value) ? value : spec(p).def, 0.0f, 1.0f);
    player->synth.params[static_cast<std::size_t>(p)].set(v);
    if (onChange)
        onChange();
}

// Writes only what differs, so it can be called often without needless repaints. A change in the
// set of macros in use is gathered over the whole loop and laid out once at the end, because in
// the row layout one macro appearing moves its neighbours.
void SynthMacroFace::sync()
{
    using namespace jorv::synth;
    if (player == nullptr)
        return;
    // One copy of the map serves all eight knobs, so names, use and pages come from the same
    // reading.
    const MacroMap map = player->synth.macroMap();
    bool shownChanged = false;
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Macro& m = map.macros[k];
        WordKnob& knob = *knobs[k];
        if (const bool inUse = faceMacroInUse(m); inUse != shown[k]) {
            shown[k] = inUse;
            shownChanged = true;
        }
        if (!faceMacroLabelIs(knob.word, m, i)) {
            const juce::String label = faceMacroLabel(m, i);
            knob.word = label;
            if (label != knob.label) {
                knob.label = label;
                knob.repaint();
            }
        }
        // A negative page means the macro has no single page to stand for, and the knob falls back
        // to the player's colour.
        if (const int pg = synthpages::macroPage(map, i); pg != macroPage[k]) {
            macroPage[k] = pg;
            const juce::Colour c = pg < 0 ? colour : synthpages::pageColour(pg);
            if (c != knob.colour) {
                knob.colour = c;
                knob.repaint();
            }
        }
        // Without this test a value read back from the player could pull the knob away from the
        // user's hand in mid-drag. Names and colours above are still updated.
        if (!faceHeldByMouse(knob)) {
            const float v
                = std::clamp(player->synth.params[static_cast<std::size_t>(kFirstMacro + i)].get(), 0.0f, 1.0f);
            if (v != knob.value) {
                knob.value = v;
                knob.repaint();
            }
        }
    }
    if (shownChanged) {
        resized();
        repaint();
    }
    // A hidden card is skipped; resized polls it when it comes back.
    if (pages.isVisible())
        pages.poll();
}

void SynthMacroFace::showPage(int p)
{
    using namespace jorv::synth;
    p = std::clamp(p, 0, 3);
    // Called even for the current page, which refreshes the card's layout and values. The face's
    // own `page` only decides which tab is lit.
    pages.setPage(static_cast<SynthPages::Page>(p));
    if (p != page) {
        page = p;
        repaint();
    }
}

// ---- Layout ----

void SynthMacroFace::resized()
{
    using namespace jorv::synth;
    const int w = getWidth(), h = getHeight();
    if (cardMode()) {
        const auto f = synthgrid::cardFace(w, h);
        for (std::size_t i = 0; i < 8; ++i) {
            knobs[i]->setBounds(f.knobs[i]);
            // A macro not in use leaves a hole in the card's block; the others do not close up as
            // they do in a row.
            knobs[i]->setVisible(!f.knobs[i].isEmpty() && shown[i]);
        }
        const bool wasHidden = !pages.isVisible();
        pages.setBounds(f.page);
        // The second row starts 6 below the first, just as the macro block's does, so knobs on
        // both sides of the separator line up. The slots are in this face's coordinates, and the
        // card subtracts its own origin.
        pages.setCardSlots(synthgrid::cardSlots(f.page, f.r, f.page.getY(), f.page.getY() + f.r + 6));
        pages.setVisible(true);
        // Sync does not poll a hidden card, so its values may be stale at the moment it appears.
        if (wasHidden)
            pages.poll();
        return;
    }
    pages.setVisible(false);
    const auto cells = synthgrid::macroCells(w, h, shown);
    for (std::size_t i = 0; i < 8; ++i) {
        knobs[i]->setBounds(cells[i]);
        // The grid gives a cell to every macro, so `shown` has to be tested as well as the cell.
        knobs[i]->setVisible(!cells[i].isEmpty() && shown[i]);
    }
}

// ---- Painting and the tabs ----

void SynthMacroFace::paint(juce::Graphics& g)
{
    using namespace jorv::synth;
    g.fillAll(theme::panel);
    const bool card = cardMode();
    synthgrid::CardFace f;
    if (card) {
        f = synthgrid::cardFace(getWidth(), getHeight());
        g.setColour(theme::borderStrong);
        g.fillRect(f.cut);
        for (int i = 0; i < 4; ++i) {
            const auto tab = f.tabs[static_cast<std::size_t>(i)];
            const juce::Colour pc = theme::reshade(synthpages::pageColour(i));
            const bool lit = i == page;
            g.setColour(
                lit ? pc.withAlpha(static_cast<juce::uint8>(0x4C)) : (i == hoverTab ? theme::panel3 : theme::panel2));
            g.fillRect(tab);
            g.setColour(pc.withAlpha(static_cast<juce::uint8>(lit ? 0xBF : 0x8C)));
            g.drawRect(tab, 1);
            g.setColour(lit ? theme::text : pc);
            theme::drawTextLine(g, theme::mono(9.0f, true), facePageTitle(i), tab, juce::Justification::centred);
        }
    }
    // The notice needs a bound player: an unbound face stays blank instead of claiming that a
    // patch has no macros.
    if (player != nullptr && std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) {
        g.setColour(theme::dim);
        g.setFont(theme::font(11.0f, false));
        g.drawFittedText(
            juce::String(juce::CharPointer_UTF8("no macros in this patch \xe2\x80\x94 EDIT \xe2\x96\xb8 SYNTH")),
            card ? f.block : getLocalBounds().reduced(8), juce::Justification::centred, 2);
    }
}

// Uses the same cardFace boxes as paint. The 3 pixel gaps between tabs belong to no tab and give
// -1.
int SynthMacroFace::tabAt(juce::Point<int> p) const
{
    using namespace jorv::synth;
    if (!cardMode())
        return -1;
    const auto f = synthgrid::cardFace(getWidth(), getHeight());
    for (int i = 0; i < 4; ++i)
        if (f.tabs[static_cast<std::size_t>(i)].contains(p))
            return i;
    return -1;
}

void SynthMacroFace::mouseMove(const juce::MouseEvent& e)
{
    using namespace jorv::synth;
    const int tab = tabAt(e.getPosition());
    // Moving about within one tab changes nothing, so only a crossing repaints.
    if (tab == hoverTab)
        return;
    hoverTab = tab;
    setMouseCursor(tab >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SynthMacroFace::mouseExit(const juce::MouseEvent&)
{
    using namespace jorv::synth;
    if (hoverTab < 0)
        return;
    hoverTab = -1;
    repaint();
}

void SynthMacroFace::mouseUp(const juce::MouseEvent& e)
{
    using namespace jorv::synth;
    // A press that became a drag, or an event that began on another component, must not switch the
    // page.
    if (e.mouseWasDraggedSinceMouseDown() || e.eventComponent != this)
        return;
    if (const int tab = tabAt(e.getPosition()); tab >= 0)
        showPage(tab);
}

// ---- Map targets and describe ----

void SynthMacroFace::registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group)
{
    using namespace jorv::synth;
    // Ids and labels count from 1 and stay "MACRO n" whatever the patch names the macro. The
    // registry receives references to knobs owned by this face.
    for (int i = 0; i < 8; ++i)
        registry.addKnob(prefix + "macro" + std::to_string(i + 1), "MACRO " + std::to_string(i + 1), group,
            *knobs[static_cast<std::size_t>(i)]);
}

juce::String SynthMacroFace::describe() const
{
    using namespace jorv::synth;
    const int w = getWidth(), h = getHeight();
    const bool card = cardMode();
    // Asks useGrid with the same arguments as the layout, so the word matches what resized chose.
    juce::String out = card ? "block 2x4" : (synthgrid::useGrid(w, h, shown) ? "2x4" : "row");
    out << " face " << w << "x" << h << " pad " << (h >= 44 ? "4" : "2");

    // Hidden knobs are left out of the word-size tally; any visible knob without a label takes
    // precedence over the size words.
    int unlabelled = 0, big = 0, small = 0;
    for (const auto& knob : knobs) {
        if (!knob->isVisible())
            continue;
        if (knob->label.isEmpty())
            ++unlabelled;
        else if (synthgrid::bigKnobLabel(knob->getWidth(), knob->getHeight()))
            ++big;
        else
            ++small;
    }
    out << " words ";
    if (unlabelled > 0)
        out << "none on " << unlabelled;
    else if (big > 0 && small > 0)
        out << "mixed";
    else if (big > 0)
        out << "10pt";
    else if (small > 0)
        out << "8pt";
    else
        out << "-";

    out << " rings";
    for (int i = 0; i < 8; ++i) {
        const auto& knob = *knobs[static_cast<std::size_t>(i)];
        // The dial is in the knob's coordinates; adding the knob's position gives face
        // coordinates.
        const auto dial = knob.geometry().dial;
        out << " " << (i + 1) << ":" << static_cast<int>(std::lround(dial.getWidth())) << "@"
            << static_cast<int>(std::lround(dial.getX() + static_cast<float>(knob.getX()))) << ","
            << static_cast<int>(std::lround(dial.getY() + static_cast<float>(knob.getY())));
        if (!knob.isVisible())
            out << "(empty)";
        const int pg = macroPage[static_cast<std::size_t>(i)];
        // Both -1 and the not yet computed -2 print as the player's colour.
        out << (pg < 0 ? juce::String(":player") : ":" + facePageTitle(pg));
    }

    if (card) {
        const auto f = synthgrid::cardFace(w, h);
        out << " | block " << faceBoxText(f.block) << " | cut " << faceBoxText(f.cut) << " | tabs "
            << faceBoxText(f.tabs[0]) << " x4 on " << facePageTitle(page) << " | page " << faceBoxText(f.page)
            << " || card " << pages.describe();
    } else {
        out << (cardAllowed ? " | no page: the face is too small for both" : " | no page: EDIT open");
    }
    return out;
}

} // namespace jorv::ui
