/*
 * Edits a player's synth parameters through controls built once from the kPages table, for all
 * four pages together; changing page only changes which of them are visible. Poll carries values
 * from the player to the controls of the current page, while turn and pick carry user input to the
 * player, then call onChange. The knobs work in travel positions from 0 to 1, converted by valueAt
 * and positionOf. The card look needs its slots from setCardSlots, the window look measures
 * itself, and both record each row's ring bottom, from which select boxes and labels are placed.
 * Without a player, polling and editing do nothing.
 */
#include "ui/strips/SynthPages.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/PlayerState.h"
#include "services/strips/SynthSpell.h"
#include "services/strips/SynthSpell.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// The range is fixed at 0 to 1, so one knob type can serve any parameter. `word` keeps the text
// separately from the base knob's label.
WordKnob::WordKnob(const juce::String& text, juce::Colour colour)
    : Knob(text, 0.0f, 1.0f, 0.0f, colour)
    , word(text)
{
    using namespace jorv::synth;
    large = true;
    labelColour = theme::dim2;
}

WordKnob::~WordKnob() = default;

namespace synthpages {

// Gives -1 for an invalid parameter, a macro, or one that no page shows. The first page that
// matches wins.
int pageOf(jorv::synth::P p)
{
    using namespace jorv::synth;
    if (!isValidParam(p) || p >= kFirstMacro)
        return -1;
    for (std::size_t page = 0; page < kPages.size(); ++page)
        for (const auto& row : kPages[page].cards) {
            // A select of kind 2 edits a shape and its table bank together, so the bank counts as
            // being on the same page.
            for (const auto& s : row.selects)
                if (s.param != kNoParam && (s.param == p || (s.kind == 2 && bankOf(s.param) == p)))
                    return static_cast<int>(page);
            // A knob that can switch between two parameters places both of them on its page.
            for (const auto& k : row.knobs)
                if (k.param == p || (k.alt != kNoParam && k.alt == p))
                    return static_cast<int>(page);
        }
    return -1;
}

// The page that all of a macro's counted routes share. Two routes to parameters of page 1 give 1;
// adding one to page 2, or to a parameter on no page, gives -1. A macro without counted routes
// also gives -1.
int macroPage(const jorv::synth::MacroMap& map, int macro)
{
    using namespace jorv::synth;
    if (macro < 0 || macro >= kMacroCount)
        return -1;
    int page = -1;
    bool any = false;
    for (const auto& route : map.macros[static_cast<std::size_t>(macro)].routes) {
        // Targets from kFirstMacro up are not page parameters and must not spoil an otherwise
        // single page.
        if (route.target >= kFirstMacro)
            continue;
        const int p = pageOf(static_cast<P>(route.target));
        if (p < 0 || (any && p != page))
            return -1;
        page = p;
        any = true;
    }
    return any ? page : -1;
}

juce::Colour pageColour(int page)
{
    using namespace jorv::synth;
    switch (page) {
    case 0:
        return theme::synthOsc;
    case 1:
        return theme::synthFilter;
    case 2:
        return theme::synthAmp;
    case 3:
        return theme::synthMod;
    default:
        return theme::focus;
    }
}

float valueAt(jorv::synth::P p, float position)
{
    using namespace jorv::synth;
    return valueAtTravel(p, position);
}

// The reverse of valueAt. An invalid parameter, or one whose maximum is not above its minimum, has
// no travel and sits at 0.
float positionOf(jorv::synth::P p, float value)
{
    using namespace jorv::synth;
    if (!isValidParam(p) || !(spec(p).max > spec(p).min))
        return 0.0f;
    return travelOf(p, value);
}

// Folds shape and bank into one list index. Shapes 0 to 3 are their own items; from 4 on the bank
// decides, so shape 4 with bank 2 is item 6, "VOCAL". The bank is clamped to 0 to 5, which keeps
// the index within the ten items.
int shapeItem(float shape, float bank)
{
    using namespace jorv::synth;
    const int s = static_cast<int>(shape);
    const int b = static_cast<int>(bank);
    return s > 3 ? std::clamp(b, 0, 5) + 4 : std::max(s, 0);
}

// Gives kNoParam for anything but the two oscillator shapes, so callers first check that the
// select is of kind 2.
jorv::synth::P bankOf(jorv::synth::P shape)
{
    using namespace jorv::synth;
    return shape == O1Shape ? O1Bank : (shape == O2Shape ? O2Bank : kNoParam);
}

} // namespace synthpages

