/*
 * Carries out the I/O page's choices on the router and the matrix and works out its heights,
 * keeping no state of its own. Output entries start with None, so outputItems, outputIndex and
 * chooseOutput have to agree that entry k is device k - 1.
 */
#include "ui/settings/IoPageModel.h"

#include <algorithm>

namespace jorv::ui::iopage {

bool sameList(const juce::StringArray& a, const juce::StringArray& b)
{
    if (a.size() != b.size())
        return false;
    // Compared in order, so the same names in another order count as a change.
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

juce::String applyInputs(MidiRouter& router, MidiMatrix& matrix, const juce::StringArray& lit, bool& saved)
{
    std::vector<std::string> wanted;
    for (const auto& name : lit)
        wanted.push_back(name.toStdString());
    matrix.setWantedDevices(std::move(wanted));
    saved = matrix.save();
    // The inputs are opened even when the save failed.
    return router.openInputs(lit);
}

juce::StringArray outputItems(MidiRouter& router)
{
    juce::StringArray items;
    items.add("None");
    items.addArray(router.outputNames());
    return items;
}

int outputIndex(const juce::StringArray& items, const juce::String& openOutput)
{
    if (openOutput.isEmpty())
        return 0;
    for (int i = 1; i < items.size(); ++i)
        if (items[i] == openOutput)
            return i;
    return 0;
}

juce::String chooseOutput(MidiRouter& router, int index)
{
    if (index <= 0)
        return router.openOutput({});
    const auto names = router.outputNames();
    return router.openOutput(index - 1 < names.size() ? names[index - 1] : juce::String());
}

bool toggleSendClock(MidiRouter& router)
{
    router.setSendClock(!router.sendClock.get());
    return router.sendClock.get();
}

bool toggleFollowClock(MidiRouter& router)
{
    router.setFollowClock(!router.followClock.get());
    return router.followClock.get();
}

bool toggleEcho(MidiRouter& router)
{
    router.setEcho(!router.echo.get());
    return router.echo.get();
}

// For 4 toggles: 2 rows, so 53 + 46 + 68 = 167. The figures repeat the steps of IoPage::resized
// and must change with them.
int belowChooser(int toggles)
{
    const int rows = (std::max(0, toggles) + kPerRow - 1) / kPerRow;
    const int captions = 10 + 1 + 12 + 10 + 6 + 10 + 4; // gap, divider, gap, MIDI, gap, IN, gap
    const int toggleRows = rows > 0 ? rows * 22 + (rows - 1) * 2 : 0;
    const int outAndSwitches = 10 + 24 + 12 + 22;
    return captions + toggleRows + outAndSwitches;
}

int selectorHeight(int left, int toggles)
{
    // With 4 toggles, 462 px left gives 462 - 167 = 295; 300 left gives the least, 200; 150 left
    // gives 150.
    return std::max(0, std::min({kMostChooser, left, std::max(kLeastChooser, left - belowChooser(toggles))}));
}

} // namespace jorv::ui::iopage
