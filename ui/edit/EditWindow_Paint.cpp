// The edit window's own painting (the panel's backdrop and title, the empty face pane and
// the whole piano roll) and the placing of its children.
#include "ui/edit/EditWindow.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/NoteDrawing.h"
#include "jorv/library/KitPadTable.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Draws the panel's backdrop and title and the piano roll, and gives the window's children their
// bounds. Painting and layout share one geometry: rows count from the top while semitones count
// from the bottom, the note area starts 18 pixels down, and beats become pixels through beatsToX.
// paint() asks splitPlan() whether face and roll stand side by side, and resized() takes the same
// plan once in layoutMeasures() and hands it to the region methods. Some steps depend on earlier
// ones, since areas read back from the faces are valid after the faces have been laid out.
// notesCaption is set by the layout and read by the painting.
juce::String trimmedNumber(double value, int decimals)
{
    juce::String t(value, decimals);
    // Zeros go first and stop at the point, then the point goes: 1.00 becomes 1. and then 1, and
    // 10.00 becomes 10. Without the test for a point, a plain 10 would lose its own zero.
    if (t.containsChar('.')) {
        t = t.trimCharactersAtEnd("0");
        t = t.trimCharactersAtEnd(".");
    }
    return t;
}

// Takes a pitch class from 0 (C) to 11 (B), so callers must fold negative semitones into that
// range first.
bool blackKey(int pc)
{
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Moves each channel two sevenths of the way to black in the light theme, or to white otherwise,
// so the outline stands out from the fill. A channel of 140 becomes 100 in light and 173 in dark.
// The products are computed as int, so they can't overflow a byte. The alpha of 0xcc is scaled
// again by paintNotes.
juce::Colour outlineOf(juce::Colour c)
{
    const auto f = [](juce::uint8 v, bool light) {
        return static_cast<juce::uint8>(light ? v * 5 / 7 : 255 - (255 - v) * 5 / 7);
    };
    const bool light = theme::mode() == theme::light;
    return juce::Colour(f(c.getRed(), light), f(c.getGreen(), light), f(c.getBlue(), light))
        .withAlpha(juce::uint8(0xcc));
}

} // namespace

// The roll's hint: the modifiers as this platform has them.
const char* const kRollHint
    = "click to write a note  \xc2\xb7  drag to select  \xc2\xb7  double-click to delete  \xc2\xb7  "
      "drag its right edge for length  \xc2\xb7  Alt-drag to copy  \xc2\xb7  "
      "Ctrl+Alt-drag for velocity  \xc2\xb7  Shift or Ctrl adds to a selection";

// Leaves box untouched when it returns false, so callers must test the result before using it.
// With bottomRow -2 and 17 rows, semitone 0 falls in row 14 from the top.
bool EditWindow::noteBox(const Note& n, juce::Rectangle<int>& box) const
{
    const int r = rowCount();
    if (n.semi < bottomRow || n.semi >= bottomRow + r)
        return false;
    // The test is on overlap, so a note that began before the left edge still shows while its end
    // reaches the view.
    if (scrollBeats > n.start + n.len || n.start > scrollBeats + visibleBeats())
        return false;
    const int row = bottomRow + r - 1 - n.semi;
    const int top = rowTop(row);
    const int rh = std::max(1, rowTop(row + 1) - top);
    const int x = beatsToX(n.start);
    const int w = beatsToX(n.start + n.len) - x;
    // The box starts a pixel below the row's top and is three pixels shorter than the row, which
    // keeps notes in neighbouring rows apart. Very short notes stay 3 pixels wide so they can
    // still be seen.
    box = {x, top + 1, w < 4 ? 3 : w, rh <= 3 ? 0 : rh - 3};
    return true;
}

// Judged by where the note starts: one that starts inside the loop and rings past its end stays at
// full strength. The end is exclusive, so with a loop of 4 beats from beat 4 a note at 8 is
// dimmed, while the small tolerance keeps a note at 4 bright despite rounding.
float EditWindow::noteDim(const Note& n) const
{
    if (n.start < loopStartBeats - 1e-9 || n.start >= loopStartBeats + loopBeats)
        return 0.34f;
    return sliceRows && n.semi >= 0 && n.semi >= sliceCount ? 0.34f : 1.0f;
}

