/*
 * Works out the mixer's pixel geometry and its insert-drag text from the arguments alone, with no
 * state kept between calls. panelLayout turns the panel's size and channel count into a strip
 * width and a content width; clampScroll, thumb and scrollToShow then take that content width and
 * must be given the same one. Sizes that run too small are held at zero or at a minimum, so a tiny
 * window still gives usable numbers.
 */
#include "ui/mixer/MixerLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace jorv::ui::mixer {

// Insert rows give way to the fader, which should keep 120 pixels. With h 500, 6 rows and inputs
// shown, the reserve is 316 and 76 are left; 4 rows leave 112, 2 rows leave 148, so 2 stay.
StripColumn stripColumn(int h, int slotRows, bool inputsShown)
{
    StripColumn c;
    c.reserve = (h >= 600 ? 296 : 280) + (inputsShown ? 36 : 0);
    c.waveHeight = h >= 600 ? 52 : 36;
    int n = std::max(slotRows, 0);
    const auto left = [&] { return h - c.reserve - 18 * n; };
    if (left() < 120) {
        n = std::min(n, 4);
        if (inputsShown && left() < 120)
            n = std::min(n, 2);
        if (left() < 120)
            n = 0;
    }
    c.visibleSlots = n;
    c.spare = left();
    c.roomy = c.spare >= 120;
    return c;
}

StripHeader stripHeader(juce::Rectangle<int> cell, bool extra)
{
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth();
    const int hh = std::max(cell.getHeight() - 2, 0);
    const int W = std::max(w - 2, 27);
    // The two lines share the height around a 1-pixel divider: a cell 30 high gives hh 28, t 13
    // and b 14.
    const int t = (hh - 1) / 2;
    const int b = std::max(hh - t - 1, 0);
    StripHeader s;
    s.badge = {x + 1, y + 1, 26, hh};
    s.nameArea = {x + 28, y + 1, W - 27, hh};
    s.instrument = {x + 27, y, W - 25, t + 2};
    s.stepper = {x + W - 33, y + t, 35, b + 2};
    s.detailArea = {x + 28, y + t + 1, extra ? W - 27 : std::max(W - 61, 0), b};
    return s;
}

// For W 1000 with inputs, 8 strips get q 119, width 118 and content 993, which fits. With 12
// strips q is 79, so the width stays at 96, the content is 1205 and the strips lose 8 pixels to
// the scroll bar.
PanelLayout panelLayout(int W, int H, int count, bool hasInputs)
{
    PanelLayout p;
    const int A = hasInputs ? W - 40 : W;
    if (A > 0 && count > 0) {
        const int q = (A - 1) / count;
        p.stripWidth = q >= 97 ? std::min(q - 1, 176) : 96;
        p.visibleStrips = std::min(count, (A - 1) / p.step());
        p.contentWidth = count * p.step() + 1;
        p.overflows = count * p.step() >= A;
    }
    if (hasInputs) {
        p.contentWidth = count == 0 ? kAddColumnWidth : count * p.step() + kAddColumnWidth;
        p.overflows = p.contentWidth > W;
    }
    p.stripHeight = std::max(0, H - kHeaderHeight);
    if (p.overflows)
        p.stripHeight = std::max(0, p.stripHeight - 8);
    return p;
}

int clampScroll(int scroll, int contentWidth, int width)
{
    return std::clamp(scroll, 0, std::max(0, contentWidth - width));
}

Thumb thumb(int W, int H, int contentWidth, int scroll)
{
    Thumb t;
    t.trackHeight = std::min(H, 8);
    // The products are taken in 64 bits so that wide content cannot overflow an int.
    t.width = contentWidth > 0 ? std::max(24, static_cast<int>(static_cast<long long>(W) * W / contentWidth)) : W;
    t.x = contentWidth > W ? static_cast<int>(static_cast<long long>(W - t.width) * scroll / (contentWidth - W)) : 0;
    t.y = H - t.trackHeight - 1 + t.trackHeight / 2;
    t.hit = {t.x, H - t.trackHeight - 4 + t.trackHeight / 2, t.width, 9};
    return t;
}

std::optional<int> scrollToShow(int k, int stripWidth, int scroll, int W, int contentWidth, bool hasInputs)
{
    if (k < 0)
        return std::nullopt;
    const int x = (stripWidth + 1) * k;
    int next = scroll;
    if (x < scroll) {
        next = x;
    } else {
        // With inputs the right edge takes in the 41-pixel add column: strip 11 of 12, 96 wide,
        // ends at 1205, the full content width.
        const int right = x + stripWidth + 42 - (hasInputs ? 0 : 40);
        if (scroll + W >= right)
            return std::nullopt;
        next = right - W;
    }
    next = std::clamp(next, 0, std::max(contentWidth - W, 0));
    if (next == scroll)
        return std::nullopt;
    return next;
}

std::vector<ScaleMark> volumeScale(juce::Rectangle<int> f)
{
    static const std::pair<float, const char*> kMarks[]
        = {{0.9416917f, "+3"}, {0.6666667f, "0"}, {0.3341248f, "-6"}, {0.16745909f, "-12"}, {0.042063817f, "-24"}};
    const int H = std::max(f.getHeight() - 2, 0);
    const int k = std::min(H, 18);
    const int travel = std::max(H - k, 11) - 10;
    const int pad = (H - k - travel) / 2;
    const int bottom = f.getY() + k + travel + pad + 1;
    const int W = std::max(f.getWidth() - 2, 0);
    const int left = f.getX() + (W - 21) / 2;
    std::vector<ScaleMark> out;
    std::optional<int> lastY;
    for (const auto& [position, label] : kMarks) {
        const int y = bottom - static_cast<int>(std::nearbyint(position * static_cast<float>(travel)));
        // Measured from the last mark drawn, not the last one tried. In a fader 110 high travel is
        // 80, so -12 and -24 lie 10 apart and -24 is dropped.
        if (lastY && std::abs(y - *lastY) < 11)
            continue;
        out.push_back({y, left, label});
        lastY = y;
    }
    return out;
}

juce::String fxDragText(int channel, int slot)
{
    return "jorv-fx\n" + juce::String(channel) + "\n" + juce::String(slot);
}

bool isFxDrag(const juce::String& text)
{
    return text.startsWith("jorv-fx\n");
}

namespace {

int leadingNumber(const juce::String& line)
{
    const std::string s = line.toStdString();
    int v = 0;
    // Text after the digits is ignored, while a leading space or a number too big for an int gives
    // 0.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0;
}

} // namespace

std::optional<FxDragSource> readFxDrag(const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    if (lines.size() < 3)
        return std::nullopt;
    return FxDragSource {leadingNumber(lines[1]), leadingNumber(lines[2])};
}

FxDrop fxDropAt(int channel, int from, const std::vector<int>& centres, int y)
{
    FxDrop r;
    const int n = static_cast<int>(centres.size());
    if (channel < 0 || channel >= kChannels || n <= 0)
        return r;
    int h = n;
    for (int k = 0; k < n; ++k)
        if (centres[static_cast<std::size_t>(k)] > y) {
            h = k;
            break;
        }
    r.channel = channel;
    r.from = from;
    // Taking the insert out moves the later slots up one. Dragging slot 0 over centres 10, 28, 46,
    // 64 with y 50 gives h 3, so it lands at 2 with the marker at slot 3. Below the last centre
    // the marker stays on that slot and `after` is 1.
    r.to = std::clamp(h > from ? h - 1 : h, 0, n - 1);
    r.markerSlot = std::min(h, n - 1);
    r.after = h >= n ? 1 : 0;
    return r;
}

} // namespace jorv::ui::mixer