namespace {

namespace pagesNs = ::jorv::ui::synthpages;

// A stored value of the player's controls, made legal for the parameter first.
void pagesStoreValue(jorv::synth::SynthControls& controls, jorv::synth::P p, float v)
{
    using namespace jorv::synth;
    const float c = normalise(p, v);
    // Stepped parameters live in a separate integer array. Relaxed order suffices for the single
    // store, but gives a reader no promise about the order of two stores, such as a bank and its
    // shape.
    if (isStepped(p))
        controls.steps[static_cast<std::size_t>(p)].store(static_cast<std::int32_t>(c), std::memory_order_relaxed);
    else
        controls.params[static_cast<std::size_t>(p)].set(c);
}

// Whether a mouse button is held down on `c`.
bool pagesHeldByMouse(const juce::Component& c)
{
    using namespace jorv::synth;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == &c)
            return true;
    return false;
}

// The order is a contract with shapeItem, pick and the ".all" map target: four plain shapes first,
// then the six banks from item 4.
const juce::StringArray& pagesShapeTableItems()
{
    using namespace jorv::synth;
    static const juce::StringArray items {
        "SAW", "SQR", "TRI", "SINE", "ANALOG", "DIGITAL", "VOCAL", "PWM", "ORGAN", "GROWL"};
    return items;
}

// The whole part of a knob's dial top and bottom, in the knob's coordinates.
int pagesDialBottom(const Knob& k)
{
    using namespace jorv::synth;
    const auto dial = k.geometry().dial;
    return static_cast<int>(std::lround(dial.getY() + dial.getHeight()));
}

// The part of a key after its last dot, in capitals: "a.bc" gives "BC". A key without a dot is
// used whole, and only ASCII letters change.
std::string pagesUpperTail(std::string_view key)
{
    using namespace jorv::synth;
    const auto dot = key.rfind('.');
    std::string tail(dot == std::string_view::npos ? key : key.substr(dot + 1));
    for (char& ch : tail)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return tail;
}

} // namespace

// The constructor makes exactly one of the two, a toggle for kind 1 and a field for the other
// kinds, so the dereference below relies on that.
juce::Component& SynthPages::SelectCtl::control() const
{
    using namespace jorv::synth;
    if (toggle != nullptr)
        return *toggle;
    return *field;
}

SynthPages::SynthPages(Look l)
    : look(l)
    , accent(theme::focus)
{
    using namespace jorv::synth;
    // The card look has no tabs of its own and these pointers stay null there, so code that uses
    // them has to test `look` first.
    if (look == Look::Window)
        for (int i = 0; i < 4; ++i) {
            auto& tab = tabs[static_cast<std::size_t>(i)];
            tab = std::make_unique<Pill>(
                juce::String(std::string(kPages[static_cast<std::size_t>(i)].word)), pagesNs::pageColour(i));
            tab->wordSize = 10.0f;
            tab->onClick = [this, i] { setPage(static_cast<Page>(i)); };
            addAndMakeVisible(*tab);
        }

    for (int pg = 0; pg < 4; ++pg) {
        const auto& pageSpec = kPages[static_cast<std::size_t>(pg)];
        const juce::Colour colour = pagesNs::pageColour(pg);
        for (int row = 0; row < 2; ++row) {
            const auto& rowSpec = pageSpec.cards[static_cast<std::size_t>(row)];
            for (int slot = 0; slot < 3; ++slot) {
                const PageSelect& s = rowSpec.selects[static_cast<std::size_t>(slot)];
                // An unused slot gets no control, but later ones keep their slot number and so
                // their place.
                if (s.param == kNoParam)
                    continue;
                SelectCtl c;
                c.page = pg;
                c.row = row;
                c.slot = slot;
                c.spec = &s;
                const juce::String label(std::string(s.label));
                // Kind 1 is an on/off pill, kind 2 the combined shape and table list, and other
                // kinds a plain list of words.
                if (s.kind == 1) {
                    c.toggle = std::make_unique<Pill>(label, colour);
                    c.toggle->wordSize = 10.0f;
                    c.toggle->setMouseCursor(juce::MouseCursor::PointingHandCursor);
                } else {
                    c.field = std::make_unique<SelectField>(colour);
                    c.field->fontSize = 10.0f;
                    c.field->setTooltip(label);
                    c.field->scrub = true;
                    if (s.kind == 2) {
                        c.field->items = pagesShapeTableItems();
                        c.field->doubleClickChoice = 0;
                    } else {
                        c.field->items = wordsFor(s.param);
                        // List items count from the parameter's minimum: a minimum of 1 and a
                        // default of 3 make the default item 2. pick adds the minimum back.
                        c.field->doubleClickChoice
                            = static_cast<int>(std::lround(spec(s.param).def - spec(s.param).min));
                    }
                }
                selectCtls.push_back(std::move(c));
            }
            for (int slot = 0; slot < 4; ++slot) {
                const PageKnob& k = rowSpec.knobs[static_cast<std::size_t>(slot)];
                KnobCtl c;
                c.page = pg;
                c.row = row;
                c.slot = slot;
                c.spec = &k;
                // Starts on the main parameter; pollKnob may later switch the knob to its
                // alternative.
                c.shown = k.param;
                c.knob = std::make_unique<WordKnob>(juce::String(std::string(k.label)), colour);
                c.knob->defaultValue = pagesNs::positionOf(k.param, spec(k.param).def);
                c.knob->value = c.knob->defaultValue;
                knobCtls.push_back(std::move(c));
            }
        }
    }
    // Callbacks find their control by index: the vectors are complete now.
    for (std::size_t i = 0; i < knobCtls.size(); ++i) {
        auto& knob = *knobCtls[i].knob;
        knob.format = [this, i](float position) {
            // The parameter is looked up when the text is made, so a knob that has switched
            // parameter spells its value in the new one's terms.
            const P p = knobCtls[i].shown;
            return spell(p, pagesNs::valueAt(p, position));
        };
        knob.onChange = [this, i](float position) { turn(knobCtls[i], position); };
        addChildComponent(knob);
    }
    for (std::size_t i = 0; i < selectCtls.size(); ++i) {
        auto& c = selectCtls[i];
        // The -1 is a filler: for a toggle, pick ignores the item and flips the current state.
        if (c.toggle != nullptr)
            c.toggle->onClick = [this, i] { pick(selectCtls[i], -1); };
        else
            c.field->onChange = [this, i](int item) { pick(selectCtls[i], item); };
        addChildComponent(c.control());
    }
    // With no player yet this only settles the page, the lit tab and the layout; the values come
    // with the first poll after a player is set.
    setPage(Osc);
}

