/*
 * Takes a build from the brief to sounds in the strips. buildTrack checks that a build can start
 * and rolls the RND strips, then takes one of three ways: it ends there when no strip needs a
 * model, picks from the library by itself when there is no key, or asks the producer. The
 * producer's answers come back through callbacks that carry the build's number and are dropped
 * once that number is out of date. Answers that pass go to the landing and song controllers, while
 * a failure falls back to the pick without a model.
 */
#include "ui/create/CreateFlow.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/pick/Ranking.h"
#include "services/ai/AiConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;
namespace create = jorv::ui::create;

namespace {

// A word's position is its mood number, 0 for minor up to 4 for mixolydian, so a change of order
// changes the scale that a mood stands for.
constexpr std::array<const char*, 5> kModeWords {"minor", "major", "dorian", "phrygian", "mixolydian"};

const char* providerLabel(jorv::ui::Provider provider)
{
    switch (provider) {
    case jorv::ui::Provider::openai:
        return "OpenAI";
    case jorv::ui::Provider::anthropic:
        return "Claude";
    case jorv::ui::Provider::gemini:
        return "Gemini";
    }
    return "?";
}

} // namespace

namespace jorv::ui {

// C++ initialises members in the order the class declares them, whatever the order here. The
// declarations must therefore keep parts ahead of any controller that reads it while being built.
CreateFlow::CreateFlow(const Lent& lent, CreateHost& host)
    : parts {lent.engine, lent.transport, lent.sceneGrid, lent.book, lent.tagLibrary, lent.hearPass, lent.producer,
        lent.createSettings, host, build}
    , song(parts)
    , picks(parts)
    , options(parts, lent.optionsPool)
    , landing(parts, song, picks, options)
{
}

// ---- The CREATE panel's render request ----

void CreateFlow::renderPlayers(const std::vector<int>& positions, RenderKind kind,
    std::function<void(const juce::StringArray&, const juce::String&)> done)
{
    std::vector<int> players;
    for (int position : positions) {
        // Positions count within the bank on screen, which may differ from the bank of the build
        // under way. With eight strips to a bank, position 3 of bank 2 is player 19. Positions out
        // of range are left out without a message.
        const int p = parts.host.bank() * kStrips + position;
        if (position >= 0 && position < kStrips && p < kPlayers)
            players.push_back(p);
    }
    const juce::String what = kind == RenderKind::copy ? " players (copy)"
        : kind == RenderKind::midi                     ? " players (midi)"
                                                       : " players (bounce)";
    diag::log("create panel: render " + juce::String(static_cast<int>(players.size())) + what);
    parts.host.renderPlayers(players, kind, std::move(done));
}

// ---- Build start ----

void CreateFlow::buildTrack(const juce::String& brief)
{
    // The panel closes before the checks, so a refused build closes it too.
    parts.host.closeCreatePanel();
    if (parts.tagLibrary.store.rows.empty()) {
        refuse(jorv::ui::fromUtf8("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
        return;
    }
    // Tested before build.bank is set below: the results of a run still going land by that bank,
    // and moving it would send them to other players.
    if (parts.producer.isRunning()) {
        refuse("still thinking about the last one");
        return;
    }

    const jorv::library::Target target = targetOf(brief);
    const auto& slots = parts.createSettings.slots;
    if (std::none_of(slots.begin(), slots.end(), [](const auto& s) { return s.on; })) {
        refuse(jorv::ui::fromUtf8("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));
        return;
    }

    build.bank = parts.host.bank();
    // RND strips are rolled at once, whatever the other strips ask for. In a mixed build they keep
    // their new sounds even if the producer fails later.
    const RndRoll roll = rollRndStrips();
    // MIDI strips count as asking, since their patterns are written by a model. Only a build whose
    // switched-on strips are all RND ends here.
    const bool anyAsks = std::any_of(slots.begin(), slots.end(),
        [](const auto& s) { return s.on && (s.source == CreateSettings::Ai || s.source == CreateSettings::Midi); });
    if (!anyAsks) {
        endRndOnly(roll);
        return;
    }
    if (!parts.createSettings.isDefault())
        diag::log(create::settingsLine(parts.createSettings));

    const AiProducer::Constraints constraints = constraintsNow();
    jorv::ui::AiConfig config;
    config.loadKey(config.provider);
    // The key is trimmed, so one made of spaces alone counts as missing and leads to the build by
    // name.
    const juce::String key = config.key(config.provider).trim();
    if (key.isEmpty()) {
        buildByNameWithoutKey(brief, target);
        return;
    }
    askProducer(brief, target, constraints, config);
}

void CreateFlow::refuse(const juce::String& text)
{
    // What keeps a build from starting is said in the refusal colour.
    parts.host.setStatus(text, theme::amber);
}

jorv::library::Target CreateFlow::targetOf(const juce::String& brief)
{
    // What the brief leaves open comes from the bar: its key, its mood, the tempo.
    jorv::library::Target target = jorv::library::parseTarget(brief.toStdString(), parts.tagLibrary.vocab);
    if (!target.root)
        target.root = create::sharpName(parts.host.keyRoot());
    // The clamp keeps the index inside the five mode words: a mood of 7 would read as mixolydian,
    // a negative one as minor.
    if (!target.scale)
        target.scale = kModeWords[static_cast<std::size_t>(std::clamp(parts.host.mood(), 0, 4))];
    if (!target.bpm)
        target.bpm = static_cast<int>(std::lround(parts.transport.bpm()));
    return target;
}

// Counts the strips tried and the strips that took a new sound, and the difference is what the
// message reports. With three RND strips, one of them in SLICE and one that randomizeSlot can't
// fill, asked is 2 and randomized is 1.
CreateFlow::RndRoll CreateFlow::rollRndStrips()
{
    // A strip in SLICE is neither rolled nor counted.
    const auto& slots = parts.createSettings.slots;
    auto modeOf = [this](int strip) { return parts.engine.players[static_cast<std::size_t>(parts.playerOf(strip))]->mode.get(); };
    RndRoll roll;
    for (int s = 0; s < kStrips; ++s) {
        const auto& slot = slots[static_cast<std::size_t>(s)];
        if (!slot.on || slot.source != CreateSettings::Rnd || modeOf(s) == static_cast<int>(jorv::PlayMode::Slice))
            continue;
        ++roll.asked;
        if (picks.randomizeSlot(s))
            ++roll.randomized;
    }
    return roll;
}

void CreateFlow::endRndOnly(const RndRoll& roll)
{
    const juce::String message = create::rndOnlyMessage(roll.randomized, roll.asked);
    parts.host.setStatus(message, roll.randomized > 0 ? theme::green : theme::amber);
    diag::log(jorv::ui::fromUtf8("build: RND only \xe2\x80\x94 ") + message);
    // The transport starts only when a strip got a new sound, and is left alone if it already
    // plays.
    if (roll.randomized > 0 && !parts.transport.playing.load())
        parts.transport.setPlaying(true);
}

// Runs after the RND rolls, so the producer is told about the strips as the rolls left them.
AiProducer::Constraints CreateFlow::constraintsNow()
{
    AiProducer::Constraints constraints;
    constraints.slots = parts.createSettings.slots;
    constraints.tempoFixed = parts.createSettings.keepBpm;
    constraints.keyFixed = parts.createSettings.keepKey;
    constraints.song = parts.createSettings.song;
    for (int t = 0; t < CreateSettings::kSections; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        constraints.songAsk.types[ti] = parts.createSettings.sections[ti];
        constraints.songAsk.energy[ti] = parts.createSettings.energy[ti];
    }
    constraints.fills = parts.createSettings.fills;
    // What each strip of the bank is: its instrument, SLICE, its engine, the synth preset's
    // name and the kit's pads that hold a sound.
    for (int s = 0; s < kStrips; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const auto pi = static_cast<std::size_t>(parts.playerOf(s));
        const auto& state = *parts.engine.players[pi];
        const int mode = state.mode.get();
        constraints.stripInstrument[si] = parts.book.instrument[pi];
        constraints.stripSliced[si] = mode == static_cast<int>(jorv::PlayMode::Slice);
        // A sliced strip is given as a sample engine here; stripSliced is what tells the two
        // apart.
        constraints.stripEngine[si] = mode == static_cast<int>(jorv::PlayMode::Kit) ? AiProducer::kKit
            : mode == static_cast<int>(jorv::PlayMode::Synth)                       ? AiProducer::kSynth
                                                                                    : AiProducer::kSample;
        if (mode == static_cast<int>(jorv::PlayMode::Synth))
            constraints.stripSynthName[si] = state.synth.name();
        if (mode == static_cast<int>(jorv::PlayMode::Kit)) {
            std::uint8_t pads = 0;
            for (int k = 0; k < 8; ++k) {
                const auto ki = static_cast<std::size_t>(k);
                // One bit per pad, set when the pad has a path and the host does not report it
                // missing. Pads 0 and 2 give 1 | 4 = 5. A kit with no usable pad gives 0.
                if (!parts.book.kits[pi].paths[ki].empty() && !parts.host.padMissing(static_cast<int>(pi), k))
                    pads = static_cast<std::uint8_t>(pads | (1u << k));
            }
            constraints.stripKitPads[si] = pads;
        }
    }
    return constraints;
}

void CreateFlow::buildByNameWithoutKey(const juce::String& brief, const jorv::library::Target& target)
{
    diag::log("build: \"" + brief + jorv::ui::fromUtf8("\" \xe2\x80\x94 no API key, name parser only"));
    const std::weak_ptr<char> alive = life;
    // The number is taken before the question is put. If another build starts or the project is
    // replaced while the question is open, the answer no longer matches and picks nothing.
    const std::int64_t number = ++build.number;
    auto answered = [this, alive, target, number](bool openSettings) {
        // This test comes before any use of a member, because the answer can arrive after the flow
        // is gone.
        if (alive.expired())
            return;
        // Opening the settings does not cancel the build: the pick by name below still runs, as
        // the box text says. The settings open even when the build itself is out of date.
        if (openSettings) {
            parts.host.openAiSettings();
        }
        if (build.landsNow(number, "build by name")) {
            jorv::library::Recipe recipe;
            recipe.target = target;
            applyBuild(recipe, {}, false);
        }
    };
    // When askForKey is set it takes the place of the box. It receives the moved callback, so the
    // function has to return here and not go on to use it again.
    if (askForKey) {
        askForKey(std::move(answered));
        return;
    }
    // The box does not block. This function returns while it is open, and the answer comes later
    // on the message thread.
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::InfoIcon, "The producer needs an AI key",
        "BUILD picks samples by name on its own, but writing the patterns takes a model: paste an OpenAI, Claude "
        "or Gemini key under Settings > AI (GET A KEY opens the right page).\n\nThis build will pick samples by "
        "name and write no patterns.",
        "Open AI settings", "Build by name", nullptr,
        juce::ModalCallbackFunction::create([answered](int result) { answered(create::opensAiSettings(result)); }));
}

void CreateFlow::askProducer(const juce::String& brief, const jorv::library::Target& target,
    const AiProducer::Constraints& constraints, const AiConfig& config)
{
    build.brief = brief;
    parts.host.showBuilding(true);
    parts.host.setStatus(jorv::ui::fromUtf8("the producer is thinking\xe2\x80\xa6"), theme::green);
    const auto job = jorv::ui::Job::producer;
    diag::log("build: \"" + brief + jorv::ui::fromUtf8("\" \xe2\x80\x94 asking ") + providerLabel(config.provider) + " "
        + config.modelFor(job) + " against " + juce::String(static_cast<int>(parts.tagLibrary.store.rows.size())) + " rows");
    // Raised before the callbacks are made, so they carry the new number and those of earlier
    // builds stop matching.
    const std::int64_t number = ++build.number;
    const AiProducer::Callbacks callbacks = callbacksFor(number, target);

    // The mask clears the top bit of the 32-bit counter, which keeps the seed from turning
    // negative as an int: 0x80000005 becomes 5.
    parts.producer.seed = static_cast<int>(juce::Time::getMillisecondCounter() & 0x7fffffff);
    // The lookups and the recent picks have to be in place before start, which sets the run going.
    lendProducerLookups();
    if (!parts.producer.start(brief, parts.tagLibrary.store, config, target, constraints, parts.tagLibrary.vocab,
            parts.tagLibrary.folderPaths(), callbacks)) {
        // The building display was switched on above and is normally ended by landBuildDone. With
        // no run started it has to be switched off here.
        parts.host.showBuilding(false);
        refuse("a build is already going");
    }
}

AiProducer::Callbacks CreateFlow::callbacksFor(std::int64_t number, const jorv::library::Target& target)
{
    // Each callback lands only while the flow lives and the build is still the current one.
    const std::weak_ptr<char> alive = life;
    // The order of the two tests matters: build belongs to the flow, so it may be read only once
    // the flow is known to be alive. The short-circuit of && ensures that. The lambda is copied
    // into the callbacks below, each of which passes the word that the log uses for a late result.
    const auto lands = [this, alive, number](const char* what) {
        return !alive.expired() && build.landsNow(number, what);
    };
    AiProducer::Callbacks callbacks;
    callbacks.onSheet = [this, lands](const AiProducer::Sheet& sheet) {
        if (lands("plan"))
            landing.applySheet(sheet);
    };
    callbacks.onSection = [this, lands](const AiProducer::SectionResult& result) {
        if (lands("writer"))
            landing.applySection(result);
    };
    callbacks.onSong = [this, lands](const AiProducer::SongResult& result) {
        if (lands("song"))
            song.applySong(result);
    };
    callbacks.onFills = [this, lands](const AiProducer::FillsResult& result) {
        if (lands("fills row"))
            song.landFillsRow(result);
    };
    callbacks.onTrans = [this, lands](const AiProducer::TransResult& result) {
        if (lands("transitions row"))
            song.landTransRow(result);
    };
    // The target is captured as well, because the fallback picks from it and has no sheet to go
    // by.
    callbacks.onError = [this, lands, target](juce::String message) {
        if (lands("fallback"))
            landProducerFailure(message, target);
    };
    callbacks.onDone = [this, lands] {
        if (lands("done"))
            landBuildDone();
    };
    return callbacks;
}

void CreateFlow::landProducerFailure(const juce::String& message, const jorv::library::Target& target)
{
    // This text is brief on screen, since applyBuild below ends with a status of its own. The box
    // and the log keep the reason.
    parts.host.setStatus(message, theme::red);
    diag::log(jorv::ui::fromUtf8("build: the master producer failed \xe2\x80\x94 ") + message);
    const juce::String text = message
        + "\n\nSamples were picked by name instead, and no patterns were written. Check the key and the model "
          "under Settings > AI; Settings > ABOUT has the diagnostics.";
    // The message does not hold up the fallback when the box is used: it opens asynchronously and
    // the picking goes on behind it.
    if (tellProducerFailed)
        tellProducerFailed(text);
    else
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::WarningIcon, "The producer could not run", text, "OK");
    jorv::library::Recipe recipe;
    recipe.target = target;
    applyBuild(recipe, {}, false);
}

void CreateFlow::landBuildDone()
{
    landing.landArps(true);
    parts.host.showBuilding(false);
    // Every call of the run has answered by now: a writer the producer gave no arranger
    // call (one whose only strip the program writes, an arpeggio) is not still arranging.
    build.arrangersPending = 0;
    // The closing status is written only if the sheet gives some slot an instrument; otherwise the
    // line keeps what it last said.
    if (std::any_of(build.sheet.recipe.slots.begin(), build.sheet.recipe.slots.end(),
            [](const auto& s) { return s.instrument >= 0; }))
        buildStatus("");
    options.startOptions();
}

void CreateFlow::lendProducerLookups()
{
    jorv::ui::AiConfig again;
    // The reset matters when avoid_repeats is off: the producer outlives a run, and without it the
    // picks lent for an earlier build would still count.
    if (again.avoid_repeats)
        parts.producer.recent = parts.tagLibrary.recent;
    else
        parts.producer.recent.reset();
    // FIT is measured against the strips the build keeps: those of the bank on screen that
    // no AI slot takes, and the sliced ones.
    const int shownBank = parts.host.bank();
    auto keepTest = [this, shownBank](int player) {
        // The cast folds two range checks into one. With bank 1 on screen, player 13 gives 5 and
        // passes, while player 5 gives -3, which wraps to a huge unsigned value and is turned away
        // like any player above the bank.
        const unsigned onScreen = static_cast<unsigned>(player - kStrips * shownBank);
        if (onScreen > 7u)
            return false;
        const auto& slot = parts.createSettings.slots[onScreen];
        if (!(slot.on && slot.source == CreateSettings::Ai))
            return true;
        return parts.engine.players[static_cast<std::size_t>(player)]->mode.get() == static_cast<int>(jorv::PlayMode::Slice);
    };
    auto fit = picks.fitContext(keepTest);
    // Without a context from the picks, an empty one is made that can still look up maps by path,
    // so the producer gets a fit in both cases.
    if (!fit) {
        fit.emplace();
        fit->mapOf = [this](const std::string& path) { return parts.hearPass.maps.find(path); };
    }
    parts.producer.fit = std::move(fit);
    parts.producer.grooveLookup = [this](const std::string& path) { return parts.hearPass.grooves.find(path); };
    parts.producer.fxShapeLookup = [this](const std::string& path) { return parts.hearPass.shapes.find(path); };
}

// Gives a strip the kit or synth preset its settings name, the kit winning if both are set.
// Returns false when neither is set, when the strip is out of range or when the host does not
// apply the preset; applyBuild counts the true results as filled strips.
bool CreateFlow::applyEngineLock(int strip)
{
    const int player = parts.playerOf(strip);
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return false;
    const auto& slot = parts.createSettings.slots[static_cast<std::size_t>(strip)];
    const auto i = static_cast<std::size_t>(player);
    if (slot.kit) {
        parts.book.kits[i] = jorv::SessionData::Player::Kit {};
        parts.host.enterKitDefault(player);
        auto& state = *parts.engine.players[i];
        // The old mode is read before the switch because carryPartAcrossModes needs both ends of
        // the change. A player already in Kit skips the switch and keeps its part where it is.
        const int before = state.mode.get();
        const int kit = static_cast<int>(jorv::PlayMode::Kit);
        if (before != kit) {
            state.mode.set(kit);
            parts.host.refreshSlices(player);
            parts.host.carryPartAcrossModes(player, before, kit);
        }
        parts.host.syncStrip(strip);
        return true;
    }
    if (!slot.preset.empty())
        return parts.host.applySynthPreset(player, jorv::ui::fromUtf8(slot.preset));
    return false;
}

// Fills the AI strips without a model. Crates are cleared first, then tempo and key are set, then
// kits and presets, and samples come last, so retuneToKey runs on what the strips held before this
// build loads anything. Both callers pass only a target in the recipe; the two unnamed parameters
// have no effect.
void CreateFlow::applyBuild(
    const jorv::library::Recipe& recipe, const std::array<jorv::ui::AiProducer::Part, 8>&, bool)
{
    const auto& target = recipe.target;
    // The seed comes from the clock, so the same brief can bring a different band next time.
    const unsigned seed = juce::Time::getMillisecondCounter();
    jorv::ui::AiConfig config;
    const jorv::library::RecentRing* ring = config.avoid_repeats ? &parts.tagLibrary.recent : nullptr;
    const auto band = jorv::library::pickBand(parts.tagLibrary.store, target, seed, ring);

    auto sliced = [this](int strip) {
        return parts.engine.players[static_cast<std::size_t>(parts.playerOf(strip))]->mode.get()
            == static_cast<int>(jorv::PlayMode::Slice);
    };
    // An open strip is one that waits for a sample. Strips with a kit or preset are left to
    // applyEngineLock.
    auto open = [this](int strip) {
        const auto& s = parts.createSettings.slots[static_cast<std::size_t>(strip)];
        return s.on && s.source == CreateSettings::Ai && !s.kit && s.preset.empty();
    };
    for (int strip = 0; strip < kStrips; ++strip) {
        if (open(strip) && !sliced(strip) && parts.playerOf(strip) < kPlayers) {
            parts.book.crates[static_cast<std::size_t>(parts.playerOf(strip))].clear();
            // The index points into the crate just emptied, so it goes back to the start with it.
            picks.crateIndex[static_cast<std::size_t>(parts.playerOf(strip))] = 0;
        }
    }
    if (target.bpm)
        parts.transport.setBpm(static_cast<double>(*target.bpm));
    if (target.root) {
        // A root name that semitoneOf can't read gives a negative pitch, and the project then
        // keeps its key and mood.
        if (const int pitch = jorv::library::semitoneOf(*target.root); pitch >= 0) {
            const juce::String mood = target.scale
                ? juce::String(*target.scale)
                : juce::String(kModeWords[static_cast<std::size_t>(std::clamp(parts.host.mood(), 0, 4))]);
            // Read before setKeyAndMood replaces it, as retuneToKey needs the old key and the new
            // one.
            const int oldKey = parts.host.keyRoot();
            parts.host.setKeyAndMood(pitch, mood);
            parts.host.retuneToKey(oldKey, pitch);
            parts.host.setWrittenRoot(pitch);
        }
    }
    int locked = 0;
    for (int strip = 0; strip < kStrips; ++strip) {
        const auto& s = parts.createSettings.slots[static_cast<std::size_t>(strip)];
        if (s.on && s.source == CreateSettings::Ai && !sliced(strip) && applyEngineLock(strip))
            ++locked;
    }
    int loaded = 0;
    std::vector<std::string> served;
    for (int strip = 0; strip < kStrips; ++strip) {
        const auto* pick = band[static_cast<std::size_t>(strip)];
        const int player = parts.playerOf(strip);
        // The band may have no pick for a strip. Such a strip keeps its present sound and is not
        // counted, and the same goes for a pick whose path can't be converted or whose file is
        // gone.
        if (!open(strip) || sliced(strip) || pick == nullptr || player >= kPlayers)
            continue;
        const auto path = jorv::ui::pathFromUtf8(pick->path);
        if (!path)
            continue;
        const juce::File file(*path);
        if (!file.existsAsFile())
            continue;
        parts.host.loadInto(strip, file);
        ++loaded;
        auto& state = *parts.engine.players[static_cast<std::size_t>(player)];
        const int shift = jorv::library::transposeToC(*pick);
        // Logged before the new pitch is set, while the player still gives the old value for the
        // comparison.
        parts.host.logKeyPitch("pick: rooted to C", player, state.pitchSemitones.get(), static_cast<float>(shift), -2);
        state.pitchSemitones.set(static_cast<float>(shift));
        parts.host.seatLoopKey(player, pick);
        parts.host.syncStrip(strip);
        served.push_back(pick->path);
    }
    // Loaded picks are recorded even when avoid_repeats is off, so switching it on later finds a
    // history. The ring is saved once, after the last entry.
    for (const auto& path : served)
        parts.tagLibrary.recent.record(path);
    if (!served.empty())
        parts.tagLibrary.saveRecent();

    const int midiSlots = static_cast<int>(std::count_if(parts.createSettings.slots.begin(), parts.createSettings.slots.end(),
        [](const auto& s) { return s.on && s.source == CreateSettings::Midi; }));
    // No strip is counted twice: open() leaves out strips with a kit or preset, and
    // applyEngineLock returns true only for those. Two locked strips and three loaded ones read "5
    // of 8".
    const int filled = loaded + locked;
    const juce::String text = create::byNameStatus(filled, target.bpm, midiSlots);
    parts.host.setStatus(text, theme::green);
    diag::log(jorv::ui::fromUtf8("build: done \xe2\x80\x94 ") + text);
    if (filled > 0 && !parts.transport.playing.load())
        parts.transport.setPlaying(true);
}

} // namespace jorv::ui
