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
#include <optional>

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

// The editor's geometry for one paint: the key column's width K, the note area's width W
// and height H below the 2-pixel top margin, the rows, the beats in view and the strip's
// colour in the current theme.
struct RollPaintFrame {
    int K = 0;
    int W = 0;
    int H = 0;
    int R = 1; // the row count, at least 1
    int A = 0; // a row's height, rounded down
    int keyW = 24; // the width of a row's key
    double S = 0.0; // the beats in view
    double Sp = 1e-9; // the same, kept off zero
    double viewStart = 0.0;
    juce::Colour B;

    explicit RollPaintFrame(const StripRoll& e)
        : K(e.keyWidth())
        , W(e.gridWidth())
        , H(e.gridHeight())
        , R(std::max(1, e.rowCount))
        , A(H / R)
        , keyW(e.kitView ? 50 : 24)
        , S(e.span())
        , Sp(std::max(1e-9, S))
        , viewStart(e.viewStart)
        , B(theme::reshade(e.colour))
    {
    }
    // The top of row i, less the top margin.
    int rowTop(int i) const { return static_cast<int>(std::llround(static_cast<double>(i) * H / R)); }
    int xOf(double b) const { return K + static_cast<int>((b - viewStart) / Sp * W); }
};

void paintRollPadKey(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f, int v, int h,
    juce::Rectangle<int> band, juce::Rectangle<int> key)
{
    const bool odd = v % 2 != 0;
    g.setColour(odd ? theme::sunken : theme::panelHi);
    g.fillRect(band);
    const bool past = v >= e.padCount;
    if (past) {
        g.setColour(alpha(theme::sunken, 0.6f));
        g.fillRect(band);
    }
    g.setColour(alpha(odd ? theme::keyBlack : theme::keyWhite, past ? 0.35f : 1.0f));
    g.fillRect(key);
    const bool label = e.kitView ? h > 8 : f.A > 10;
    if (!label)
        return;
    g.setColour(alpha(odd ? theme::keyWhite : theme::keyBlack, past ? 0.4f : 1.0f));
    if (e.kitView && v >= 0 && v < 8) {
        g.setFont(theme::mono(8.0f, true));
        g.drawText(juce::String(jorv::library::kKitPadTable[static_cast<std::size_t>(v)].name).toUpperCase(),
            key.toFloat(), juce::Justification::centred, false);
    } else {
        g.setFont(theme::font(8.0f, true));
        g.drawText(juce::String(v + 1), key.toFloat(), juce::Justification::centred, true);
    }
}

void paintRollPianoKey(
    juce::Graphics& g, const RollPaintFrame& f, int v, int p, juce::Rectangle<int> band, juce::Rectangle<int> key)
{
    g.setColour(blackKey(p) ? theme::sunken : theme::panelHi);
    g.fillRect(band);
    g.setColour(v == 0            ? theme::red
            : v == 12 || v == -12 ? theme::blue
            : blackKey(p)         ? theme::keyBlack
                                  : theme::keyWhite);
    g.fillRect(key);
    if (f.A > 10 && p == 0) {
        g.setColour(theme::keyBlack);
        g.setFont(theme::font(8.0f, true));
        const int octave = static_cast<int>(std::floor(v / 12.0));
        g.drawText("C" + juce::String(octave), key.toFloat(), juce::Justification::centred, true);
    }
}

// Each row's band and key, top row first, with the line along its top.
void paintRollRows(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    for (int i = 0; i < e.rowCount; ++i) {
        const int v = e.lowRow + e.rowCount - 1 - i;
        const int p = ((v % 12) + 12) % 12;
        const int h = f.rowTop(i + 1) - f.rowTop(i);
        const juce::Rectangle<int> band(f.K, f.rowTop(i) + 2, f.W, std::max(1, h));
        const juce::Rectangle<int> key(8, f.rowTop(i) + 2, f.keyW, std::max(1, h - 1));
        if (e.padRows)
            paintRollPadKey(g, e, f, v, h, band, key);
        else
            paintRollPianoKey(g, f, v, p, band, key);
        const bool octaveLine = e.padRows ? (v >= 0 && v % 4 == 3) : p == 11;
        g.setColour(octaveLine ? theme::gridOct : theme::gridRow);
        if (f.W > 0)
            g.fillRect(juce::Rectangle<float>(
                static_cast<float>(f.K), static_cast<float>(f.rowTop(i) + 2), static_cast<float>(f.W), 1.0f));
    }
}