SynthPages::~SynthPages() = default;

// Ignores case. When no page matches, `out` is left as it was.
bool SynthPages::pageFromWord(const juce::String& word, Page& out)
{
    using namespace jorv::synth;
    for (int i = 0; i < 4; ++i)
        if (word.equalsIgnoreCase(juce::String(std::string(kPages[static_cast<std::size_t>(i)].word)))) {
            out = static_cast<Page>(i);
            return true;
        }
    return false;
}

// Layout comes first, to show the new page's controls, then the poll fills them: controls of pages
// not on view are not polled and may hold old values. This never calls onChange, so changing page
// does not count as an edit.
void SynthPages::setPage(Page p)
{
    using namespace jorv::synth;
    page = static_cast<Page>(std::clamp(static_cast<int>(p), 0, 3));
    if (look == Look::Window)
        for (int i = 0; i < 4; ++i) {
            auto& tab = *tabs[static_cast<std::size_t>(i)];
            if (tab.on != (i == page)) {
                tab.on = i == page;
                tab.repaint();
            }
        }
    resized();
    poll();
    repaint();
}

// ---- Editing ----

void SynthPages::turn(KnobCtl& c, float position)
{
    using namespace jorv::synth;
    if (player == nullptr)
        return;
    // The position is converted for the parameter the knob shows now, which may be the
    // alternative. The returned macro number updates the knob's mark at once, without waiting for
    // the next poll.
    const Driver d = player->synth.drive(c.shown, pagesNs::valueAt(c.shown, position));
    if (d.macro != c.driver) {
        c.driver = d.macro;
        repaint();
    }
    if (onChange)
        onChange();
}

void SynthPages::pick(SelectCtl& c, int item)
{
    using namespace jorv::synth;
    // A routed select is refused here as well as being closed to clicks. `routed` is as fresh as
    // the last poll.
    if (player == nullptr || c.routed)
        return;
    SynthControls& controls = player->synth;
    const P p = c.spec->param;
    const ParamSpec& s = spec(p);
    switch (c.spec->kind) {
    case 0:
        // Undoes the offset of the list: item 2 of a parameter with minimum 1 is the value 3.
        controls.drive(p, static_cast<float>(item) + s.min);
        break;
    case 1:
        // Flips what is in effect, not what is stored, so the result is the opposite of what the
        // user sees.
        controls.drive(p, controls.effective(p) >= 0.5f ? 0.0f : 1.0f);
        break;
    default: {
        // Items 0 to 3 store the shape alone and leave the bank untouched. Item 6 stores bank 2
        // and then shape 4; any higher item also ends as shape 4.
        if (item > 3)
            pagesStoreValue(controls, pagesNs::bankOf(p), static_cast<float>(std::clamp(item - 4, 0, 5)));
        pagesStoreValue(controls, p, static_cast<float>(std::min(std::max(item, 0), 4)));
        break;
    }
    }
    // Reads the result back with a fresh map, so the control shows what the player now holds.
    pollSelect(c, controls.macroMap());
    if (onChange)
        onChange();
}

