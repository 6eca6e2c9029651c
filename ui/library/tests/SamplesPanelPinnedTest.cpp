// The samples panel's own painting, its layout and its construction, pinned to what they have
// always been. Each case builds a fresh panel over one of three libraries (empty, tagged,
// untagged) at a size and in a theme, sets it up one way (the six cards, the list with its
// chip rows and a folder, a filter that leaves nothing, a reversed sort, the hearts view with
// and without players, the MAP in both shapes and groups, a status line and its bar, a player
// dragged over it, narrow, wide and tiny sizes, light mode), and compares a 64-bit hash of
// every pixel the panel paints itself (under and over its children), and of the bounds,
// visibility, enabled flag and opacity of every component under it together with the areas
// the panel keeps for its own painting, with a value recorded here. The construction case
// hashes what every child is made with (its kind, words, looks, tooltip, focus, list
// settings) in child order, and what each child's action leaves in the state lines on a
// fresh panel. A changed value means a changed picture, a moved child or a changed control:
// change one only for a change that is meant, and say so in the commit. Text is drawn in the
// system's faces, so a machine with other fonts measures other picture values; to record new
// values, run
//   build/ui/jorv_ui_library_tests --gtest_filter='SamplesPanelPinned.*'
// and copy each "measured" value from the failures into its row.
#include "ui/library/SamplesPanel.h"

