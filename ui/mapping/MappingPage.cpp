/*
 * Shows the MIDI map as a settings tab and lets the user change it: chips arm learns, a list shows
 * what is bound, and an editor works on the selected binding. The handlers write straight into the
 * shared MidiMap, save it, then update the view through refresh() for the whole page or
 * rebuildList() for the list and editor. The rows, the selected index and the shown count and
 * armed id are copies that go stale when the map changes, so a timer compares and refreshes.
 * Layout runs the other way: resized() works out the height the content needs and reports it to
 * the scroller, which owns the page through its viewport.
 */
#include "ui/mapping/MappingPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/Icons.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

juce::String fromStd(const std::string& text)
{
    return fromUtf8(text);
}

// A control of a×b centred on a slot cut `w` wide from the left of `row`.
juce::Rectangle<int> slot(juce::Rectangle<int>& row, int w, int a, int b)
{
    // The row loses `w` even when the control is smaller. On a 26 px high row, slot(row, 70, 70,
    // 18) leaves 4 px above and below the pill. The control keeps its full a×b size even if the
    // row had less than `w` left.
    return row.removeFromLeft(w).withSizeKeepingCentre(a, b);
}

} // namespace

// ---- Chips ----

MapChip::MapChip(std::string t, juce::String name, juce::Colour c)
    : target(std::move(t))
    , text(std::move(name))
    , colour(c)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

void MapChip::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, wherever the pointer is by then,
    // so dragging off the chip before letting go cancels the click.
    const auto p = e.getPosition();
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;
    const auto& m = e.mods;
    // Any of the three modifiers selects the clear action, and without an onAltClick handler such
    // a click does nothing; it does not fall through to arming a learn.
    if (m.isRightButtonDown() || m.isCtrlDown() || m.isAltDown()) {
        if (onAltClick)
            onAltClick(target);
    } else if (onClick) {
        onClick(target);
    }
}

void MapChip::paint(juce::Graphics& g)
{
    // Armed wins over bound: a chip that has a binding and is being learned again shows the blue
    // colours and the prompt, not its old binding.
    const bool bound = bindingLabel.isNotEmpty();
    const juce::Colour accent = armed ? theme::blue : theme::reshade(colour);
    g.fillAll(armed || bound ? accent.withAlpha(static_cast<juce::uint8>(0x4C))
                             : (isMouseOver() ? theme::panel3 : theme::panel2));
    const float line = armed ? 2.0f : 1.0f;
    g.setColour(armed ? accent : bound ? accent.withAlpha(static_cast<juce::uint8>(0x8C)) : theme::border);
    // At width 1 the expansion is zero and the half pixel inset stays; at width 2 the expansion of
    // 0.5 cancels the inset, so the armed outline fills the chip's full bounds.
    g.drawRect(getLocalBounds().toFloat().reduced(0.5f).expanded(line * 0.5f - 0.5f), line);
    const int w = getWidth();
    // The two text lines share what is left after 2 px at the top and bottom. A 30 px chip gives e
    // = 26 and two lines of 13; an odd remainder goes to the second line, and a chip under 4 px
    // high gets 0 instead of a negative height.
    const int e = std::max(0, getHeight() - 4);
    g.setColour(bound || armed ? theme::text : theme::dim);
    theme::drawTextLine(
        g, theme::mono(8.5f, true), text, {6, 2, std::max(0, w - 12), e / 2}, juce::Justification::centredLeft);
    g.setColour(armed ? theme::blue : bound ? theme::dim : theme::dim2);
    const juce::String second = armed ? jorv::ui::fromUtf8("MOVE IT\xe2\x80\xa6")
        : bound                       ? bindingLabel
                                      : jorv::ui::fromUtf8("\xe2\x80\x94");
    theme::drawTextLine(g, theme::mono(8.5f, false), second, {6, 2 + e / 2, std::max(0, w - 12), e - e / 2},
        juce::Justification::centredLeft);
}

// ---- The list ----

