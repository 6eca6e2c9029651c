// The master section's side of the main window: the adapter through which the master section
// (ui/master/MasterSection and the MasterProgression it owns) reaches the library, the hearing
// cache and listener, the master bar, the build sheet, the strips and the prompt line; the
// master marks of the strips (the ribbon); the master start-up hooks; and tips under
// components.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/library/RowGuess.h"
#include "jorv/stems/StemRouter.h"
#include "services/project/FileKinds.h"
#include "services/project/LoadRules.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/project/PartLanding.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

// Most calls here read or change the window at once. listen and decodeLoop start work and return;
// their results reach masterSection later, together with the generation number given at the start,
// so that a late answer can be told from a current one. Both guard the way back with a
// SafePointer, because the window may have been closed in the meantime.
struct MainComponent::MasterLink final : jorv::ui::MasterHost {
    explicit MasterLink(MainComponent& m)
        : main(m)
    {
    }

    // Out-of-range players are drawn to the first or last entry, which protects the arrays but not
    // the meaning. Methods that draw on strips therefore test the bank separately.
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, kPlayers - 1)); }

    // What the path tells, with what the user and the audio told the library (LoadRules'
    // adoptStored).
    jorv::library::SampleTags tagsOfPath(const std::string& path) const override
    {
        if (path.empty())
            return {};
        // The guess from the path is the base and the stored row is laid over it, so this order
        // matters. A path the library does not know keeps the bare guess. The result is a copy,
        // and changing it leaves the store as it was.
        jorv::library::SampleTags row = jorv::library::analyzePath(path);
        if (const jorv::library::SampleTags* stored = main.tagLibrary.store.find(path))
            jorv::ui::load::adoptStored(row, *stored);
        return row;
    }
    const jorv::library::SampleTags* storedRow(const std::string& path) const override
    {
        // Unlike tagsOfPath this makes no guess: a path without a stored row gives nullptr, and
        // otherwise the pointer leads into the store itself, so it should not be kept while the
        // library changes.
        return main.tagLibrary.store.find(path);
    }
    std::shared_ptr<const jorv::harmony::SampleMap> sampleMap(const std::string& path) override
    {
        return main.hearPass.maps.find(path);
    }
    std::optional<jorv::harmony::Hearing> cachedHearing(const std::string& path) const override
    {
        return main.create->options.cachedHearing(path);
    }
    bool isOutsideFile(const std::string& path) const override { return jorv::ui::outsideFile(path).has_value(); }

    std::string hearingKey(const juce::String& path) const override
    {
        return jorv::ui::MasterListen::cacheKey(juce::File(path));
    }
    std::optional<jorv::harmony::Hearing> readHearing(const std::string& key) const override
    {
        return jorv::ui::MasterListen::readCache(key);
    }
    void listen(int player, std::shared_ptr<const jorv::SampleData> sample, const std::string& key,
        unsigned generation) override
    {
        // The sample is moved into the request, so this method must not touch it afterwards. The
        // callback holds no bare pointer to the window; if the window is gone by the time the
        // hearing lands, the result is dropped.
        main.masterListen.request(player, std::move(sample), key, generation,
            [safe = juce::Component::SafePointer<MainComponent>(&main)](
                int p, unsigned g, std::optional<jorv::harmony::Hearing> hearing, bool fromCache) {
                if (auto* self = safe.getComponent())
                    self->masterSection->landHearing(p, g, std::move(hearing), fromCache);
            });
    }
    void stopListening() override { main.masterListen.cancel(); }

    int keyRoot() const override { return main.masterBar->keyRoot; }
    int mood() const override { return main.masterBar->mood; }
    int writtenRoot() const override { return main.writtenRoot; }
    int bank() const override { return main.bank; }
    bool keepKey() const override { return main.createSettings.keepKey; }
    bool fillReturning() const override { return main.scenes != nullptr && main.scenes->fillReturning; }
    jorv::harmony::ChordTrack sheetTrack() const override { return main.sheetTrack(); }
    std::optional<std::string> sheetGenre() const override { return main.create->build.sheet.recipe.target.genre; }
    bool keepsOwnPitch(int p) const override { return main.create->song.keepsOwnPitch(p); }
    jorv::SessionData captureProject() const override { return main.project->captureProject(); }
    void parkMasterCrate(int p) override { main.create->picks.parkMasterCrate(p, 24); }
    void decodeLoop(const std::string& path, int generation) override
    {
        // The job runs on a pool thread, so it takes copies of the path and the generation. The
        // stop flag is the exception: it is a pointer into the pool, so a job must not outlive
        // optionsPool.
        main.optionsPool.addJob([safe = juce::Component::SafePointer<MainComponent>(&main), generation, path,
                                    stop = &main.optionsPool.stopFlag()] {
            const auto sample = jorv::ui::SongOptions::decodeForOptions(path, *stop);
            // Decoding ends on the pool thread, but masterSection belongs to the message thread,
            // so the result is posted there and the SafePointer is looked at only then. It is
            // posted even if the stop flag went up during the decoding, which leaves it to
            // loopDecoded to judge the generation.
            juce::MessageManager::callAsync([safe, generation, path, sample] {
                if (auto* self = safe.getComponent())
                    self->masterSection->mcp.loopDecoded(generation, path, sample);
            });
        });
    }

    void setKey(int root, bool minor) override
    {
        // The bar keeps its mood as a word, so the flag is translated here; the two spellings have
        // to be ones the bar knows.
        main.masterBar->setKeyAndMood(root, minor ? "minor" : "major");
        main.masterBar->repaint();
    }
    void refreshRibbon() override { main.refreshRibbon(); }
    void refreshChordScreen() override { main.refreshChordScreen(); }
    void tickChordScreen() override { main.tickChordScreen(); }
    juce::String describeChordScreen() const override { return main.describeChordScreen(); }
    void syncStrips() override
    {
        for (auto& strip : main.strips)
            strip->syncControls();
    }
    void syncPlayer(int p) override
    {
        // A player of a hidden bank has no strip to refresh, so the call does nothing for it.
        if (p / kStrips == main.bank)
            main.strips[static_cast<std::size_t>(p % kStrips)]->syncControls();
    }
    void showNotes(int p) override
    {
        // Two indices are in play: i counts across all banks and picks the data, while strip
        // counts inside the shown bank and picks the component. Mixing them up would show another
        // player's notes as soon as the bank is not 0.
        const auto i = at(p);
        const int strip = p - kStrips * main.bank;
        if (strip < 0 || strip >= kStrips)
            return;
        main.strips[static_cast<std::size_t>(strip)]->setNotes(main.book.notes[i]);
        // The edit window is a second view of the focused strip's notes, so it follows only when
        // the changed strip is the focused one.
        if (main.focusStrip == strip && main.editWindow != nullptr)
            main.editWindow->setNotesQuiet(main.book.notes[i]);
    }
    void showSample(int p) override
    {
        const auto i = at(p);
        if (p / kStrips == main.bank)
            main.pushSample(p % kStrips, main.book.samples[i], main.book.sampleNames[i], false);
    }
    void publishPart(int p, const std::vector<jorv::Note>& notes, double beats) override
    {
        const auto i = at(p);
        // This hands the notes to the engine's player and does not store them in book.notes, which
        // is where showNotes reads. A caller that wants sound and screen to agree has to update
        // the book as well.
        jorv::ui::parts::publishPart(*main.engine.players[i], notes, beats, main.book.parkedPatterns[i]);
    }
    void prefetchStems(int p, const std::shared_ptr<const jorv::SampleData>& sample, bool loopMode) override
    {
        // A rig may have no stem router; the prefetch is then left out.
        if (auto* router = main.rig.stemRouter())
            router->prefetch(p, *main.engine.players[at(p)], sample, loopMode);
    }
    void sayBriefly(const juce::String& text) override { main.sayBriefly(text); }
    void warn(const juce::String& text) override { main.setStatus(text, theme::amber); }

    MainComponent& main;
};