#include "app/Theme.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SmallButtons.h"
#include "app/widgets/Stepper.h"
#include "services/library/TagLibrary.h"
#include "services/library/tests/SampleRows.h"
#include "tests/support/BitsHash.h"
#include "tests/support/PictureHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {
namespace {

// The libraries a case starts from.
enum class PinnedLibrary { empty, tagged, untagged };

struct PinnedRow {
    std::string path;
    int instrument;
    int kind; // 0 loop, 1 one-shot, -1 unknown
    int bpm;
    const char* root;
    const char* scale;
    const char* genre;
    const char* style;
    float bright; // below 0: not measured
    float distorted;
};

// Drums, bass, keys and FX loops and one-shots in nested folders, most with a tempo and a
// key, some with genres and styles, half of them measured for the MAP.
const std::vector<PinnedRow>& taggedRows()
{
    static const std::vector<PinnedRow> rows = {
        {"/lib/Drums/kick hard.wav", 0, 1, 0, nullptr, nullptr, "techno", nullptr, 0.2f, 0.7f},
        {"/lib/Drums/Loops/groove 124.wav", 9, 0, 124, nullptr, nullptr, "house", "dark", 0.6f, 0.3f},
        {"/lib/Drums/Loops/break 170.wav", 9, 0, 170, nullptr, nullptr, "drum and bass", nullptr, -1.0f, -1.0f},
        {"/lib/Bass/sub A.wav", 11, 0, 124, "A", "minor", "house", nullptr, 0.1f, 0.2f},
        {"/lib/Bass/reese F#.wav", 11, 0, 126, "F#", "minor", "techno", "dark", 0.4f, 0.9f},
        {"/lib/Bass/pluck C.wav", 11, 1, 0, "C", "major", nullptr, nullptr, -1.0f, -1.0f},
        {"/lib/Keys/chords Dm.wav", 13, 0, 122, "D", "minor", "house", "warm", 0.7f, 0.1f},
        {"/lib/Keys/stab E.wav", 13, 1, 0, "E", "minor", nullptr, nullptr, 0.8f, 0.5f},
        {"/lib/FX/riser.wav", 17, 1, 0, nullptr, nullptr, nullptr, nullptr, 0.9f, 0.6f},
        {"/lib/FX/Long/noise sweep 128.wav", 17, 0, 128, nullptr, nullptr, "techno", nullptr, -1.0f, -1.0f},
        {"/lib/Vocals/hey.wav", 15, 1, 0, "G", "minor", nullptr, nullptr, 0.5f, 0.5f},
        {"/lib/Misc/odd one.wav", -1, -1, 0, nullptr, nullptr, nullptr, nullptr, -1.0f, -1.0f},
    };
    return rows;
}

// Rows known only by their file names: no tempo, no key, so the scores ask for ANALYZE.
const std::vector<PinnedRow>& untaggedRows()
{
    static const std::vector<PinnedRow> rows = {
        {"/raw/one.wav", -1, -1, 0, nullptr, nullptr, nullptr, nullptr, -1.0f, -1.0f},
        {"/raw/two.wav", 9, 0, 0, nullptr, nullptr, nullptr, nullptr, -1.0f, -1.0f},
        {"/raw/Sub/three.wav", 11, 1, 0, nullptr, nullptr, nullptr, nullptr, -1.0f, -1.0f},
    };
    return rows;
}

std::uint64_t hashInt(std::uint64_t h, long long v)
{
    return jorv::test::hashBits(h, static_cast<std::uint64_t>(v));
}

std::uint64_t hashRect(std::uint64_t h, juce::Rectangle<int> r)
{
    for (const int v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
        h = hashInt(h, v);
    return h;
}

std::uint64_t hashWords(std::uint64_t h, const juce::String& text)
{
    const std::string bytes = text.toStdString();
    for (const char c : bytes)
        h = hashInt(h, static_cast<unsigned char>(c));
    return hashInt(h, static_cast<long long>(bytes.size()));
}

struct SamplesPanelPinned : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<TagLibrary> library;
    std::unique_ptr<SamplesPanel> panel;
    juce::String heard; // what the panel's callbacks were asked, in order

    void TearDown() override
    {
        panel.reset();
        theme::setMode(theme::dark);
    }

    // A fresh library and a fresh panel over it at w x h in the theme given.
    SamplesPanel& make(PinnedLibrary which, int w, int h, bool light = false)
    {
        panel.reset();
        theme::setMode(light ? theme::light : theme::dark);
        library = std::make_unique<TagLibrary>(juce::File("/nonexistent/jorv-test-support"));
        const std::vector<PinnedRow> none;
        const auto& specs = which == PinnedLibrary::tagged ? taggedRows()
            : which == PinnedLibrary::untagged             ? untaggedRows()
                                                           : none;
        std::vector<jorv::library::SampleTags> rows;
        for (const auto& s : specs) {
            auto row = test::tagsOf(s.path, s.instrument, s.kind, s.bpm, s.root, s.scale,
                jorv::library::Source::Filename, s.genre, s.style);
            if (s.bright >= 0.0f) {
                row.bright.set(s.bright, 0.9f, jorv::library::Source::Filename);
                row.distorted.set(s.distorted, 0.9f, jorv::library::Source::Filename);
            }
            rows.push_back(std::move(row));
        }
        library->store.merge(rows);
        panel = std::make_unique<SamplesPanel>(*library);
        panel->onAudition = [this](const SamplesPanel::Entry& e, bool alt) {
            heard << "audition " << e.path << (alt ? " alt" : "") << "\n";
        };
        panel->onAuditionInKey
            = [this](const SamplesPanel::Entry& e, int move) { heard << "in key " << e.path << " " << move << "\n"; };
        panel->onHeartChanged = [this](const juce::String& path) { heard << "heart " << path << "\n"; };
        panel->onStopAudition = [this] { heard << "stop\n"; };
        panel->onAddPack = [this] { heard << "add pack\n"; };
        panel->onClose = [this] { heard << "close\n"; };
        panel->onFiltersChanged = [this] { heard << "filters\n"; };
        panel->setNow(test::nowAt(124.0, 9, "minor"), "from the bar", "the bar's key");
        panel->setSize(w, h);
        return *panel;
    }

    // The hash of every pixel the panel paints itself, under its children and over them.
    std::uint64_t pictureHash()
    {
        juce::Image image(juce::Image::ARGB, std::max(1, panel->getWidth()), std::max(1, panel->getHeight()), true,
            juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            panel->paint(g);
            panel->paintOverChildren(g);
        }
        return jorv::test::pictureHash(image);
    }

    // The hash of the bounds, visibility, enabled flag and opacity of every component under
    // the panel, in child order, depth first, with the areas the panel keeps for its painting.
    std::uint64_t layoutHash()
    {
        std::uint64_t h = jorv::test::kBitsHashStart;
        const std::function<void(juce::Component&, int)> walk = [&](juce::Component& c, int depth) {
            h = hashInt(h, depth);
            h = hashInt(h, c.isVisible() ? 1 : 0);
            h = hashInt(h, c.isEnabled() ? 1 : 0);
            h = jorv::test::hashBits(h, static_cast<double>(c.getAlpha()));
            h = hashRect(h, c.getBounds());
            for (juce::Component* child : c.getChildren())
                walk(*child, depth + 1);
        };
        walk(*panel, 0);
        const auto& p = *panel;
        for (const auto& r : {p.titleArea, p.nowArea, p.chipArea, p.sortArea, p.contentArea, p.browseAllArea,
                 p.filterHeadArea, p.filterRowsArea, p.mapHeadArea, p.foldersHeadArea, p.listHeadArea, p.statusArea,
                 p.bodyArea, p.favoritesArea, p.playersHeadArea, p.bpmWindowArea})
            h = hashRect(h, r);
        for (const auto& r : p.sortCells)
            h = hashRect(h, r);
        h = hashInt(h, static_cast<long long>(p.dividers.size()));
        for (const auto& r : p.dividers)
            h = hashRect(h, r);
        return h;
    }

    struct Case {
        const char* name;
        PinnedLibrary library;
        int width, height;
        bool light;
        std::function<void(SamplesPanel&)> setUp;
        std::uint64_t picture;
        std::uint64_t layout;
    };

    // Each case on a fresh panel, its picture and layout against the recorded ones.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            auto& p = make(c.library, c.width, c.height, c.light);
            c.setUp(p);
            p.resized();
            const std::uint64_t picture = pictureHash();
            const std::uint64_t layout = layoutHash();
            EXPECT_EQ(picture, c.picture) << c.name << ": picture measured " << jorv::test::hashText(picture);
            EXPECT_EQ(layout, c.layout) << c.name << ": layout measured " << jorv::test::hashText(layout);
        }
    }

    // Hearts every sample and gives the panel four saved players.
    static void heartAllWithPlayers(SamplesPanel& p)
    {
        for (const auto& e : p.entries)
            p.hearts.insert(e.path);
        p.setFavorites(
            {{"BASS LOOP", "sample, 2 FX", 0}, {"PADS", "synth", 3}, {"KIT", "kit, 8 pads", 4}, {"TRACK", "track", 1}});
    }
};