namespace mapping {

int percentOf(float fraction)
{
    // With the default rounding mode 0.125 gives 12.5 and then 12, while 0.375 gives 37.5 and then
    // 38.
    return static_cast<int>(std::nearbyint(static_cast<double>(fraction) * 100.0)); // halves to even
}

juce::String detailOf(const MidiMap::Binding& b)
{
    // The 0.001 tolerance keeps a range that is full but for float error from being printed. An
    // inverted full range still gets a text, since the INV mark has to show.
    if (!(b.min > 0.001f || b.max < 0.999f || b.invert))
        return {};
    return juce::String(percentOf(b.min)) + "-" + juce::String(percentOf(b.max)) + "%" + (b.invert ? " INV" : "");
}

juce::String statusOf(const MidiMap& map)
{
    // Counts every binding in the map, whereas the list shows one row per registered target. The
    // number can therefore be higher than the number of rows.
    const auto n = map.bindings.size();
    juce::String s = n == 0 ? juce::String("NOTHING MAPPED YET")
                            : juce::String(static_cast<int>(n)) + (n == 1 ? " MAPPING" : " MAPPINGS");
    if (map.devices.empty())
        s << jorv::ui::fromUtf8("  \xc2\xb7  NO CONTROLLER OPEN");
    return s;
}

std::vector<Row> rowsOf(const MapRegistry& registry, const MidiMap& map)
{
    std::vector<Row> out;
    for (const auto& t : registry.all()) {
        // A binding whose target is not registered gets no row, and of several bindings on one
        // target just the first gets one.
        const auto it = std::find_if(
            map.bindings.begin(), map.bindings.end(), [&t](const MidiMap::Binding& b) { return b.target == t.id; });
        if (it == map.bindings.end())
            continue;
        Row r;
        // The row keeps the index into map.bindings, not its own place in the list, because the
        // list is in registry order. The index holds only until the bindings change, so the rows
        // must be rebuilt after each change.
        r.binding = static_cast<int>(it - map.bindings.begin());
        r.group = fromStd(t.group);
        r.label = fromStd(t.label);
        r.control = fromStd(MidiMap::label(it->ctrl));
        // The hint needs at least eight edge counts and not a single mid count: 8 and 0 show it, 7
        // and 0 or 20 and 1 do not.
        r.encoderHint = it->midCount == 0 && it->edgeCount >= 8;
        r.detail = detailOf(*it);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace mapping

// ---- The page ----

MappingPage::MappingPage(MapRegistry& r, MidiMap& m)
    : registry(r)
    , map(m)
{
    midiMapButton = std::make_unique<IconButton>("MIDI MAP", 11.0f, theme::blue);
    midiMapButton->tinted = true;
    midiMapButton->onClick = [this] {
        if (onMidiMap)
            onMidiMap();
    };
    clearAllPill = std::make_unique<Pill>("CLEAR ALL", theme::red);
    clearAllPill->onClick = [this] {
        // Republishing is skipped when there was nothing to clear. The selection needs no reset
        // here, as refresh() looks for the selected binding, fails to find it and drops it.
        if (!map.bindings.empty()) {
            map.bindings.clear();
            map.republish();
        }
        saveMap();
        diag::log("mapping page: clear all");
        refresh();
    };
    pickupPill = std::make_unique<Pill>("PICKUP", theme::blue);
    pickupPill->onClick = [this] {
        map.takeover = MidiMap::Takeover::Pickup;
        saveMap();
        diag::log("mapping page: takeover pickup");
        refresh();
    };
    jumpPill = std::make_unique<Pill>("JUMP", theme::blue);
    jumpPill->onClick = [this] {
        map.takeover = MidiMap::Takeover::Jump;
        saveMap();
        diag::log("mapping page: takeover jump");
        refresh();
    };
    padRowsField = std::make_unique<SelectField>(theme::blue);
    padColsField = std::make_unique<SelectField>(theme::blue);
    for (auto* f : {padRowsField.get(), padColsField.get()})
        for (int i = 1; i <= 8; ++i)
            f->items.add(juce::String(i));
    // The fields hold positions from 0 while the map holds sizes from 1, so choosing the fourth
    // entry (i = 3) means 4 rows. The other dimension is read from the map at the time of the
    // change.
    padRowsField->onChange = [this](int i) { choosePadSize(i + 1, map.padCols); };
    padColsField->onChange = [this](int i) { choosePadSize(map.padRows, i + 1); };
    for (juce::Component* c :
        {static_cast<juce::Component*>(midiMapButton.get()), static_cast<juce::Component*>(clearAllPill.get()),
            static_cast<juce::Component*>(pickupPill.get()), static_cast<juce::Component*>(jumpPill.get()),
            static_cast<juce::Component*>(padRowsField.get()), static_cast<juce::Component*>(padColsField.get())})
        addAndMakeVisible(c);

    for (int n = 1; n <= 8; ++n)
        addChip("focus." + std::to_string(n), juce::String(n), theme::channel[n - 1]).setBounds(0, 0, 1, 1);
    // The registry is read once here, so the "sel." targets must be registered before the page is
    // built. The list differs: it reads the registry again on each rebuild.
    for (const auto& t : registry.all())
        if (t.id.rfind("sel.", 0) == 0)
            addChip(t.id, fromStd(t.label), theme::focus);
    const char* arrows[4][2] = {{"g.up", "\xe2\x86\x91 UP"}, {"g.down", "\xe2\x86\x93 DOWN"},
        {"g.left", "\xe2\x86\x90 LEFT"}, {"g.right", "\xe2\x86\x92 RIGHT"}};
    for (const auto& a : arrows)
        addChip(a[0], jorv::ui::fromUtf8(a[1]), theme::blue);
    addChip("mod.shift", "SHIFT (MIDI)", theme::amber);
    buildPads();

    const auto percent = [](float v) { return juce::String(static_cast<int>(std::nearbyint(v))) + "%"; };
    minField = std::make_unique<NumField>(0.0f, 100.0f, 0.5f, theme::blue);
    maxField = std::make_unique<NumField>(0.0f, 100.0f, 0.5f, theme::blue);
    minField->format = percent;
    maxField->format = percent;
    minField->onChange = [this](float v) {
        if (auto* b = selectedBinding()) {
            // The field works in percent and the binding in fractions: a half percent step from 20
            // to 20.5 stores 0.205. rebuildList() follows because the row's detail text shows the
            // range.
            b->min = v * 0.01f;
            saveMap();
            rebuildList();
        }
    };
    maxField->onChange = [this](float v) {
        if (auto* b = selectedBinding()) {
            b->max = v * 0.01f;
            saveMap();
            rebuildList();
        }
    };
    invertPill = std::make_unique<Pill>("INVERT", theme::blue);
    invertPill->onClick = [this] {
        if (auto* b = selectedBinding()) {
            b->invert = !b->invert;
            // Flipping the direction changes the value a given control position stands for, so
            // under Pickup the binding loses its engaged state; under Jump it is engaged at once.
            b->engaged = map.takeover == MidiMap::Takeover::Jump;
            saveMap();
            syncEditor();
            rebuildList();
        }
    };
    encodingField = std::make_unique<SelectField>(theme::blue);
    encodingField->items = {"ABSOLUTE", "REL: SIGNED BIT", "REL: BIN OFFSET", "REL: 2's COMP"};
    encodingField->onChange = [this](int i) {
        if (auto* b = selectedBinding()) {
            // The chosen position is cast straight to the enum, and syncEditor() casts it back, so
            // the order of the four items has to match the values 0 to 3 of MidiMap::Encoding.
            b->encoding = static_cast<MidiMap::Encoding>(std::clamp(i, 0, 3));
            b->engaged = true;
            saveMap();
            rebuildList();
        }
    };
    pressField = std::make_unique<SelectField>(theme::blue);
    pressField->items = {"TOGGLE", "MOMENTARY"};
    pressField->onChange = [this](int i) {
        if (auto* b = selectedBinding()) {
            // No list rebuild is needed here, since no column of the list shows the press mode.
            b->press = i == 1 ? MidiMap::PressMode::Momentary : MidiMap::PressMode::Toggle;
            saveMap();
        }
    };
    unmapPill = std::make_unique<Pill>("UNMAP", theme::red);
    unmapPill->onClick = [this] {
        // This call does more than feed the log: selectedBinding() first moves `selected` to where
        // the binding is now, and erase() below relies on that index. The pointer is used before
        // the erase, which may leave it pointing at something else.
        if (const auto* b = selectedBinding())
            diag::log("mapping page: unmap " + fromStd(b->target) + " from " + fromStd(MidiMap::label(b->ctrl)));
        map.erase(selected);
        saveMap();
        select(-1);
        refresh();
    };
    for (juce::Component* c :
        {static_cast<juce::Component*>(minField.get()), static_cast<juce::Component*>(maxField.get()),
            static_cast<juce::Component*>(invertPill.get()), static_cast<juce::Component*>(encodingField.get()),
            static_cast<juce::Component*>(pressField.get()), static_cast<juce::Component*>(unmapPill.get())})
        addAndMakeVisible(c);

    // Has to come after every widget is made, because refresh() and the layout it triggers use
    // them all without null checks. It also gives the page its first contentHeight, before anyone
    // can have set onContentHeight.
    refresh();
    startTimer(125);
}

MappingPage::~MappingPage()
{
    // The members are destroyed before the Timer base class, so the timer is stopped while they
    // are all still there.
    stopTimer();
}

std::string MappingPage::armedId() const
{
    return map.learning ? map.learnTarget : std::string();
}

MidiMap::Binding* MappingPage::selectedBinding()
{
    followSelection(); // a learn or removal may have moved the list since the last refresh
    if (selected < 0 || selected >= static_cast<int>(map.bindings.size()))
        return nullptr;
    // The pointer is good only until the bindings are next added to, erased or cleared. Fetch it
    // again in each handler and do not store it.
    return &map.bindings[static_cast<std::size_t>(selected)];
}

void MappingPage::select(int index)
{
    // Any index out of range counts as no selection. The control and target are remembered next to
    // the index because they, not the index, identify the binding later.
    selected = index >= 0 && index < static_cast<int>(map.bindings.size()) ? index : -1;
    if (selected >= 0) {
        selectedCtrl = map.bindings[static_cast<std::size_t>(selected)].ctrl;
        selectedTarget = map.bindings[static_cast<std::size_t>(selected)].target;
    } else {
        selectedTarget.clear();
    }
    syncEditor();
    layoutEditor();
    repaint();
}

void MappingPage::followSelection()
{
    // With nothing selected the remembered control is left as it was; this return keeps it from
    // being matched by accident.
    if (selected < 0)
        return;
    const auto same
        = [this](const MidiMap::Binding& b) { return b.target == selectedTarget && b.ctrl == selectedCtrl; };
    if (selected < static_cast<int>(map.bindings.size()) && same(map.bindings[static_cast<std::size_t>(selected)]))
        return;
    // If binding 3 is selected and binding 1 is erased, index 3 now holds another binding or none,
    // and the search finds the same target and control at 2. When several are identical the first
    // is taken.
    const auto it = std::find_if(map.bindings.begin(), map.bindings.end(), same);
    selected = it == map.bindings.end() ? -1 : static_cast<int>(it - map.bindings.begin());
    if (selected < 0)
        selectedTarget.clear();
}

void MappingPage::wireChip(MapChip& chip)
{
    // `id` refers to the chip's own target string, so the handler must not destroy the chip while
    // it still uses it. refresh() is fine here, as it updates the chips in place and does not
    // rebuild the pads.
    chip.onClick = [this](const std::string& id) {
        // Arming comes before refresh(), which empties chipLearn when it finds no learn pending.
        map.arm(id);
        chipLearn = id;
        diag::log("mapping page: learn " + fromStd(id));
        refresh();
    };
    chip.onAltClick = [this](const std::string& id) {
        map.clearTarget(id);
        saveMap();
        diag::log("mapping page: cleared " + fromStd(id));
        refresh();
    };
}

MapChip& MappingPage::addChip(std::string target, const juce::String& text, juce::Colour colour)
{
    // The target is copied, not moved, since its prefix picks the set below. Whatever is neither
    // "focus." nor "sel." lands in navChips, so the shift chip is laid out in one run with the
    // arrows.
    auto chip = std::make_unique<MapChip>(target, text, colour);
    wireChip(*chip);
    addAndMakeVisible(*chip);
    auto& set = target.rfind("focus.", 0) == 0 ? focusChips : target.rfind("sel.", 0) == 0 ? selChips : navChips;
    set.push_back(std::move(chip));
    // The chip lives on the heap, so the reference stays valid when the vector grows.
    return *set.back();
}

void MappingPage::buildPads()
{
    padChips.clear(); // the old chips go before the new ones are made
    if (map.padRows <= 0 || map.padCols <= 0)
        return;
    for (int r = 0; r < map.padRows; ++r)
        for (int c = 0; c < map.padCols; ++c) {
            // Ids count from 0 and labels from 1: the chip for "g.pad.0.0" reads "1-1". The chips
            // are stored row by row, an order resized() depends on; with 4 columns, chip 5 is row
            // 1, column 1 and reads "2-2".
            auto chip = std::make_unique<MapChip>("g.pad." + std::to_string(r) + "." + std::to_string(c),
                juce::String(r + 1) + "-" + juce::String(c + 1), theme::green);
            wireChip(*chip);
            addAndMakeVisible(*chip);
            padChips.push_back(std::move(chip));
        }
}

void MappingPage::choosePadSize(int wantRows, int wantCols)
{
    const int r = std::clamp(wantRows, 1, 8);
    const int c = std::clamp(wantCols, 1, 8);
    if (r != map.padRows || c != map.padCols) {
        map.padRows = r;
        map.padCols = c;
    }
    saveMap();
    diag::log("mapping page: pad grid " + juce::String(map.padRows) + "x" + juce::String(map.padCols));
    // New chips have neither bounds nor binding labels, so the layout and the refresh must follow.
    // Going from 8x8 to 4x4 removes chips only; the bindings of the pads left out stay in the map.
    buildPads();
    resized();
    refresh();
    // Told last, when the map, the chips and the size fields already agree on the new size.
    if (onPadGrid)
        onPadGrid();
}

void MappingPage::refresh()
{
    if (padRowsField->index != map.padRows - 1) {
        padRowsField->index = map.padRows - 1;
        padRowsField->repaint();
    }
    if (padColsField->index != map.padCols - 1) {
        padColsField->index = map.padCols - 1;
        padColsField->repaint();
    }
    pickupPill->on = map.takeover == MidiMap::Takeover::Pickup;
    jumpPill->on = map.takeover == MidiMap::Takeover::Jump;
    pickupPill->repaint();
    jumpPill->repaint();
    const std::string armed = armedId();
    // No learn is pending any more, whether it completed or was disarmed, so the page gives up its
    // claim. Otherwise hidden() could later end a learn of the same target that was armed
    // elsewhere.
    if (armed.empty())
        chipLearn.clear();
    for (auto* set : {&focusChips, &selChips, &navChips, &padChips})
        for (auto& chip : *set) {
            const juce::String label = fromStd(map.labelForTarget(chip->target));
            const bool isArmed = !armed.empty() && chip->target == armed;
            // Only chips whose look changed are repainted one by one.
            if (label != chip->bindingLabel || isArmed != chip->armed) {
                chip->bindingLabel = label;
                chip->armed = isArmed;
                chip->repaint();
            }
        }
    rebuildList();
    // Records what this refresh showed; timerCallback() compares against these two and would
    // refresh on every tick if they were not updated.
    shownCount = static_cast<int>(map.bindings.size());
    shownArmed = armed;
    repaint();
}

void MappingPage::rebuildList()
{
    // The order matters: the rows come first because resized() sizes the list from their number,
    // and the selection is found again before the editor and paint() use it.
    rows = mapping::rowsOf(registry, map);
    followSelection();
    syncEditor();
    resized();
    repaint();
}

void MappingPage::syncEditor()
{
    const MidiMap::Binding* b = selectedBinding();
    for (juce::Component* c :
        {static_cast<juce::Component*>(minField.get()), static_cast<juce::Component*>(maxField.get()),
            static_cast<juce::Component*>(invertPill.get()), static_cast<juce::Component*>(encodingField.get()),
            static_cast<juce::Component*>(pressField.get()), static_cast<juce::Component*>(unmapPill.get())})
        c->setVisible(b != nullptr);
    if (b == nullptr)
        return;
    const float lo = std::clamp(b->min * 100.0f, 0.0f, 100.0f);
    const float hi = std::clamp(b->max * 100.0f, 0.0f, 100.0f);
    // The values are written to the fields directly, not through their onChange handlers, so
    // showing a binding does not save the map again.
    if (minField->value != lo) {
        minField->value = lo;
        minField->repaint();
    }
    if (maxField->value != hi) {
        maxField->value = hi;
        maxField->repaint();
    }
    invertPill->on = b->invert;
    invertPill->repaint();
    encodingField->index = static_cast<int>(b->encoding);
    pressField->index = b->press == MidiMap::PressMode::Momentary ? 1 : 0;
    // Press mode applies to notes and encoding to everything else, so exactly one of the two
    // fields is enabled for any binding.
    const bool isNote = b->ctrl.type == MidiMap::CtrlType::Note;
    pressField->setEnabled(isNote);
    encodingField->setEnabled(!isNote);
    encodingField->repaint();
    pressField->repaint();
}

void MappingPage::layoutEditor()
{
    // select() can call this before the page has a usable width, when the row is still empty. The
    // controls and gaps below take 550 px; in a narrower row the later fields shrink, because
    // removeFromLeft() hands out no more than is left.
    if (editorRow.getWidth() <= 0 || editorRow.getHeight() <= 0)
        return;
    auto row = editorRow;
    minField->setBounds(row.removeFromLeft(64));
    row.removeFromLeft(6);
    maxField->setBounds(row.removeFromLeft(64));
    row.removeFromLeft(10);
    invertPill->setBounds(slot(row, 70, 70, 18));
    row.removeFromLeft(10);
    encodingField->setBounds(row.removeFromLeft(136));
    row.removeFromLeft(6);
    pressField->setBounds(row.removeFromLeft(104));
    row.removeFromLeft(10);
    unmapPill->setBounds(slot(row, 70, 70, 18));
}

void MappingPage::resized()
{
    const int cw = std::max(0, getWidth() - 32);
    // The height is set far beyond any real content, so cutting pieces from the top does not run
    // out. The page's own height plays no part; the height needed is measured at the end.
    juce::Rectangle<int> area(16, 12, cw, 1 << 20);

    auto title = area.removeFromTop(10);
    statusArea = title.removeFromRight(std::min(cw, 280));
    titleArea = title;
    area.removeFromTop(4);
    auto header = area.removeFromTop(26);
    midiMapButton->setBounds(header.removeFromLeft(120));
    header.removeFromLeft(8);
    clearAllPill->setBounds(slot(header, 88, 88, 18));
    header.removeFromLeft(20);
    pickupPill->setBounds(slot(header, 74, 74, 18));
    header.removeFromLeft(4);
    jumpPill->setBounds(slot(header, 64, 64, 18));
    header.removeFromLeft(12);
    hintArea = header;
    area.removeFromTop(10);
    dividers[0] = area.removeFromTop(1);

    area.removeFromTop(10);
    smartHeading = area.removeFromTop(10);
    area.removeFromTop(2);
    smartNote = area.removeFromTop(14);
    area.removeFromTop(6);
    selectLabel = area.removeFromTop(10);
    area.removeFromTop(4);
    auto focusRow = area.removeFromTop(30);
    for (auto& chip : focusChips) {
        chip->setBounds(focusRow.removeFromLeft(46));
        focusRow.removeFromLeft(4);
    }
    area.removeFromTop(10);

    // Each chip takes 128 px plus a 4 px gap: a content width of 700 gives 5 per line, so 12 chips
    // fill lines of 5, 5 and 2. The minimum of 1 also keeps the loop's step from being 0, which
    // would never end.
    const int perLine = std::max(1, cw / 132);
    for (std::size_t i = 0; i < selChips.size(); i += static_cast<std::size_t>(perLine)) {
        auto line = area.removeFromTop(30);
        for (std::size_t k = i; k < std::min(selChips.size(), i + static_cast<std::size_t>(perLine)); ++k) {
            selChips[k]->setBounds(line.removeFromLeft(128));
            line.removeFromLeft(4);
        }
        area.removeFromTop(4);
    }

    area.removeFromTop(8);
    dividers[1] = area.removeFromTop(1);
    area.removeFromTop(10);
    padHeading = area.removeFromTop(10);
    area.removeFromTop(2);
    padNote = area.removeFromTop(14);
    area.removeFromTop(6);
    auto sizeRow = area.removeFromTop(26);
    sizeLabel = slot(sizeRow, 76, 76, 10);
    padRowsField->setBounds(sizeRow.removeFromLeft(52));
    sizeRow.removeFromLeft(6);
    padColsField->setBounds(sizeRow.removeFromLeft(52));
    sizeRow.removeFromLeft(16);
    moveLabel = slot(sizeRow, 64, 64, 10);
    // The move chips go on under the first of them when the row has no room for the next.
    const int chipsX = sizeRow.getX();
    for (auto& chip : navChips) {
        // The second condition stops the first chip of a line from wrapping, so a very narrow page
        // does not leave blank lines. At a page width of 600 the chips start at x = 282 with 302
        // px left: three fit at 100 px each, then 2 px remain and the fourth moves down.
        if (sizeRow.getWidth() < 96 && sizeRow.getX() > chipsX) {
            area.removeFromTop(8);
            sizeRow = area.removeFromTop(26).withLeft(chipsX);
        }
        chip->setBounds(slot(sizeRow, 96, 96, 30));
        sizeRow.removeFromLeft(4);
    }

    area.removeFromTop(8);
    std::size_t pad = 0;
    // Both limits are checked because the map's pad size could differ from the one the chips were
    // built for; the index then still stays inside padChips.
    for (int r = 0; r < map.padRows && pad < padChips.size(); ++r) {
        auto line = area.removeFromTop(30);
        for (int c = 0; c < map.padCols && pad < padChips.size(); ++c, ++pad) {
            padChips[pad]->setBounds(line.removeFromLeft(60));
            line.removeFromLeft(3);
        }
        area.removeFromTop(3);
    }

    area.removeFromTop(8);
    dividers[2] = area.removeFromTop(1);
    area.removeFromTop(10);
    listHeading = area.removeFromTop(10);
    area.removeFromTop(4);
    // At least 44 px, the height of two rows, so the message for an empty list has its place. Five
    // rows take 110 px.
    listArea = area.removeFromTop(std::max(44, kRowHeight * static_cast<int>(rows.size())));
    area.removeFromTop(10);
    editorHeading = area.removeFromTop(10);
    area.removeFromTop(4);
    editorRow = area.removeFromTop(26);
    layoutEditor();

    const int height = editorRow.getBottom() + 12;
    if (height != contentHeight) {
        // Stored before the callback: if the callback resizes the page and this runs again at the
        // same width, the height is equal and the reporting stops there.
        contentHeight = height;
        if (onContentHeight)
            onContentHeight(height);
    }
}

void MappingPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::seam);
    for (const auto& d : dividers)
        g.fillRect(d);
    const auto left = juce::Justification::centredLeft;
    const auto text = [&g](const juce::Font& f, juce::Colour c, const juce::String& s, juce::Rectangle<int> r) {
        g.setColour(c);
        theme::drawTextLine(g, f, s, r, left);
    };
    const auto& heading = theme::mono(8.0f, true);
    text(heading, theme::dim, "MIDI MAPPING", titleArea);
    text(heading, theme::dim, "SMART CHANNEL", smartHeading);
    text(heading, theme::dim2, "SELECT", selectLabel);
    text(heading, theme::dim, "SCENES PAD GRID", padHeading);
    text(heading, theme::dim2, "ROWS / COLS", sizeLabel);
    text(heading, theme::dim2, "MOVE WINDOW", moveLabel);
    text(heading, theme::dim, "EVERY MAPPING", listHeading);
    text(heading, theme::dim2, "SELECTED MAPPING", editorHeading);
    const auto& note = theme::mono(9.5f, false);
    text(note, theme::dim, "PRESS MIDI MAP, THEN CLICK ANY CONTROL AND MOVE IT ON YOUR CONTROLLER", hintArea);
    text(note, theme::dim2,
        jorv::ui::fromUtf8("ONE KNOB FOR EVERY CHANNEL \xe2\x80\x94 THESE FOLLOW WHICHEVER OF THE EIGHT IS SELECTED"),
        smartNote);
    text(note, theme::dim2,
        jorv::ui::fromUtf8(
            "PADS TRIGGER SNAP \xe2\x80\x94 HOLD SHIFT FOR MIDI. THE ARROWS MOVE THE WINDOW OVER THE GRID."),
        padNote);

    g.setColour(map.devices.empty() ? theme::amber : theme::dim);
    theme::drawTextLine(
        g, theme::mono(9.0f, false), mapping::statusOf(map), statusArea, juce::Justification::centredRight);

    // `rows` is empty when no registered target is bound, which can happen while the map still
    // holds bindings for other targets.
    if (rows.empty()) {
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::mono(10.0f, false),
            jorv::ui::fromUtf8("NO MAPPINGS YET \xe2\x80\x94 PRESS MIDI MAP AND CLICK SOMETHING"),
            listArea.withHeight(44), juce::Justification::centred);
        return;
    }
    juce::String lastGroup;
    bool anyGroup = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = listArea.getY() + kRowHeight * static_cast<int>(i);
        if (y >= listArea.getBottom())
            break;
        const Row& row = rows[i];
        const bool isSelected = row.binding == selected;
        juce::Rectangle<int> r(listArea.getX(), y, listArea.getWidth(), kRowHeight);
        if (isSelected) {
            g.setColour(theme::blue.withAlpha(static_cast<juce::uint8>(0x4C)));
            g.fillRect(r);
        }
        auto cols = juce::Rectangle<int>(listArea.getX() + 4, y, std::max(0, listArea.getWidth() - 8), kRowHeight);
        const auto group = cols.removeFromLeft(std::min(cols.getWidth(), 150));
        const auto label = cols.removeFromLeft(std::min(cols.getWidth(), 160));
        const auto control = cols.removeFromLeft(std::min(cols.getWidth(), 110));
        const auto detail = cols.removeFromLeft(std::min(cols.getWidth(), 90));
        // The group name is printed only where it differs from the row above, which reads as a
        // heading as long as a group's targets were registered together.
        if (!anyGroup || row.group != lastGroup)
            text(theme::mono(8.5f, false), theme::dim2, row.group, group);
        anyGroup = true;
        lastGroup = row.group;
        text(theme::mono(9.5f, false), isSelected ? theme::text : theme::dim, row.label, label);
        text(theme::mono(9.5f, true), isSelected ? theme::blue : theme::text, row.control, control);
        text(theme::mono(8.5f, false), theme::dim2, row.detail, detail);
        // The hint gets what the four columns leave over, which is nothing once the row is down to
        // their 510 px.
        if (row.encoderHint)
            text(theme::mono(8.5f, true), theme::amber,
                jorv::ui::fromUtf8("LOOKS LIKE AN ENCODER \xe2\x80\x94 TRY A REL MODE"), cols);
    }
}