// An amber arrow over the key column for notes above or below the rows in view.
void paintRollMoreNotesArrows(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    if (e.notes.empty())
        return;
    bool above = false;
    bool below = false;
    for (const Note& n : e.notes) {
        above = above || n.semi >= e.lowRow + e.rowCount;
        below = below || n.semi < e.lowRow;
    }
    const int c = 8 + f.keyW / 2;
    const int H = f.H;
    const auto arrow = [&](bool up) {
        g.setColour(theme::panel);
        g.fillRect(8, up ? 2 : H - 4, f.keyW, 6);
        juce::Path tri;
        if (up)
            tri.addTriangle(
                static_cast<float>(c), 3.0f, static_cast<float>(c - 4), 7.0f, static_cast<float>(c + 4), 7.0f);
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

// The grid's lines: bars, beats, and the finer lines while they stay 3 pixels apart.
void paintRollGridLines(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    const double grid = e.gridBeats;
    const double E = e.scrollExtent();
    const double last = std::min(E, e.viewStart + f.S) + 1e-9;
    const double first = std::max(0.0, std::floor(e.viewStart / grid) * grid);
    const double spacing = f.W / std::max(1.0, f.S / grid);
    for (double b = first; b <= last; b += grid) {
        const double frac = std::abs(b - std::round(b));
        if (frac >= 1e-6 && spacing < 3.0)
            continue;
        g.setColour(frac < 1e-6 ? (std::lround(b) % 4 == 0 ? theme::gridBar : theme::gridBeat) : theme::gridSub);
        if (f.H > 0)
            g.fillRect(juce::Rectangle<float>(static_cast<float>(f.xOf(b)), 2.0f, 1.0f, static_cast<float>(f.H)));
    }
}

// The shade over the beats outside the loop, and the loop's two edges.
void paintRollLoop(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    const int xs = f.xOf(e.loopStartBeats);
    const int xe = f.xOf(e.loopStartBeats + e.lengthBeats);
    g.setColour(alpha(theme::inkInv, 0.42f));
    if (xs > f.K)
        g.fillRect(f.K, 2, xs - f.K, f.H);
    if (xe < f.K + f.W)
        g.fillRect(xe, 2, f.K + f.W - xe, f.H);
    g.setColour(alpha(f.B, 0.75f));
    if (f.H > 0) {
        g.fillRect(juce::Rectangle<float>(static_cast<float>(xs), 2.0f, 1.0f, static_cast<float>(f.H)));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(xe), 2.0f, 1.0f, static_cast<float>(f.H)));
    }
}

// Where a note is drawn, or nothing when it lies outside the rows or the beats in view; a
// note under 4 pixels wide is drawn 3 wide.
std::optional<juce::Rectangle<int>> rollNoteRect(const StripRoll& e, const RollPaintFrame& f, const Note& n)
{
    if (n.semi < e.lowRow || n.semi >= e.lowRow + e.rowCount || n.start + n.len < f.viewStart
        || n.start > f.viewStart + f.S)
        return std::nullopt;
    const int i = e.lowRow + e.rowCount - 1 - n.semi;
    const int x = f.xOf(n.start);
    int w = static_cast<int>((n.start + n.len - f.viewStart) / f.Sp * f.W)
        - static_cast<int>((n.start - f.viewStart) / f.Sp * f.W);
    if (w < 4)
        w = 3;
    const int h = f.rowTop(i + 1) - f.rowTop(i);
    return juce::Rectangle<int>(x, f.rowTop(i) + 3, w, h >= 3 ? h - 3 : 0);
}

