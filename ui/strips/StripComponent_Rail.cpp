// The strip's rail of mix faders and its play pill, the view chips, the roll row, the view
// switch's operation, the snap hand-off, the EQ and filter faders' sync and the EQ popup.
#include "ui/strips/StripComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/widgets/Knob.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/state/synth/SynthParams.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/state/synth/SynthParams.h"
#include "services/edit/SnapGrid.h"
#include "services/edit/SnapGrid.h"
#include "services/mixer/ChannelText.h"
#include "services/mixer/ChannelText.h"
#include "services/strips/RailRules.h"
#include "services/strips/RailRules.h"
#include "ui/strips/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// The EQ popup: three knobs over one player's resonances and mid frequency.
class EqPopup : public juce::Component {
public:
    // Keeps a reference to the player, and the knob callbacks added by showEqDetail do too, so the
    // PlayerState must outlive the popup.
    explicit EqPopup(PlayerState& p)
        : player(p)
    {
        setSize(154, 62);
    }
    // The knob starts at its default; showEqDetail then puts the player's current value in its
    // place. Knobs are kept in the order they are added, and that order is also their place from
    // left to right.
    void add(const juce::String& name, float minimum, float maximum, float def, juce::Colour colour,
        std::function<juce::String(float)> format, std::function<void(float)> set)
    {
        auto knob = std::make_unique<Knob>(name, minimum, maximum, def, colour);
        knob->value = def;
        knob->format = std::move(format);
        knob->onChange = std::move(set);
        addAndMakeVisible(*knob);
        knobs.push_back(std::move(knob));
    }
    void paint(juce::Graphics& g) override { g.fillAll(theme::panel); }
    void resized() override
    {
        // The constructor's setSize can call this before any knob exists, so the count is held at
        // 1 or more to avoid dividing by zero. Three knobs in a width of 154 get (154 - 16) / 3 =
        // 46 each.
        const int n = std::max<int>(1, static_cast<int>(knobs.size()));
        const int w = (getWidth() - 16) / n;
        for (std::size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds(8 + static_cast<int>(i) * w, 6, w, getHeight() - 12);
    }
    PlayerState& player;
    std::vector<std::unique_ptr<Knob>> knobs;
};

} // namespace

// Shows a value without calling onChange, so following the player's state does not write back to
// it. Values are held to 0 to 1 (1.4 becomes 1), and NaN or infinity becomes 0, since clamp would
// not remove a NaN. A difference within float epsilon causes no repaint.
void StripComponent::setFaderValue(HFader& f, float v)
{
    const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (std::abs(c - f.value) <= std::numeric_limits<float>::epsilon())
        return;
    f.value = c;
    f.repaint();
}

// ---- The rail ----

