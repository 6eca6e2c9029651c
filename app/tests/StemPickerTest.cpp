// The stem picker in its three forms, without a window: its cells and mute boxes lie where
// the row, column and chip geometry puts them (the row's extra width shared out from the
// left); presses report the masks a player would get (15 reads as the whole sample, a locked
// picker only adds stems, the last playing stem cannot be muted); menu results report the
// same; a release away from the press does nothing; the words, titles and tooltips follow
// the status; and without a stem router the picker takes no clicks and shows nothing.
#include "app/widgets/StemPicker.h"

#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jorv::ui {
namespace {

struct StemPickerTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;

    StemStatus ready(int stems = 0)
    {
        StemStatus s;
        s.available = true;
        s.stems = stems;
        s.heard = stems;
        return s;
    }
};

TEST_F(StemPickerTest, RowCellsFollowTheirWidth)
{
    StemPicker row(juce::Colours::orange, StemPicker::Row);
    row.setSize(218, 40);
    struct Case {
        int x, y, cell;
    };
    for (const Case& c : {Case {30, 20, 1}, Case {60, 20, 11}, Case {5, 5, StemPicker::kNone}, Case {5, 20, 0},
             Case {210, 20, 14}, Case {180, 20, 4}, Case {24, 20, StemPicker::kNone}})
        EXPECT_EQ(row.cellAt({c.x, c.y}), c.cell) << c.x << "," << c.y;

    const auto widths = [&](int w) {
        row.setSize(w, 40);
        std::vector<int> out;
        for (const auto& r : row.cells())
            out.push_back(r.getWidth());
        return out;
    };
    EXPECT_EQ(widths(223), (std::vector<int> {26, 37, 32, 43, 37})) << "every cell one pixel wider";
    EXPECT_EQ(widths(220), (std::vector<int> {26, 37, 31, 42, 36})) << "only ALL and DRUMS";
    row.setSize(220, 40);
    EXPECT_EQ(row.muteBoxes()[1].getX(), 61) << "boxes move with the cells left of them";
    EXPECT_EQ(row.muteBoxes()[4].getX(), 206);
}

TEST_F(StemPickerTest, ColumnAndChipGeometry)
{
    StemPicker column(juce::Colours::orange, StemPicker::Column);
    column.setSize(160, 151);
    EXPECT_EQ(column.cells()[2].getY(), 67) << "rows of 27 pixels";
    EXPECT_EQ(column.muteBoxes()[2].getX(), 146);
    EXPECT_EQ(column.cellAt({50, 75}), 2);
    EXPECT_EQ(column.cellAt({150, 75}), 12);

    StemPicker chip(juce::Colours::orange, StemPicker::Chip);
    chip.status = ready();
    chip.setSize(120, 40);
    EXPECT_FALSE(chip.hitTest(5, 10)) << "above the chip's bottom 14 pixels falls through";
    EXPECT_TRUE(chip.hitTest(5, 30));
    EXPECT_EQ(chip.cellAt({5, 30}), StemPicker::kChipCell);
    EXPECT_FALSE(chip.hitTest(chip.chipWidth() + 1, 30));
}