// The part's notes: filled by velocity, dimmed outside the loop (and past the pads), the
// selected ones in their shade with the ink's outline, each with its velocity line.
void paintRollNotes(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    for (int k = 0; k < static_cast<int>(e.notes.size()); ++k) {
        const Note& n = e.notes[static_cast<std::size_t>(k)];
        const auto r = rollNoteRect(e, f, n);
        if (!r)
            continue;
        float phi = n.start >= e.loopStartBeats - 1e-9 && n.start < e.loopStartBeats + e.lengthBeats ? 1.0f : 0.34f;
        if (e.padRows && phi == 1.0f && !(n.semi >= 0 && n.semi < e.padCount))
            phi = 0.34f;
        const bool selected = e.selection.count(k) > 0;
        const juce::Colour base = selected ? selectedShade(f.B, 0.35f) : f.B;
        const float a = n.vel < 0.0f ? phi * 0.35f : phi * (0.35f + 0.6f * std::min(n.vel, 1.0f));
        g.setColour(base.withAlpha(alphaByte(a)));
        g.fillRect(*r);
        juce::Colour outline
            = selected ? theme::ink : selectedShade(f.B, 0.4f).withAlpha(static_cast<juce::uint8>(0xCC));
        outline = outline.withAlpha(
            static_cast<juce::uint8>(std::min(255, static_cast<int>(std::lround(outline.getAlpha() * phi)))));
        g.setColour(outline);
        g.drawRect(r->toFloat(), 1.0f);
        drawVelocityLine(g, *r, n.vel, phi);
    }
}

// A take's notes while it records, in red.
void paintRollLiveNotes(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    for (const Note& n : e.liveNotes) {
        const auto r = rollNoteRect(e, f, n);
        if (!r)
            continue;
        g.setColour(alpha(theme::red, n.vel < 0.0f ? 0.45f : 0.45f + 0.5f * std::min(n.vel, 1.0f)));
        g.fillRect(*r);
        g.setColour(theme::red);
        g.drawRect(r->toFloat(), 1.0f);
    }
}

// The rubber band of a marquee drag, kept inside the note area; two equal corners draw nothing.
void paintRollMarquee(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    if (e.dragMode != roll::DragMode::marquee || (e.marqueeFromX == e.marqueeToX && e.marqueeFromY == e.marqueeToY))
        return;
    const int left = std::max(f.K, std::min(e.marqueeFromX, e.marqueeToX));
    const int right = std::min(f.K + f.W, std::max(e.marqueeFromX, e.marqueeToX));
    const int top = std::max(2, std::min(e.marqueeFromY, e.marqueeToY));
    const int bottom = std::min(f.H + 2, std::max(e.marqueeFromY, e.marqueeToY));
    if (right < left || bottom < top)
        return;
    const juce::Rectangle<float> m(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
        static_cast<float>(bottom - top));
    g.setColour(alpha(theme::text, 0.1f));
    g.fillRect(m);
    g.setColour(alpha(theme::text, 0.65f));
    g.drawRect(m, 1.0f);
}

// The hint an empty editor shows, longer when the note area has room.
void paintRollHint(juce::Graphics& g, const StripRoll& e, const RollPaintFrame& f)
{
    if (!e.notes.empty() || !e.liveNotes.empty())
        return;
    juce::String hint("click to write a note");
    if (e.getWidth() - f.K >= 420)
        hint += juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + "double-click to delete";
    g.setColour(theme::dim2);
    g.setFont(theme::font(10.0f, false));
    g.drawText(hint, juce::Rectangle<int>(f.K, 2, f.W, f.H).toFloat(), juce::Justification::centred, true);
}

} // namespace

void StripRoll::paint(juce::Graphics& g)
{
    const RollPaintFrame f(*this);

    g.setColour(theme::panel);
    g.fillRect(0, 0, getWidth(), getHeight());
    g.setColour(theme::sunken);
    g.fillRect(f.K, 2, f.W, f.H);
    paintRollRows(g, *this, f);
    paintRollMoreNotesArrows(g, *this, f);

    // What follows stays inside the note area.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(f.K, 2, f.W, f.H);
    paintRollGridLines(g, *this, f);
    paintRollLoop(g, *this, f);
    paintRollNotes(g, *this, f);
    paintRollLiveNotes(g, *this, f);
    if (playheadBeat >= 0.0 && f.H > 0) {
        g.setColour(theme::playhead);
        g.fillRect(playheadColumn(f.xOf(playheadBeat)).toFloat());
    }
    paintRollMarquee(g, *this, f);
    paintRollHint(g, *this, f);
}

} // namespace jorv::ui