void MappingPage::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Also makes sure the division below starts from a value that is not negative.
    if (!listArea.contains(p))
        return;
    const auto row = static_cast<std::size_t>((p.y - listArea.getY()) / kRowHeight);
    // A single row takes 22 px of the 44 px minimum, so a click 30 px down gives row 1, which does
    // not exist, and is ignored. A click 50 px down a longer list gives 50 / 22 = 2, the third
    // row.
    if (row < rows.size())
        select(rows[row].binding);
}

void MappingPage::visibilityChanged()
{
    if (isVisible())
        refresh();
    else
        hidden();
}

void MappingPage::hidden()
{
    // Only a learn this page armed, still pending, and not taken over by the main window's
    // map mode: a learn armed there must survive the settings window going away.
    if (chipLearn.empty() || !map.learning || map.learnTarget != chipLearn)
        return;
    // Without an inMapMode callback the page assumes map mode is off and ends the learn.
    if (inMapMode && inMapMode())
        return;
    map.disarm();
    diag::log("mapping page: learn of " + fromStd(chipLearn) + " disarmed");
    chipLearn.clear();
    refresh();
}

void MappingPage::timerCallback()
{
    const std::string armed = armedId();
    // A learn that rebinds a target can leave the number of bindings the same; the armed id
    // changes when it ends, so comparing both catches it.
    if (static_cast<int>(map.bindings.size()) != shownCount || armed != shownArmed)
        refresh();
}

// ---- The scroller ----

MappingScroller::MappingScroller(std::unique_ptr<MappingPage> p)
    // A page laid out once already while it was being built knows its height.
    : PageScroller(nullptr, p->contentHeight > 0 ? p->contentHeight : 900)
{
    page = p.get();
    // Connected before the viewport takes the page, so a height reported while the page gets its
    // first real width already reaches the scroller.
    page->onContentHeight = [this](int h) { setContentHeight(h); };
    // The viewport becomes the owner and deletes the page; `page` remains a plain pointer for
    // access. The base class was given the height first, while `p` still held the page.
    viewport.setViewedComponent(p.release(), true);
    PageScroller::visibilityChanged(); // shown with the frame, not before
}

void MappingScroller::visibilityChanged()
{
    // The tab bar shows and hides this frame; the page follows it, refreshing as it shows and
    // dropping its pending learn as it hides.
    PageScroller::visibilityChanged();
    if (page != nullptr && isVisible())
        diag::log("mapping page: shown, " + mapping::statusOf(page->map).toLowerCase());
}

} // namespace jorv::ui
