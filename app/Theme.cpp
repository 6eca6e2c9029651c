/*
 * Keeps the program's colours in mutable globals and swaps their values between a dark and a light
 * palette when the display mode changes. Setting a mode records it, copies the chosen palette
 * through a table of pointers to the globals, refreshes the registered looks, then walks the open
 * windows to translate colours stored inside components. The mode has to be recorded first,
 * because the translation asks which mode is in force. Loading the stored mode takes the same
 * first steps but leaves open windows alone.
 */
#include "app/Theme.h"

#include "app/Diagnostics.h"
#include "app/JorvLookAndFeel.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

namespace theme {

// The globals start dark: the program looks dark until the stored mode is loaded.
juce::Colour sunken {0xFF08070C}, bg {0xFF0B0A10}, panel {0xFF0F0D15}, panelHi {0xFF15131C}, panel2 {0xFF1A1820},
    panel3 {0xFF26232F}, text {0xFFEDE9F3}, dim {0xFFB0A8C6}, dim2 {0xFF938AAD}, border {0x1ABAB1E2},
    borderStrong {0x32BDB3E0}, seam {0xFF000000}, onAccent {0xFF0A0810}, ink {0xFFFFFFFF}, inkInv {0xFF000000},
    track {0xFF26232F};
// These starting values repeat slots 16 to 23 of `kDark`. Change both together, or the colours at
// start-up will differ from those of dark mode.
juce::Colour channel[8]
    = {juce::Colour(0xFF8B7CFF), juce::Colour(0xFFA97BFF), juce::Colour(0xFFC07AF2), juce::Colour(0xFFD579DC),
        juce::Colour(0xFFE878C2), juce::Colour(0xFFF478A4), juce::Colour(0xFFFF8A8F), juce::Colour(0xFFFF9E7A)};
juce::Colour fxSidechain {0xFF8B8BE9}, fxFilter {0xFF8D6DDC}, fxDelay {0xFFC08BE9}, fxReverb {0xFFC55AD8},
    fxClipper {0xFFE98BDC}, fxComp {0xFFD85AA4}, fxLimiter {0xFFE98BA7}, synthOsc {0xFF18B7D6},
    synthFilter {0xFF27C115}, synthAmp {0xFFADAD13}, synthMod {0xFFF17DDD}, engineSlice {0xFF2EBAAE},
    amber {0xFFF3AC49}, green {0xFF5AE3AE}, blue {0xFF559EF1}, red {0xFFED5A6D}, yellow {0xFFF0C74C},
    focus {0xFF9B87F5}, focusHi {0xFFC9BCFF}, playhead {0xFFFF8A5B}, gridBar {0x8CFFFFFF}, gridBeat {0x4DFFFFFF},
    gridSub {0x26FFFFFF}, gridRow {0x1CFFFFFF}, gridOct {0x57FFFFFF}, keyWhite {0xFFD8D2E4}, keyBlack {0xFF141119},
    playerCut {0xFF48425C};
juce::Colour looper[4]
    = {juce::Colour(0xFF18B7D6), juce::Colour(0xFF7FD43C), juce::Colour(0xFFB8B020), juce::Colour(0xFFFF7A1F)};
juce::Colour extra {0xFFA8C4E0}, stemOff {0xFF6A6774};

namespace {

// Covers slots 0 to 57. A new colour needs this raised and an entry at the same position in both
// palettes and in `themeSlots`. A pointer list left short would end in null entries, which
// `themeApply` would then write through.
constexpr int kPaletteSize = 58;

// Both palettes, slot by slot in the order `themeSlots` lists the globals.
struct Palette {
    std::array<juce::uint32, kPaletteSize> argb;
};

constexpr Palette kDark {{
    0xFF08070C, 0xFF0B0A10, 0xFF0F0D15, 0xFF15131C, 0xFF1A1820, 0xFF26232F, 0xFFEDE9F3, 0xFFB0A8C6, 0xFF938AAD,
    0x1ABAB1E2, 0x32BDB3E0, 0xFF000000, 0xFF0A0810, 0xFFFFFFFF, 0xFF000000, 0xFF26232F, // 0..15
    0xFF8B7CFF, 0xFFA97BFF, 0xFFC07AF2, 0xFFD579DC, 0xFFE878C2, 0xFFF478A4, 0xFFFF8A8F, 0xFFFF9E7A, // channels
    0xFF8B8BE9, 0xFF8D6DDC, 0xFFC08BE9, 0xFFC55AD8, 0xFFE98BDC, 0xFFD85AA4, 0xFFE98BA7, // effects
    0xFF18B7D6, 0xFF27C115, 0xFFADAD13, 0xFFF17DDD, 0xFF2EBAAE, // synth, slice
    0xFFF3AC49, 0xFF5AE3AE, 0xFF559EF1, 0xFFED5A6D, 0xFFF0C74C, 0xFF9B87F5, 0xFFC9BCFF, 0xFFFF8A5B, // 36..43
    0x8CFFFFFF, 0x4DFFFFFF, 0x26FFFFFF, 0x1CFFFFFF, 0x57FFFFFF, 0xFFD8D2E4, 0xFF141119, 0xFF48425C, // 44..51
    0xFF18B7D6, 0xFF7FD43C, 0xFFB8B020, 0xFFFF7A1F, 0xFFA8C4E0, 0xFF6A6774, // loopers, extra, stemOff
}};

constexpr Palette kLight {{
    0xFFD9D5E4, 0xFFE4E1EC, 0xFFF0EEF4, 0xFFF7F5FA, 0xFFFCFBFE, 0xFFFFFFFF, 0xFF14111C, 0xFF4C455F, 0xFF6A6283,
    0x38403552, 0x66403552, 0xFFB9B2C8, 0xFFF6F4FB, 0xFF0A0810, 0xFFFFFFFF, 0xFFD6D1E2, // 0..15
    0xFF6251E3, 0xFF7C46E1, 0xFF9632DE, 0xFFAB2FB4, 0xFFBF2189, 0xFFC7205C, 0xFFCB2128, 0xFFB3461D, // channels
    0xFF5656DF, 0xFF754ED5, 0xFF9338D9, 0xFFA92DBE, 0xFFB823A3, 0xFFBB2C80, 0xFFC62655, // effects
    0xFF0F7084, 0xFF18770D, 0xFF6A6A0C, 0xFFB9159E, 0xFF1D736B, // synth, slice
    0xFF96590A, 0xFF147751, 0xFF1F69BD, 0xFFCB2137, 0xFF806515, 0xFF6347E1, 0xFF4522D4, 0xFFB1471D, // 36..43
    0x6B0A0810, 0x380A0810, 0x1C0A0810, 0x140A0810, 0x420A0810, 0xFFFDFCFF, 0xFF2B2536, 0xFF9D95B0, // 44..51
    0xFF0F7084, 0xFF42741A, 0xFF6F6A13, 0xFFB04700, 0xFF54697F, 0xFF8F8B99, // loopers, extra, stemOff
}};

// The globals in palette order.
const std::array<juce::Colour*, kPaletteSize>& themeSlots()
{
    // Holds addresses, not colours, so it is built once and stays right through every mode change.
    // The position is the link to the palettes: `channel[3]` sits at 16 + 3 = 19 and takes
    // `argb[19]`.
    static const std::array<juce::Colour*, kPaletteSize> slots {&sunken, &bg, &panel, &panelHi, &panel2, &panel3, &text,
        &dim, &dim2, &border, &borderStrong, &seam, &onAccent, &ink, &inkInv, &track, &channel[0], &channel[1],
        &channel[2], &channel[3], &channel[4], &channel[5], &channel[6], &channel[7], &fxSidechain, &fxFilter, &fxDelay,
        &fxReverb, &fxClipper, &fxComp, &fxLimiter, &synthOsc, &synthFilter, &synthAmp, &synthMod, &engineSlice, &amber,
        &green, &blue, &red, &yellow, &focus, &focusHi, &playhead, &gridBar, &gridBeat, &gridSub, &gridRow, &gridOct,
        &keyWhite, &keyBlack, &playerCut, &looper[0], &looper[1], &looper[2], &looper[3], &extra, &stemOff};
    return slots;
}

// Starts at 0 to agree with the dark starting values above. `reshade` and `lift` both read it to
// choose their direction.
int themeCurrent = 0;

// Overwrites the globals in place and repaints nothing. Colours that were copied out of the
// globals earlier keep their old values.
void themeApply(const Palette& palette)
{
    const auto& slots = themeSlots();
    for (int i = 0; i < kPaletteSize; ++i)
        *slots[static_cast<std::size_t>(i)] = juce::Colour(palette.argb[static_cast<std::size_t>(i)]);
}

// (dark, light) partners. `ink`, `inkInv`, `track` and `playerCut` have none, and looper[0]
// shares the synthOsc pair; the order decides which pair wins for shared values.
const std::vector<std::pair<juce::uint32, juce::uint32>>& themePairs()
{
    static const std::vector<std::pair<juce::uint32, juce::uint32>> pairs = [] {
        // Slots 13, 14, 15, 51 and 52 are left out. As an example of order, `track` and `panel3`
        // are both 0xFF26232F in the dark palette, so `reshade` answers that value with the
        // partner of slot 5, `panel3`.
        constexpr int kPairedSlots[]
            = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 53, 54, 55, 56, 57};
        std::vector<std::pair<juce::uint32, juce::uint32>> list;
        for (int slot : kPairedSlots)
            list.emplace_back(kDark.argb[static_cast<std::size_t>(slot)], kLight.argb[static_cast<std::size_t>(slot)]);
        return list;
    }();
    return pairs;
}

void themeRefreshLooks()
{
    for (auto* look : detail::looks())
        look->refresh();
}

// `refreshJuceColours` translates these ids only. A component colour set under another id keeps
// its value when the mode changes, so new uses of `setColour` may need an entry here.
constexpr int kThemeRefreshedColourIds[] = {0x1000200, 0x1000201, 0x1000202, 0x1000203, 0x1000205, 0x1000206, 0x1000207,
    0x1000204, 0x1005800, 0x1005801, 0x1005812, 0x1005814, 0x1005813, 0x1005815, 0x1000280, 0x1000281, 0x1000282,
    0x1000300, 0x1000400, 0x1000401, 0x1005700};

} // namespace

