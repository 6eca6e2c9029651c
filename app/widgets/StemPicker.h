// The stem toggles of a player: which separated stems of its sample play. One class in three
// forms: a row of cells (strip header, deck row), a column (edit window) and a small chip in
// the strip header that opens a menu. It shows the status its holder copies in and reports a
// new stem mask through onPick; it never changes the player itself. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace jorv::ui {

// What the stem router and the player say about a player's stems, compared and copied whole.
struct StemStatus {
    bool available = false; // a stem router serves the player; when false all else is zero
    int stems = 0; // the chosen mask: 1 drums, 2 bass, 4 vocals, 8 music; 0 the full mix
    int heard = 0; // the mask the voice plays: 0 the full mix, -1 while crossfading
    int readyChunks = 0;
    int chunks = 0;
    bool preparing = false; // the separator's first run on this machine
    bool memoryFull = false; // the router refused a separation for lack of memory
    bool failed = false; // the held set's separation failed
    friend bool operator==(const StemStatus&, const StemStatus&) = default;
};

// The four stem bits in order: drums, bass, vocals, music.
inline constexpr int kStemBits[4] {1, 2, 4, 8};

class StemPicker : public juce::Component, public juce::TooltipClient {
public:
    enum Form : int { Row = 0, Column = 2, Chip = 3 };

    // Cells: 0 ALL, 1-4 the stems, 11-14 their mute boxes, -1 the chip, -2 nothing.
    static constexpr int kNone = -2;
    static constexpr int kChipCell = -1;
    static constexpr int kRowWidth = 218;

    StemPicker(juce::Colour colour, int form);
    ~StemPicker() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

    static const char* word(int cell);
    static const char* shortWord(int cell);
    // ALL; one stem's word; two short words joined by "+"; else the count and " STEMS".
    static juce::String maskWord(int mask);

    int chipWidth() const;
    struct Title {
        juce::String text;
        juce::Colour colour;
    };
    Title title(int width) const;
    // Index 0 stays empty; 1-4 the mute boxes of DRUMS to MUSIC (none in the Chip form).
    std::array<juce::Rectangle<int>, 5> muteBoxes() const;
    // The five cells' rectangles in this picker's size (empty in the Chip form).
    std::array<juce::Rectangle<int>, 5> cells() const;
    juce::Rectangle<int> chipBounds() const;
    int cellAt(juce::Point<int> p) const;
    void press(int cell);
    void showMenu();
    // What a menu result reports; nothing when the id reports nothing.
    std::optional<int> menuResult(int id) const;

    bool locked() const { return status.memoryFull || status.failed; }
    // The stems that sound for a mask: all four when none is chosen or the choice was refused.
    int playingSet(int mask) const { return mask != 0 && !locked() ? (mask & 15) : 15; }

    std::function<void(int)> onPick; // the new stem mask
    juce::Colour colour;
    const int form;
    StemStatus status;
    int hover = kNone;
    int pressed = kNone;
    bool compact = false; // a narrow row shows the short words

private:
    struct Geometry {
        std::array<juce::Rectangle<int>, 5> cells {};
        std::array<juce::Rectangle<int>, 5> boxes {};
    };
    Geometry geometry() const;
    juce::String chipWord() const;
    void paintCells(juce::Graphics& g);
    void paintChip(juce::Graphics& g);
};

} // namespace jorv::ui