// ---- Polling ----

void SynthPages::poll()
{
    using namespace jorv::synth;
    if (player == nullptr)
        return;
    // One map is shared by the whole pass, so marks, routing and macro pages are judged from the
    // same routes.
    const MacroMap map = player->synth.macroMap();
    bool changed = false;
    // All macros are checked, not just those acting on this page, because paintOverChildren takes
    // the colour of a mark from this array.
    for (int m = 0; m < kMacroCount; ++m) {
        const int pg = pagesNs::macroPage(map, m);
        if (pg != macroPage[static_cast<std::size_t>(m)]) {
            macroPage[static_cast<std::size_t>(m)] = pg;
            changed = true;
        }
    }
    if (changed)
        repaint();
    // Limited to the page on view; setPage polls again when another one appears.
    for (auto& c : knobCtls)
        if (c.page == page)
            pollKnob(c, map);
    for (auto& c : selectCtls)
        if (c.page == page)
            pollSelect(c, map);
    // Turns the voice-limit note above the unison selects on or off.
    if (const bool isPoly = player->poly.get(); isPoly != poly) {
        poly = isPoly;
        repaint();
    }
}

// Decides which parameter the knob stands for, whether it has an effect, and which macro drives
// it, then moves it. The order matters: the driver and position are read for the parameter chosen
// in the first step.
void SynthPages::pollKnob(KnobCtl& c, const jorv::synth::MacroMap& map)
{
    using namespace jorv::synth;
    const SynthControls& controls = player->synth;
    const PageKnob& k = *c.spec;
    P shown = k.param;
    bool enabled = true;
    switch (k.mode) {
    // The switch parameter selects among three cases: 1 shows the alternative, 4 shows the main
    // parameter, and any other value shows the main parameter greyed. Adding 0.5 before the cast
    // rounds to the nearest step.
    case 1: {
        const int shape = static_cast<int>(controls.effective(k.sw) + 0.5f);
        if (shape == 1)
            shown = k.alt;
        else
            enabled = shape == 4;
        break;
    }
    // Here a two-way switch picks the parameter and the knob is never greyed.
    case 2:
        shown = controls.effective(k.sw) >= 0.5f ? k.alt : k.param;
        break;
    // Depends on both oscillators: one of them at shape 4, the table shapes, is enough to enable
    // the knob.
    case 3:
        enabled = static_cast<int>(controls.effective(O1Shape) + 0.5f) == 4
            || static_cast<int>(controls.effective(O2Shape) + 0.5f) == 4;
        break;
    default:
        break;
    }
    WordKnob& knob = *c.knob;
    if (shown != c.shown) {
        c.shown = shown;
        // The default belongs to the parameter, so it has to change along with it, expressed as a
        // travel position.
        knob.defaultValue = pagesNs::positionOf(shown, spec(shown).def);
        knob.repaint();
    }
    if (enabled != c.enabled) {
        c.enabled = enabled;
        // Greying changes the look alone; the knob still takes the mouse. The parent repaints too
        // because it draws the macro mark, which is dimmed with the knob.
        knob.setAlpha(enabled ? 1.0f : 0.38f);
        repaint();
    }
    if (const int d = driverOf(map, c.shown).macro; d != c.driver) {
        c.driver = d;
        repaint();
    }
    // Comes last so that a knob being dragged still gets its marks and greying, while its position
    // stays under the user's hand.
    if (pagesHeldByMouse(knob))
        return;
    const float position = pagesNs::positionOf(c.shown, controls.effective(c.shown));
    if (position != knob.value) {
        knob.value = position;
        knob.repaint();
    }
}

