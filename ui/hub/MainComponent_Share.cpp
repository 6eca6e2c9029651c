// Sharing, the main window's side: the adapter through which the share flow
// (ui/share/ShareFlow) reaches the share sheet the window owns and lays out, the scenes
// panel's focus and share mark, and the scene actions' samples.
#include "ui/hub/MainComponent.h"

#include "ui/scenes/ScenesPanel.h"

// Share code reaches the window through this adapter: it looks up the window's sheet, scenes
// panel, scene marks and sample cache at the moment of a call and keeps no copy of them. Calls
// made before the panel or the scenes exist therefore get null, false or a default focus. Marks
// travel the other way, from the flow into the scenes panel, which repaints only on a change.
// buildShareFlow creates the adapter first, since the flow is built with a reference to it.
struct MainComponent::ShareLink final : jorv::ui::ShareHost {
    explicit ShareLink(MainComponent& m)
        : main(m)
    {
    }

    jorv::ui::SharePanel* sheet() const override { return main.sharePanel.get(); }
    jorv::ui::SharePanel& makeSheet() override
    {
        // Assigning here destroys a sheet that already exists, so a pointer taken earlier from
        // sheet() must not be kept across this call.
        main.sharePanel = std::make_unique<jorv::ui::SharePanel>();
        main.sharePanel->setVisible(false);
        main.addChildComponent(*main.sharePanel);
        return *main.sharePanel;
    }
    void relayout() override { main.resized(); }

    jorv::share::GridFocus gridFocus() const override
    {
        jorv::share::GridFocus focus;
        // Pressed cell and playing marks come from different owners, so either half can keep its
        // defaults while the other is filled.
        if (main.scenesPanel != nullptr) {
            focus.selectedRow = main.scenesPanel->pressedRow;
            focus.selectedColumn = main.scenesPanel->pressedCol;
        }
        if (main.scenes != nullptr) {
            focus.songRow = main.scenes->marks.songRow;
            focus.landedRow = main.scenes->marks.liveRow;
            focus.landedColumn = main.scenes->marks.liveCol;
        }
        return focus;
    }
    void markShare(jorv::share::What what, int index, bool shown) override
    {
        if (main.scenesPanel == nullptr)
            return;
        auto& panel = *main.scenesPanel;
        const int w = static_cast<int>(what);
        if (panel.shareWhat == w && panel.shareIndex == index && panel.shareOpen == shown)
            return;
        panel.shareWhat = w;
        panel.shareIndex = index;
        panel.shareOpen = shown;
        panel.repaint();
    }
    bool shareMarkShown() const override { return main.scenesPanel != nullptr && main.scenesPanel->shareOpen; }
    void focusScenes() override
    {
        // JUCE gives keyboard focus only to a component that is showing, hence the check on top of
        // the null test.
        if (main.scenesPanel != nullptr && main.scenesPanel->isShowing())
            main.scenesPanel->grabKeyboardFocus();
    }

    bool cellReady(const jorv::SceneCell& cell) const override { return main.sceneIsReady(cell); }
    void decodeSceneSamples() override { main.ensureSceneSamples(); }
    const std::shared_ptr<const jorv::SampleData>* sceneSample(const std::string& path) const override
    {
        if (main.scenes == nullptr)
            return nullptr;
        const auto& cache = main.scenes->sceneSampleCache;
        const auto found = cache.find(path);
        // The pointer leads into the cache's own entry and is good only while that entry stays;
        // null means the path has no entry.
        return found != cache.end() ? &found->second : nullptr;
    }
    std::shared_ptr<const jorv::KitSet> sceneKit(const jorv::SessionData::Player::Kit& kit) const override
    {
        return main.playerKits->kitSetFromCache(kit, nullptr);
    }

    MainComponent& main;
};

void MainComponent::buildShareFlow()
{
    shareLink = std::make_unique<ShareLink>(*this);
    shareFlow = std::make_unique<jorv::ui::ShareFlow>(sceneGrid, transport, book, *shareLink);
}
