/*
 * Hands out shared fonts and remembers what text measurement and line layout cost to compute.
 * Fonts are kept by rounded size and weight, while widths and lines are kept by text (and
 * placement) with a short list of entries per font. Drawing goes through the same cached layout
 * that textLine returns, plus a bounding area tested against the clip. The width and line caches
 * are emptied whole when they reach their limit, and they take no lock, so calls must not overlap.
 */
#include "app/Fonts.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace theme {

namespace detail {
const char* const kMonoFace = "DejaVu Sans Mono";
}

namespace {

using FontKey = std::pair<int, bool>;

FontKey fontsKey(float size, bool bold)
{
    // Truncates to quarter points: 12.3 and 12.4 become 49.2 and 49.6, both key 49, so the font
    // made for whichever size is asked for first serves both.
    return {static_cast<int>(size * 4.0f), bold};
}

// Fonts live in unique_ptrs so references handed out survive the map growing.
using FontCache = std::map<FontKey, std::unique_ptr<juce::Font>>;

const juce::Font& fontsLookup(FontCache& cache, float size, bool bold, bool monospaced)
{
    const auto key = fontsKey(size, bold);
    if (auto found = cache.find(key); found != cache.end())
        return *found->second;
    const int style = bold ? juce::Font::bold : juce::Font::plain;
    auto made = monospaced ? std::make_unique<juce::Font>(detail::kMonoFace, size, style)
                           : std::make_unique<juce::Font>(size, style);
    return *cache.emplace(key, std::move(made)).first->second;
}

struct FontsWidthEntry {
    juce::Font font;
    float width;
};

struct FontsLineKey {
    juce::String text;
    int x, y, w, h, flags;
    bool operator<(const FontsLineKey& o) const
    {
        // The integers are compared first, so the texts are compared only for lines with the same
        // area and flags.
        return std::tie(x, y, w, h, flags) < std::tie(o.x, o.y, o.w, o.h, o.flags)
            || (std::tie(x, y, w, h, flags) == std::tie(o.x, o.y, o.w, o.h, o.flags) && text < o.text);
    }
};

struct FontsLineEntry {
    juce::Font font;
    std::unique_ptr<juce::GlyphArrangement> line;
    juce::Rectangle<int> reach; // every pixel the line's glyphs can touch
};

std::map<juce::String, std::vector<FontsWidthEntry>>& fontsWidthCache()
{
    static std::map<juce::String, std::vector<FontsWidthEntry>> cache;
    return cache;
}

std::map<FontsLineKey, std::vector<FontsLineEntry>>& fontsLineCache()
{
    static std::map<FontsLineKey, std::vector<FontsLineEntry>> cache;
    return cache;
}

constexpr std::size_t kFontsMaxWidthTexts = 4096;
constexpr std::size_t kFontsMaxLineKeys = 512;

} // namespace

const juce::Font& mono(float size, bool bold)
{
    static FontCache cache;
    return fontsLookup(cache, size, bold, true);
}

const juce::Font& font(float size, bool bold)
{
    static FontCache cache;
    return fontsLookup(cache, size, bold, false);
}

float textWidthF(const juce::Font& f, const juce::String& str)
{
    auto& cache = fontsWidthCache();
    // Tested before the lookup, so a full cache is emptied even when the text is already in it.
    // Callers get the width by value and lose nothing by it.
    if (cache.size() >= kFontsMaxWidthTexts)
        cache.clear();
    auto& entries = cache[str];
    for (const auto& entry : entries)
        if (entry.font == f)
            return entry.width;
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText(f, str, 0.0f, 0.0f);
    // The -1 takes in every glyph and the true counts whitespace, so leading and trailing spaces
    // add to the width.
    const float width = arrangement.getBoundingBox(0, -1, true).getWidth();
    entries.push_back({f, width});
    return width;
}

namespace {

const FontsLineEntry& fontsLine(
    const juce::Font& f, const juce::String& str, juce::Rectangle<int> area, juce::Justification justification)
{
    auto& cache = fontsLineCache();
    // Clearing destroys the arrangements that earlier calls returned, which is why a caller may
    // not keep one across calls.
    if (cache.size() >= kFontsMaxLineKeys)
        cache.clear();
    // The position is part of the key because the glyphs are stored already placed: the same
    // caption in a moved area is laid out anew.
    auto& entries = cache[FontsLineKey {
        str, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification.getFlags()}];
    for (const auto& entry : entries)
        if (entry.font == f)
            return entry;
    auto line = std::make_unique<juce::GlyphArrangement>();
    // Laid out from the origin and cut to the area's width first; justifyGlyphs then moves the
    // finished line into the area.
    line->addCurtailedLineOfText(f, str, 0.0f, 0.0f, static_cast<float>(area.getWidth()), true);
    line->justifyGlyphs(0, line->getNumGlyphs(), static_cast<float>(area.getX()), static_cast<float>(area.getY()),
        static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()), justification);
    // The glyphs' boxes, widened by the font's height for ink beyond them (overhangs, smoothing).
    const auto boxes = line->getBoundingBox(0, -1, true).getSmallestIntegerContainer();
    const auto reach = boxes.expanded(static_cast<int>(std::ceil(f.getHeight())));
    entries.push_back({f, std::move(line), reach});
    // Refers into the vector, so a later push_back for the same key can invalidate it.
    return entries.back();
}

} // namespace

const juce::GlyphArrangement& textLine(
    const juce::Font& f, const juce::String& str, juce::Rectangle<int> area, juce::Justification justification)
{
    return *fontsLine(f, str, area, justification).line;
}

void drawTextLine(juce::Graphics& g, const juce::Font& f, const juce::String& str, juce::Rectangle<int> area,
    juce::Justification justification)
{
    // A line the clip does not reach is left alone: each glyph drawn outside it still costs a
    // copy of the clip region (a small repaint would pay that for every caption of its panel).
    const auto& entry = fontsLine(f, str, area, justification);
    if (g.clipRegionIntersects(entry.reach))
        entry.line->draw(g);
}

namespace detail {
int widthCacheTexts()
{
    return static_cast<int>(fontsWidthCache().size());
}
int lineCacheKeys()
{
    return static_cast<int>(fontsLineCache().size());
}
int widthCacheEntries(const juce::String& str)
{
    auto& cache = fontsWidthCache();
    // Uses find, since operator[] would add the text and change the count being reported.
    auto found = cache.find(str);
    return found == cache.end() ? 0 : static_cast<int>(found->second.size());
}
} // namespace detail

} // namespace theme