// A bar is taken as four beats, so 6 beats read 1.5 BARS. The singular needs exactly one bar.
juce::String EditWindow::loopLabel(double beats)
{
    const double bars = beats / 4.0;
    return trimmedNumber(bars, 2) + (bars == 1.0 ? " BAR" : " BARS");
}

// Floor rather than integer division, which would round towards zero and put semitone -1 in octave
// 0 instead of -1.
juce::String EditWindow::keyLabel(int semitone)
{
    return "C" + juce::String(static_cast<int>(std::floor(semitone / 12.0)));
}

void EditWindow::paintPanel(juce::Graphics& g)
{
    const int p = panelWidth(), h = getHeight();
    g.setColour(theme::panel2);
    g.fillRect(0, 0, p, h);
    g.setColour(theme::seam);
    g.fillRect(p - 1, 0, 1, h);
    faces->paintCaptions(g);
    if (!notesCaption.isEmpty()) {
        g.setColour(theme::dim2);
        g.setFont(theme::mono(8.0f, true));
        g.drawText("NOTES", notesCaption, juce::Justification::centredLeft, false);
    }
    const auto title = faces->nameArea();
    if (title.getWidth() >= 1 && title.getHeight() >= 1) {
        // The title follows the play mode: 3 shows the synth's own name, 4 the kit's, and other
        // modes the name given to the player. -1 stands for no player and falls to the last case.
        const int m = player != nullptr ? player->mode.get() : -1;
        juce::String name = playerName;
        if (m == 3 && player != nullptr)
            name = fromUtf8(player->synth.name());
        else if (m == 4)
            name = kitName.isEmpty() ? juce::String("NEW KIT") : kitName;
        g.setColour(theme::reshade(colour));
        g.setFont(theme::font(11.0f, true));
        g.drawText((fillView && mode == roll ? "FILL " : "") + name, title, juce::Justification::centredLeft, true);
    }
}

void EditWindow::paint(juce::Graphics& g)
{
    g.fillAll(theme::panel);
    paintPanel(g);
    const SplitPlan plan = splitPlan();
    // Side by side, both halves are painted whatever the mode is, so the early return for a lone
    // face must stay in the other branch.
    if (plan.beside) {
        paintFaceBeside(g, plan);
    } else if (mode == face) {
        paintFaceAlone(g);
        return;
    }
    paintRoll(g);
}

void EditWindow::paintFaceBeside(juce::Graphics& g, const SplitPlan& plan)
{
    // A sample's face pane sunken (a synth or kit face paints its own), and the divider.
    const int h = getHeight();
    const int m = player != nullptr ? player->mode.get() : -1;
    if (m != 3 && m != 4) {
        g.setColour(theme::sunken);
        g.fillRect(facePane());
    }
    // Six pixels in is the middle column of the 13-pixel grip that resized() places here, and the
    // same x it keeps in gripX.
    const int x = panelWidth() + plan.faceWidth + 6;
    g.setColour(theme::seam);
    g.fillRect(x, 0, 1, h);
    g.setColour(theme::borderStrong);
    g.fillRect(x, 0, 1, h);
}

void EditWindow::paintFaceAlone(juce::Graphics& g)
{
    // A sample's face pane sunken, saying so when no player is bound.
    const int m = player != nullptr ? player->mode.get() : -1;
    if (m != 3 && m != 4) {
        g.setColour(theme::sunken);
        g.fillRect(facePane());
        if (waveform == nullptr) {
            g.setColour(theme::dim2);
            g.setFont(theme::font(12.0f, false));
            g.drawText("no player", facePane(), juce::Justification::centred, true);
        }
    }
}

