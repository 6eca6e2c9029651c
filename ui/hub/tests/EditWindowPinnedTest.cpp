// The edit window's own painting and its layout, pinned to what they have always been: each
// case sets the window up one way (the roll over keys, slices and pads, with notes selected,
// dimmed, live, under a marquee and a playhead; the empty roll's hint; the face alone, with and
// without a player; the face and the roll beside; a track, a synth and a kit; the fill view;
// light mode; sizes too small for the grid) and the test compares a 64-bit hash of every
// pixel the window paints itself, or of the bounds and visibility of every component under
// it, with a value recorded here. A changed value means a changed picture or a moved child:
// change one only for a change that is meant, and say so in the commit. Text is drawn in the
// system's faces, so a machine with other fonts measures other picture values; to record new
// values, run
//   build/ui/jorv_ui_hub_tests --gtest_filter='EditWindowPinned.*'
// and copy each "measured" value from the failures into its row.
#include "ui/hub/HubEditWindow.h"

#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "tests/support/BitsHash.h"
#include "tests/support/PictureHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {
namespace {

struct EditWindowPinned : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    PlayerState player;
    std::unique_ptr<HubEditWindow> win;

    void SetUp() override
    {
        theme::setMode(theme::dark);
        player.seqLengthBarsX100.set(100);
        player.mode.set(1);
        make(false);
    }
    void TearDown() override { theme::setMode(theme::dark); }

    // A fresh window at 1000 x 400, with the roll beside the face when `beside` allows it.
    void make(bool beside)
    {
        GeneralPrefs::current().rollBeside = beside;
        win = std::make_unique<HubEditWindow>();
        GeneralPrefs::current().rollBeside = false;
        win->setSize(1000, 400);
        bind({});
    }
    void bind(std::vector<Note> notes, PlayerState* p = nullptr)
    {
        win->bind(p != nullptr ? p : &player, 0, juce::Colours::orange, "loop", std::move(notes), {});
    }
    // A part with a note of each kind: plain, soft, without a velocity, outside the loop,
    // low, high, and one long enough to cross the loop's end.
    static std::vector<Note> somePart()
    {
        return {{0.0, 1.0, 0, 0.8f}, {1.0, 0.5, 3, 0.2f}, {1.5, 0.25, 7, -1.0f}, {2.0, 1.0, -2, 1.0f},
            {3.0, 2.0, 12, 0.6f}, {4.5, 1.0, 5, 0.9f}, {0.25, 0.001, 1, 0.5f}};
    }

    // The hash of every pixel the window paints itself (not its children's).
    std::uint64_t pictureHash()
    {
        juce::Image image(juce::Image::ARGB, std::max(1, win->getWidth()), std::max(1, win->getHeight()), true,
            juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            win->paint(g);
        }
        return jorv::test::pictureHash(image);
    }

    // The hash of the bounds and visibility of every component under the window, in child
    // order, depth first, with the areas the window keeps for its own painting.
    std::uint64_t layoutHash()
    {
        std::uint64_t h = jorv::test::kBitsHashStart;
        const auto add = [&h](juce::Rectangle<int> r) {
            for (const int v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
                h = jorv::test::hashBits(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        };
        const std::function<void(juce::Component&, int)> walk = [&](juce::Component& c, int depth) {
            h = jorv::test::hashBits(h, static_cast<std::uint64_t>(depth));
            h = jorv::test::hashBits(h, static_cast<std::uint64_t>(c.isVisible() ? 1 : 0));
            add(c.getBounds());
            for (juce::Component* child : c.getChildren())
                walk(*child, depth + 1);
        };
        walk(*win, 0);
        add(win->notesCaption);
        h = jorv::test::hashBits(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(win->gripX)));
        h = jorv::test::hashBits(h, static_cast<std::uint64_t>(win->besideNow ? 1 : 0));
        return h;
    }

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::uint64_t picture;
        std::uint64_t layout;
    };

    // Each case on a fresh window and player, its picture and layout against the recorded ones.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            player.mode.set(1);
            theme::setMode(theme::dark);
            make(false);
            c.setUp();
            win->resized();
            const std::uint64_t picture = pictureHash();
            const std::uint64_t layout = layoutHash();
            EXPECT_EQ(picture, c.picture) << c.name << ": picture measured " << jorv::test::hashText(picture);
            EXPECT_EQ(layout, c.layout) << c.name << ": layout measured " << jorv::test::hashText(layout);
        }
    }
};