void StripComponent::buildRail()
{
    // The callbacks read player when they run, not when they are built, so they follow a later
    // change of player and do nothing while none is bound. The write function is captured by value
    // because the parameter is gone once send returns.
    const auto send = [this](HFader& f, std::function<void(PlayerState&, float)> write) {
        f.format = [](float v) { return rail::percentText(v); };
        f.onChange = [this, write](float v) {
            if (player != nullptr)
                write(*player, v);
        };
        // Assigning value does not notify anyone, so onChange is called by hand; without that the
        // fader would show 0 while the player kept the old amount.
        f.onDoubleClick = [&f] {
            f.value = 0.0f;
            f.repaint();
            if (f.onChange)
                f.onChange(0.0f);
        };
    };
    send(dlyFader, [](PlayerState& p, float v) { p.delaySend.set(v); });
    send(revFader, [](PlayerState& p, float v) { p.reverbSend.set(v); });
    send(drvFader, [](PlayerState& p, float v) { p.drive.set(v); });
    send(scFader, [](PlayerState& p, float v) { p.sidechainAmount.set(v); });
    // Like send, but the rest position is the middle, 0.5, and the position is converted to
    // decibels before it is written. syncEq uses rail::bandPosition for the other direction.
    const auto band = [this](HFader& f, std::function<void(PlayerState&, float)> write) {
        f.centred = 1;
        f.value = 0.5f;
        f.format = [](float v) { return channel::bandFormat(v); };
        f.onChange = [this, write](float v) {
            if (player != nullptr)
                write(*player, rail::bandGainDb(v));
        };
        f.onDoubleClick = [&f] {
            f.value = 0.5f;
            f.repaint();
            if (f.onChange)
                f.onChange(0.5f);
        };
    };
    band(highFader, [](PlayerState& p, float db) { p.eq.highGainDb.set(db); });
    band(midFader, [](PlayerState& p, float db) { p.eq.midGainDb.set(db); });
    band(lowFader, [](PlayerState& p, float db) { p.eq.lowGainDb.set(db); });
    filterFader.centred = 1;
    filterFader.value = 0.5f;
    filterFader.format = [this](float v) { return channel::filterFormat(v, player != nullptr && player->mode.get() == 3); };
    // One fader has two jobs. In mode 3 it drives the synth's cutoff and returns, leaving the EQ's
    // filters as they are; in the other modes one position sets both the high-pass and the
    // low-pass frequency.
    filterFader.onChange = [this](float v) {
        if (player == nullptr)
            return;
        if (player->mode.get() == 3) {
            player->synth.drive(synth::FltCutoff, rail::synthCutoff(v));
            return;
        }
        const rail::Cutoffs c = rail::filterCutoffs(v);
        player->eq.hpFreq.set(c.hpHz);
        player->eq.lpFreq.set(c.lpHz);
    };
    filterFader.onDoubleClick = [this] {
        // The rest position depends on the job: the top of the travel for the synth cutoff, the
        // middle for the paired filters.
        const float v = player != nullptr && player->mode.get() == 3 ? 1.0f : 0.5f;
        filterFader.value = v;
        filterFader.repaint();
        if (filterFader.onChange)
            filterFader.onChange(v);
    };
    for (HFader* f : {&dlyFader, &revFader, &drvFader, &scFader, &highFader, &midFader, &lowFader, &filterFader}) {
        f->textColour = theme::dim;
        f->inset = true;
        f->railLook = 1;
        addAndMakeVisible(*f);
    }
    playPill.onClick = [this] {
        if (player == nullptr)
            return;
        // Leaves a command in the atomic instead of changing playState here: 2 when the state is
        // 2, otherwise 1. Relaxed order is enough only for the command's own value; it would not
        // publish other data written beside it.
        player->launchCommand.store(player->playState.get() == 2 ? 2 : 1, std::memory_order_relaxed);
    };
    addAndMakeVisible(playPill);
    // Sets only the fader's position; the player's volume is written when the fader reports a
    // change, through volumeOfFader.
    volumeFader.value = 0.85f;
    volumeFader.label = "VOL";
    volumeFader.rail = true;
    volumeFader.onChange = [this](float v) {
        if (player != nullptr)
            player->volume.set(volumeOfFader(v));
    };
    addAndMakeVisible(volumeFader);
}

void StripComponent::layoutRail(juce::Rectangle<int> area)
{
    const strip::RailOut out = strip::rail(area);
    // The order must match the faderShown and faders arrays of strip::rail, which are read by the
    // same index below. It differs from the order of the list in buildRail, so the two cannot be
    // swapped.
    HFader* faders[] = {&highFader, &midFader, &lowFader, &filterFader, &dlyFader, &revFader, &drvFader, &scFader};
    // The rail places its rows itself; the row only draws the lines between them: each cell's
    // rectangle is its row with the line above and below it, and the top edge closes the first.
    railRow.clear();
    railRow.vertical = 1;
    railRow.edgeTop = true;
    // The cell and its rectangle are added together, because bounds must hold one entry for each
    // cell in the same order. The rectangle grows by one pixel at each end: a row at y 100 with
    // height 20 is stored as y 99 with height 22.
    const auto addRow = [this](juce::Component* c, int length, juce::Rectangle<int> placed) {
        c->setBounds(placed);
        railRow.add(nullptr, length, false);
        railRow.bounds.push_back(placed.withY(placed.getY() - 1).withHeight(placed.getHeight() + 2));
    };
    for (int i = 0; i < 8; ++i) {
        faders[i]->setVisible(out.faderShown[static_cast<std::size_t>(i)]);
        // A hidden fader adds no cell, so a row's index in railRow is not the fader's index.
        if (out.faderShown[static_cast<std::size_t>(i)])
            addRow(faders[i], out.rowHeight, out.faders[static_cast<std::size_t>(i)]);
    }
    NumField& pitch = *controls->pitchField;
    // The field belongs to the controls, but the rail shows and places it, and hides it when
    // strip::rail gives it no rectangle.
    pitch.setVisible(out.pitch.has_value());
    if (out.pitch)
        addRow(&pitch, out.rowHeight, *out.pitch);
    addRow(&playPill, out.playHeight, out.play);
    // Set by hand because the row's own layout is not called here.
    railRow.area = area;
    volumeFader.label = "VOL";
    volumeFader.labelHeight = out.rowHeight;
    volumeFader.setBounds(out.volume);
    // Appends to the list that layoutHeader clears, so the header must be laid out first in each
    // pass; running this alone again would add the names a second time.
    for (const juce::String& name : out.names)
        headerCellNames.add(name);
    // A sidechain source lights the SC fader, except in mode 4 with a key source of 2.
    const bool scLit = player != nullptr && player->isSidechainSource.get()
        && !(player->mode.get() == 4 && player->kit.keySource.get() == 2);
    if (scFader.lit != scLit) {
        scFader.lit = scLit;
        scFader.repaint();
    }
}