void EditWindow::paintRoll(juce::Graphics& g)
{
    const juce::Colour c = theme::reshade(colour);
    const int nl = noteLeft(), nw = noteWidth(), u = rowArea();
    g.setColour(theme::sunken);
    g.fillRect(nl, 18, nw, u);
    paintRows(g);
    paintLoopRuler(g, c);

    // Everything below stays inside the note area.
    juce::Graphics::ScopedSaveState save(g);
    // The clip comes after the rows and the ruler because the keys lie left of the note area and
    // the ruler above it. From here on the order is the stacking: the shade covers the grid but
    // not the notes, and the playhead and marquee lie on top.
    g.reduceClipRegion(nl, 18, nw, u);
    paintGrid(g);
    paintOutsideLoop(g, c);
    paintNotes(g, c);
    paintPlayhead(g);
    paintMarquee(g);
    if (notes.empty()) {
        g.setColour(theme::dim2);
        g.setFont(theme::font(10.0f, false));
        g.drawText(
            juce::CharPointer_UTF8(kRollHint), juce::Rectangle<int>(nl, 18, nw, u), juce::Justification::centred, true);
    }
}

void EditWindow::paintRows(juce::Graphics& g)
{
    // Rows and keys: semitones on piano keys with the Cs named, or slices and pads numbered
    // (a kit's pads named), those past the count shaded.
    const int nl = noteLeft(), nw = noteWidth();
    const int r = rowCount();
    for (int n = 0; n < r; ++n) {
        // Row 0 is the top one and holds the highest semitone, the reverse of bottomRow's
        // direction.
        const int v = bottomRow + r - 1 - n;
        const int y = rowTop(n);
        // Measured to the next row's top rather than from a fixed height, so rounding leaves no
        // gaps between rows.
        const int rawH = rowTop(n + 1) - y;
        const int rh = std::max(1, rawH);
        const juce::Rectangle<int> key = kitMode ? juce::Rectangle<int>(nl - 52, y, 50, rh == 1 ? 1 : rh - 1)
                                                 : juce::Rectangle<int>(nl - 26, y, 24, rh == 1 ? 1 : rh - 1);
        bool strong = false;
        if (!sliceRows) {
            // The remainder of a negative number is negative in C++, hence the second fold: -2
            // gives 10, a black key.
            const int pc = ((v % 12) + 12) % 12;
            g.setColour(blackKey(pc) ? theme::sunken : theme::panelHi);
            g.fillRect(nl, y, nw, rh);
            g.setColour(v == 0            ? theme::red
                    : v == 12 || v == -12 ? theme::blue
                    : blackKey(pc)        ? theme::keyBlack
                                          : theme::keyWhite);
            g.fillRect(key);
            if (pc == 0) {
                g.setColour(theme::keyBlack);
                g.setFont(theme::font(8.0f, true));
                g.drawText(keyLabel(v), key, juce::Justification::centred, false);
            }
            // The line is drawn at the row's top edge, so marking B puts the strong line between
            // it and the C above, where the octave changes.
            strong = pc == 11;
        } else {
            // Compared with zero and not with 1, because an odd negative row leaves -1.
            const bool odd = (v % 2) != 0;
            const bool missing = v >= sliceCount;
            g.setColour(odd ? theme::sunken : theme::panelHi);
            g.fillRect(nl, y, nw, rh);
            if (missing) {
                g.setColour(theme::sunken.withAlpha(juce::uint8(0x99)));
                g.fillRect(nl, y, nw, rh);
            }
            g.setColour((odd ? theme::keyBlack : theme::keyWhite).withMultipliedAlpha(missing ? 0.35f : 1.0f));
            g.fillRect(key);
            const juce::Colour label = odd ? theme::keyWhite : theme::keyBlack;
            // The bound of 8 guards the index into the pad table. A named pad too low for its text
            // stays blank, as the nested test keeps it from falling through to the number.
            if (kitMode && v >= 0 && v < 8) {
                if (rawH > 8) {
                    g.setColour(label);
                    g.setFont(theme::mono(8.0f, true));
                    g.drawText(juce::String(library::kKitPadTable[static_cast<std::size_t>(v)].name).toUpperCase(), key,
                        juce::Justification::centred, false);
                }
            } else if (rawH > 7) {
                g.setColour(label.withAlpha(missing ? 0.4f : 1.0f));
                g.setFont(theme::font(8.0f, true));
                g.drawText(juce::String(v + 1), key, juce::Justification::centred, false);
            }
            // Counting from 0, row 3 is the fourth, so its top line closes a group of four.
            strong = v % 4 == 3;
        }
        if (nw > 0) {
            g.setColour(strong ? theme::gridOct : theme::gridRow);
            g.fillRect(nl, y, nw, 1);
        }
    }
}

