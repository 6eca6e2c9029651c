// A whole song build end to end: a brief and a small library (a top loop with a measured
// groove, shown to the plan by THE CALCULATOR) go through the real chat client to the loopback
// chat service, which answers every call from a script (the executive producer's plan, the
// writers' parts in two waves, the arranger, the fills and the transitions), and every result
// the producer delivers is then landed through the engine's own scene interfaces — a cell per
// song section, a fill cell and a transition cell — and played in an offline engine host. The
// build makes exactly the calls the plan asks for (counted by the service, the producer and
// the log, one "ok" line per call), and each landed cell plays every strip's part at the
// frames its notes were written for and is silent between them.
#include "services/ai/AiProducer.h"

#include "app/Diagnostics.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/engine/SessionApply.h"
#include "services/ai/tests/ChatServiceFixture.h"
#include "services/ai/tests/ProducerFixtures.h"
#include "tests/support/EngineHost.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::ui {
namespace {

using test::FakeChatServer;
using test::HttpRequest;

// A song of a verse and a chorus (the anchor, which the house sheet's form calls the drop)
// for a kick, a bass, a chords master, a lead (out of the verse) and the top loop THE
// CALCULATOR showed as T1; the band is the brief's own.
const char* kWholeBuildPlan = R"({"tempo": 120, "root": "A", "scale": "minor", "genre": "house",
    "genre_sheet": "house", "master": {"slot": 2, "anchor": "chord progression"}, "hero2": 3,
    "band": {"brief_asks": "my own band"},
    "slots": [{"slot": 0, "instrument": "kick"}, {"slot": 1, "instrument": "bass", "role": "BASS"},
              {"slot": 2, "instrument": "chords", "role": "CHORDS"},
              {"slot": 3, "instrument": "leads", "role": "MAIN MELODY"},
              {"slot": 4, "instrument": "top_loops", "role": "TOP LOOP", "pick": "T1"}],
    "song": {"anchor": "chorus", "sections": [{"type": "verse", "bars": 8, "energy": 3, "plays": [0, 1, 2]},
             {"type": "chorus", "bars": 8, "energy": 5, "plays": [0, 1, 2, 3]}],
             "order": ["verse", "chorus", "verse", "chorus"], "fill_band": [0, 1]}})";

// The scripted answer to one request, by the writer its system prompt opens with and the call
// its user prompt makes.
std::string wholeBuildAnswer(const HttpRequest& request)
{
    const std::string system = request.systemPrompt();
    const std::string user = request.userPrompt();
    const auto writer = [&system](const char* role) { return system.rfind(role, 0) == 0; };
    const auto call = [&user](const char* heading) { return user.find(heading) != std::string::npos; };
    if (writer("You are the executive producer"))
        return kWholeBuildPlan;
    if (call("THE SONG \xe2\x80\x94 THE THIRD CALL")) {
        if (writer("You are the DRUMMER"))
            return R"({"sections": [{"type": "verse", "slots": [{"slot": 0, "grid": "x.......x.x....."}]}]})";
        if (writer("You are the BASS PLAYER"))
            return R"({"sections": [{"type": "verse", "slots": [{"slot": 1, "grid": "@1 . . . . . . . @5 . . . . . . .",
                "variant": "@1 . . . . . . . @1 . . . @5 . . ."}]}]})";
        if (writer("You are the KEYS AND CHORDS PLAYER"))
            return R"({"sections": [{"type": "verse", "slots": [{"slot": 2, "grid": "@ - - - - - - - - - - - - - - -"}]}]})";
        return R"({"sections": []})";
    }
    if (call("THE FILLS \xe2\x80\x94 THE FOURTH CALL"))
        return R"({"fills": [{"name": "kick out", "slots": [{"slot": 0, "grid": "x.x.x.x.xxxx...."},
            {"slot": 1, "grid": "@1 . . . @1 . . . @5 . . . @5 . . ."}]}, {"name": "the cut", "slots": [{"slot": 1,
            "grid": "@1 . . . . . . . . . . . . . . ."}]}]})";
    if (call("THE TRANSITIONS \xe2\x80\x94 THE FIFTH CALL"))
        return R"({"transitions": [{"section": "verse", "name": "lift", "slots": [{"slot": 0, "grid": "x...x...x.x.xxxx"}]},
            {"section": "drop", "name": "fill", "slots": [{"slot": 1, "grid": "@5 . . . @5 . . . @1 . . . . . . ."}]}]})";
    if (writer("You are the DRUMMER"))
        return R"({"slots": [{"slot": 0, "grid": "x...x...x...x..."}, {"slot": 4, "mode": "groove"}]})";
    if (writer("You are the BASS PLAYER"))
        return R"({"slots": [{"slot": 1, "grid": "@1 . . . @5 . . . @1 . . . @5 . . ."}]})";
    if (writer("You are the KEYS AND CHORDS PLAYER"))
        return R"({"slots": [{"slot": 2, "grid": "@ - - - - - - - @ - - - - - - -"}]})";
    return R"({"slots": [{"slot": 3, "grid": "@1 . @3 . @5 . @3 . @1 . @3 . @5 . @3 ."}]})";
}

