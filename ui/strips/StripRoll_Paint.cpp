// The note editor's drawing, in one pass from its own fields: key column and rows, the
// more-notes arrows, the grid, the loop's shading and edges, the notes with their velocity
// lines, a take's live notes, the playhead, the marquee and the hint.
#include "ui/strips/StripRoll.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/NoteDrawing.h"
#include "jorv/library/KitPadTable.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

bool blackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

juce::Colour alpha(juce::Colour c, float a)
{
    return c.withAlpha(static_cast<juce::uint8>(std::nearbyint(std::clamp(a, 0.0f, 1.0f) * 255.0f)));
}

// Darker in light mode, brighter in dark mode, by the framework's rule with 1 / (1 + amount).
juce::Colour selectedShade(juce::Colour c, float amount)
{
    const float k = 1.0f / (1.0f + amount);
    const bool light = theme::mode() == theme::light;
    const auto ch = [&](juce::uint8 v) {
        return static_cast<juce::uint8>(light ? std::trunc(k * v) : std::trunc(255.0f - k * (255.0f - v)));
    };
    return juce::Colour(ch(c.getRed()), ch(c.getGreen()), ch(c.getBlue()), c.getAlpha());
}

juce::uint8 alphaByte(float a)
{
    if (a <= 0.0f)
        return 0;
    if (a >= 1.0f)
        return 255;
    return static_cast<juce::uint8>(std::lround(a * 255.0f));
}

} // namespace