// ---- The view chips ----

void StripComponent::buildViewChips()
{
    // The target is read at the press, so one pair of chips serves both the roll and the waveform
    // as rollZoomTarget changes.
    zoomInChip.onClick = [this] {
        if (rollZoomTarget)
            zoomRoll(true);
        else
            zoomWaveform(true);
    };
    zoomOutChip.onClick = [this] {
        if (rollZoomTarget)
            zoomRoll(false);
        else
            zoomWaveform(false);
    };
    gridChip.on = true;
    gridChip.onClick = [this] {
        gridChip.on = !gridChip.on;
        gridChip.repaint();
        pushSnap();
    };
    for (ViewChip* c : {&zoomInChip, &zoomOutChip, &gridChip})
        addChildComponent(*c);
    nameBox.onClick = [this] { pressName(false); };
    addAndMakeVisible(nameBox);
    snapField.items = snapGridItems();
    // Limited to the six choices pushSnap can index, so a preference outside that range cannot
    // select a missing one. It is also the choice a double click returns to.
    const int grid = std::clamp(GeneralPrefs::current().gridIndex, 0, 5);
    snapField.index = grid;
    snapField.doubleClickChoice = grid;
    snapField.onChange = [this](int) { pushSnap(); };
    addChildComponent(snapField);
}

// At zoom z the view spans lengthBeats / z beats. Each press multiplies or divides the zoom by
// 1.6: with 16 beats, zoom 2 shows 8 and one step in gives 3.2, which shows 5. A held span
// overrides the step, so 16 beats with 4 held give zoom 4 in either direction.
void StripComponent::zoomRoll(bool in)
{
    if (roll == nullptr)
        return;
    auto& r = *roll;
    const double L = r.lengthBeats;
    const double C = r.scrollExtent();
    const auto [zMin, zMax] = r.zoomRange();
    double z = r.heldSpan > 0.0 ? L / r.heldSpan : (in ? r.zoom * 1.6 : r.zoom / 1.6);
    z = std::clamp(z, zMin, zMax);
    r.zoom = z;
    // Keeps the view's right edge within the scroll extent: an extent of 16 with 8 beats shown
    // allows a start of 8 at most. The inner max covers a view longer than the extent, where the
    // upper bound would fall below the lower one and clamp would be undefined.
    r.viewStart = std::clamp(r.viewStart, 0.0, std::max(0.0, C - L / z));
    if (r.onViewChanged)
        r.onViewChanged();
    r.repaint();
}

void StripComponent::zoomWaveform(bool in)
{
    if (waveform == nullptr)
        return;
    auto& w = *waveform;
    if (in) {
        w.zoomIn();
        return;
    }
    w.zoomOut();
}