// Everything the build delivered.
struct WholeBuild {
    std::optional<AiProducer::Sheet> sheet;
    std::array<AiProducer::Part, 8> anchor; // the writers' parts
    std::vector<AiProducer::SongResult> songs;
    std::vector<AiProducer::FillsResult> fills;
    std::vector<AiProducer::TransResult> trans;
    std::vector<juce::String> errors;
    int done = 0;

    AiProducer::Callbacks callbacks()
    {
        AiProducer::Callbacks c;
        c.onSheet = [this](const AiProducer::Sheet& s) { sheet = s; };
        c.onSection = [this](const AiProducer::SectionResult& r) {
            if (r.error.isNotEmpty())
                errors.push_back(r.error);
            for (std::size_t i = 0; i < 8; ++i)
                if (r.mine[i])
                    anchor[i] = r.parts[i];
        };
        c.onSong = [this](const AiProducer::SongResult& r) { songs.push_back(r); };
        c.onFills = [this](const AiProducer::FillsResult& r) { fills.push_back(r); };
        c.onTrans = [this](const AiProducer::TransResult& r) { trans.push_back(r); };
        c.onError = [this](juce::String e) { errors.push_back(e); };
        c.onDone = [this] { ++done; };
        return c;
    }
};

// One cell of the landed session: what each strip plays there.
struct LandedCell {
    const char* name;
    std::array<std::vector<Note>, 8> parts;
};

constexpr int kBurstFrames = 480; // 10 ms
constexpr double kWholeBuildRate = 48000.0;

// A short, distinct burst for each strip: a decaying sine, silent at its end.
std::shared_ptr<const SampleData> stripBurst(int strip)
{
    std::vector<float> x(kBurstFrames);
    for (int k = 0; k < kBurstFrames; ++k)
        x[static_cast<std::size_t>(k)] = 0.5f
            * static_cast<float>(std::sin(2.0 * M_PI * (300.0 + 150.0 * strip) * k / kWholeBuildRate))
            * static_cast<float>(kBurstFrames - k) / kBurstFrames;
    return test::makeSample(x, {});
}

// Plays the strips of `cell` that `only` allows (all when -1) for two bars at `bpm` from the
// bar the cell lands on, and returns the host to be read from that bar's frame.
struct PlayedCell {
    std::unique_ptr<test::EngineHost> host;
    std::int64_t barFrame = 0;
};

PlayedCell playCell(const LandedCell& cell, double bpm, int only)
{
    PlayedCell played;
    played.host = std::make_unique<test::EngineHost>(kWholeBuildRate, 256, 2048, test::delayStretchers<0>);
    test::EngineHost& h = *played.host;
    h.transport.setBpm(bpm);
    h.transport.setPlaying(true);
    for (int i = 0; i < Engine::kPlayers; ++i)
        h.unity(h.player(i));
    h.runUntil(10000);
    const SessionData live = captureSession(*h.engine, h.transport);
    SceneCell scene;
    scene.occupied = true;
    scene.session = live;
    std::array<std::shared_ptr<const SampleData>, kScenePlayers> samples {};
    for (int s = 0; s < 8; ++s) {
        const auto si = static_cast<std::size_t>(s);
        if (cell.parts[si].empty() || (only >= 0 && s != only))
            continue;
        SessionData::Player& p = scene.session.players[si];
        p.samplePath = "strip " + std::to_string(s) + ".wav";
        p.playMode = 1;
        p.notes = cell.parts[si];
        p.seqLengthBarsX100 = 100;
        p.volume = 1.0f;
        scene.running[si] = true;
        samples[si] = stripBurst(s);
    }
    ScenePayloadPtr payload = makeScenePayload(scene, live, samples, SceneScope::Players, {}, nullptr);
    const std::int64_t bar = handoverBar(h.transport, h.transport.position.load());
    payload->bar = bar;
    EXPECT_TRUE(h.engine->postScene(std::move(payload)));
    played.barFrame = h.transport.frameAtBar(bar);
    h.runUntil(h.transport.frameAtBar(bar + 2) + h.latency() + 4096);
    return played;
}

