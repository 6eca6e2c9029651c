#include "app/tests/UiTestSupport.h"

#include "app/Theme.h"
#include "tests/support/AudioFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace jorv::ui::test {

#ifndef JORV_UI_TEST_SUPPORT_NO_ENVIRONMENT
namespace {

// One GUI initialiser and one temporary HOME for the whole test run; each test starts in
// dark mode with no settings files.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Every test runs in a process of its own, many at once: the folder's name must be
        // one no other process can be given.
        home_ = std::make_unique<jorv::test::TempDir>();
        ::setenv("HOME", home_->path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        gui_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        gui_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<jorv::test::TempDir> home_;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui_;
};

[[maybe_unused]] auto* const uiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment());

} // namespace
#endif // tests that bring their own GUI set-up and HOME (ui/) leave the environment out

juce::File supportDir()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Jorv Studio");
}

juce::MouseEvent mouse(juce::Component& c, juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods,
    int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        &c, &c, now, down, now, clicks, dragged);
}

void pressAndDrag(juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    c.mouseDown(mouse(c, from, from, mods));
    c.mouseDrag(mouse(c, to, from, mods, 1, true));
}

void click(juce::Component& c, juce::Point<float> at, int clicks)
{
    c.mouseDown(mouse(c, at, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), clicks));
    c.mouseUp(mouse(c, at, at, juce::ModifierKeys(), clicks));
}

juce::Image render(juce::Component& c, juce::Colour under)
{
    juce::Image image(
        juce::Image::ARGB, std::max(1, c.getWidth()), std::max(1, c.getHeight()), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(under);
    c.paintEntireComponent(g, true);
    return image;
}

::testing::AssertionResult sameColour(juce::Colour got, juce::Colour expected, int tolerance)
{
    const int diffs[] = {got.getAlpha() - expected.getAlpha(), got.getRed() - expected.getRed(),
        got.getGreen() - expected.getGreen(), got.getBlue() - expected.getBlue()};
    for (int d : diffs)
        if (std::abs(d) > tolerance)
            return ::testing::AssertionFailure()
                << got.toDisplayString(true) << " is not " << expected.toDisplayString(true);
    return ::testing::AssertionSuccess();
}

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace jorv::ui::test