// Shape and bank are treated as one control: a route to either locks the select. For the mark, the
// shape's driver comes first and the bank's is used only when the shape has none.
void SynthPages::pollSelect(SelectCtl& c, const jorv::synth::MacroMap& map)
{
    using namespace jorv::synth;
    const SynthControls& controls = player->synth;
    const P p = c.spec->param;
    const bool tables = c.spec->kind == 2;
    const P bank = tables ? pagesNs::bankOf(p) : kNoParam;
    const bool routed = routedByMacro(map, p) || (tables && routedByMacro(map, bank));
    int driver = driverOf(map, p).macro;
    if (tables && driver < 0)
        driver = driverOf(map, bank).macro;
    if (driver != c.driver) {
        c.driver = driver;
        repaint();
    }
    juce::Component& control = c.control();
    if (routed != c.routed) {
        c.routed = routed;
        control.setAlpha(routed ? 0.38f : 1.0f);
        // While routed, the control and its children let clicks through, so the user cannot set a
        // value that the macro governs.
        control.setInterceptsMouseClicks(!routed, !routed);
        // The label is drawn by this component, not by the control, so it needs its own repaint to
        // be dimmed.
        repaint(c.labelArea);
    }
    int item = 0;
    if (c.spec->kind == 1)
        item = controls.effective(p) >= 0.5f ? 1 : 0;
    else if (tables)
        item = pagesNs::shapeItem(controls.effective(p), controls.effective(bank));
    else
        item = static_cast<int>(std::lround(controls.effective(p) - spec(p).min));
    // The routing state above is settled before this return, because it can change while the item
    // stays the same.
    if (item == c.item)
        return;
    c.item = item;
    if (c.toggle != nullptr)
        c.toggle->on = item == 1;
    else
        c.field->index = item;
    control.repaint();
}

// ---- Layout ----

void SynthPages::setCardSlots(const synthgrid::CardSlots& slots)
{
    using namespace jorv::synth;
    // Lays out at once, since new slots can arrive without a change of size, in which case JUCE
    // would not call resized.
    cardLayout = slots;
    resized();
}

void SynthPages::resized()
{
    using namespace jorv::synth;
    if (look == Look::Card)
        layoutCard();
    else
        layoutWindow();
}

// Takes the first knob of the row on this page as the measure for the row, whose knobs share one
// height and bottom. Call it after the knobs have their bounds. If the page has none in that row,
// the value the caller put there stands.
void SynthPages::placeRingBottom(int row)
{
    using namespace jorv::synth;
    for (const auto& c : knobCtls)
        if (c.page == page && c.row == row) {
            rows[static_cast<std::size_t>(row)].ringBottom = c.knob->getY() + pagesDialBottom(*c.knob);
            return;
        }
}

void SynthPages::layoutCard()
{
    using namespace jorv::synth;
    // Slots arrive in the host's coordinates; subtracting the card's corner turns them into this
    // component's own.
    const juce::Point<int> origin = cardLayout.card.getPosition();
    for (auto& c : knobCtls) {
        const auto slot = cardLayout.knobs[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.slot)];
        c.knob->setBounds(slot - origin);
        // Knobs of every page are placed, but those of other pages stay hidden, as does one with
        // an empty slot.
        c.knob->setVisible(c.page == page && !slot.isEmpty());
    }
    for (int row = 0; row < 2; ++row) {
        const auto first = cardLayout.knobs[static_cast<std::size_t>(row)][0];
        auto& r = rows[static_cast<std::size_t>(row)];
        // The same test as synthgrid::bigKnobLabel: at least 42 wide with a dial of at least 40. A
        // slot of 42x53 just passes, since 53 - 13 = 40.
        r.bigLabels = first.getWidth() > 41 && std::min(56, std::min(first.getHeight() - 13, first.getWidth())) >= 40;
        r.header = {};
        // A fallback at half the slot's height, replaced by placeRingBottom when the row has a
        // knob.
        r.ringBottom = first.getY() - origin.y + first.getHeight() / 2;
        placeRingBottom(row);
    }
    for (auto& c : selectCtls) {
        const auto slot
            = cardLayout.selects[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.slot)] - origin;
        juce::Component& control = c.control();
        if (c.toggle != nullptr)
            c.toggle->wordSize = 9.0f;
        else
            c.field->fontSize = 9.0f;
        if (slot.isEmpty()) {
            // Clearing the label area as well keeps paint from drawing a label for a select that
            // is not there.
            control.setVisible(false);
            c.labelArea = {};
            continue;
        }
        const auto& r = rows[static_cast<std::size_t>(c.row)];
        // The box stands on the line of the ring bottoms, unless that would lift it above its
        // slot: with a ring bottom of 40 and a slot from 0 it spans 22 to 40.
        control.setBounds(slot.getX(), std::max(r.ringBottom - 18, slot.getY()), slot.getWidth(), 18);
        control.setVisible(c.page == page);
        // A toggle carries its word inside the pill. A field's label goes below the box, with the
        // height of a knob's label, so that it lines up with the knobs' words.
        c.labelArea = c.toggle != nullptr
            ? juce::Rectangle<int>()
            : juce::Rectangle<int>(control.getX(), r.ringBottom, control.getWidth(), r.bigLabels ? 13 : 10);
    }
}