// Whether the strips' parts sound at every written onset of two bars (each part one bar
// long) and nowhere else.
void expectPlaysAsWritten(const LandedCell& cell, double bpm, int only)
{
    const PlayedCell played = playCell(cell, bpm, only);
    const test::EngineHost& h = *played.host;
    const double framesPerBeat = kWholeBuildRate * 60.0 / bpm;
    std::vector<std::pair<std::int64_t, std::int64_t>> sounding; // frames relative to the bar
    for (int s = 0; s < 8; ++s) {
        if (only >= 0 && s != only)
            continue;
        for (const Note& n : cell.parts[static_cast<std::size_t>(s)]) {
            ASSERT_GE(n.start, 0.0);
            ASSERT_LT(n.start, 4.0) << cell.name << ": a one-bar part";
            ASSERT_GE(n.semi, -36) << cell.name;
            ASSERT_LE(n.semi, 36) << cell.name;
            // A one-shot sounds its burst whatever the note's length, slower for lower notes.
            const auto ring = static_cast<std::int64_t>(kBurstFrames * std::pow(2.0, 36.0 / 12.0)) + 512;
            for (int loop = 0; loop < 2; ++loop) {
                const auto onset = static_cast<std::int64_t>(std::llround((loop * 4.0 + n.start) * framesPerBeat));
                sounding.emplace_back(onset, onset + ring);
                EXPECT_GT(h.musicPeak(played.barFrame + onset, 256), 1e-3f)
                    << cell.name << " strip " << s << " note at beat " << n.start << " loop " << loop;
            }
        }
    }
    ASSERT_FALSE(sounding.empty()) << cell.name;
    const auto bars = static_cast<std::int64_t>(8.0 * framesPerBeat);
    EXPECT_EQ(h.musicPeak(played.barFrame - 4096, 4000), 0.0f) << cell.name << ": nothing before its bar";
    int quiet = 0;
    for (std::int64_t k = 0; k < bars; k += 128) {
        const bool expected = std::any_of(sounding.begin(), sounding.end(),
            [k](const auto& span) { return k + 128 > span.first - 2 && k < span.second; });
        if (expected)
            continue;
        ++quiet;
        EXPECT_LT(h.musicPeak(played.barFrame + k, 128), 1e-6f)
            << cell.name << ": sound where nothing is written, frame " << k;
    }
    EXPECT_GT(quiet, 0) << cell.name << ": the parts leave room for silence";
}

struct ProducerWholeBuildThreadsTest : test::ChatServiceFixture {
    WholeBuild build;
    AiConfig config;
    std::unique_ptr<AiProducer> producer = std::make_unique<AiProducer>();
};