void EditWindow::paintLoopRuler(juce::Graphics& g, juce::Colour c)
{
    // The ruler with the loop bar and its braces.
    const int nl = noteLeft(), nw = noteWidth();
    const int xs = beatsToX(loopStartBeats);
    const int xe = beatsToX(loopStartBeats + loopBeats);
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(nl, 0, nw, 14);
    g.setColour(theme::sunken);
    g.fillRect(nl, 3, nw, 8);
    const int w = xe - xs;
    // A loop too short to see at this zoom still gets a bar of 3 pixels, on which both braces
    // coincide.
    const int drawn = w < 4 ? 3 : w;
    const auto isBrace = [](DragKind k) { return k == loopStart || k == loopEnd || k == loopMove; };
    // The bar brightens for a hover or drag on either brace or the bar itself, while a brace
    // lights up just for its own kind.
    g.setColour(c.withAlpha(juce::uint8(isBrace(dragKind) || isBrace(braceHover) ? 0xb8 : 0x85)));
    g.fillRect(xs, 3, drawn, 8);
    if (w > 45) {
        g.setColour(theme::onAccent);
        g.setFont(theme::mono(8.0f, true));
        g.drawText(loopLabel(loopBeats), xs, 3, drawn, 8, juce::Justification::centred, false);
    }
    for (const DragKind k : {loopStart, loopEnd}) {
        const bool hot = braceHover == k || dragKind == k;
        g.setColour(hot ? theme::ink : theme::text.withAlpha(juce::uint8(0xb8)));
        g.fillRect(k == loopStart ? xs : xs + drawn - 3, 2, 3, 10);
    }
}

void EditWindow::paintGrid(juce::Graphics& g)
{
    // Bar, beat and, when they stand three pixels apart, grid lines.
    const int nw = noteWidth(), u = rowArea();
    if (getHeight() <= 22)
        return;
    const double span = visibleBeats();
    const double grid = gridBeats > 0.0 ? gridBeats : 0.25;
    const double extent = viewExtentBeats();
    // The spacing decides whether lines off the beat are drawn: 480 pixels over 16 beats with a
    // grid of 0.25 makes 64 steps of 7.5 pixels, enough. Below 3 pixels they would merge into a
    // solid tint.
    const bool subLines = nw / std::max(1.0, span / grid) >= 3.0;
    // Starts on the grid line at or before the left edge, so lines stay on multiples of the grid
    // while scrolling: from 1.1 with a grid of 0.25 the first is 1.0, which the clip cuts off.
    for (double b = std::max(0.0, std::floor(scrollBeats / grid) * grid);
         b <= std::min(extent, scrollBeats + span) + 1e-9; b += grid) {
        const double whole = b < 0.0 ? -std::floor(-b + 0.5) : std::floor(b + 0.5);
        // Repeated adding of a step such as a third of a beat drifts slightly, so a beat is
        // recognised within a tolerance.
        const bool onBeat = std::abs(b - whole) < 1e-6;
        if (!onBeat && !subLines)
            continue;
        g.setColour(!onBeat                              ? theme::gridSub
                : static_cast<long long>(whole) % 4 == 0 ? theme::gridBar
                                                         : theme::gridBeat);
        g.fillRect(beatsToX(b), 18, 1, u);
    }
}

void EditWindow::paintOutsideLoop(juce::Graphics& g, juce::Colour c)
{
    // Outside the loop, and its edges.
    const int nl = noteLeft(), nr = noteRight(), u = rowArea();
    const int xs = beatsToX(loopStartBeats);
    const int xe = beatsToX(loopStartBeats + loopBeats);
    g.setColour(theme::inkInv.withAlpha(juce::uint8(0x6b)));
    // The test avoids a negative width when the loop starts left of the view. A loop wholly
    // outside the view needs no case of its own, because the clip trims the shade.
    if (xs > nl)
        g.fillRect(nl, 18, xs - nl, u);
    if (xe < nr)
        g.fillRect(xe, 18, nr - xe, u);
    if (getHeight() > 22) {
        g.setColour(c.withAlpha(juce::uint8(0xbf)));
        g.fillRect(xs, 18, 1, u);
        g.fillRect(xe, 18, 1, u);
    }
}

