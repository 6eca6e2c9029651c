// The note editor's painting and the control row's widgets, pinned to what they have always
// been. Each roll case sets the editor up one way (empty with its short and long hint; notes
// of every kind with a selection and the more-notes arrows, dark and light; a take's live
// notes; the playhead; the marquee; a loop that starts late, zoomed and scrolled; slice rows
// and kit pads, large and small; a size too short for the grid) and compares a 64-bit hash of
// every pixel the editor paints with a value recorded here. Each control-row case builds the
// row for one player mode (LOOP, 1-SHOT, SLICE, SYNTH, KIT, a TRACK, no player), places it as
// a strip's bottom row, as the edit window's panel and as neon header cells, and compares the
// hash of every child's order, type, visibility, bounds, words, tooltips and wiring, and the
// hash of the pixels the children and the captions paint. A changed value means a changed
// picture, a moved child or a changed wiring: change one only for a change that is meant, and
// say so in the commit. Text is drawn in the system's faces, so a machine with other fonts
// measures other picture values; to record new values, run
//   build/ui/strips/jorv_ui_strips_tests --gtest_filter='*Pinned.*'
// and copy each "measured" value from the failures into its row.
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripRoll.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/widgets/NeonRow.h"
#include "tests/support/BitsHash.h"
#include "tests/support/PictureHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace jorv::ui {
namespace {

struct PinHash {
    std::uint64_t h = jorv::test::kBitsHashStart;

    void add(std::int64_t v) { h = jorv::test::hashBits(h, static_cast<std::uint64_t>(v)); }
    void add(bool v) { add(static_cast<std::int64_t>(v ? 1 : 0)); }
    void add(float v) { h = jorv::test::hashBits(h, &v, 1); }
    void add(juce::Rectangle<int> r)
    {
        for (const int v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
            add(static_cast<std::int64_t>(v));
    }
    void add(const juce::String& s)
    {
        add(static_cast<std::int64_t>(s.length()));
        for (const juce::juce_wchar c : s)
            add(static_cast<std::int64_t>(c));
    }
    void add(const juce::StringArray& items)
    {
        add(static_cast<std::int64_t>(items.size()));
        for (const auto& s : items)
            add(s);
    }
    void addColour(juce::Colour c) { add(static_cast<std::int64_t>(c.getARGB())); }
};


juce::Image blankImage(int w, int h)
{
    return juce::Image(juce::Image::ARGB, std::max(1, w), std::max(1, h), true, juce::SoftwareImageType());
}

// ---- The note editor ----

struct RollPinned : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(0);
    std::unique_ptr<StripRoll> roll;

    void TearDown() override { theme::setMode(theme::dark); }

    // A fresh editor of 434 x 174: 400 pixels for four beats, 25 rows from -12 to 12.
    void make()
    {
        roll = std::make_unique<StripRoll>(*player, juce::Colours::orange);
        roll->autoFit = false;
        roll->rowCount = 25;
        roll->lowRow = -12;
        roll->setSize(34 + 400, 4 + 170);
    }
    // A part with a note of each kind: plain, soft, without a velocity, outside the loop, a
    // thin one, one crossing the loop's end, one above and one below the rows.
    static std::vector<Note> somePart()
    {
        return {{0.0, 1.0, 0, 0.8f}, {1.0, 0.5, 3, 0.2f}, {1.5, 0.25, 7, -1.0f}, {5.0, 1.0, -2, 1.0f},
            {2.0, 0.01, 1, 0.5f}, {3.5, 1.0, 5, 0.9f}, {0.5, 0.5, 20, 0.7f}, {2.5, 0.5, -20, 0.7f}};
    }

    std::uint64_t pictureHash()
    {
        juce::Image image = blankImage(roll->getWidth(), roll->getHeight());
        {
            juce::Graphics g(image);
            roll->paint(g);
        }
        return jorv::test::pictureHash(image);
    }

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::uint64_t picture;
    };
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            theme::setMode(theme::dark);
            make();
            c.setUp();
            const std::uint64_t picture = pictureHash();
            EXPECT_EQ(picture, c.picture) << c.name << ": picture measured " << jorv::test::hashText(picture);
        }
    }
};

