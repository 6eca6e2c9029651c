/*
 * Checks the shared fonts and the two caches behind text drawing, one for widths and one for
 * laid-out lines. Identity is tested by address, since the same request must give back the same
 * object and a different request another. The caches outlive a single test, so the tests of their
 * limits work from whatever state they meet instead of assuming an empty cache. The last two tests
 * draw or lay out real text to check clipping and shortening.
 */
#include "app/Fonts.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(Fonts, OneFontPerQuarterPointBucketAndWeight)
{
    // A bucket no widget uses, so the first request here is the first ever, whatever ran before.
    const auto& a = theme::mono(14.6f, false);
    const auto& b = theme::mono(14.7f, false);
    EXPECT_EQ(&a, &b);
    // The shared font keeps the height of whoever asked first, here 14.6, not that of the later
    // caller.
    EXPECT_FLOAT_EQ(b.getHeight(), 14.6f);
    EXPECT_NE(&theme::mono(14.75f, false), &a);
    EXPECT_NE(&theme::mono(11, false), &theme::mono(11, true));
    EXPECT_TRUE(theme::mono(11, true).isBold());
    EXPECT_EQ(theme::mono(11, false).getTypefaceName(), theme::detail::kMonoFace);
    EXPECT_NE(&theme::font(11, false), &theme::mono(11, false));
    EXPECT_EQ(theme::font(12, true).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST(Fonts, MonospacedWidthsGrowWithTheText)
{
    const auto& f = theme::mono(10, false);
    const float one = theme::textWidthF(f, "MMMM");
    EXPECT_GT(one, 0.0f);
    EXPECT_NEAR(theme::textWidthF(f, "iiii"), one, 0.01f); // one advance per character
    EXPECT_NEAR(theme::textWidthF(f, "MMMMMMMM"), 2 * one, 0.5f);
    EXPECT_EQ(theme::textWidthF(f, ""), 0.0f);
}

// Entries count fonts per text, texts count distinct strings. The limit is 4096 texts, and the
// next new one empties the cache before it goes in, leaving 1.
TEST(Fonts, WidthCacheKeepsOneEntryPerFontAndEmptiesAtItsLimit)
{
    const juce::String word = "width-cache-word";
    theme::textWidthF(theme::mono(9, false), word);
    theme::textWidthF(theme::mono(9, false), word);
    EXPECT_EQ(theme::detail::widthCacheEntries(word), 1);
    theme::textWidthF(theme::mono(9, true), word);
    EXPECT_EQ(theme::detail::widthCacheEntries(word), 2);

    // The loop watches the count and not the number of turns, because earlier tests may have left
    // texts in the cache.
    for (int i = 0; theme::detail::widthCacheTexts() < 4096; ++i)
        theme::textWidthF(theme::mono(9, false), "fill " + juce::String(i));
    theme::textWidthF(theme::mono(9, false), "the one after");
    EXPECT_EQ(theme::detail::widthCacheTexts(), 1);
    EXPECT_EQ(theme::detail::widthCacheEntries("the one after"), 1);
}

TEST(Fonts, LinesAreKeyedByTextAreaAndJustification)
{
    const auto& f = theme::mono(10, false);
    int n = 0;
    do // until the cache holds just one key: its first, or the one right after emptying
        theme::textLine(f, "x" + juce::String(n++), {0, 0, 10, 10}, juce::Justification::centred);
    while (theme::detail::lineCacheKeys() != 1);
    // Starting from one key leaves room below the limit of 512, so the four keys added here cannot
    // empty the cache and leave `first` dangling.
    const int base = theme::detail::lineCacheKeys();
    const auto* first = &theme::textLine(f, "hello", {0, 0, 100, 20}, juce::Justification::centred);
    EXPECT_EQ(&theme::textLine(f, "hello", {0, 0, 100, 20}, juce::Justification::centred), first);
    theme::textLine(f, "hello", {5, 0, 100, 20}, juce::Justification::centred);
    theme::textLine(f, "hello", {0, 0, 100, 24}, juce::Justification::centred);
    theme::textLine(f, "hello", {0, 0, 100, 20}, juce::Justification::centredLeft);
    // Five calls, four keys: the repeat adds none, while a moved area, a taller area and another
    // justification add one each to the first.
    EXPECT_EQ(theme::detail::lineCacheKeys(), base + 4);

    // Centred glyphs sit in the middle of the area.
    const auto& centred = theme::textLine(f, "hello", {0, 0, 100, 20}, juce::Justification::centred);
    const auto box = centred.getBoundingBox(0, -1, true);
    EXPECT_NEAR(box.getCentreX(), 50.0f, 1.0f);

    for (int i = 0; theme::detail::lineCacheKeys() < 512; ++i)
        theme::textLine(f, "fill " + juce::String(i), {0, 0, 50, 10}, juce::Justification::centred);
    theme::textLine(f, "last", {0, 0, 50, 10}, juce::Justification::centred);
    EXPECT_EQ(theme::detail::lineCacheKeys(), 1);
}

// A line drawn under a clip that does not reach it issues no glyphs; under one that does,
// its pixels inside the clip are the ones drawn without a clip.
TEST(Fonts, ALineOutsideTheClipDrawsNoGlyphs)
{
    const auto& f = theme::mono(9, true);
    const juce::Rectangle<int> area(100, 40, 80, 12);
    const auto draw = [&](juce::Image& image, const juce::RectangleList<int>& clip) {
        jorv::ui::test::CountingRenderer renderer(image);
        juce::Graphics g(renderer);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colours::white);
        theme::drawTextLine(g, f, "COMPRESSOR", area, juce::Justification::centred);
        return renderer.glyphs;
    };
    juce::Image whole(juce::Image::ARGB, 300, 100, true, juce::SoftwareImageType());
    // The reference must hold glyphs, or the pixel comparisons below would match blank against
    // blank.
    ASSERT_GT(draw(whole, juce::RectangleList<int>({0, 0, 300, 100})), 0);

    // The bounds of the two columns together run from 0 to 256 and cover the text area at 100 to
    // 180, so testing the clip's bounds alone would still draw here.
    juce::RectangleList<int> far({0, 0, 40, 100});
    far.add({250, 0, 6, 100}); // two columns far on either side: a meter and a playhead
    const struct {
        const char* name;
        juce::RectangleList<int> clip;
        bool drawn;
    } cases[] = {
        {"far on both sides", far, false},
        {"above", juce::RectangleList<int>({0, 0, 300, 20}), false},
        {"through the middle", juce::RectangleList<int>({138, 0, 3, 100}), true},
        {"just before the first letter", juce::RectangleList<int>({90, 30, 20, 14}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::Image image(juce::Image::ARGB, 300, 100, true, juce::SoftwareImageType());
        const int glyphs = draw(image, c.clip);
        EXPECT_EQ(glyphs > 0, c.drawn) << glyphs;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                if (c.clip.containsPoint({x, y}))
                    ASSERT_EQ(image.getPixelAt(x, y).getARGB(), whole.getPixelAt(x, y).getARGB()) << x << "," << y;
    }
}

TEST(Fonts, ALineTooWideIsCutWithAnEllipsis)
{
    const auto& f = theme::mono(10, false);
    const juce::String longText = "a very long line of words that cannot fit";
    auto line = theme::textLine(f, longText, {0, 0, 40, 12}, juce::Justification::centredLeft);
    EXPECT_LT(line.getNumGlyphs(), longText.length());
    // Half a pixel beyond the 40 wide area is allowed for the glyph bounds.
    EXPECT_LE(line.getBoundingBox(0, -1, true).getRight(), 40.5f);
    juce::String shown;
    for (int i = 0; i < line.getNumGlyphs(); ++i)
        shown << juce::String::charToString(line.getGlyph(i).getCharacter());
    EXPECT_TRUE(shown.endsWith("...") || shown.endsWithChar(juce::juce_wchar(0x2026))) << shown;
}

} // namespace