void EditWindow::paintNotes(juce::Graphics& g, juce::Colour c)
{
    // Notes, then the take's notes.
    const juce::Colour outline = outlineOf(c);
    // The loop runs by index because selection holds positions in notes, so the two must be kept
    // in step when the list changes.
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
        const Note& n = notes[static_cast<std::size_t>(i)];
        juce::Rectangle<int> box;
        if (!noteBox(n, box))
            continue;
        const float a = noteDim(n);
        // Opacity runs from 0.35 to 0.95 with velocity, so a silent note is still visible; 0.5
        // gives 0.65. A negative velocity is drawn like zero, and one above 1 is capped.
        const float fill = n.vel < 0.0f ? 0.35f : std::min(n.vel, 1.0f) * 0.6f + 0.35f;
        g.setColour(c.withAlpha(fill * a));
        g.fillRect(box);
        const bool selected = selection.count(i) != 0;
        const juce::Colour edge = selected ? theme::text : outline;
        // Scales the edge's own alpha instead of replacing it, so a dimmed outline goes from 204
        // to 69.
        g.setColour(edge.withAlpha(static_cast<juce::uint8>(std::min(255L, std::lround(edge.getAlpha() * a)))));
        g.drawRect(box, selected ? 2 : 1);
        drawVelocityLine(g, box, n.vel, a);
    }
    // These come last, on top of the written notes, and are neither dimmed outside the loop nor
    // shown as selected.
    for (const Note& n : liveNotes) {
        juce::Rectangle<int> box;
        if (!noteBox(n, box))
            continue;
        g.setColour(theme::red.withAlpha(n.vel < 0.0f ? 0.45f : std::min(n.vel, 1.0f) * 0.5f + 0.45f));
        g.fillRect(box);
        g.setColour(theme::red);
        g.drawRect(box, 1);
    }
}

void EditWindow::paintPlayhead(juce::Graphics& g)
{
    const int nl = noteLeft(), nw = noteWidth(), u = rowArea();
    // A negative position means there is no playhead to draw. The part and the fill have separate
    // positions, so the line follows the list on view.
    const double at = fillView ? fillPlayBeats : playBeats;
    if (at >= 0.0 && getHeight() > 22) {
        g.setColour(theme::playhead);
        // With 400 pixels showing 8 beats from beat 4, beat 6 lands 100 pixels into the note area.
        // The tiny minimum avoids dividing by zero.
        g.fillRect(nl + static_cast<int>(nw * (at - scrollBeats) / std::max(visibleBeats(), 1e-9)), 18, 1, u);
    }
}

void EditWindow::paintMarquee(juce::Graphics& g)
{
    // The rubber band while it is drawn, kept inside the note area.
    if (dragKind != marquee || marqueeTo == marqueeFrom)
        return;
    const int nl = noteLeft(), nr = noteRight(), h = getHeight();
    // The corners are sorted first, so the band can be pulled in any direction from where the
    // press began.
    const int x0 = std::clamp(std::min(marqueeFrom.x, marqueeTo.x), nl, nr);
    const int x1 = std::clamp(std::max(marqueeFrom.x, marqueeTo.x), nl, nr);
    const int y0 = std::clamp(std::min(marqueeFrom.y, marqueeTo.y), 18, h - 4);
    const int y1 = std::clamp(std::max(marqueeFrom.y, marqueeTo.y), 18, h - 4);
    if (x1 > x0 && y1 > y0) {
        g.setColour(theme::text.withAlpha(juce::uint8(0x1a)));
        g.fillRect(x0, y0, x1 - x0, y1 - y0);
        g.setColour(theme::text.withAlpha(juce::uint8(0xa6)));
        g.drawRect(x0, y0, x1 - x0, y1 - y0, 1);
    }
}