// A case that keeps the panel as it is made.
const auto asMade = [](SamplesPanel&) {};

TEST_F(SamplesPanelPinned, EmptyAndCards)
{
    check({
        {"an empty library", PinnedLibrary::empty, 600, 800, false, asMade, 0xa7052608d33d8b0bull,
            0xb723a398be450a04ull},
        {"an empty library with a status and its bar", PinnedLibrary::empty, 420, 600, false,
            [](SamplesPanel& p) {
                p.status = "ADDING  Pack";
                p.statusProgress = 0.5f;
            },
            0x3d6f3f787c1b332bull, 0x796e1f5fbef46a62ull},
        {"the cards", PinnedLibrary::tagged, 600, 800, false, asMade, 0x51d683468d18802eull, 0xeb8ed28865108df7ull},
        {"the cards, one focused and locked, a status", PinnedLibrary::tagged, 600, 560, false,
            [](SamplesPanel& p) {
                p.lockCard(1);
                p.focusedCard = 1;
                p.syncCards();
                p.status = "TAGGING 3 of 12";
                p.statusProgress = 0.25f;
                p.statusWarn = true;
            },
            0xe677447f962b848cull, 0x46848c4f9541342full},
        {"the cards in light mode", PinnedLibrary::tagged, 600, 800, true, asMade, 0x30041ecda5d64ae3ull,
            0xeb8ed28865108df7ull},
        {"an untagged library asks for ANALYZE", PinnedLibrary::untagged, 600, 800, false, asMade,
            0xe05ccc188423d452ull, 0x85e082a0fdf1e5e8ull},
        {"a player dragged over the cards", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) { p.hoverPlayer = 2; }, 0x5a72cff41db1dae2ull, 0xeb8ed28865108df7ull},
        {"the cards, narrow", PinnedLibrary::tagged, 180, 500, false, asMade, 0x05871bb4899237aeull,
            0xa405f656330ce833ull},
        {"the cards, wide", PinnedLibrary::tagged, 1400, 900, false, asMade, 0xa4b480ebc142a40eull,
            0xb0b0f183135a4a09ull},
        {"a tiny panel", PinnedLibrary::tagged, 1, 30, false, asMade, 0xf394c57262e038b8ull, 0x5d41120c8e1e2156ull},
    });
}

