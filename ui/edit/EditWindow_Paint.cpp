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

juce::String trimmedNumber(double value, int decimals)
{
    juce::String t(value, decimals);
    if (t.containsChar('.')) {
        t = t.trimCharactersAtEnd("0");
        t = t.trimCharactersAtEnd(".");
    }
    return t;
}

bool blackKey(int pc)
{
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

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

bool EditWindow::noteBox(const Note& n, juce::Rectangle<int>& box) const
{
    const int r = rowCount();
    if (n.semi < bottomRow || n.semi >= bottomRow + r)
        return false;
    if (scrollBeats > n.start + n.len || n.start > scrollBeats + visibleBeats())
        return false;
    const int row = bottomRow + r - 1 - n.semi;
    const int top = rowTop(row);
    const int rh = std::max(1, rowTop(row + 1) - top);
    const int x = beatsToX(n.start);
    const int w = beatsToX(n.start + n.len) - x;
    box = {x, top + 1, w < 4 ? 3 : w, rh <= 3 ? 0 : rh - 3};
    return true;
}

float EditWindow::noteDim(const Note& n) const
{
    if (n.start < loopStartBeats - 1e-9 || n.start >= loopStartBeats + loopBeats)
        return 0.34f;
    return sliceRows && n.semi >= 0 && n.semi >= sliceCount ? 0.34f : 1.0f;
}

juce::String EditWindow::loopLabel(double beats)
{
    const double bars = beats / 4.0;
    return trimmedNumber(bars, 2) + (bars == 1.0 ? " BAR" : " BARS");
}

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
    const int h = getHeight();
    const int m = player != nullptr ? player->mode.get() : -1;
    const bool plainFace = m != 3 && m != 4;
    const SplitPlan plan = splitPlan();
    if (plan.beside) {
        if (plainFace) {
            g.setColour(theme::sunken);
            g.fillRect(facePane());
        }
        const int x = panelWidth() + plan.faceWidth + 6;
        g.setColour(theme::seam);
        g.fillRect(x, 0, 1, h);
        g.setColour(theme::borderStrong);
        g.fillRect(x, 0, 1, h);
    } else if (mode == face) {
        if (plainFace) {
            g.setColour(theme::sunken);
            g.fillRect(facePane());
            if (waveform == nullptr) {
                g.setColour(theme::dim2);
                g.setFont(theme::font(12.0f, false));
                g.drawText("no player", facePane(), juce::Justification::centred, true);
            }
        }
        return;
    }

    const juce::Colour c = theme::reshade(colour);
    const int nl = noteLeft(), nw = noteWidth(), nr = noteRight(), u = rowArea();
    const int r = rowCount();
    g.setColour(theme::sunken);
    g.fillRect(nl, 18, nw, u);

    // Rows and keys.
    for (int n = 0; n < r; ++n) {
        const int v = bottomRow + r - 1 - n;
        const int y = rowTop(n);
        const int rawH = rowTop(n + 1) - y;
        const int rh = std::max(1, rawH);
        const juce::Rectangle<int> key = kitMode ? juce::Rectangle<int>(nl - 52, y, 50, rh == 1 ? 1 : rh - 1)
                                                 : juce::Rectangle<int>(nl - 26, y, 24, rh == 1 ? 1 : rh - 1);
        bool strong = false;
        if (!sliceRows) {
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
            strong = pc == 11;
        } else {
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
            strong = v % 4 == 3;
        }
        if (nw > 0) {
            g.setColour(strong ? theme::gridOct : theme::gridRow);
            g.fillRect(nl, y, nw, 1);
        }
    }

    // The ruler with the loop bar and its braces.
    const int xs = beatsToX(loopStartBeats);
    const int xe = beatsToX(loopStartBeats + loopBeats);
    {
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(nl, 0, nw, 14);
        g.setColour(theme::sunken);
        g.fillRect(nl, 3, nw, 8);
        const int w = xe - xs;
        const int drawn = w < 4 ? 3 : w;
        const auto isBrace = [](DragKind k) { return k == loopStart || k == loopEnd || k == loopMove; };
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

    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(nl, 18, nw, u);

    // The grid.
    const double span = visibleBeats();
    const double grid = gridBeats > 0.0 ? gridBeats : 0.25;
    if (h > 22) {
        const double extent = viewExtentBeats();
        const bool subLines = nw / std::max(1.0, span / grid) >= 3.0;
        for (double b = std::max(0.0, std::floor(scrollBeats / grid) * grid);
             b <= std::min(extent, scrollBeats + span) + 1e-9; b += grid) {
            const double whole = b < 0.0 ? -std::floor(-b + 0.5) : std::floor(b + 0.5);
            const bool onBeat = std::abs(b - whole) < 1e-6;
            if (!onBeat && !subLines)
                continue;
            g.setColour(!onBeat                              ? theme::gridSub
                    : static_cast<long long>(whole) % 4 == 0 ? theme::gridBar
                                                             : theme::gridBeat);
            g.fillRect(beatsToX(b), 18, 1, u);
        }
    }

    // Outside the loop, and its edges.
    g.setColour(theme::inkInv.withAlpha(juce::uint8(0x6b)));
    if (xs > nl)
        g.fillRect(nl, 18, xs - nl, u);
    if (xe < nr)
        g.fillRect(xe, 18, nr - xe, u);
    if (h > 22) {
        g.setColour(c.withAlpha(juce::uint8(0xbf)));
        g.fillRect(xs, 18, 1, u);
        g.fillRect(xe, 18, 1, u);
    }

    // Notes, then the take's notes.
    const juce::Colour outline = outlineOf(c);
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
        const Note& n = notes[static_cast<std::size_t>(i)];
        juce::Rectangle<int> box;
        if (!noteBox(n, box))
            continue;
        const float a = noteDim(n);
        const float fill = n.vel < 0.0f ? 0.35f : std::min(n.vel, 1.0f) * 0.6f + 0.35f;
        g.setColour(c.withAlpha(fill * a));
        g.fillRect(box);
        const bool selected = selection.count(i) != 0;
        const juce::Colour edge = selected ? theme::text : outline;
        g.setColour(edge.withAlpha(static_cast<juce::uint8>(std::min(255L, std::lround(edge.getAlpha() * a)))));
        g.drawRect(box, selected ? 2 : 1);
        drawVelocityLine(g, box, n.vel, a);
    }
    for (const Note& n : liveNotes) {
        juce::Rectangle<int> box;
        if (!noteBox(n, box))
            continue;
        g.setColour(theme::red.withAlpha(n.vel < 0.0f ? 0.45f : std::min(n.vel, 1.0f) * 0.5f + 0.45f));
        g.fillRect(box);
        g.setColour(theme::red);
        g.drawRect(box, 1);
    }

    // The playhead, the marquee and the hint.
    const double at = fillView ? fillPlayBeats : playBeats;
    if (at >= 0.0 && h > 22) {
        g.setColour(theme::playhead);
        g.fillRect(nl + static_cast<int>(nw * (at - scrollBeats) / std::max(span, 1e-9)), 18, 1, u);
    }
    if (dragKind == marquee && marqueeTo != marqueeFrom) {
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
    if (notes.empty()) {
        g.setColour(theme::dim2);
        g.setFont(theme::font(10.0f, false));
        g.drawText(
            juce::CharPointer_UTF8(kRollHint), juce::Rectangle<int>(nl, 18, nw, u), juce::Justification::centred, true);
    }
}

// ---- Layout ----

void EditWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    const int h16 = std::max(0, h - 16);
    const int chipH = std::min(20, h16);
    const int gap = std::min(8, h16 - chipH);
    const int k = h16 - chipH - gap;
    const int rowH = k < 164 ? 18 : std::min(26, (k - 38) / 7);
    const int m = player != nullptr ? player->mode.get() : -1;
    const bool synth = m == 3, kit = m == 4, track = isTrack && m == 0;
    const bool sampleLike = !synth && !kit && !track;
    const SplitPlan plan = splitPlan();
    const bool shown = plan.beside || mode == face;
    const int p = panelWidth();
    const juce::Rectangle<int> pane = facePane();

    // The chips, or the PRODUCTION/TRACK switch.
    const juce::String word = synth ? "SYNTH" : kit ? "KIT" : track ? "TRACK" : "SAMPLE";
    if (faceChip.word != word) {
        faceChip.word = word;
        faceChip.repaint();
    }
    rollChip.pressable = !track;
    rollChip.setMouseCursor(track ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    if (track) {
        faceChip.setVisible(false);
        rollChip.setVisible(false);
        trackSwitch.setVisible(true);
        trackSwitch.setBounds(9, 8, p < 274 ? p - 84 : 190, chipH);
        closePill.setBounds(p - 67, 8, 58, chipH);
    } else {
        trackSwitch.setVisible(false);
        faceChip.setVisible(true);
        rollChip.setVisible(true);
        const int r = std::min(60, p - 82);
        faceChip.setBounds(9, 8, 60, chipH);
        rollChip.setBounds(73, 8, r, chipH);
        const int c = p - r < 140 ? p - r - 82 : 58;
        closePill.setBounds(p - c - 9, 8, c, chipH);
    }

    // The player's control row and, for a track, its deck row.
    const int m0 = std::min(256, p - 18);
    faces->layoutPanel({9, 8 + chipH + gap, m0, k}, rowH);
    const auto deckArea = faces->trackArea();
    const bool deckShown = track && !deckArea.isEmpty();
    juce::Component& deckRow = faces->deckRow();
    deckRow.setVisible(deckShown);
    if (deckShown)
        deckRow.setBounds(deckArea.withHeight(std::min(85, deckArea.getHeight())));
    if (juce::Component* pitchBlock = faces->pitchBlock()) {
        if (deckShown && deckRow.getWidth() >= 249 && deckRow.getHeight() >= 85) {
            pitchBlock->setBounds(deckRow.getRight() - 148, deckRow.getY() + 56, 148, 29);
            pitchBlock->setVisible(true);
            pitchBlock->toFront(false);
        } else if (track) {
            pitchBlock->setVisible(false);
        }
    }

    // The roll's own controls.
    const bool rollOn = mode == roll;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &viewFader, &partPill, &fillPill, &quantFader, &snapPill, &gridPill, &doublePill, &halvePill, &clearPill})
        c->setVisible(rollOn);
    rowsFader.setVisible(rollOn && !kitMode);

    // The track face and the stem column.
    juce::Component& trackFace = faces->trackFace();
    trackFace.setVisible(shown && track);
    const bool stems
        = stemPicker != nullptr && stemStatus.available != 0 && player != nullptr && shown && (track || sampleLike);
    if (track) {
        trackFace.setBounds(pane.getX(), 8, pane.getWidth(), h16);
        faces->setTrackViewsInset(stems ? 56 : 0);
    }
    if (stemPicker != nullptr) {
        stemPicker->setVisible(stems);
        if (stems) {
            int height = std::min(152, h16);
            if (track && !faces->trackViewsArea().isEmpty())
                height = std::min(152, faces->trackViewsArea().getBottom());
            stemPicker->setBounds(p + 6, 8, 57, height);
        }
    }

    // The divider.
    besideNow = plan.beside;
    grip.setVisible(plan.beside);
    if (plan.beside)
        grip.setBounds(p + plan.faceWidth, 0, 13, h);
    gripX = p + plan.faceWidth + 6;

    // The faces.
    const bool sideControls = shown && sampleLike;
    for (juce::Component* c : std::initializer_list<juce::Component*> {&zoomInChip, &zoomOutChip, &gridChip})
        c->setVisible(sideControls);
    snapField.setVisible(sideControls && m != 2);
    faces->synthFace().setVisible(shown && synth);
    faces->kitFace().setVisible(shown && kit);
    if (shown && !sampleLike) {
        if (waveform != nullptr)
            waveform->setVisible(false);
        faces->synthFace().setBounds(pane);
        faces->kitFace().setBounds(pane);
    }

    // The waveform with its side controls.
    if (waveform != nullptr) {
        if (shown && sampleLike) {
            int x0 = pane.getX(), w0 = pane.getWidth();
            if (stems) {
                x0 += 56;
                w0 = w0 < 57 ? 0 : w0 - 56;
            }
            waveform->setVisible(true);
            if (plan.beside) {
                const int rl = rollLeft();
                waveform->setBounds(std::min(x0, rl), 8, std::max(0, rl - x0), h16);
                waveform->setSeams(2);
            } else {
                waveform->setBounds(x0, 8, w0, h16);
                waveform->setSeams(0);
            }
            const int w1 = std::max(6, w0);
            const int c = std::min(22, w1 - 6);
            const int x = x0 + w1 - c - 6;
            int y = 12;
            int left = h16 < 5 ? 0 : h16 - 4;
            const int heights[4] {16, 16, 16, 15};
            juce::Component* side[4] {&zoomInChip, &zoomOutChip, &gridChip, &snapField};
            for (int i = 0; i < 4; ++i) {
                const int hh = std::max(0, std::min(heights[i], left));
                side[i]->setBounds(x, y, c, hh);
                y += hh + 2;
                left = std::max(0, left - hh - 2);
            }
        } else {
            waveform->setVisible(false);
        }
    }

    // The roll's controls column.
    if (mode == roll || plan.beside) {
        const int e = p - 18 - m0;
        const int x = 9 + m0 + std::min(e, 8);
        const int width = p <= 274 ? 0 : e - std::min(e, 8);
        const int y0 = 8 + chipH + gap;
        notesCaption = mode == roll ? juce::Rectangle<int>(x, y0, width, std::min(k, 10)) : juce::Rectangle<int>();
        int y = y0 + std::min(k, 10) + 4;
        const int bottom = h - 8;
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
        const int ch = std::min(rowH, std::max(0, bottom - y0));
        clearPill.setBounds(x, bottom - ch, half, ch);
    } else {
        notesCaption = {};
    }
    (void)w;
    logPlace();
}

void EditWindow::logPlace()
{
    if (!isShowing() || mode != roll || noteWidth() <= 0)
        return;
    const auto origin = getScreenPosition();
    const int row = bottomRow + rowCount() - 1;
    const juce::String place = "edit window: strip " + juce::String(playerIndex + 1) + " roll notes at screen "
        + juce::String(origin.x + noteLeft()) + "," + juce::String(origin.y + 18) + " " + juce::String(noteWidth())
        + "x" + juce::String(rowArea()) + ", row 0 at y "
        + juce::String(row >= 0 && row < rowCount() ? origin.y + rowTop(row) + (rowTop(row + 1) - rowTop(row)) / 2 : -1)
        + ", " + juce::String(visibleBeats(), 2) + " beats from " + juce::String(scrollBeats, 2);
    if (place == loggedPlace)
        return;
    loggedPlace = place;
    diag::log(place);
}

} // namespace jorv::ui