void SynthPages::layoutWindow()
{
    using namespace jorv::synth;
    const int w = getWidth();
    const auto geo = synthgrid::windowRows(w, getHeight());
    for (int i = 0; i < 4; ++i)
        tabs[static_cast<std::size_t>(i)]->setBounds(geo.tabs[static_cast<std::size_t>(i)]);
    // Window slots have fixed positions, and a control that would come within 8 of the right edge
    // is hidden, not squeezed. The last knob ends at 624, so it needs a window at least 632 wide.
    const auto fits = [w](const juce::Component& c) { return c.getRight() <= w - 8; };
    // The loops below handle the current page alone, so controls of the others have to be hidden
    // first.
    for (auto& c : knobCtls)
        if (c.page != page)
            c.knob->setVisible(false);
    for (auto& c : selectCtls)
        if (c.page != page)
            c.control().setVisible(false);

    for (int row = 0; row < 2; ++row) {
        const int top = geo.tops[static_cast<std::size_t>(row)];
        auto& r = rows[static_cast<std::size_t>(row)];
        r.bigLabels = geo.bigLabels;
        r.ringBottom = top + geo.rowH / 2;
        for (auto& c : knobCtls) {
            if (c.page != page || c.row != row)
                continue;
            c.knob->setBounds(
                synthgrid::kWindowKnobX[static_cast<std::size_t>(c.slot)], top, synthgrid::kWindowSlotW, geo.rowH);
            c.knob->setVisible(fits(*c.knob));
        }
        // Has to come between the knobs and the selects: it measures the placed knobs, and the
        // header and select boxes are set from the result.
        placeRingBottom(row);
        const int labelH = r.bigLabels ? 13 : 10;
        r.header = {8, r.ringBottom, 56, labelH};
        for (auto& c : selectCtls) {
            if (c.page != page || c.row != row)
                continue;
            juce::Component& control = c.control();
            if (c.toggle != nullptr)
                c.toggle->wordSize = 10.0f;
            else
                c.field->fontSize = 10.0f;
            // The box is 24 high and ends at the ring bottom, but in a low row it starts no higher
            // than the row's top.
            control.setBounds(synthgrid::kWindowSelectX[static_cast<std::size_t>(c.slot)],
                std::max(top, r.ringBottom - 24), synthgrid::kWindowSlotW, 24);
            control.setVisible(fits(control));
            c.labelArea = c.toggle != nullptr
                ? juce::Rectangle<int>()
                : juce::Rectangle<int>(control.getX(), r.ringBottom, synthgrid::kWindowSlotW, labelH);
        }
    }
}

// ---- Painting ----

juce::String SynthPages::selectLabel(const SelectCtl& c) const
{
    using namespace jorv::synth;
    // The card draws no row headers, so a first select called SHAPE shows the row's title in its
    // place, telling the user which row this is.
    if (look == Look::Card && c.slot == 0 && c.spec->label == "SHAPE")
        return juce::String(
            std::string(kPages[static_cast<std::size_t>(c.page)].cards[static_cast<std::size_t>(c.row)].title));
    return juce::String(std::string(c.spec->label));
}

void SynthPages::paint(juce::Graphics& g)
{
    using namespace jorv::synth;
    g.fillAll(theme::panel);
    if (look == Look::Window)
        for (int row = 0; row < 2; ++row) {
            g.setColour(theme::dim);
            theme::drawTextLine(g, theme::mono(8.0f, true),
                juce::String(
                    std::string(kPages[static_cast<std::size_t>(page)].cards[static_cast<std::size_t>(row)].title)),
                rows[static_cast<std::size_t>(row)].header, juce::Justification::centredLeft);
        }
    for (const auto& c : selectCtls) {
        // Labels are drawn here for fields alone. Visibility is tested because layoutWindow gives
        // a label area even to a field it has hidden.
        if (c.page != page || c.field == nullptr || !c.field->isVisible() || c.labelArea.isEmpty())
            continue;
        const bool big = rows[static_cast<std::size_t>(c.row)].bigLabels;
        juce::Colour shade = theme::dim;
        // Scales the label's own alpha by the factor used for the routed control, so both fade
        // alike: 255 becomes 97.
        if (c.routed)
            shade = shade.withAlpha(static_cast<juce::uint8>(std::min(255L, std::lround(shade.getAlpha() * 0.38))));
        g.setColour(shade);
        theme::drawTextLine(
            g, theme::mono(big ? 10.0f : 8.0f, true), selectLabel(c), c.labelArea, juce::Justification::centred);
    }
    if (poly)
        for (const auto& c : selectCtls) {
            if (c.page != page || !c.control().isVisible() || (c.spec->param != O1Unison && c.spec->param != O2Unison))
                continue;
            const auto& b = c.control().getBounds();
            // The note takes the 13 pixels above the select and is left out when there is not that
            // much room.
            if (b.getY() < 13)
                continue;
            g.setColour(theme::amber);
            theme::drawTextLine(g, theme::mono(8.0f, true), "POLY: max 4", {b.getX(), b.getY() - 13, b.getWidth(), 12},
                juce::Justification::centred);
        }
}