TEST_F(SamplesPanelPinned, TheList)
{
    check({
        {"the list, chosen", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                p.listChosen = true;
                p.applyFilter();
            },
            0x21024537f55c75ceull, 0x4eff1c0eab5cec4dull},
        {"loops, filters open, a folder, a tempo window", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                p.loopsPill->onClick();
                p.filtersOpen = true;
                p.bpmStepper.onStep(1);
                p.selectFolder(juce::File("/lib/Drums"));
            },
            0x3ee75c2d8042a74full, 0x26c8616346c50fcdull},
        {"filters open in a narrow panel hide chips behind +N", PinnedLibrary::tagged, 260, 640, false,
            [](SamplesPanel& p) {
                p.filtersOpen = true;
                p.oneShotPill->onClick();
            },
            0x1c6ba0c16be2c3c6ull, 0x8afa1a51627f6d33ull},
        {"a filter that leaves nothing", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                p.majorPill->onClick();
                p.cardPills[0]->onClick();
            },
            0x78e5ac3827cf58a6ull, 0x90939a771449904eull},
        {"sorted by tempo, backwards, selected rows, a status", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                p.sort = samplematch::Sort::bpm;
                p.sortForward = false;
                p.applyFilter();
                p.selectRow(1, false);
                p.setAuditioning(p.entries[3].path);
                p.status = "ADDING  Pack";
                p.statusProgress = 1.5f;
            },
            0x4274eb5842282667ull, 0xde4ed90803dc18bcull},
        {"the list, wide and short", PinnedLibrary::tagged, 1400, 500, false,
            [](SamplesPanel& p) {
                p.listChosen = true;
                p.filtersOpen = true;
                p.applyFilter();
            },
            0x865d63a55aafaeedull, 0x928d094a164873deull},
        {"the list in light mode with IN KEY", PinnedLibrary::tagged, 600, 800, true,
            [](SamplesPanel& p) { p.inKeyPill->onClick(); }, 0xd58fa1287ecaea4eull, 0xd11af2f86207f4d1ull},
    });
}