void MainComponent::buildMasterSection()
{
    // The section keeps a reference to the host, so the host is made first and has to live at
    // least as long as the section.
    masterHost = std::make_unique<MasterLink>(*this);
    masterSection = std::make_unique<jorv::ui::MasterSection>(engine, transport, sceneGrid, book, *masterHost);
}

// ---- The ribbon ----

void MainComponent::refreshRibbon()
{
    const int slot = masterSection->masterState.slot;
    for (int s = 0; s < kStrips; ++s) {
        auto& strip = *strips[static_cast<std::size_t>(s)];
        const bool lead = playerOf(s) == slot;
        // Strips whose mark is already right are skipped. When the lead moves from strip 1 to
        // strip 3, just those two are synced and repainted.
        if (strip.master == lead)
            continue;
        strip.master = lead;
        if (strip.controls != nullptr && strip.controls->isMaster != lead) {
            strip.controls->isMaster = lead;
            strip.controls->sync();
        }
        strip.repaint();
    }
    // The edit window has its own set of controls with its own master mark, so it is compared
    // separately. A negative focusStrip means no strip is focused, and then the mark is off.
    if (editWindow != nullptr) {
        const bool lead = focusStrip >= 0 && playerOf(focusStrip) == slot;
        if (editWindow->controls.isMaster != lead) {
            editWindow->controls.isMaster = lead;
            editWindow->controls.sync();
        }
    }
    refreshChordScreen();
    // The first chord target serves as the sign that the targets have been registered before.
    // Until then this call leaves registration alone; afterwards each ribbon refresh renews them.
    if (mapRegistry.find("t.mcpprev") != nullptr)
        registerChordTargets();
}