// ---- Layout ----

EditWindow::LayoutMeasures EditWindow::layoutMeasures() const
{
    LayoutMeasures l;
    const int h = getHeight();
    // Height is handed out from the top, chips first, then the gap, then the control row, so in a
    // low window the control row runs out first. At 400 pixels this gives 384, 20, 8 and 356; at
    // 30 it gives 14, 14, 0 and 0.
    l.h16 = std::max(0, h - 16);
    l.chipH = std::min(20, l.h16);
    l.gap = std::min(8, l.h16 - l.chipH);
    l.k = l.h16 - l.chipH - l.gap;
    // The roll's column needs a 10-pixel caption, seven rows and seven 4-pixel gaps, which is 38
    // plus 7 row heights. At 164 that comes to exactly 18, the least a row may be; 200 gives 23,
    // and 26 is the cap.
    l.rowH = l.k < 164 ? 18 : std::min(26, (l.k - 38) / 7);
    l.m = player != nullptr ? player->mode.get() : -1;
    l.synth = l.m == 3;
    l.kit = l.m == 4;
    // The track flag counts just in play mode 0, and sampleLike takes what is left, including no
    // player at all.
    l.track = isTrack && l.m == 0;
    l.sampleLike = !l.synth && !l.kit && !l.track;
    l.plan = splitPlan();
    l.shown = l.plan.beside || mode == face;
    l.p = panelWidth();
    l.pane = facePane();
    l.m0 = std::min(256, l.p - 18);
    l.stems = stemPicker != nullptr && stemStatus.available != 0 && player != nullptr && l.shown
        && (l.track || l.sampleLike);
    return l;
}

// Also run through layOut() when something other than the size changes, so visibility is set both
// ways here and nothing may rely on an earlier state. The measures are taken once at the top,
// which keeps the regions agreed on one split.
void EditWindow::resized()
{
    const LayoutMeasures l = layoutMeasures();
    layoutChips(l);
    layoutControlRows(l);

    // The roll's own controls.
    const bool rollOn = mode == roll;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &viewFader, &partPill, &fillPill, &quantFader, &snapPill, &gridPill, &doublePill, &halvePill, &clearPill})
        c->setVisible(rollOn);
    // A kit's rows can't be zoomed with the fader, but layoutRollColumn still reserves its slot,
    // so the controls below don't shift.
    rowsFader.setVisible(rollOn && !kitMode);

    layoutTrackFaceAndStems(l);

    // The divider.
    besideNow = l.plan.beside;
    grip.setVisible(l.plan.beside);
    if (l.plan.beside)
        grip.setBounds(l.p + l.plan.faceWidth, 0, 13, getHeight());
    gripX = l.p + l.plan.faceWidth + 6;

    // The faces.
    const bool sideControls = l.shown && l.sampleLike;
    for (juce::Component* c : std::initializer_list<juce::Component*> {&zoomInChip, &zoomOutChip, &gridChip})
        c->setVisible(sideControls);
    snapField.setVisible(sideControls && l.m != 2);
    faces->synthFace().setVisible(l.shown && l.synth);
    faces->kitFace().setVisible(l.shown && l.kit);
    if (l.shown && !l.sampleLike) {
        if (waveform != nullptr)
            waveform->setVisible(false);
        faces->synthFace().setBounds(l.pane);
        faces->kitFace().setBounds(l.pane);
    }

    if (waveform != nullptr)
        layoutWaveform(l);
    if (mode == roll || l.plan.beside)
        layoutRollColumn(l);
    else
        notesCaption = {};
    logPlace();
}