TEST_F(EditWindowPinned, TheRoll)
{
    check({
        {"empty roll with its hint", [] {}, 0x8b9e68dc3b521bc5ull, 0x893f11a4aa8b0b8eull},
        {"notes, one selected, a live take, playhead",
            [this] {
                bind(somePart());
                win->selection = {1, 3};
                win->setLiveNotes({{2.5, 0.5, 4, 0.7f}, {3.5, 0.25, 9, -1.0f}});
                win->playBeats = 1.75;
            },
            0x71a8661f9ece9ce9ull, 0x893f11a4aa8b0b8eull},
        {"marquee and a hot brace",
            [this] {
                bind(somePart());
                win->dragKind = EditWindow::marquee;
                win->marqueeFrom = {500, 60};
                win->marqueeTo = {700, 250};
                win->braceHover = EditWindow::loopEnd;
            },
            0xdf9998de33f15393ull, 0x893f11a4aa8b0b8eull},
        {"dragging the loop's start",
            [this] {
                bind(somePart());
                win->dragKind = EditWindow::loopStart;
            },
            0xb9eda56b4bbb87e8ull, 0x893f11a4aa8b0b8eull},
        {"zoomed in, scrolled, sub-lines",
            [this] {
                bind(somePart());
                win->zoomOnLoop(4.0);
                win->panBeats(0.5);
                win->scrollRows(-3);
            },
            0x6f3850e2e7e64ea6ull, 0x893f11a4aa8b0b8eull},
        {"the fill view",
            [this] {
                bind({}, nullptr);
                win->setFillNotes({{0.0, 0.5, 2, 0.9f}, {5.0, 0.5, 4, 0.9f}});
                win->setFillView(true);
                win->fillPlayBeats = 0.5;
            },
            0x0cdb4c3b82b1c08eull, 0x893f11a4aa8b0b8eull},
        {"light mode",
            [this] {
                theme::setMode(theme::light);
                bind(somePart());
                win->selection = {0};
            },
            0xbe5af65de016b3bdull, 0x893f11a4aa8b0b8eull},
        {"a short window",
            [this] {
                bind(somePart());
                win->setSize(1000, 22);
            },
            0x1b21b1267548b223ull, 0x2fb988e063c67934ull},
        {"a narrow window",
            [this] {
                bind(somePart());
                win->setSize(520, 160);
            },
            0x1d0cd4459808467dull, 0xda131d3a77b2394cull},
    });
}

TEST_F(EditWindowPinned, SlicesAndPads)
{
    check({
        {"slice rows, some past the count",
            [this] {
                player.mode.set(2);
                win->setSliceMode(true, 5);
                bind({{0.0, 1.0, 1, 0.8f}, {1.0, 1.0, 6, 0.2f}, {2.0, 1.0, 3, 0.5f}});
            },
            0xf6b9634b4f441d57ull, 0x0be436f0caec5498ull},
        {"kit pads",
            [this] {
                player.mode.set(4);
                win->setSliceMode(true, 8);
                win->setKitMode(true);
                bind({{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 2, 0.4f}, {2.5, 0.5, 7, 1.0f}});
                win->kitName = "HOUSE";
            },
            0xf080e5ef7713c3b9ull, 0x5da154cb757d6607ull},
        {"kit pads on small rows",
            [this] {
                player.mode.set(4);
                win->setSliceMode(true, 8);
                win->setKitMode(true);
                bind({{0.0, 1.0, 0, 0.8f}});
                win->setSize(1000, 22 + 17 * 6);
            },
            0xb8789cc38a74cef2ull, 0x64e2474deaedf8a4ull},
    });
}

TEST_F(EditWindowPinned, FacesAndTheSplit)
{
    check({
        {"the sample face", [this] { win->setMode(EditWindow::face); }, 0xc4353d072ea1a34bull, 0xc1f75345d3599a63ull},
        {"no player",
            [this] {
                win->bind(nullptr, 0, juce::Colours::orange, "none", {}, {});
                win->setMode(EditWindow::face);
            },
            0x3568a83c93e78e24ull, 0x0e97d9cf1c8f3dd5ull},
        {"the synth face",
            [this] {
                player.mode.set(3);
                bind({});
                win->setMode(EditWindow::face);
            },
            0xcdb4127d11398a8full, 0x41bdd5feba0c42d7ull},
        {"the kit face",
            [this] {
                player.mode.set(4);
                win->setKitMode(true);
                bind({});
                win->setMode(EditWindow::face);
            },
            0x52dac11607f03cefull, 0xbaed134140c1d8e6ull},
        {"a track",
            [this] {
                player.mode.set(0);
                win->setTrack(true);
            },
            0xc4353d072ea1a34bull, 0x6049a8324b433accull},
        {"a track with stems",
            [this] {
                player.mode.set(0);
                win->setTrack(true);
                StemStatus s;
                s.available = true;
                s.chunks = 4;
                s.readyChunks = 2;
                win->setStemStatus(s);
            },
            0xc4353d072ea1a34bull, 0x256c0800c92c15dfull},
        {"a sample with stems",
            [this] {
                win->setMode(EditWindow::face);
                StemStatus s;
                s.available = true;
                win->setStemStatus(s);
            },
            0xc4353d072ea1a34bull, 0xafd32e0fc8322630ull},
        {"the sample face and the roll beside",
            [this] {
                make(true);
                win->setSize(1400, 400);
                bind(somePart());
            },
            0x12678308aa0b952aull, 0x08aef9a9f9e9e14aull},
        {"the sample face and the roll beside, stems",
            [this] {
                make(true);
                win->setSize(1400, 400);
                bind(somePart());
                StemStatus s;
                s.available = true;
                win->setStemStatus(s);
            },
            0x12678308aa0b952aull, 0xf25c3732f50f027dull},
        {"the synth face and the roll beside",
            [this] {
                player.mode.set(3);
                make(true);
                win->setSize(1400, 400);
                bind(somePart());
            },
            0xc03775b5df03df0full, 0x87c3a039c172e5e4ull},
        {"slices beside",
            [this] {
                player.mode.set(2);
                make(true);
                win->setSize(1400, 400);
                win->setSliceMode(true, 4);
                bind({{0.0, 1.0, 1, 0.8f}});
            },
            0x844a579481b177d4ull, 0x29c3780db24cf9ebull},
    });
}

} // namespace
} // namespace jorv::ui
