// Helpers for driving and painting widgets without a window.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/MessageLoop.h"

#include <vector>

namespace jorv::ui::test {

// The per-test support folder (HOME points at a fresh temporary folder for the whole run).
juce::File supportDir();

// A mouse event on `c` at `pos`, pressed at `down`, as JUCE's mouse source would deliver it.
juce::MouseEvent mouse(juce::Component& c, juce::Point<float> pos, juce::Point<float> down,
    juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), int clicks = 1,
    bool dragged = false);

// Press at `from`, drag to `to`, both as one gesture (the press is delivered, then the drag).
void pressAndDrag(juce::Component& c, juce::Point<float> from, juce::Point<float> to,
    juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));

// A plain click: press and release at the same point.
void click(juce::Component& c, juce::Point<float> at, int clicks = 1);

// Paints the component and its children into an ARGB image of its size over `under`.
juce::Image render(juce::Component& c, juce::Colour under = juce::Colours::transparentBlack);

// What reaches a component's repaint path once installed on it with setCachedComponentImage
// (the component then owns it): its own whole repaints and the areas its children ask for.
struct RepaintLog final : juce::CachedComponentImage {
    void paint(juce::Graphics&) override { }
    bool invalidateAll() override
    {
        ++whole;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override { }
    int whole = 0;
    std::vector<juce::Rectangle<int>> areas;
};

// A software renderer into `image` that counts the glyphs drawn and keeps every path filled
// (in the coordinates of the painting component).
struct CountingRenderer final : juce::LowLevelGraphicsSoftwareRenderer {
    explicit CountingRenderer(const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer(image)
    {
    }
    void drawGlyph(int glyph, const juce::AffineTransform& t) override
    {
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyph, t);
    }
    void fillPath(const juce::Path& path, const juce::AffineTransform& t) override
    {
        paths.push_back(path);
        paths.back().applyTransform(t);
        juce::LowLevelGraphicsSoftwareRenderer::fillPath(path, t);
    }
    int glyphs = 0;
    std::vector<juce::Path> paths;
};

// Pixels of translucent colours come back through premultiplied storage: compare each
// channel within `tolerance`.
::testing::AssertionResult sameColour(juce::Colour got, juce::Colour expected, int tolerance = 3);

// Runs the message loop for `ms` milliseconds so delayed calls fire. Only for waits whose
// point is that nothing happens meanwhile: a wait for something to happen is `pumpUntil`,
// which still passes when a busy machine delivers the call late.
void pump(int ms);

using jorv::test::pumpUntil;

} // namespace jorv::ui::test