void EditWindow::layoutChips(const LayoutMeasures& l)
{
    // The chips, or the PRODUCTION/TRACK switch.
    const juce::String word = l.synth ? "SYNTH" : l.kit ? "KIT" : l.track ? "TRACK" : "SAMPLE";
    // Compared first so that a layout during a resize doesn't repaint an unchanged chip.
    if (faceChip.word != word) {
        faceChip.word = word;
        faceChip.repaint();
    }
    rollChip.pressable = !l.track;
    rollChip.setMouseCursor(l.track ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    const int p = l.p;
    if (l.track) {
        faceChip.setVisible(false);
        rollChip.setVisible(false);
        trackSwitch.setVisible(true);
        // The two widths meet at a panel of 274, where both give 190. Below that the switch
        // shrinks and keeps 8 pixels clear of CLOSE.
        trackSwitch.setBounds(9, 8, p < 274 ? p - 84 : 190, l.chipH);
        closePill.setBounds(p - 67, 8, 58, l.chipH);
    } else {
        trackSwitch.setVisible(false);
        faceChip.setVisible(true);
        rollChip.setVisible(true);
        // In a narrow panel CLOSE gives way first, then ROLL. At 190 ROLL keeps 60 and CLOSE gets
        // 48, starting at 133 right where ROLL ends; from 142 down CLOSE has no width and ROLL
        // starts to shrink.
        const int r = std::min(60, p - 82);
        faceChip.setBounds(9, 8, 60, l.chipH);
        rollChip.setBounds(73, 8, r, l.chipH);
        const int c = p - r < 140 ? p - r - 82 : 58;
        closePill.setBounds(p - c - 9, 8, c, l.chipH);
    }
}

void EditWindow::layoutControlRows(const LayoutMeasures& l)
{
    // The player's control row and, for a track, its deck row with the pitch block in its
    // corner.
    faces->layoutPanel({9, 8 + l.chipH + l.gap, l.m0, l.k}, l.rowH);
    // Must follow layoutPanel, which works out this area.
    const auto deckArea = faces->trackArea();
    const bool deckShown = l.track && !deckArea.isEmpty();
    juce::Component& deckRow = faces->deckRow();
    deckRow.setVisible(deckShown);
    if (deckShown)
        deckRow.setBounds(deckArea.withHeight(std::min(85, deckArea.getHeight())));
    if (juce::Component* pitchBlock = faces->pitchBlock()) {
        // The block is 29 high and starts 56 down, so it needs the full 85 of the deck row to fit.
        // It is placed in the window's coordinates over the row and brought to the front without
        // taking the keyboard focus. For a track without that room it is hidden; for other players
        // it stays where layoutPanel put it.
        if (deckShown && deckRow.getWidth() >= 249 && deckRow.getHeight() >= 85) {
            pitchBlock->setBounds(deckRow.getRight() - 148, deckRow.getY() + 56, 148, 29);
            pitchBlock->setVisible(true);
            pitchBlock->toFront(false);
        } else if (l.track) {
            pitchBlock->setVisible(false);
        }
    }
}

void EditWindow::layoutTrackFaceAndStems(const LayoutMeasures& l)
{
    // The track face and the stem column.
    juce::Component& trackFace = faces->trackFace();
    trackFace.setVisible(l.shown && l.track);
    if (l.track) {
        trackFace.setBounds(l.pane.getX(), 8, l.pane.getWidth(), l.h16);
        // Set before the views' area is read below, since the stem column's height is limited by
        // where the views end.
        faces->setTrackViewsInset(l.stems ? 56 : 0);
    }
    if (stemPicker != nullptr) {
        stemPicker->setVisible(l.stems);
        if (l.stems) {
            int height = std::min(152, l.h16);
            if (l.track && !faces->trackViewsArea().isEmpty())
                height = std::min(152, faces->trackViewsArea().getBottom());
            stemPicker->setBounds(l.p + 6, 8, 57, height);
        }
    }
}

void EditWindow::layoutWaveform(const LayoutMeasures& l)
{
    // The waveform with its side controls down its right edge, right of the stem column.
    if (!(l.shown && l.sampleLike)) {
        waveform->setVisible(false);
        return;
    }
    int x0 = l.pane.getX(), w0 = l.pane.getWidth();
    if (l.stems) {
        x0 += 56;
        w0 = w0 < 57 ? 0 : w0 - 56;
    }
    waveform->setVisible(true);
    if (l.plan.beside) {
        const int rl = rollLeft();
        waveform->setBounds(std::min(x0, rl), 8, std::max(0, rl - x0), l.h16);
        waveform->setSeams(2);
    } else {
        waveform->setBounds(x0, 8, w0, l.h16);
        waveform->setSeams(0);
    }
    // At least 6 is kept for the right margin, so the controls' width falls to 0 and never below.
    // A width of 300 gives 22-pixel controls starting 272 in.
    const int w1 = std::max(6, w0);
    const int c = std::min(22, w1 - 6);
    const int x = x0 + w1 - c - 6;
    int y = 12;
    // The controls are fed from the top until the height runs out: with 40 inside the margins, the
    // first two get 16 each and the last two get nothing.
    int left = l.h16 < 5 ? 0 : l.h16 - 4;
    const int heights[4] {16, 16, 16, 15};
    juce::Component* side[4] {&zoomInChip, &zoomOutChip, &gridChip, &snapField};
    for (int i = 0; i < 4; ++i) {
        const int hh = std::max(0, std::min(heights[i], left));
        side[i]->setBounds(x, y, c, hh);
        y += hh + 2;
        left = std::max(0, left - hh - 2);
    }
}

void EditWindow::layoutRollColumn(const LayoutMeasures& l)
{
    // The roll's controls column, right of the control row, CLEAR at its foot.
    const int p = l.p, k = l.k, rowH = l.rowH;
    // What the control row leaves of the panel, of which up to 8 is the gap between the columns. A
    // panel of 400 leaves 126, so the column is 118 wide and starts at 273.
    const int e = p - 18 - l.m0;
    const int x = 9 + l.m0 + std::min(e, 8);
    const int width = p <= 274 ? 0 : e - std::min(e, 8);
    const int y0 = 8 + l.chipH + l.gap;
    notesCaption = mode == roll ? juce::Rectangle<int>(x, y0, width, std::min(k, 10)) : juce::Rectangle<int>();
    int y = y0 + std::min(k, 10) + 4;
    const int bottom = getHeight() - 8;
    // Each call takes the next slot downwards, so the order of the calls below is the order on
    // screen. Slots that would pass the bottom margin are cut short, down to zero height.
    const auto next = [&](int height) {
        const int hh = std::max(0, std::min(height, bottom - y));
        const juce::Rectangle<int> r(x, y, width, hh);
        y += hh + 4;
        return r;
    };
    const int half = std::max(0, (width - 4) / 2);
    viewFader.setBounds(next(rowH));
    rowsFader.setBounds(next(rowH));
    auto pair = [&](juce::Component& a, juce::Component& b) {
        const auto r = next(rowH);
        a.setBounds(r.withWidth(half));
        b.setBounds(r.getX() + half + 4, r.getY(), half, r.getHeight());
    };
    pair(partPill, fillPill);
    quantFader.setBounds(next(rowH));
    pair(snapPill, gridPill);
    pair(doublePill, halvePill);
    // Anchored to the bottom margin instead of taking the next slot, so spare height opens up
    // above CLEAR.
    const int ch = std::min(rowH, std::max(0, bottom - y0));
    clearPill.setBounds(x, bottom - ch, half, ch);
}

void EditWindow::logPlace()
{
    if (!isShowing() || mode != roll || noteWidth() <= 0)
        return;
    const auto origin = getScreenPosition();
    // The screen row of semitone 0, by the same count as in noteBox. When it is scrolled out of
    // view the logged y is -1; otherwise it is the row's middle.
    const int row = bottomRow + rowCount() - 1;
    const juce::String place = "edit window: strip " + juce::String(playerIndex + 1) + " roll notes at screen "
        + juce::String(origin.x + noteLeft()) + "," + juce::String(origin.y + 18) + " " + juce::String(noteWidth())
        + "x" + juce::String(rowArea()) + ", row 0 at y "
        + juce::String(row >= 0 && row < rowCount() ? origin.y + rowTop(row) + (rowTop(row + 1) - rowTop(row)) / 2 : -1)
        + ", " + juce::String(visibleBeats(), 2) + " beats from " + juce::String(scrollBeats, 2);
    // Layout runs far more often than the roll moves, so a repeated place is not logged again.
    if (place == loggedPlace)
        return;
    loggedPlace = place;
    diag::log(place);
}

} // namespace jorv::ui