// ---- The build sheet's chords ----

jorv::harmony::ChordTrack MainComponent::sheetTrack() const
{
    // Without chords there is nothing to lay out, so an empty track is returned before the key is
    // worked out.
    if (create->build.sheet.progression.empty())
        return {};
    return jorv::harmony::trackOf(create->build.sheet.progression, jorv::ui::AiProducer::sheetKey(create->build.sheet.recipe.target));
}

jorv::SessionData::Progression MainComponent::progressionFromSheet(const jorv::ui::AiProducer::Sheet& sheet) const
{
    // The fields are filled by position, so this list has to keep the order of the struct that
    // fromSheet takes.
    return jorv::ui::MasterProgression::fromSheet(
        {sheet.progression, jorv::ui::AiProducer::sheetKey(sheet.recipe.target), sheet.recipe.target,
            sheet.progressionSource, sheet.progression_id, sheet.progressionQuery});
}

// ---- Hooks and tips ----

void MainComponent::runMasterHooks()
{
    const auto hearing = jorv::ui::hooks::value("JORV_MASTER_HEARING");
    const auto lead = jorv::ui::hooks::value("JORV_MASTER");
    // A hook that is not set goes in as empty text, so takeHooks gets both in a single call. It
    // returns a slot only when one is to lead.
    const auto slot = masterSection->takeHooks(hearing.value_or(std::string()), lead.value_or(std::string()));
    if (!slot)
        return;
    // Taking the lead waits for a later turn of the message loop, so the start-up code calling
    // this finishes first. The slot is copied into the callback because the local optional is gone
    // by then.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MainComponent>(this), slot = *slot] {
        if (auto* self = safe.getComponent())
            self->masterSection->hookLeads(slot);
    });
}

void MainComponent::showTipUnder(juce::Component* c, const juce::String& text)
{
    if (c == nullptr)
        return;
    // The tip window takes screen coordinates, hence the screen bounds. A component at (100, 40)
    // that is 20 high gets its tip at (100, 60), flush with its lower left corner.
    const juce::Rectangle<int> onScreen = c->getScreenBounds();
    tooltips.displayTip({onScreen.getX(), onScreen.getBottom()}, text);
    // A tip shown by hand has no mouse movement to end it, so a timer hides it after 2.5 seconds,
    // provided the window still exists.
    juce::Timer::callAfterDelay(2500, [safe = juce::Component::SafePointer<MainComponent>(this)] {
        if (auto* self = safe.getComponent())
            self->tooltips.hideTip();
    });
    diag::log("tip: " + text);
}

// ---- The hearing poll ----

// Every 120th call keeps the hearing pass going over the library while rows wait for it.
void MainComponent::pollHearing()
{
    if (hearingOff)
        return;
    // The counter lets 119 calls pass and acts on the next: it climbs from 0 to 119, and the call
    // that finds 119 goes on.
    if (hearPolls < 119) {
        ++hearPolls;
        return;
    }
    // The reset comes before the checks below, so a poll that finds a pass running waits another
    // full round of 120 calls and does not retry on the next one.
    hearPolls = 0;
    // The hearing pass is not started while it is already running or while the kind pass is at
    // work.
    if (hearPass.isThreadRunning() || kindPass.isThreadRunning())
        return;
    if (hearPass.waiting(tagLibrary) <= 0)
        return;
    // Progress goes to the browser, through a SafePointer because the pass can still report after
    // the window has closed.
    hearPass.start(
        tagLibrary, &masterListen, [safe = juce::Component::SafePointer<MainComponent>(this)](int done, int total) {
            if (auto* self = safe.getComponent())
                self->browser->hearProgress(done, total);
        });
}