TEST_F(RollPinned, NotesAndTheirMarks)
{
    check({
        {"empty, the short hint", [] {}, 0xb205a8e35030eec4ull},
        {"empty and wide, the long hint", [this] { roll->setSize(34 + 500, 174); }, 0x7293bacb680df510ull},
        {"a part with a selection and both arrows",
            [this] {
                roll->notes = somePart();
                roll->selection = {1, 5};
            },
            0x8e90fef45cf22119ull},
        {"the same in light mode",
            [this] {
                theme::setMode(theme::light);
                roll->notes = somePart();
                roll->selection = {0, 3};
            },
            0x30dd9b9a670f5b6bull},
        {"a take's live notes alone",
            [this] {
                roll->liveNotes = {{0.5, 1.0, 2, 0.6f}, {2.0, 0.5, -3, -1.0f}, {1.0, 0.5, 30, 0.9f}};
            },
            0x9ac1a0eb3b061575ull},
        {"the playhead over a part",
            [this] {
                roll->notes = somePart();
                roll->playheadBeat = 2.25;
            },
            0xa40c73336c97cd4cull},
        {"the marquee, one corner outside the grid",
            [this] {
                roll->notes = somePart();
                roll->dragMode = roll::DragMode::marquee;
                roll->marqueeFromX = 10;
                roll->marqueeFromY = 40;
                roll->marqueeToX = 260;
                roll->marqueeToY = 300;
            },
            0xe0fbfea5629c8db9ull},
        {"a late loop, zoomed out and scrolled, fine grid",
            [this] {
                roll->notes = somePart();
                roll->loopStartBeats = 1.0;
                roll->lengthBeats = 2.0;
                roll->zoom = 0.25;
                roll->viewStart = 0.5;
                roll->gridBeats = 0.0625;
            },
            0x856085f3ec8a42c7ull},
        {"zoomed in, sub-lines drawn",
            [this] {
                roll->notes = somePart();
                roll->zoom = 4.0;
                roll->viewStart = 1.0;
                roll->gridBeats = 0.125;
            },
            0xb315a54c546380e4ull},
        {"too short for the grid",
            [this] {
                roll->notes = somePart();
                roll->setSize(434, 3);
            },
            0x6d45e66da665c92dull},
    });
}

TEST_F(RollPinned, SliceRowsAndKitPads)
{
    const auto pads = [this](bool kit, int rows, int count) {
        roll->padRows = true;
        roll->kitView = kit;
        roll->padCount = count;
        roll->lowRow = 0;
        roll->rowCount = rows;
        roll->notes = {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 2, 0.4f}, {2.5, 0.5, rows - 1, 1.0f}, {3.0, 0.5, 5, 0.6f}};
        roll->selection = {1};
    };
    check({
        {"slice rows, some past the count", [&] { pads(false, 8, 5); }, 0x2a2d4c93fdbc4ad0ull},
        {"many slice rows without labels", [&] { pads(false, 20, 12); }, 0xf3ac29d31ff56a1bull},
        {"kit pads with their names",
            [&] {
                roll->setSize(60 + 400, 174);
                pads(true, 8, 8);
            },
            0xb331acd6ffa5fa9cull},
        {"kit pads on small rows",
            [&] {
                roll->setSize(60 + 400, 4 + 60);
                pads(true, 10, 8);
            },
            0xdf3a2158e4fda858ull},
        {"kit pads in light mode",
            [&] {
                theme::setMode(theme::light);
                roll->setSize(60 + 400, 174);
                pads(true, 8, 6);
            },
            0xf34bd5642813d531ull},
    });
}

// ---- The control row ----