// JUCE calls this after the children have painted, so the macro marks lie on top of the knobs and
// selects.
void SynthPages::paintOverChildren(juce::Graphics& g)
{
    using namespace jorv::synth;
    const auto markColour = [this](int driver) {
        // A mark has the colour of the page its macro acts on, or the accent colour when there is
        // no single page. The range test guards the array index.
        const int pg = driver >= 0 && driver < kMacroCount ? macroPage[static_cast<std::size_t>(driver)] : -1;
        return theme::reshade(pg >= 0 ? pagesNs::pageColour(pg) : accent);
    };
    const juce::Font& font = theme::mono(9.0f, true);
    g.setFont(font);
    for (const auto& c : knobCtls) {
        if (c.page != page || c.driver < 0 || !c.knob->isVisible())
            continue;
        juce::Colour colour = markColour(c.driver);
        if (!c.enabled)
            colour = colour.withMultipliedAlpha(0.38f);
        g.setColour(colour);
        const auto& k = *c.knob;
        // The mark is right-aligned with the knob and starts one pixel above the dial's top,
        // beside the ring.
        const int dialTop = static_cast<int>(std::lround(k.geometry().dial.getY()));
        g.drawText("M" + juce::String(c.driver + 1), k.getX() + k.getWidth() - 16, k.getY() + dialTop - 1, 16, 11,
            juce::Justification::centredRight, false);
    }
    for (const auto& c : selectCtls) {
        // A select is marked only while routed, but a knob is marked whenever a macro drives it.
        if (c.page != page || !c.routed || c.driver < 0 || !c.control().isVisible())
            continue;
        g.setColour(markColour(c.driver));
        const auto& b = c.control().getBounds();
        g.drawText("M" + juce::String(c.driver + 1), b.getX() + b.getWidth() - 18, b.getY() + 1, 16, b.getHeight() - 2,
            juce::Justification::centredRight, false);
    }
}

// ---- Describe ----

juce::String SynthPages::describe() const
{
    using namespace jorv::synth;
    // Covers the current page alone, hidden controls included, so the text also shows what the
    // layout left out.
    juce::String out = "page " + juce::String(std::string(kPages[static_cast<std::size_t>(page)].word));
    for (int row = 0; row < 2; ++row) {
        out << " | row " << (row + 1) << " ringBottom " << rows[static_cast<std::size_t>(row)].ringBottom;
        for (const auto& c : knobCtls) {
            if (c.page != page || c.row != row)
                continue;
            const auto& k = *c.knob;
            const auto dial = k.geometry().dial;
            // The dial's top is given in the host's coordinates by adding this component's own
            // offset. Ring bottoms and select bottoms stay in this component's coordinates.
            out << " " << k.word << ":h" << k.getHeight() << ":d" << static_cast<int>(std::lround(dial.getWidth()))
                << "@" << static_cast<int>(std::lround(dial.getY()) + getY() + k.getY());
            if (c.driver >= 0)
                out << ":M" << (c.driver + 1);
            if (!c.enabled)
                out << ":grey";
            if (!k.isVisible())
                out << ":hidden";
        }
        for (const auto& c : selectCtls) {
            if (c.page != page || c.row != row)
                continue;
            const auto& b = c.control().getBounds();
            out << " [" << selectLabel(c) << ":" << b.getWidth() << "x" << b.getHeight() << ":bottom" << b.getBottom();
            if (c.routed)
                out << ":grey";
            out << "]";
        }
    }
    return out;
}

// ---- MIDI-map targets ----