// Sends the chip's state and the chosen division to the roll and the waveform, which use different
// units: beats for the roll, bars for the waveform. Without a waveform it returns before either is
// reached.
void StripComponent::pushSnap()
{
    if (waveform == nullptr)
        return;
    const double division = kSnapDivisions[static_cast<std::size_t>(std::clamp(snapField.index, 0, 5))];
    if (roll != nullptr) {
        // Four beats to the bar: a division of 1/16 becomes 0.25 beats. The negated test replaces
        // zero, negative and NaN steps alike.
        double step = division * 4.0;
        if (!(step > 0.0))
            step = 0.25;
        if (roll->snap != gridChip.on || roll->gridBeats != step) {
            roll->snap = gridChip.on;
            roll->gridBeats = step;
            roll->repaint();
        }
    }
    // In mode 2 the waveform follows the player's slice grid, counted in 32nds of a bar, instead
    // of the snap field: 8 gives 0.25. Anything below 1 counts as 1. The roll above keeps using
    // the field.
    double bars = player != nullptr && player->mode.get() == 2 ? std::max(1, player->sliceGridDiv32.get()) / 32.0 : division;
    if (!(bars > 0.0))
        bars = 0.25;
    waveform->setSnap(gridChip.on, static_cast<float>(bars));
}

void StripComponent::setSnap(bool on, int choice)
{
    if (gridChip.on != on) {
        gridChip.on = on;
        gridChip.repaint();
    }
    if (snapField.index != choice) {
        snapField.index = choice;
        snapField.repaint();
    }
    // Pushed even when both values were already set, so a roll or waveform that lacks them still
    // receives them.
    pushSnap();
}

// ---- The roll row ----

void StripComponent::buildRollRow()
{
    quantFader.format = [](float v) { return rail::percentText(v); };
    quantFader.onPress = [this] {
        if (roll != nullptr)
            roll->beginQuantize();
    };
    quantFader.onChange = [this](float v) {
        if (roll != nullptr)
            roll->applyQuantize(v);
    };
    // Applies zero first and empties quantizeOrigins afterwards, so the origins are still in place
    // during the call.
    quantFader.onDoubleClick = [this] {
        quantFader.value = 0.0f;
        quantFader.repaint();
        if (roll != nullptr) {
            roll->applyQuantize(0.0f);
            roll->quantizeOrigins.clear();
        }
    };
    times2Pill.onClick = [this] {
        if (roll != nullptr)
            roll->scaleLoop(2.0);
    };
    halfPill.onClick = [this] {
        if (roll != nullptr)
            roll->scaleLoop(0.5);
    };
    viewFader.format = [this](float) { return roll != nullptr ? juce::String(roll->viewLabel()) : juce::String(); };
    // Changes made while syncRollFaders is running are ignored; otherwise displaying the roll's
    // state would set it again.
    viewFader.onChange = [this](float v) {
        if (syncing || roll == nullptr)
            return;
        auto& r = *roll;
        const double L = r.lengthBeats;
        const double C = r.scrollExtent();
        const auto [zMin, zMax] = r.zoomRange();
        const double t = std::clamp(static_cast<double>(v), 0.0, 1.0);
        // The fader moves the zoom by ratio, not by difference: in a range of 1 to 16 the middle
        // gives 4, not 8.5. The logarithm needs a lower limit above 0, and the clamp removes
        // rounding past the ends.
        const double zf = std::clamp(std::exp(std::log(zMin) + (std::log(zMax) - std::log(zMin)) * t), zMin, zMax);
        // A held span decides the zoom whatever the fader says; the fader's own zoom, zf, still
        // decides where the view starts below.
        const double z = r.heldSpan > 0.0 ? std::clamp(L / r.heldSpan, zMin, zMax) : zf;
        r.zoom = z;
        // Centres the view on the loop's middle. A 16-beat loop at 0 with zf 4 shows 4 beats from
        // 8 - 2 = 6. The next line keeps the start at 0 or later and the view's end within the
        // extent.
        const double x = r.loopStartBeats + L / 2.0 - (L / zf) / 2.0;
        r.viewStart = x < 0.0 ? 0.0 : std::min(x, std::max(0.0, C - L / z));
        r.repaint();
    };
    rowsFader.format = [this](float) { return roll != nullptr ? juce::String(roll->rowCount) : juce::String(); };
    rowsFader.onChange = [this](float v) {
        if (syncing || roll == nullptr)
            return;
        auto& r = *roll;
        // The fader runs backwards: 0 asks for 49 rows, 1 for 5 and the middle for 27.
        // syncRollFaders uses the inverse, so the 5 and 44 must agree in both places.
        const int target = static_cast<int>(std::lround(5.0 + (1.0 - std::clamp(static_cast<double>(v), 0.0, 1.0)) * 44.0));
        // The number of rows that fit at 7 pixels each, at least 5: a height of 144 without a
        // reserve gives 140 / 7 = 20.
        const int fit = std::max(5, std::max(1, r.getHeight() - 4 - r.bottomReserve) / 7);
        // Rows can grow only to what fits, unless more are already shown, in which case the
        // present count is the ceiling. With 20 fitting, 16 shown and 27 asked for, n is 20 and
        // zoomRows receives the difference, 4.
        const int n = std::min(std::min(std::max(fit, r.rowCount), target), 49);
        r.zoomRows(n - r.rowCount);
    };
    rowsFader.onDoubleClick = [this] {
        if (roll == nullptr)
            return;
        roll->autoFit = true;
        roll->autoFitRows();
        roll->repaint();
    };
    for (juce::Component* c : {static_cast<juce::Component*>(&quantFader), static_cast<juce::Component*>(&times2Pill),
             static_cast<juce::Component*>(&halfPill), static_cast<juce::Component*>(&viewFader),
             static_cast<juce::Component*>(&rowsFader)})
        addChildComponent(*c);
}