struct ControlsPinned : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component host;
    juce::Component stems; // the extra header cell a TRACK's strip gives the row
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(2);
    std::unique_ptr<PlayerControls> row;

    void TearDown() override { theme::setMode(theme::dark); }

    // A fresh row on an 900 x 220 host, bound to the player in `mode` (-1: unbound; 5: a TRACK).
    void make(int mode, bool neon)
    {
        row.reset();
        host.removeAllChildren();
        host.setSize(900, 220);
        player = std::make_unique<PlayerState>(2);
        row = std::make_unique<PlayerControls>(host, 2, juce::Colours::orange);
        if (neon)
            row->setNeon();
        if (mode < 0)
            return;
        player->mode.set(mode == 5 ? 0 : mode);
        row->player = player.get();
        row->setMasterBpm(126.0);
        row->sync();
        if (mode == 5)
            row->setTrack(true, 98.5);
    }

    // Every child of the host in order, with what the row set on it.
    std::uint64_t layoutHash()
    {
        PinHash h;
        for (juce::Component* c : host.getChildren()) {
            h.add(juce::String(typeid(*c).name()));
            h.add(c->getName());
            h.add(c->isVisible());
            h.add(c->getBounds());
            if (auto* t = dynamic_cast<juce::SettableTooltipClient*>(c))
                h.add(t->getTooltip());
            addWidget(h, *c);
        }
        for (const auto r : {row->bpmCaption, row->pitchCaption, row->stretchCaption, row->nameArea, row->trackArea})
            h.add(r);
        h.add(static_cast<std::int64_t>(row->pitchBlock->form));
        return h.h;
    }
    static void addWidget(PinHash& h, juce::Component& c)
    {
        if (const auto* p = dynamic_cast<const Pill*>(&c)) {
            h.add(p->word);
            h.add(p->caption);
            h.addColour(p->colour);
            for (const bool b : {p->on, p->pressable, p->outlined, static_cast<bool>(p->onClick)})
                h.add(b);
            h.add(static_cast<std::int64_t>(p->glyph * 8 + p->style));
        } else if (const auto* s = dynamic_cast<const SelectField*>(&c)) {
            h.add(s->items);
            h.addColour(s->colour);
            for (const int v : {s->index, s->firstChoice, s->lastChoice, s->doubleClickChoice})
                h.add(static_cast<std::int64_t>(v));
            for (const bool b : {s->scrub, s->captioned, static_cast<bool>(s->onChange)})
                h.add(b);
        } else if (const auto* k = dynamic_cast<const Knob*>(&c)) {
            h.add(k->label);
            for (const float v : {k->minimum, k->maximum, k->defaultValue, k->value})
                h.add(v);
            h.add(static_cast<bool>(k->onChange));
            h.add(static_cast<bool>(k->format));
        } else if (const auto* n = dynamic_cast<const NumField*>(&c)) {
            for (const float v : {n->minimum, n->maximum, n->step, n->value, n->defaultValue})
                h.add(v);
            for (const bool b : {n->hasDefault, static_cast<bool>(n->onChange), static_cast<bool>(n->onDoubleClick),
                     static_cast<bool>(n->format)})
                h.add(b);
        } else if (auto* st = dynamic_cast<Stepper*>(&c)) {
            h.add(st->back.getTooltip());
            h.add(st->forward.getTooltip());
            h.add(static_cast<bool>(st->onStep));
        } else if (const auto* pb = dynamic_cast<const PitchBlock*>(&c)) {
            for (const bool b :
                {static_cast<bool>(pb->onShift), static_cast<bool>(pb->onLink), static_cast<bool>(pb->onMaster)})
                h.add(b);
        } else if (const auto* rb = dynamic_cast<const RecordButton*>(&c)) {
            h.add(static_cast<bool>(rb->onClick));
        }
    }

    // The host with every child painted, and the row's captions over them.
    std::uint64_t pictureHash()
    {
        juce::Image image = blankImage(host.getWidth(), host.getHeight());
        {
            juce::Graphics g(image);
            g.fillAll(theme::panel);
            host.paintEntireComponent(g, false);
            row->paintCaptions(g);
        }
        return jorv::test::pictureHash(image);
    }

    enum Place { bottomRow, compactRow, panel, smallPanel, header, foldedHeader };
    void place(Place where)
    {
        switch (where) {
        case bottomRow:
            row->layoutRow({6, 180, 880, 28}, true, false);
            break;
        case compactRow:
            row->layoutRow({6, 180, 520, 28}, true, true);
            break;
        case panel:
            row->layoutPanel({9, 36, 256, 170}, 22);
            break;
        case smallPanel:
            row->layoutPanel({9, 36, 180, 120}, 18);
            break;
        case header:
        case foldedHeader: {
            NeonRow cells;
            cells.edgeLeft = true;
            cells.add(nullptr, 40, false);
            const PlayerControls::ModeFold fold = where == header ? 0 : 3;
            row->addHeaderCells(cells, fold);
            cells.layout({0, 0, where == header ? 900 : 560, 30});
            cells.keepWidgetsOffLines();
            break;
        }
        }
    }

    struct Case {
        const char* name;
        int mode;
        Place where;
        std::uint64_t picture;
        std::uint64_t layout;
    };
    void check(const std::vector<Case>& cases, const std::function<void()>& dress = {}, bool light = false)
    {
        for (const Case& c : cases) {
            theme::setMode(light ? theme::light : theme::dark);
            const bool neon
                = c.where == bottomRow || c.where == compactRow || c.where == header || c.where == foldedHeader;
            make(c.mode, neon);
            if (dress)
                dress();
            place(c.where);
            const std::uint64_t picture = pictureHash();
            const std::uint64_t layout = layoutHash();
            EXPECT_EQ(picture, c.picture) << c.name << ": picture measured " << jorv::test::hashText(picture);
            EXPECT_EQ(layout, c.layout) << c.name << ": layout measured " << jorv::test::hashText(layout);
        }
    }
};