namespace detail {

std::vector<Look*>& looks()
{
    // Allocated on the heap and never deleted, so the list is still valid while static objects are
    // being destroyed at exit.
    static auto* registry = new std::vector<Look*>();
    return *registry;
}

juce::File displayFile()
{
    return jorv::ui::supportFolder().getChildFile("display.txt");
}

// Translates only ids set on the component itself, so colours it takes from its look stay
// inherited and are not frozen into it. Running it twice in one mode is harmless: a colour already
// belonging to that mode normally maps to itself.
void refreshJuceColours(juce::Component& component)
{
    for (int id : kThemeRefreshedColourIds)
        if (component.isColourSpecified(id))
            component.setColour(id, reshade(component.findColour(id)));

    // Tab backgrounds are stored per tab and not under a colour id, so the loop above does not
    // reach them.
    if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(&component))
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            tabs->setTabBackgroundColour(i, reshade(tabs->getTabBackgroundColour(i)));

    for (auto* child : component.getChildren())
        if (child != nullptr)
            refreshJuceColours(*child);
}

} // namespace detail

Mode mode()
{
    return themeCurrent == 1 ? light : dark;
}

// Must finish the palette and the looks before it visits the windows, since each window is
// recoloured from them. Calling it with the current mode repeats all the work, including the
// write.
void setMode(Mode newMode)
{
    themeCurrent = newMode == light ? 1 : 0;
    themeApply(themeCurrent == 1 ? kLight : kDark);
    themeRefreshLooks();

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* top = desktop.getComponent(i);
        if (top == nullptr)
            continue;
        if (auto* window = dynamic_cast<juce::DocumentWindow*>(top)) {
            window->setColour(juce::ResizableWindow::backgroundColourId, bg);
            // An opaque component promises JUCE that it fills its whole area, which a see-through
            // background would not do.
            window->setOpaque(bg.getAlpha() == 0xFF);
            window->repaint();
        }
        detail::refreshJuceColours(*top);
        top->repaint();
    }

    // A failed write still leaves the running program in the new mode.
    const auto file = detail::displayFile();
    if (file.getParentDirectory().createDirectory())
        jorv::ui::settings::replaceWithText(file, themeCurrent == 1 ? "LIGHT" : "DARK");
}