// A control without a rectangle in the result is hidden, so strip::rollRow decides both what shows
// and where. The early return hides all five, because a control left visible would keep its old
// bounds.
void StripComponent::layoutRollRow(juce::Rectangle<int> area, bool visible)
{
    if (!visible) {
        for (juce::Component* c : {static_cast<juce::Component*>(&quantFader), static_cast<juce::Component*>(&times2Pill),
                 static_cast<juce::Component*>(&halfPill), static_cast<juce::Component*>(&viewFader),
                 static_cast<juce::Component*>(&rowsFader)})
            c->setVisible(false);
        return;
    }
    const strip::RollRowOut out = strip::rollRow(area, player != nullptr && player->mode.get() == 4);
    const auto place = [](juce::Component& c, const std::optional<juce::Rectangle<int>>& r) {
        c.setVisible(r.has_value());
        if (r)
            c.setBounds(*r);
    };
    place(viewFader, out.view);
    place(rowsFader, out.rows);
    place(times2Pill, out.times2);
    place(halfPill, out.half);
    place(quantFader, out.quant);
}

// Turns the roll's zoom and row count back into fader positions, the inverse of the handlers in
// buildRollRow: zoom 4 in a range of 1 to 16 gives 0.5, and so do 27 rows.
void StripComponent::syncRollFaders()
{
    if (roll == nullptr)
        return;
    syncing = true;
    const auto& r = *roll;
    const auto [zMin, zMax] = r.zoomRange();
    const double range = std::log(zMax) - std::log(zMin);
    // When both zoom limits are equal the range is 0, and the position is set to 0 instead of
    // dividing by it.
    const float view
        = range < 1e-9 ? 0.0f : static_cast<float>(std::clamp((std::log(r.zoom) - std::log(zMin)) / range, 0.0, 1.0));
    const float rows = std::clamp(1.0f - static_cast<float>(r.rowCount - 5) / 44.0f, 0.0f, 1.0f);
    setFaderValue(viewFader, view);
    setFaderValue(rowsFader, rows);
    // Repainted even when the position is unchanged, because the texts come from the roll, and
    // viewLabel or rowCount can differ at the same position.
    viewFader.repaint();
    rowsFader.repaint();
    syncing = false;
}

// Returns early only when the stored view, the switch's cells and the roll's actual visibility all
// agree. Testing rollView alone would skip the layout for a roll that was created or hidden since.
void StripComponent::setRollView(bool wantRoll)
{
    const bool switchShows = viewSwitch.rollLit == wantRoll || besideShown;
    // With the engine wanted, the roll should be visible exactly when it stands beside the engine;
    // a strip without a roll counts as settled. With the roll wanted, it must exist and be
    // visible.
    const bool settled = wantRoll ? roll != nullptr && roll->isVisible()
                                  : roll == nullptr || roll->isVisible() == besideShown;
    if (wantRoll == rollView && switchShows && settled)
        return;
    rollView = wantRoll;
    // Side by side, both views show, so the cells are left alone rather than reduced to one.
    if (!besideShown) {
        viewSwitch.engineLit = !wantRoll;
        viewSwitch.rollLit = wantRoll;
        viewSwitch.repaint();
    }
    if (onViewChanged)
        onViewChanged(index);
    resized();
    // Follows the layout, so the faders are read from the roll after it has been placed.
    syncRollFaders();
    repaint();
}