TEST_F(SamplesPanelPinned, HeartsAndMap)
{
    check({
        {"the hearts view with players", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                heartAllWithPlayers(p);
                p.heartsPill->onClick();
            },
            0x67d43838b6e42186ull, 0x065d7325e198047dull},
        {"the hearts view with another filter", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) {
                heartAllWithPlayers(p);
                p.heartsPill->onClick();
                p.minorPill->onClick();
            },
            0x9b0170cfd011061bull, 0xc404467bb7680ab5ull},
        {"the hearts view, nothing hearted, no players", PinnedLibrary::tagged, 600, 800, false,
            [](SamplesPanel& p) { p.heartsPill->onClick(); }, 0xbb1826c2e9bfe3f6ull, 0xeae5007604209570ull},
        {"the hearts view of an empty library with players", PinnedLibrary::empty, 600, 800, true,
            [](SamplesPanel& p) {
                heartAllWithPlayers(p);
                p.heartsPill->onClick();
            },
            0x268e250207bcbc2aull, 0x5e643bd3844cb42eull},
        {"the map", PinnedLibrary::tagged, 600, 800, false, [](SamplesPanel& p) { p.viewSwitch.onChange(1); },
            0x096543e8cd5cb4e6ull, 0x4b01064cdc37036cull},
        {"the map as a plane, by genre, narrow", PinnedLibrary::tagged, 240, 600, false,
            [](SamplesPanel& p) {
                p.viewSwitch.onChange(1);
                p.mapShapeSwitch.onChange(1);
                p.mapGroupSwitch.onChange(1);
            },
            0xf53f58b4cc106c64ull, 0xb6531a1dbf93d257ull},
        {"the map of hearts in light mode, a status", PinnedLibrary::tagged, 900, 700, true,
            [](SamplesPanel& p) {
                heartAllWithPlayers(p);
                p.heartsPill->onClick();
                p.viewSwitch.onChange(1);
                p.status = "MEASURING";
            },
            0x256f37af1afd5a2bull, 0x0dc6401a0246d364ull},
    });
}

