// What start-up reads from its environment and where it puts the main window: the dry run
// only with a non-empty JORV_AI_DRY, the default brief for an empty JORV_BUILD, no inputs
// for any JORV_NO_INPUT, a second instance for any JORV_SECOND_INSTANCE; JORV_WINDOW sizes
// in either letter case and the display placement for every malformed value or none.
#include "app/shell/Startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace jorv::app;

void setOrUnset(const char* name, std::optional<const char*> value)
{
    if (value)
        ::setenv(name, *value, 1);
    else
        ::unsetenv(name);
}

TEST(StartupTest, EnvironmentChoosesTheModeBriefInputsAndInstances)
{
    struct Case {
        std::optional<const char*> value;
        bool present;
        bool nonEmpty;
    };
    for (const Case& c : {Case {std::nullopt, false, false}, Case {"", true, false}, Case {"1", true, true},
             Case {"/tmp/report.txt", true, true}}) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        setOrUnset("JORV_AI_DRY", c.value);
        EXPECT_EQ(dryRunReport().isNotEmpty(), c.nonEmpty);
        if (c.nonEmpty)
            EXPECT_EQ(dryRunReport(), *c.value);
        setOrUnset("JORV_BUILD", c.value);
        EXPECT_EQ(dryRunBrief(), c.nonEmpty ? juce::String(*c.value) : juce::String(kDefaultBrief));
        setOrUnset("JORV_NO_INPUT", c.value);
        EXPECT_EQ(inputChannelsWanted(), c.present ? 0 : 64);
        setOrUnset("JORV_SECOND_INSTANCE", c.value);
        EXPECT_EQ(secondInstanceAllowed(), c.present);
    }
    for (const char* name : {"JORV_AI_DRY", "JORV_BUILD", "JORV_NO_INPUT", "JORV_SECOND_INSTANCE"})
        ::unsetenv(name);
    EXPECT_EQ(juce::String(kDefaultBrief), "dark disco with a bass that leads");
}

TEST(StartupTest, MainWindowPlacement)
{
    using R = juce::Rectangle<int>;
    struct Case {
        const char* window;
        std::optional<R> userArea;
        R current;
        R expected;
    };
    const R screen {0, 25, 1440, 875};
    const Case cases[] = {
        {"1280X800", screen, {0, 0, 1420, 900}, {80, 80, 1280, 800}},
        {"1280x800", std::nullopt, {0, 0, 1420, 900}, {80, 80, 1280, 800}},
        {" 900x700px", screen, {0, 0, 1420, 900}, {80, 80, 900, 700}}, // read like atoi
        {"1280", screen, {0, 0, 1420, 900}, screen}, // no "x"
        {"0x800", screen, {0, 0, 1420, 900}, screen},
        {"-5x800", screen, {0, 0, 1420, 900}, screen},
        {"widexhigh", screen, {0, 0, 1420, 900}, screen},
        {"", screen, {0, 0, 1420, 900}, screen},
        {nullptr, screen, {0, 0, 1420, 900}, screen},
        {nullptr, R {0, 0, 1000, 600}, {0, 0, 1420, 900}, {-50, -20, 1100, 640}}, // centred over a small screen
        {nullptr, R {100, 50, 1101, 641}, {0, 0, 1420, 900}, {100, 50, 1101, 641}},
        {nullptr, std::nullopt, {30, 40, 800, 500}, {0, 0, 1100, 640}},
        {nullptr, std::nullopt, {30, 40, 1420, 900}, {0, 0, 1420, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window != nullptr ? c.window : "(unset)");
        EXPECT_EQ(mainWindowBounds(c.window, c.userArea, c.current), c.expected);
    }
}

} // namespace