// Stored text that is empty or unknown selects light, although the globals start dark. Windows
// already open are not walked here, so explicit colours in them stay as they were.
void loadMode()
{
    const auto file = detail::displayFile();
    const auto stored = jorv::ui::loadUtf8File(file).trim();
    themeCurrent = stored.equalsIgnoreCase("DARK") ? 0 : 1;
    themeApply(themeCurrent == 1 ? kLight : kDark);
    themeRefreshLooks();
}

juce::Colour darkChannel(int slot)
{
    // The mask keeps the index inside the eight player colours: slot 9 wraps to 1 and reads
    // `argb[17]`.
    return juce::Colour(kDark.argb[static_cast<std::size_t>(16 + (slot & 7))]);
}

juce::Colour reshade(juce::Colour c)
{
    // Exact values are tried first because the grid colours share one RGB and differ in alpha. In
    // light mode 0x4DFFFFFF must become 0x380A0810, while a match on RGB alone would stop at an
    // earlier pair.
    const auto& pairs = themePairs();
    const bool isLight = themeCurrent == 1;
    const juce::uint32 argb = c.getARGB();
    for (const auto& [darkValue, lightValue] : pairs)
        if (darkValue == argb || lightValue == argb)
            return juce::Colour(isLight ? lightValue : darkValue);

    // Catches palette colours whose alpha was changed by the caller, and keeps that alpha. In
    // light mode 0x800F0D15, a half-clear dark `panel`, becomes 0x80F0EEF4.
    const juce::uint32 rgb = argb & 0x00FFFFFFu;
    for (const auto& [darkValue, lightValue] : pairs)
        if ((darkValue & 0x00FFFFFFu) == rgb || (lightValue & 0x00FFFFFFu) == rgb)
            return juce::Colour(isLight ? lightValue : darkValue).withAlpha(c.getAlpha());
    return c;
}

// Expects a factor from 0 to 1, where 1 changes nothing. With 0.5 a component of 200 becomes 100
// in light mode; in dark mode its distance to white, 55, is halved to 27.5, giving 227.5, which is
// cut to 227. Alpha is kept.
juce::Colour lift(juce::Colour c, float factor)
{
    const auto shade = [&](juce::uint8 v) {
        const float x
            = themeCurrent == 1 ? static_cast<float>(v) * factor : 255.0f - (255.0f - static_cast<float>(v)) * factor;
        return static_cast<juce::uint8>(static_cast<int>(x));
    };
    return juce::Colour(shade(c.getRed()), shade(c.getGreen()), shade(c.getBlue()), c.getAlpha());
}

} // namespace theme