// What every child is made with, in child order, and what each one's action leaves behind.
TEST_F(SamplesPanelPinned, Construction)
{
    const auto madeHash = [](SamplesPanel& p) {
        std::uint64_t h = jorv::test::kBitsHashStart;
        h = hashInt(h, p.isOpaque() ? 1 : 0);
        h = hashInt(h, p.getWantsKeyboardFocus() ? 1 : 0);
        for (juce::Component* c : p.getChildren()) {
            h = hashWords(h, c->getName() + "|" + c->getComponentID());
            h = hashInt(h, c->isOpaque() ? 1 : 0);
            h = hashInt(h, c->getWantsKeyboardFocus() ? 1 : 0);
            if (auto* tip = dynamic_cast<juce::SettableTooltipClient*>(c))
                h = hashWords(h, "tip " + tip->getTooltip());
            if (auto* mark = dynamic_cast<SamplesPanel::MarkPill*>(c))
                h = hashWords(h,
                    "mark " + mark->word + juce::String(static_cast<int>(mark->mark))
                        + (mark->framed ? " framed" : ""));
            if (auto* pill = dynamic_cast<Pill*>(c)) {
                h = hashWords(h, "pill " + pill->word);
                h = hashInt(h, pill->style);
                h = jorv::test::hashBits(h, static_cast<double>(pill->neonSize));
                h = hashInt(h, pill->colour.getARGB());
                h = hashInt(h, pill->on ? 1 : 0);
                h = hashInt(h, pill->pressable ? 1 : 0);
                h = hashInt(h, pill->onClick ? 1 : 0);
            } else if (auto* twoWay = dynamic_cast<TwoWaySwitch*>(c)) {
                h = hashWords(h, "switch " + twoWay->leftWord + "/" + twoWay->rightWord);
                h = hashInt(h, twoWay->position);
                h = hashInt(h, twoWay->onChange ? 1 : 0);
            } else if (auto* stepper = dynamic_cast<Stepper*>(c)) {
                h = hashWords(h, "stepper");
                h = hashInt(h, stepper->cellWidth);
                h = hashInt(h, stepper->dimmed ? 1 : 0);
            } else if (auto* card = dynamic_cast<MatchCard*>(c)) {
                h = hashWords(h, "card");
                for (const bool set : {static_cast<bool>(card->onStep), static_cast<bool>(card->onPlay),
                         static_cast<bool>(card->onHeart), static_cast<bool>(card->onLock),
                         static_cast<bool>(card->onSelect), static_cast<bool>(card->onDragStart)})
                    h = hashInt(h, set ? 1 : 0);
            } else if (auto* box = dynamic_cast<juce::ListBox*>(c)) {
                h = hashWords(h, "list");
                h = hashInt(h, box->getRowHeight());
                h = hashInt(h, box->findColour(juce::ListBox::backgroundColourId).getARGB());
                h = hashInt(h, box->getViewport()->getScrollBarThickness());
                h = hashInt(h, box->getVerticalScrollBar().findColour(juce::ScrollBar::thumbColourId).getARGB());
                h = hashInt(h, box->getModel() == &p ? 1 : box->getModel() != nullptr ? 2 : 0);
            } else if (auto* view = dynamic_cast<juce::Viewport*>(c)) {
                h = hashWords(h, "viewport");
                h = hashInt(h, view->getScrollBarThickness());
                h = hashInt(h, view->isVerticalScrollBarShown() ? 1 : 0);
                h = hashInt(h, view->isHorizontalScrollBarShown() ? 1 : 0);
                h = hashInt(h, view->getViewedComponent() == &p.favoritesContent ? 1 : 0);
            } else if (auto* map = dynamic_cast<SampleMap*>(c)) {
                h = hashWords(h, "map");
                h = hashInt(h, map->onPick ? 1 : 0);
                h = hashInt(h, map->onDrag ? 1 : 0);
            }
        }
        return h;
    };

    // Each action of a child on a fresh panel, by its place among the children, with the
    // state lines and the callbacks it leads to.
    using Action = std::function<void(juce::Component&)>;
    const std::vector<std::pair<const char*, Action>> actions = {
        {"click",
            [](juce::Component& c) {
                if (auto* pill = dynamic_cast<Pill*>(&c); pill != nullptr && pill->onClick)
                    pill->onClick();
            }},
        {"right",
            [](juce::Component& c) {
                if (auto* s = dynamic_cast<TwoWaySwitch*>(&c); s != nullptr && s->onChange)
                    s->onChange(1);
            }},
        {"step up",
            [](juce::Component& c) {
                if (auto* s = dynamic_cast<Stepper*>(&c); s != nullptr && s->onStep)
                    s->onStep(1);
            }},
        {"card",
            [](juce::Component& c) {
                if (auto* card = dynamic_cast<MatchCard*>(&c)) {
                    card->onStep(1);
                    card->onLock();
                    card->onHeart();
                    card->onPlay();
                    card->onSelect();
                }
            }},
        {"pick",
            [](juce::Component& c) {
                if (auto* map = dynamic_cast<SampleMap*>(&c); map != nullptr && map->onPick)
                    map->onPick(2);
            }},
    };
    std::uint64_t acted = jorv::test::kBitsHashStart;
    const int children = make(PinnedLibrary::tagged, 600, 800).getNumChildComponents();
    for (int i = 0; i < children; ++i) {
        for (const auto& [word, act] : actions) {
            auto& p = make(PinnedLibrary::tagged, 600, 800);
            heard.clear();
            juce::Component& child = *p.getChildComponent(i);
            // A "+N" pill opens a menu of the chips that do not fit, which needs a display.
            const bool opensMenu = std::any_of(
                std::begin(p.moreChips), std::end(p.moreChips), [&](const auto& more) { return more.get() == &child; });
            if (!opensMenu)
                act(child);
            // The state line without its last field, the time the ranking took.
            const juce::String state = p.describeState().upToLastOccurrenceOf(" ranked in", false, false);
            acted = hashWords(acted,
                juce::String(i) + " " + word + "\n" + state + p.describeCards() + "\nfocused "
                    + juce::String(p.focusedCard) + " map " + juce::String(p.map.layout) + "\n" + heard);
        }
    }

    const std::uint64_t empty = madeHash(make(PinnedLibrary::empty, 600, 800));
    const std::uint64_t tagged = madeHash(make(PinnedLibrary::tagged, 600, 800));
    EXPECT_EQ(children, 43) << "children measured " << children;
    EXPECT_EQ(empty, 0x5670849f58eebd55ull) << "empty measured " << jorv::test::hashText(empty);
    EXPECT_EQ(tagged, 0xd0080c1c3f051e7full) << "tagged measured " << jorv::test::hashText(tagged);
    EXPECT_EQ(acted, 0xbb6165bad708fcffull) << "actions measured " << jorv::test::hashText(acted);
}

} // namespace
} // namespace jorv::ui
