// Sharing without a window: the scene grid, the transport, the players' book and a recording
// stand-in for the rest of the interface (FakeShareHost) that owns the share sheet, keeps the
// scenes panel's focus and share mark, and answers for the scenes' samples from a cache the
// test fills. The fixture runs the GUI framework in a HOME of its own, captures the desktop
// opener, answers the keyring with a key, and fills the grid as a user would: row 0 "INTRO"
// with two cells, row 1 one cell, row 2 a fill row, each playing a synth part that needs no
// sample file.
#pragma once

#include "app/Diagnostics.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/state/engine/Transport.h"
#include "platform/Opener.h"
#include "services/players/PlayerBook.h"
#include "tests/support/GuiHome.h"
#include "ui/share/ShareFlow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as sharing sees it, recording what it is asked.
struct FakeShareHost final : ShareHost {
    // Where the share mark stands on the scenes panel.
    struct Mark {
        share::What what = share::What::SONG;
        int index = -1;
        bool shown = false;
    };

    SharePanel* sheet() const override { return made.get(); }
    SharePanel& makeSheet() override
    {
        made = std::make_unique<SharePanel>();
        made->setVisible(false);
        ++sheetsMade;
        return *made;
    }
    void relayout() override { ++relayouts; }

    share::GridFocus gridFocus() const override { return focus; }
    void markShare(share::What what, int index, bool shown) override { mark = {what, index, shown}; }
    bool shareMarkShown() const override { return mark.shown; }
    void focusScenes() override { ++scenesFocused; }

    bool cellReady(const SceneCell& cell) const override { return decoding.count(&cell) == 0; }
    void decodeSceneSamples() override { ++decodesAsked; }
    const std::shared_ptr<const SampleData>* sceneSample(const std::string& path) const override
    {
        const auto found = cache.find(path);
        return found != cache.end() ? &found->second : nullptr;
    }
    std::shared_ptr<const KitSet> sceneKit(const SessionData::Player::Kit&) const override
    {
        ++kitsAsked;
        return nullptr;
    }

    std::unique_ptr<SharePanel> made;
    int sheetsMade = 0, relayouts = 0, scenesFocused = 0, decodesAsked = 0;
    mutable int kitsAsked = 0;
    share::GridFocus focus;
    Mark mark;
    std::set<const SceneCell*> decoding; // cells whose samples are still being decoded
    std::map<std::string, std::shared_ptr<const SampleData>> cache; // the scenes' samples by path
};

// The grid, the transport, the book, the fake host and the flow.
struct ShareRig {
    SceneGrid grid;
    Transport transport;
    PlayerBook book;
    FakeShareHost host;
    ShareFlow flow {grid, transport, book, host};

    SharePanel& sheet() { return *host.made; }
};

class ShareFlowTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    ShareRig rig;
    std::vector<juce::StringArray> opened; // what went to the desktop opener

    void SetUp() override
    {
        platform::setLauncherForTests([this](const juce::StringArray& a) {
            opened.push_back(a);
            return true;
        });
        ShareKeyReader::setSourceForTests([] {
            ShareKey a;
            a.ok = true;
            a.key = "test-share-key";
            return a;
        });
        fillGrid();
    }
    void TearDown() override
    {
        platform::setLauncherForTests({});
        ShareKeyReader::setSourceForTests({});
    }

    // A saved cell whose player plays a synth part of two notes from `pitch`.
    SceneCell& synthCell(int row, int col, int player, int pitch)
    {
        SceneCell& cell = *rig.grid.cellAt(row, col);
        cell.occupied = true;
        cell.session.bpm = rig.transport.bpm();
        cell.session.players.resize(SessionData::kPlayerSlots);
        auto& part = cell.session.players[static_cast<std::size_t>(player)];
        part.playMode = 3;
        part.notes = {{0.0, 1.0, pitch, 0.8f}, {2.0, 1.0, pitch + 4, 0.8f}};
        cell.running[static_cast<std::size_t>(player)] = true;
        return cell;
    }
    // Row 0: "INTRO" with two cells; row 1: one cell; row 2 a fill row.
    void fillGrid()
    {
        rig.grid.rows[0] = "INTRO";
        for (const auto& [r, c] : std::vector<std::pair<int, int>> {{0, 0}, {0, 1}, {1, 2}, {2, 0}})
            synthCell(r, c, 1, 60 + c);
        rig.grid.cellAt(2, 0)->fill = true;
    }

    static void makeReady(SharePanel& sheet)
    {
        sheet.setArtistText("Test Artist");
        if (!sheet.rightsTicked)
            sheet.toggleRights();
    }
    static juce::String log() { return diag::readAll(); }
};

} // namespace jorv::ui::test