void SynthPages::registerMapTargets(MapRegistry& registry, std::function<jorv::PlayerState*()> selected)
{
    using namespace jorv::synth;
    static const std::string group = "SELECTED CHANNEL \xc2\xb7 SYNTH";
    // Shared so that each callback below holds the same function object instead of its own copy.
    auto source = std::make_shared<std::function<jorv::PlayerState*()>>(std::move(selected));
    // The player is looked up at each call, so the targets follow the selection and do not use the
    // `player` shown here. An empty function counts as no player.
    const auto playerNow = [source]() -> jorv::PlayerState* { return *source ? (*source)() : nullptr; };

    // The control that shows a parameter, and the label it gives it.
    struct Shown {
        juce::Component* control = nullptr;
        std::string label;
    };
    // Selects are searched before knobs. When the parameter is a control's second one, a bank or
    // an alternative, the tail of its key is added so that the two labels differ. A parameter with
    // no control is labelled by its group and has a null control.
    const auto shownBy = [this](P p) {
        Shown s;
        for (const auto& c : selectCtls) {
            const bool main = c.spec->param == p;
            const bool bank = c.spec->kind == 2 && pagesNs::bankOf(c.spec->param) == p;
            if (!main && !bank)
                continue;
            s.control = &c.control();
            s.label = std::string(kPages[static_cast<std::size_t>(c.page)].word) + " "
                + std::string(kPages[static_cast<std::size_t>(c.page)].cards[static_cast<std::size_t>(c.row)].title)
                + " " + std::string(c.spec->label) + (bank ? " " + pagesUpperTail(spec(p).key) : "");
            return s;
        }
        for (const auto& c : knobCtls) {
            const bool main = c.spec->param == p;
            const bool alt = c.spec->alt != kNoParam && c.spec->alt == p;
            if (!main && !alt)
                continue;
            s.control = c.knob.get();
            s.label = std::string(kPages[static_cast<std::size_t>(c.page)].word) + " "
                + std::string(kPages[static_cast<std::size_t>(c.page)].cards[static_cast<std::size_t>(c.row)].title)
                + " " + std::string(c.spec->label) + (alt ? " " + pagesUpperTail(spec(p).key) : "");
            return s;
        }
        s.label = std::string(spec(p).group) + " " + pagesUpperTail(spec(p).key);
        return s;
    };

    // Each parameter below the macros gets a target, whether or not a page shows it.
    for (int i = 0; i < kFirstMacro; ++i) {
        const P p = static_cast<P>(i);
        const ParamSpec& s = spec(p);
        const Shown shown = shownBy(p);
        // Only a stepped parameter running from exactly 0 to 1 is offered as a toggle.
        const bool toggle = isStepped(p) && s.min == 0.0f && s.max == 1.0f;
        registry.addValue(
            "sel.syn." + std::string(s.key), shown.label, group, toggle ? TargetKind::toggle : TargetKind::value,
            [playerNow, p](float v) {
                // Incoming values are travel from 0 to 1; a non-finite one counts as 0. The write
                // does not call onChange, so a face showing this player sees the new value at its
                // next poll.
                if (auto* pl = playerNow())
                    pl->synth.drive(p, pagesNs::valueAt(p, std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f)));
            },
            [playerNow, p]() -> float {
                auto* pl = playerNow();
                return pl != nullptr ? pagesNs::positionOf(p, pl->synth.effective(p)) : 0.0f;
            },
            shown.control);
    }

    // An extra target for each shape select runs through all ten items with one control, where the
    // shape and bank targets above each cover only their own part.
    for (const auto& c : selectCtls) {
        if (c.spec->kind != 2)
            continue;
        const P shape = c.spec->param;
        const P bank = pagesNs::bankOf(shape);
        const std::string label = std::string(kPages[static_cast<std::size_t>(c.page)].word) + " "
            + std::string(kPages[static_cast<std::size_t>(c.page)].cards[static_cast<std::size_t>(c.row)].title) + " "
            + std::string(c.spec->label) + " + TABLES";
        registry.addValue(
            "sel.syn." + std::string(spec(shape).key) + ".all", label, group, TargetKind::value,
            [playerNow, shape, bank](float v) {
                auto* pl = playerNow();
                if (pl == nullptr)
                    return;
                const MacroMap map = pl->synth.macroMap();
                // The same refusal as in pick, but judged from a fresh map, because the selected
                // player need not be the one this editor polls.
                if (routedByMacro(map, shape) || routedByMacro(map, bank))
                    return;
                const float held = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
                // Splits the travel into ten items: 0.7 gives 6.3, so item 6, stored as bank 2 and
                // shape 4. Reading back gives 6 / 9, about 0.67, so the value returned is the
                // item's own position and not the one sent.
                const int i = std::max(0, static_cast<int>(std::nearbyint(held * 9.0f)));
                if (i > 3)
                    pagesStoreValue(pl->synth, bank, static_cast<float>(std::min(i, 9) - 4));
                pagesStoreValue(pl->synth, shape, static_cast<float>(std::min(i, 4)));
            },
            [playerNow, shape, bank]() -> float {
                auto* pl = playerNow();
                if (pl == nullptr)
                    return 0.0f;
                return static_cast<float>(pagesNs::shapeItem(pl->synth.effective(shape), pl->synth.effective(bank)))
                    / 9.0f;
            },
            &c.control());
    }
}

} // namespace jorv::ui
