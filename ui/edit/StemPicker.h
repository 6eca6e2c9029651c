// Stand-in for the stem toggles of a sample or a song (the edit window's views are built
// later): the status it is given, the pick callback and the chip width the strip lays it out
// by. It draws its four stem words and reports a click on one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

// The stem-separation status of a player, compared and copied whole.
struct StemStatus {
    std::uint8_t available = 0; // 1 when a stem router serves the player
    int mask = 0; // 1 drums, 2 bass, 4 vocals, 8 music; 0 the full mix
    bool memoryFull = false;
    bool held = false; // taken from the stem set the router holds
    friend bool operator==(const StemStatus&, const StemStatus&) = default;
};

// The four stem bits in order: drums, bass, vocals, music.
inline constexpr int kStemBits[4] {1, 2, 4, 8};

class StemPicker : public juce::Component {
public:
    StemPicker(juce::Colour colour, int form);
    ~StemPicker() override;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    int chipWidth() const { return compact ? 28 : 64; }

    std::function<void(int)> onPick; // the stem mask picked
    juce::Colour colour;
    int form = 0;
    bool compact = false;
    StemStatus status;
};

} // namespace jorv::ui
