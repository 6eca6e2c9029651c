// The create flow: a brief from the prompt line becomes a build. The brief is checked against
// the library and the CREATE settings, the RND strips are rolled, and the AI producer is asked
// (or, with no key or when the producer fails, samples are picked by name); the producer's
// results (sheet, sections, song, fills, transitions, errors, done) come back to this flow,
// which lands them through SheetLanding and CreateSong and, once the build is done, sets up
// the song options.
//
// CreateFlow owns the build state and the controllers beside it: `landing` (SheetLanding),
// `song` (CreateSong), `picks` (StripPicks) and `options` (SongOptions). The window owns the
// producer and lends it, with the engine, the grid, the players' book, the tag library and the
// CREATE settings; everything else of the interface is reached through CreateHost.
//
// Every result of a build comes back on the message thread carrying the build number it was
// made with; BuildState::landsNow drops a result of an older build. The producer's callbacks
// do nothing once the flow is gone. Message thread only.
#pragma once

#include "app/JobPool.h"
#include "jorv/library/Target.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiProducer.h"
#include "ui/create/CreateHost.h"
#include "ui/create/CreateSong.h"
#include "ui/create/SheetLanding.h"
#include "ui/create/SongOptions.h"
#include "ui/create/StripPicks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class CreateFlow {
public:
    static constexpr int kPlayers = CreateParts::kPlayers;
    static constexpr int kStrips = CreateParts::kStrips;

    struct Lent {
        Engine& engine;
        Transport& transport;
        SceneGrid& sceneGrid;
        PlayerBook& book;
        TagLibrary& tagLibrary;
        HearPass& hearPass;
        AiProducer& producer;
        CreateSettings& createSettings;
        JobPool& optionsPool;
    };

    CreateFlow(const Lent& lent, CreateHost& host);
    CreateFlow(const CreateFlow&) = delete;
    CreateFlow& operator=(const CreateFlow&) = delete;

    // The one entry to a build: checks the brief against the library and the CREATE settings,
    // rolls the RND strips and asks the producer, or says why not. Refused in amber: an empty
    // library, a producer still running, a CREATE with every strip kept. A build whose strips
    // are all RND ends with the roll; the settings line is logged when they are not the
    // defaults; with no key for the provider the build goes by name.
    void buildTrack(const juce::String& brief);
    // Fills the strips the settings leave to the build with picks by name; writes no notes.
    void applyBuild(const library::Recipe& recipe, const std::array<AiProducer::Part, 8>& parts, bool fromModel);
    // The strip's CREATE slot asks for a drum kit or a synth preset, and it was applied.
    bool applyEngineLock(int strip);
    // The CREATE panel's render request for positions of the bank on screen.
    void renderPlayers(const std::vector<int>& positions, RenderKind kind,
        std::function<void(const juce::StringArray&, const juce::String&)> done);
    // Recomposes the build line from the build's progress ("" keeps the stored note).
    void buildStatus(const juce::String& note) { parts.buildStatus(note); }

    // The two questions of a build (tests answer them): the missing key (true: open the AI
    // settings; either answer builds by name) and the producer's failure. Empty: the
    // framework's message boxes.
    std::function<void(std::function<void(bool openSettings)>)> askForKey;
    std::function<void(const juce::String& message)> tellProducerFailed;

    // The build under way, what every controller below works on, and the controllers.
    BuildState build;
    CreateParts parts;
    CreateSong song;
    StripPicks picks;
    SongOptions options;
    SheetLanding landing;

private:
    // The RND strips a build asked for and how many of them were rolled.
    struct RndRoll {
        int asked = 0;
        int randomized = 0;
    };

    // The steps of buildTrack, in order.
    void refuse(const juce::String& text);
    // The brief's target, with the bar's key, mood and tempo where it names none.
    library::Target targetOf(const juce::String& brief);
    RndRoll rollRndStrips();
    // A build that asks no producer ends with the roll: the status, the log, the transport.
    void endRndOnly(const RndRoll& roll);
    // The CREATE settings and what each strip of the bank is, for the producer.
    AiProducer::Constraints constraintsNow();
    // No key: the missing key's question, then a build by name.
    void buildByNameWithoutKey(const juce::String& brief, const library::Target& target);
    void askProducer(const juce::String& brief, const library::Target& target,
        const AiProducer::Constraints& constraints, const AiConfig& config);
    AiProducer::Callbacks callbacksFor(std::int64_t number, const library::Target& target);
    // The producer failed: said in red and in a box, and the build is made by name.
    void landProducerFailure(const juce::String& message, const library::Target& target);
    // Every call of the run has answered: the arpeggios, the build line, the song options.
    void landBuildDone();
    // The recent ring, the FIT context and the groove and FX shape lookups the producer reads.
    void lendProducerLookups();

    // What the producer's callbacks hold on to: gone with the flow.
    std::shared_ptr<char> life = std::make_shared<char>();
};

} // namespace jorv::ui