TEST_F(StemPickerTest, PressesReportTheNewMask)
{
    StemPicker row(juce::Colours::orange, StemPicker::Row);
    row.setSize(218, 40);
    std::vector<int> sent;
    row.onPick = [&](int m) { sent.push_back(m); };
    struct Case {
        int stems;
        bool memoryFull;
        int cell;
        std::optional<int> reported;
    };
    const Case cases[] = {
        {0, false, 1, 1}, // DRUMS on
        {1, false, 1, 0}, // and off again
        {7, false, 4, 0}, // the fourth stem of three: the whole sample
        {1, true, 1, 1}, // memory full: pressing again asks again
        {2, false, 12, std::nullopt}, // the last stem playing cannot be muted
        {2, false, 13, 6}, // VOCALS back beside BASS
        {0, false, 11, 14}, // nothing chosen: muting DRUMS plays the other three
        {5, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto s = ready(c.stems);
        s.memoryFull = c.memoryFull;
        row.status = s;
        sent.clear();
        row.press(c.cell);
        EXPECT_EQ(sent, c.reported ? std::vector<int> {*c.reported} : std::vector<int> {})
            << "stems " << c.stems << " cell " << c.cell;
    }
}

TEST_F(StemPickerTest, MouseAndMenuResults)
{
    StemPicker row(juce::Colours::orange, StemPicker::Row);
    row.setSize(218, 40);
    row.status = ready(0);
    std::vector<int> sent;
    row.onPick = [&](int m) { sent.push_back(m); };
    row.mouseDown(test::mouse(row, {30.0f, 20.0f}, {30.0f, 20.0f}));
    row.mouseUp(test::mouse(row, {80.0f, 20.0f}, {30.0f, 20.0f}));
    EXPECT_TRUE(sent.empty()) << "released on another cell";
    row.mouseDown(test::mouse(row, {30.0f, 20.0f}, {30.0f, 20.0f}));
    row.mouseUp(test::mouse(row, {31.0f, 21.0f}, {30.0f, 20.0f}));
    EXPECT_EQ(sent, std::vector<int> {1});

    row.status = ready(2);
    EXPECT_EQ(row.menuResult(1), 0);
    EXPECT_EQ(row.menuResult(3), 0) << "BASS off";
    EXPECT_EQ(row.menuResult(13), 2) << "the last stem playing: the mask unchanged, still reported";
    EXPECT_EQ(row.menuResult(14), 6);
    EXPECT_FALSE(row.menuResult(0).has_value());

    row.status.available = false;
    EXPECT_FALSE(row.hitTest(30, 20)) << "no stem router: clicks pass through";
    EXPECT_TRUE(row.getTooltip().isEmpty());
    EXPECT_EQ(test::render(row).getPixelAt(30, 20).getAlpha(), 0) << "and shows nothing";
}

TEST_F(StemPickerTest, WordsTitlesAndTooltips)
{
    struct Word {
        int mask;
        const char* word;
    };
    for (const Word& w :
        {Word {5, "DRM+VOX"}, Word {7, "3 STEMS"}, Word {15, "4 STEMS"}, Word {0, "ALL"}, Word {4, "VOCALS"}})
        EXPECT_EQ(StemPicker::maskWord(w.mask), w.word) << w.mask;

    StemPicker row(juce::Colours::orange, StemPicker::Row);
    row.setSize(218, 40);
    row.status = ready(2);
    row.hover = 12;
    EXPECT_EQ(row.getTooltip(), "The last stem playing - press ALL for the whole sample, or pull the fader");
    row.hover = 13;
    EXPECT_EQ(row.getTooltip(), "Mute VOCALS - the other stems keep playing");
    row.hover = 1;
    EXPECT_EQ(row.getTooltip(), "DRUMS on or off - with none on, the whole sample plays");
    row.status.preparing = true;
    EXPECT_TRUE(row.getTooltip().contains("on this computer"));
    EXPECT_EQ(row.title(300).text, "PREPARING");
    EXPECT_EQ(row.title(10).text, "WAIT");
    row.status.memoryFull = true;
    EXPECT_EQ(row.title(300).text, "MEMORY FULL");
    EXPECT_EQ(row.title(10).text, "FULL");

    StemPicker chip(juce::Colours::orange, StemPicker::Chip);
    chip.status = ready(0);
    const int plain = chip.chipWidth();
    chip.status.preparing = true;
    EXPECT_GT(chip.chipWidth(), plain) << "PREPARING is wider than STEMS";
}

TEST_F(StemPickerTest, EveryFormPaintsEveryState)
{
    struct Form {
        int form, w, h;
    };
    for (const Form& f : {Form {StemPicker::Row, 218, 40}, Form {StemPicker::Row, 52, 40},
             Form {StemPicker::Column, 160, 151}, Form {StemPicker::Chip, 120, 40}}) {
        StemPicker picker(juce::Colours::orange, f.form);
        picker.compact = f.w < StemPicker::kRowWidth;
        picker.setSize(f.w, f.h);
        for (int state = 0; state < 4; ++state) {
            auto s = ready(5);
            s.heard = state == 1 ? -1 : 5;
            s.chunks = 4;
            s.readyChunks = 2;
            s.memoryFull = state == 2;
            s.failed = state == 3;
            picker.status = s;
            picker.hover = state == 0 ? 12 : 1;
            const auto image = test::render(picker, juce::Colours::black);
            int lit = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    lit += image.getPixelAt(x, y) != juce::Colours::black ? 1 : 0;
            EXPECT_GT(lit, 20) << "form " << f.form << " width " << f.w << " state " << state;
        }
    }
}

} // namespace
} // namespace jorv::ui
