// The shared palette in its dark and light variants, and the display mode that picks one.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace juce {
class Component;
}

namespace theme {

// 0 = dark, 1 = light; any value other than 1 reads as dark.
enum Mode : int { dark = 0, light = 1 };

// The current colours; paint code reads them at paint time so a mode change shows at once.
extern juce::Colour sunken, bg, panel, panelHi, panel2, panel3, text, dim, dim2, border, borderStrong, seam, onAccent,
    ink, inkInv, track;
extern juce::Colour channel[8];
extern juce::Colour fxSidechain, fxFilter, fxDelay, fxReverb, fxClipper, fxComp, fxLimiter, synthOsc, synthFilter,
    synthAmp, synthMod, engineSlice, amber, green, blue, red, yellow, focus, focusHi, playhead, gridBar, gridBeat,
    gridSub, gridRow, gridOct, keyWhite, keyBlack, playerCut;
extern juce::Colour looper[4];
extern juce::Colour extra, stemOff;

// Switches the mode at run time: palette, looks, open windows, and "display.txt".
void setMode(Mode mode);
// Reads "display.txt" (only "DARK", in any case, gives dark) and applies it; writes nothing.
void loadMode();
Mode mode();

// Player colour `slot` (0-7) of the dark palette, whatever the current mode.
juce::Colour darkChannel(int slot);

// The partner of a colour of either palette in the current mode; other colours pass through.
juce::Colour reshade(juce::Colour c);
// Hover and press shade: darker by `factor` in light mode, lighter toward white in dark mode.
juce::Colour lift(juce::Colour c, float factor);

class Look;

namespace detail {
// Every live look, in registration order; never freed.
std::vector<Look*>& looks();
// The file the mode is kept in.
juce::File displayFile();
// Re-colours one component tree's explicitly set JUCE colours into the current mode.
void refreshJuceColours(juce::Component& component);
} // namespace detail

} // namespace theme