void StripRoll::paint(juce::Graphics& g)
{
    const int K = keyWidth();
    const int W = gridWidth();
    const int H = gridHeight();
    const int R = std::max(1, rowCount);
    const int A = H / R;
    const auto t = [&](int i) { return static_cast<int>(std::llround(static_cast<double>(i) * H / R)); };
    const double S = span();
    const double Sp = std::max(1e-9, S);
    const auto xOf = [&](double b) { return K + static_cast<int>((b - viewStart) / Sp * W); };
    const juce::Colour B = theme::reshade(colour);

    // Background.
    g.setColour(theme::panel);
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(theme::sunken);
    g.fillRect(K, 2, W, H);

    // Rows.
    const int kw = kitView ? 50 : 24;
    for (int i = 0; i < rowCount; ++i) {
        const int v = lowRow + rowCount - 1 - i;
        const int p = ((v % 12) + 12) % 12;
        const int h = t(i + 1) - t(i);
        const juce::Rectangle<int> band(K, t(i) + 2, W, std::max(1, h));
        const juce::Rectangle<int> key(8, t(i) + 2, kw, std::max(1, h - 1));
        if (padRows) {
            const bool odd = v % 2 != 0;
            g.setColour(odd ? theme::sunken : theme::panelHi);
            g.fillRect(band);
            const bool past = v >= padCount;
            if (past) {
                g.setColour(alpha(theme::sunken, 0.6f));
                g.fillRect(band);
            }
            g.setColour(alpha(odd ? theme::keyBlack : theme::keyWhite, past ? 0.35f : 1.0f));
            g.fillRect(key);
            const bool label = kitView ? h > 8 : A > 10;
            if (label) {
                g.setColour(alpha(odd ? theme::keyWhite : theme::keyBlack, past ? 0.4f : 1.0f));
                if (kitView && v >= 0 && v < 8) {
                    g.setFont(theme::mono(8.0f, true));
                    g.drawText(juce::String(jorv::library::kKitPadTable[static_cast<std::size_t>(v)].name).toUpperCase(),
                        key.toFloat(), juce::Justification::centred, false);
                } else {
                    g.setFont(theme::font(8.0f, true));
                    g.drawText(juce::String(v + 1), key.toFloat(), juce::Justification::centred, true);
                }
            }
        } else {
            g.setColour(blackKey(p) ? theme::sunken : theme::panelHi);
            g.fillRect(band);
            g.setColour(v == 0 ? theme::red
                    : v == 12 || v == -12 ? theme::blue
                    : blackKey(p)          ? theme::keyBlack
                                           : theme::keyWhite);
            g.fillRect(key);
            if (A > 10 && p == 0) {
                g.setColour(theme::keyBlack);
                g.setFont(theme::font(8.0f, true));
                const int octave = static_cast<int>(std::floor(v / 12.0));
                g.drawText("C" + juce::String(octave), key.toFloat(), juce::Justification::centred, true);
            }
        }
        const bool octaveLine = padRows ? (v >= 0 && v % 4 == 3) : p == 11;
        g.setColour(octaveLine ? theme::gridOct : theme::gridRow);
        if (W > 0)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(K), static_cast<float>(t(i) + 2), static_cast<float>(W), 1.0f));
    }

    // More-notes arrows.
    if (!notes.empty()) {
        bool above = false;
        bool below = false;
        for (const Note& n : notes) {
            above = above || n.semi >= lowRow + rowCount;
            below = below || n.semi < lowRow;
        }
        const int c = 8 + kw / 2;
        const auto arrow = [&](bool up) {
            g.setColour(theme::panel);
            g.fillRect(8, up ? 2 : H - 4, kw, 6);
            juce::Path tri;
            if (up)
                tri.addTriangle(static_cast<float>(c), 3.0f, static_cast<float>(c - 4), 7.0f, static_cast<float>(c + 4), 7.0f);
            else
                tri.addTriangle(static_cast<float>(c), static_cast<float>(H + 1), static_cast<float>(c - 4),
                    static_cast<float>(H - 3), static_cast<float>(c + 4), static_cast<float>(H - 3));
            g.setColour(theme::amber);
            g.fillPath(tri);
        };
        if (above)
            arrow(true);
        if (below)
            arrow(false);
    }

    // Clip to the note area.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(K, 2, W, H);

    // Grid lines.
    const double grid = gridBeats;
    const double E = scrollExtent();
    const double last = std::min(E, viewStart + S) + 1e-9;
    const double first = std::max(0.0, std::floor(viewStart / grid) * grid);
    const double spacing = W / std::max(1.0, S / grid);
    for (double b = first; b <= last; b += grid) {
        const double f = std::abs(b - std::round(b));
        if (f >= 1e-6 && spacing < 3.0)
            continue;
        g.setColour(f < 1e-6 ? (std::lround(b) % 4 == 0 ? theme::gridBar : theme::gridBeat) : theme::gridSub);
        if (H > 0)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(xOf(b)), 2.0f, 1.0f, static_cast<float>(H)));
    }

    // Outside the loop, and its edges.
    const int xs = xOf(loopStartBeats);
    const int xe = xOf(loopStartBeats + lengthBeats);
    g.setColour(alpha(theme::inkInv, 0.42f));
    if (xs > K)
        g.fillRect(K, 2, xs - K, H);
    if (xe < K + W)
        g.fillRect(xe, 2, K + W - xe, H);
    g.setColour(alpha(B, 0.75f));
    if (H > 0) {
        g.fillRect(juce::Rectangle<float>(static_cast<float>(xs), 2.0f, 1.0f, static_cast<float>(H)));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(xe), 2.0f, 1.0f, static_cast<float>(H)));
    }

    // Notes.
    const auto noteRect = [&](const Note& n) -> std::optional<juce::Rectangle<int>> {
        if (n.semi < lowRow || n.semi >= lowRow + rowCount || n.start + n.len < viewStart || n.start > viewStart + S)
            return std::nullopt;
        const int i = lowRow + rowCount - 1 - n.semi;
        const int x = xOf(n.start);
        int w = static_cast<int>((n.start + n.len - viewStart) / Sp * W) - static_cast<int>((n.start - viewStart) / Sp * W);
        if (w < 4)
            w = 3;
        const int h = t(i + 1) - t(i);
        return juce::Rectangle<int>(x, t(i) + 3, w, h >= 3 ? h - 3 : 0);
    };
    for (int k = 0; k < static_cast<int>(notes.size()); ++k) {
        const Note& n = notes[static_cast<std::size_t>(k)];
        const auto r = noteRect(n);
        if (!r)
            continue;
        float phi = n.start >= loopStartBeats - 1e-9 && n.start < loopStartBeats + lengthBeats ? 1.0f : 0.34f;
        if (padRows && phi == 1.0f && !(n.semi >= 0 && n.semi < padCount))
            phi = 0.34f;
        const bool selected = selection.count(k) > 0;
        const juce::Colour base = selected ? selectedShade(B, 0.35f) : B;
        const float a = n.vel < 0.0f ? phi * 0.35f : phi * (0.35f + 0.6f * std::min(n.vel, 1.0f));
        g.setColour(base.withAlpha(alphaByte(a)));
        g.fillRect(*r);
        juce::Colour outline = selected ? theme::ink : selectedShade(B, 0.4f).withAlpha(static_cast<juce::uint8>(0xCC));
        outline = outline.withAlpha(
            static_cast<juce::uint8>(std::min(255, static_cast<int>(std::lround(outline.getAlpha() * phi)))));
        g.setColour(outline);
        g.drawRect(r->toFloat(), 1.0f);
        drawVelocityLine(g, *r, n.vel, phi);
    }

    // Live notes.
    for (const Note& n : liveNotes) {
        const auto r = noteRect(n);
        if (!r)
            continue;
        g.setColour(alpha(theme::red, n.vel < 0.0f ? 0.45f : 0.45f + 0.5f * std::min(n.vel, 1.0f)));
        g.fillRect(*r);
        g.setColour(theme::red);
        g.drawRect(r->toFloat(), 1.0f);
    }

    // Playhead.
    if (playheadBeat >= 0.0 && H > 0) {
        g.setColour(theme::playhead);
        g.fillRect(playheadColumn(xOf(playheadBeat)).toFloat());
    }

    // Marquee.
    if (dragMode == roll::DragMode::marquee && (marqueeFromX != marqueeToX || marqueeFromY != marqueeToY)) {
        const int left = std::max(K, std::min(marqueeFromX, marqueeToX));
        const int right = std::min(K + W, std::max(marqueeFromX, marqueeToX));
        const int top = std::max(2, std::min(marqueeFromY, marqueeToY));
        const int bottom = std::min(H + 2, std::max(marqueeFromY, marqueeToY));
        if (right >= left && bottom >= top) {
            const juce::Rectangle<float> m(static_cast<float>(left), static_cast<float>(top),
                static_cast<float>(right - left), static_cast<float>(bottom - top));
            g.setColour(alpha(theme::text, 0.1f));
            g.fillRect(m);
            g.setColour(alpha(theme::text, 0.65f));
            g.drawRect(m, 1.0f);
        }
    }

    // The hint.
    if (notes.empty() && liveNotes.empty()) {
        juce::String hint("click to write a note");
        if (getWidth() - K >= 420)
            hint += juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + "double-click to delete";
        g.setColour(theme::dim2);
        g.setFont(theme::font(10.0f, false));
        g.drawText(hint, juce::Rectangle<int>(K, 2, W, H).toFloat(), juce::Justification::centred, true);
    }
}

} // namespace jorv::ui