// ---- EQ and filter ----

void StripComponent::syncEq()
{
    if (player == nullptr)
        return;
    setFaderValue(highFader, rail::bandPosition(player->eq.highGainDb.get()));
    setFaderValue(midFader, rail::bandPosition(player->eq.midGainDb.get()));
    setFaderValue(lowFader, rail::bandPosition(player->eq.lowGainDb.get()));
    // Set to the opposite of the present mode on purpose, so syncFilter sees a change and
    // refreshes the label, the centring and the position. Without it, a strip outside mode 3 would
    // return early there and keep its old position.
    cachedSynthFilter = player->mode.get() != 3;
    syncFilter();
}

// In mode 3 the cutoff is read on each call, since the effective value can move by itself. In
// other modes the position is refreshed only when the mode has changed or syncEq forces it.
void StripComponent::syncFilter()
{
    if (player == nullptr)
        return;
    const bool s = player->mode.get() == 3;
    if (s != cachedSynthFilter) {
        cachedSynthFilter = s;
        const juce::String label = s ? "CUTOFF" : "FILTER";
        if (filterFader.label != label) {
            filterFader.label = label;
            filterFader.repaint();
        }
        const int centred = s ? 0 : 1;
        if (filterFader.centred != centred) {
            filterFader.centred = centred;
            filterFader.repaint();
        }
    } else if (!s) {
        return;
    }
    // A fader being dragged is left alone, so the update does not pull it away from the mouse. The
    // label and centring above are already updated by then.
    if (filterFader.isMouseButtonDown())
        return;
    float p = 0.5f;
    if (s) {
        const float c = player->synth.effective(synth::FltCutoff);
        // A cutoff that is not finite is shown as 20000, not passed on, where it would end up at
        // position 0 through setFaderValue.
        p = rail::synthCutoffPosition(std::isfinite(c) ? c : 20000.0f);
    } else {
        p = rail::filterPosition(player->eq.hpFreq.get(), player->eq.lpFreq.get());
    }
    setFaderValue(filterFader, p);
}

// The callbacks hold the player that was bound when the popup opened, so the knobs keep acting on
// it even if the strip is given another one.
void StripComponent::showEqDetail()
{
    if (player == nullptr)
        return;
    auto popup = std::make_unique<EqPopup>(*player);
    PlayerState& p = *player;
    const juce::Colour c = theme::reshade(colour);
    popup->add("HP Q", 0.0f, 1.0f, 0.0f, c, [](float v) { return rail::resonanceText(v); },
        [&p](float v) { p.eq.hpRes.set(v); });
    // The knob works on a position from 0 to 1, and the frequency is derived from it for both the
    // text and the player. Its starting value below therefore goes through the inverse,
    // midPosition.
    popup->add("MID", 0.0f, 1.0f, 0.5f, c, [](float v) { return rail::midText(rail::midFrequency(v)); },
        [&p](float v) { p.eq.midFreq.set(rail::midFrequency(v)); });
    popup->add("LP Q", 0.0f, 1.0f, 0.0f, c, [](float v) { return rail::resonanceText(v); },
        [&p](float v) { p.eq.lpRes.set(v); });
    // The indices follow the order of the add calls above. The values are assigned directly,
    // without onChange, so opening the popup does not alter the player.
    popup->knobs[0]->value = std::clamp(p.eq.hpRes.get(), 0.0f, 1.0f);
    popup->knobs[1]->value = rail::midPosition(p.eq.midFreq.get());
    popup->knobs[2]->value = std::clamp(p.eq.lpRes.get(), 0.0f, 1.0f);
    popup->setSize(154, 62);
    // Ownership of the popup passes to the call-out box, and the call returns at once, so popup
    // must not be used afterwards. With no parent given, the box sits on the desktop, which is why
    // the gear's bounds are in screen coordinates.
    juce::CallOutBox::launchAsynchronously(std::move(popup), gear.getScreenBounds(), nullptr);
}

} // namespace jorv::ui
