// The kits' side of the main window: the adapter through which the kits on players
// (ui/strips/PlayerKits) reach the build sheet, the master bar's key, the producer's recent
// picks, the scenes' decoded samples, the strips' and the edit window's kit faces, the player
// loads, the prompt line and the save dialogs, and the presses the scripted kit hooks make on
// the strips.
#include "ui/hub/MainComponent.h"

#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/RowGuess.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/Ranking.h"
#include "services/master/MasterRules.h"
#include "services/master/MasterRules.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"
#include "services/project/SessionFile.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/KitGrid.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>

// Connects the kits on players to the window without keeping any state beyond a reference to it.
// Questions are answered from the window's current bank, build sheet, transport and master bar,
// while changes to a kit go to the strip and, when the edit window is bound to the same strip, to
// its kit face as well. The scripted presses run the same callbacks as the real controls, so they
// follow the same path as a user's click. Strip and pad numbers index arrays unchecked, so callers
// must pass valid ones.
struct MainComponent::KitLink final : jorv::ui::PlayerKitsHost {
    explicit KitLink(MainComponent& m)
        : main(m)
    {
    }

    jorv::ui::StripComponent& strip(int s) const { return *main.strips[static_cast<std::size_t>(s)]; }
    // Tests only which strip the edit window is bound to, not whether the window is visible, so a
    // hidden edit window is kept up to date too.
    bool editShows(int s) const { return main.editWindow != nullptr && main.focusStrip == s; }

    int bank() const override { return main.bank; }
    jorv::library::Target buildTarget() const override
    {
        // This is a copy, so the changes below leave the build sheet's own recipe alone. Tempo
        // always comes from the transport, rounded to a whole number: 127.6 becomes 128. Root and
        // scale come from the master bar when there is one; otherwise the sheet's values stay.
        jorv::library::Target target = main.create->build.sheet.recipe.target;
        target.bpm = static_cast<int>(std::lround(main.transport.bpm()));
        if (main.masterBar != nullptr) {
            target.root = jorv::harmony::pitchName(main.masterBar->keyRoot, false);
            target.scale = jorv::ui::master::moodWord(main.masterBar->mood);
        }
        return target;
    }
    const jorv::library::RecentRing* recentPicks() const override
    {
        // Points at the window's own ring rather than a copy, so the pointer is good only while
        // that ring stays in place. Null means there is none.
        return main.producer.recent ? &*main.producer.recent : nullptr;
    }
    std::shared_ptr<const jorv::SampleData> sceneSample(const std::string& path) const override
    {
        return main.scenes != nullptr ? main.scenes->cachedSample(path) : nullptr;
    }

    void showKit(int s, const jorv::SessionData::Player::Kit& record,
        const std::array<jorv::ui::KitFace::PadView, 8>& views) override
    {
        strip(s).setKitView(record, views);
        // The strip is always updated; the edit window follows only if it is bound to this strip.
        // kitName is set by plain assignment, so the repaint is what makes the new name appear.
        if (editShows(s)) {
            main.editWindow->kitFace.setPads(views);
            main.editWindow->kitName = jorv::ui::fromUtf8(record.name);
            main.editWindow->repaint();
        }
    }
    void flashPad(int s, int pad) override
    {
        strip(s).kitFace.flashPad(pad);
        if (editShows(s))
            main.editWindow->kitFace.flashPad(pad);
    }
    void syncStrip(int s) override { strip(s).syncControls(); }
    void setStatus(const juce::String& text, juce::Colour colour) override { main.setStatus(text, colour); }
    void modeChanged(int p, int from, int to) override
    {
        main.playerLoads->refreshSlices(p);
        main.playerLoads->carryPartAcrossModes(p, from, to);
    }
    void askName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer) override
    {
        main.askSaveName(title, message, initial, std::move(answer));
    }
    void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer) override
    {
        main.askReplace(title, message, std::move(answer));
    }

    void pressKitButton(int s) override
    {
        auto& row = *strip(s).controls;
        // Calls the button's own click callback. If the strip has no kit button, or no callback is
        // set, nothing happens and nothing is reported.
        if (row.kitPill != nullptr && row.kitPill->onClick)
            row.kitPill->onClick();
    }
    juce::Rectangle<int> kitFaceBounds(int s) const override { return strip(s).kitFace.getBounds(); }
    void dropFile(int s, const juce::String& path, int x, int y) override
    {
        // Goes in through the strip's file-drop handler as a list of one path, so x and y are in
        // the strip's own coordinates, as JUCE gives them for a real drop.
        strip(s).filesDropped(juce::StringArray(path), x, y);
    }
    void pressPadControl(int s, int pad, const std::string& action) override
    {
        auto& tile = *strip(s).kitFace.tiles[static_cast<std::size_t>(pad)];
        const auto click = [](jorv::ui::Pill& pill) {
            if (pill.onClick)
                pill.onClick();
        };
        // One action word presses one control on the pad. Duck works only on pads 1 and 2; on
        // other pads it falls through the remaining tests and does nothing, as does an unknown
        // word.
        if (action == "m")
            click(tile.mutePill);
        else if (action == "play")
            click(tile.playPill);
        else if (action == "sc")
            click(tile.keyPill);
        else if (action == "duck" && (pad == 1 || pad == 2))
            click(tile.duckPill);
        else if (action.rfind("drv=", 0) == 0) {
            // The prefix test matches only at the start of the text, and substr(4) then drops
            // "drv=", so "drv=0.5" asks for 0.5, held within the knob's range.
            auto& knob = tile.driveKnob;
            const float v = std::clamp(
                static_cast<float>(jorv::ui::hooks::leadingDecimal(action.substr(4))), knob.minimum, knob.maximum);
            // An unchanged value fires no callback. Otherwise the value is stored before onChange
            // runs, so a callback that reads the knob sees the new setting.
            if (v != knob.value) {
                knob.value = v;
                if (knob.onChange)
                    knob.onChange(v);
                knob.repaint();
            }
        }
    }
    std::optional<juce::String> describeKitFace(int s) const override
    {
        const auto& face = strip(s).kitFace;
        // An empty optional means the face isn't on screen, which callers can tell apart from an
        // empty description. The explicit optional type gives both branches of the conditional a
        // common type.
        return face.isShowing() ? std::optional<juce::String>(face.describe()) : std::nullopt;
    }
    std::optional<juce::String> describeEditKit() const override
    {
        if (main.editWindow == nullptr || !main.editWindow->kitFace.isShowing())
            return std::nullopt;
        return main.editWindow->kitFace.describe();
    }
    // The qualified name matters: a plain hookFile here would call this override again without
    // end.
    juce::File hookFile(const std::string& path) const override { return MainComponent::hookFile(path); }
    bool saveProject(const juce::File& file, juce::String& error) override
    {
        // Captured into a local because save takes its address, so it has to live until the call
        // returns.
        const auto extras = main.project->captureExtras();
        return jorv::ui::SessionFile::save(file, main.project->captureProject(), error, true, &main.sceneGrid, &extras);
    }

    MainComponent& main;
};

void MainComponent::buildPlayerKits()
{
    // The link comes first because the kits' constructor is handed a reference to it.
    kitLink = std::make_unique<KitLink>(*this);
    playerKits
        = std::make_unique<jorv::ui::PlayerKits>(engine, transport, book, kitStore, tagLibrary.store, *kitLink);
}