TEST_F(ProducerWholeBuildThreadsTest, ABriefBecomesASongThatPlays)
{
    ASSERT_TRUE(server.ok());
    config.setKey(Provider::openai, "sk-proj-TESTKEY0123456789abcdef");
    server.setHandler(FakeChatServer::answering(wholeBuildAnswer));
    AiProducer::Constraints constraints;
    constraints.songAsk = {};
    constraints.songAsk.types[1] = true;
    constraints.songAsk.types[3] = true;
    constraints.fills = 2;
    // The library holds one top loop whose groove was measured, sure enough to lead the band.
    const library::SampleTags top = test::libraryRow("/lib/tops/Top Loop 122.wav", 8, library::Kind::Loop);
    library::TagStore store;
    store.merge({top});
    producer->grooveLookup = [top](const std::string& path) {
        return path == top.path ? std::optional<groove::Groove>(test::measuredGroove(false, 0.9)) : std::nullopt;
    };
    const juce::String brief = "a house song with my own band and a bass that walks";
    ASSERT_TRUE(producer->start(
        brief, store, config, library::parseTarget(brief.toStdString()), constraints, {}, {}, build.callbacks()));
    for (int waited = 0; waited < 60000 && build.done == 0; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_EQ(build.done, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(build.errors.empty()) << build.errors.front();
    EXPECT_FALSE(producer->isRunning());

    // The calls: the plan, four writers in two waves, four arrangers, the fills, the
    // transitions — counted alike by the service, the producer and the log.
    EXPECT_EQ(server.requestCount(), 11u);
    EXPECT_EQ(producer->callCount.load(), 11);
    const juce::StringArray log = juce::StringArray::fromLines(diag::readAll());
    int ok = 0;
    for (const juce::String& line : log) {
        EXPECT_FALSE(line.contains(": failed after") || line.contains(": cancelled after")) << line;
        ok += line.contains("  OpenAI ") && line.contains(": ok, ") ? 1 : 0;
    }
    EXPECT_EQ(ok, 11) << log.joinIntoString("\n");

    // The plan saw THE CALCULATOR's top loop by its handle; the sheet took it as the strip's
    // sample and the band locks to its groove, which every later prompt quotes.
    const std::vector<HttpRequest> requests = server.requests();
    EXPECT_NE(requests.front().userPrompt().find("\nTHE CALCULATOR:\nTHE GROOVES"), std::string::npos);
    EXPECT_EQ(requests.front().userPrompt().find("/lib/tops"), std::string::npos) << "no path in a prompt";
    ASSERT_TRUE(build.sheet);
    const AiProducer::Sheet& sheet = *build.sheet;
    EXPECT_EQ(sheet.pickPath[4], top.path);
    EXPECT_EQ(sheet.grooveReason, "the top loop (Top Loop 122.wav, sure 0.90)");
    int later = 0;
    for (const HttpRequest& r : requests) {
        const std::string user = r.userPrompt();
        const bool laterCall = user.find(" \xe2\x80\x94 THE THIRD CALL") != std::string::npos
            || user.find(" \xe2\x80\x94 THE FOURTH CALL") != std::string::npos
            || user.find(" \xe2\x80\x94 THE FIFTH CALL") != std::string::npos;
        if (!laterCall)
            continue;
        ++later;
        EXPECT_EQ(user.rfind("THE SESSION SHEET\ntempo: 120 BPM\nkey: A minor\n", 0), 0u);
        EXPECT_NE(
            user.find("locked to 122 bpm (stated) \xc2\xb7 swing 8ths 54 16ths 58 \xc2\xb7 no kick"), std::string::npos)
            << user;
    }
    EXPECT_EQ(later, 6) << "four arrangers, the fills and the transitions";

    // The arrangement, the fills and the transitions as delivered.
    ASSERT_EQ(sheet.song.sections.size(), 2u);
    const int verse = sheet.song.indexOf(library::SectionType::verse);
    const int chorus = sheet.song.indexOf(library::SectionType::chorus);
    ASSERT_GE(verse, 0);
    EXPECT_EQ(sheet.song.anchor, chorus);
    ASSERT_TRUE(sheet.recipe.target.bpm);
    const double bpm = *sheet.recipe.target.bpm;
    EXPECT_EQ(bpm, 120.0);
    ASSERT_EQ(build.songs.size(), 4u);
    ASSERT_EQ(build.fills.size(), 1u);
    ASSERT_TRUE(build.fills[0].fromProducer) << build.fills[0].error;
    EXPECT_EQ(build.fills[0].fills.size(), 2u);
    ASSERT_EQ(build.trans.size(), 1u);
    ASSERT_EQ(build.trans[0].transitions.size(), 2u);
    EXPECT_EQ(build.trans[0].transitions[1].fill.name, "MOVE") << "the drop leads back to the verse: no form seam";

    // The landing: the anchor's cell plays the writers' parts; the verse's the arranger's where
    // it wrote and the anchor's elsewhere, without the lead, which is out of the verse.
    LandedCell anchorCell {"the anchor", {}};
    LandedCell verseCell {"the verse", {}};
    for (int s = 0; s < 4; ++s) {
        const auto si = static_cast<std::size_t>(s);
        ASSERT_FALSE(build.anchor[si].notes.empty()) << "strip " << s;
        EXPECT_EQ(build.anchor[si].lengthBeats, 4.0) << "strip " << s;
        anchorCell.parts[si] = build.anchor[si].notes;
        if (!sheet.song.sections[static_cast<std::size_t>(verse)].plays[si])
            continue;
        verseCell.parts[si] = build.anchor[si].notes;
        for (const AiProducer::SongResult& song : build.songs) {
            EXPECT_TRUE(song.error.isEmpty()) << song.writer << ": " << song.error;
            if (song.strips[si] && song.cells.at(static_cast<std::size_t>(verse)).written[si])
                verseCell.parts[si] = song.cells[static_cast<std::size_t>(verse)].parts[si].notes;
        }
    }
    EXPECT_TRUE(verseCell.parts[3].empty());
    EXPECT_NE(verseCell.parts[1], anchorCell.parts[1]) << "the bass's verse is the arranger's";
    LandedCell fillCell {"the first fill", build.fills[0].fills[0].parts};
    LandedCell transitionCell {"the verse's transition", build.trans[0].transitions[0].fill.parts};
    EXPECT_EQ(build.trans[0].transitions[0].section, verse);

    for (const LandedCell* cell : {&anchorCell, &verseCell, &fillCell, &transitionCell}) {
        SCOPED_TRACE(cell->name);
        expectPlaysAsWritten(*cell, bpm, -1);
        for (int s = 0; s < 8; ++s)
            if (!cell->parts[static_cast<std::size_t>(s)].empty())
                expectPlaysAsWritten(*cell, bpm, s);
    }
}

} // namespace
} // namespace jorv::ui