TEST_F(ControlsPinned, EachModeInEachPlace)
{
    check({
        {"no player, bottom row", -1, bottomRow, 0x6b4bffa4d5f98cfeull, 0x955d411b73a31cd3ull},
        {"no player, panel", -1, panel, 0xae1b20faf9a4153dull, 0x37ac7178e262ab27ull},
        {"no player, header", -1, header, 0x8077f56837d9ab55ull, 0xb800b31f973fe5c8ull},
        {"LOOP, bottom row", 0, bottomRow, 0x2158d8f3b682f369ull, 0x446d4088925c268dull},
        {"LOOP, compact row", 0, compactRow, 0x9452cde4ba96535cull, 0xbfd54a0e1f41ba68ull},
        {"LOOP, panel", 0, panel, 0x98d14dac917fb14bull, 0x92c285a81f31de1dull},
        {"LOOP, small panel", 0, smallPanel, 0xb3d85debddd23cdcull, 0xf481e95d338ad565ull},
        {"LOOP, header", 0, header, 0xece288024442400full, 0xa555bffc48d0857aull},
        {"LOOP, folded header", 0, foldedHeader, 0x933fccda49386492ull, 0xd0d0d21a30b8bc61ull},
        {"1-SHOT, bottom row", 1, bottomRow, 0x107759ad7c1644deull, 0x676c359324f20ad4ull},
        {"1-SHOT, panel", 1, panel, 0xfa2f3197fd61b332ull, 0xd1de27a2610d98abull},
        {"1-SHOT, header", 1, header, 0x9d3260de88340b40ull, 0x26eb47acfb3d9f98ull},
        {"SLICE, bottom row", 2, bottomRow, 0x136a14c6e3972769ull, 0x32b14c8adea98bcdull},
        {"SLICE, compact row", 2, compactRow, 0xee38a34cc938e6feull, 0x1047ad11897209c5ull},
        {"SLICE, panel", 2, panel, 0x85901f254a6c3df2ull, 0x65bf7c59c916e6e0ull},
        {"SLICE, header", 2, header, 0xece288024442400full, 0xd1683443d9e3ffc4ull},
        {"SLICE, folded header", 2, foldedHeader, 0x72ef96c90d07a029ull, 0x8def7b288adeef1bull},
        {"SYNTH, bottom row", 3, bottomRow, 0x1ed3c04034c492c5ull, 0xc256ed3d19d8ce23ull},
        {"SYNTH, panel", 3, panel, 0xac6786be1ae20c62ull, 0xc6ca2fda555065b0ull},
        {"SYNTH, header", 3, header, 0xd6443eac6574cbf1ull, 0x60c0918039d2a728ull},
        {"KIT, bottom row", 4, bottomRow, 0x7fce66978c552c3eull, 0x770d3a95c091371aull},
        {"KIT, panel", 4, panel, 0x990c419ce81a016bull, 0x221e74e0bdcf4bc3ull},
        {"KIT, header", 4, header, 0xd6443eac6574cbf1ull, 0x064c5b621af60fe4ull},
        {"TRACK, bottom row", 5, bottomRow, 0xfc20a7bfbc340199ull, 0xf198d2a5899a71b7ull},
        {"TRACK, panel", 5, panel, 0x4f40264463ef291cull, 0xef1d2713bf32eee2ull},
        {"TRACK, header", 5, header, 0x870573bd149bb8f2ull, 0xf8a29adf59b04ed7ull},
    });
}

TEST_F(ControlsPinned, TrackHeaderWithItsPitchBlockAndStems)
{
    check(
        {
            {"TRACK, header with the pitch block and stems", 5, header, 0xf05a50c9f4cd7e2dull, 0xde88c6e2d4b0e9a2ull},
            {"TRACK, folded header with the pitch block and stems", 5, foldedHeader, 0x5eebcad5895c4b55ull,
                0x165a3387568bb2e4ull},
        },
        [this] {
            host.addAndMakeVisible(stems);
            row->showBpm = false;
            row->showPitchBlock = true;
            row->pitchBlockStyle = 1;
            row->extraCell = &stems;
            row->extraCellUnits = 60;
        });
}

TEST_F(ControlsPinned, LightModeAndTheRecordOptions)
{
    check(
        {
            {"LOOP, light, MIDI, panel", 0, panel, 0xaaa88841435d9521ull, 0x93f7580912cc73f5ull},
            {"SLICE, light, MIDI, bottom row", 2, bottomRow, 0x067e9f1082ba1832ull, 0xc794e9f15961d23cull},
        },
        [this] {
            row->setMidiMode(true, false);
            row->loopRecordPill->onClick();
            row->countInPill->onClick();
        },
        true);
}

} // namespace
} // namespace jorv::ui
