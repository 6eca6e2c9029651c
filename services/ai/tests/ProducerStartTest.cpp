// What `AiProducer::start` leaves for the build: a start refused while a build runs changes
// nothing at all (the call counter included); the progressions are proposed for the brief's
// genre (none for a word outside the genre table) and its moods (each once, in the order first
// met, whatever their case), spelled in the key only when the CREATE settings keep it; the
// library's stock counts shots, loops and the one-shots that can follow the chords (not a
// chord or poly one-shot whose root was only heard); the heard loops are the loops whose
// voicing the ears gave; THE CALCULATOR is made, shown under its heading and its picks
// recorded only when the build has a fit context or a groove or FX lookup; and a handle it
// showed, picked by the model for the TOP LOOP strip, lands as that strip's sample and the
// band's groove.
#include "services/ai/AiProducer.h"

#include "app/tests/TestHome.h"
#include "jorv/library/GenreStyle.h"
#include "services/ai/tests/AiTestSupport.h"
#include "services/ai/tests/ProducerFixtures.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cctype>

namespace jorv::ui {
namespace {

using library::Kind;
using library::Source;
using library::Voicing;

// A plain function pointer to the shared row builder, called with a path, an instrument number and
// a kind, where `std::nullopt` leaves the kind unknown. Default arguments cannot be reached
// through it, and an overload of `libraryRow` would make the `auto` ambiguous.
constexpr auto rowOf = &test::libraryRow;

// Members are built in the order declared and destroyed in reverse, so the home, the JUCE message
// system and the environment setting exist before `config` and `producer` are made and outlive
// them. Keep new members that a build relies on above `producer`.
struct ProducerStartTest : ::testing::Test {
    test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    test::ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};
    std::unique_ptr<AiConfig> config = std::make_unique<AiConfig>();
    // The executive producer's call waits until the test lets it answer (with nothing), so a
    // started build stays running meanwhile.
    std::shared_ptr<std::atomic<bool>> answer = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<AiProducer> producer = std::make_unique<AiProducer>();
    // Every `start` helper passes these on, and they keep their values between starts within one
    // test. googletest makes a new fixture for each test, so nothing carries over to the next.
    AiProducer::Constraints constraints;

    void SetUp() override
    {
        constraints.song = false;
        // The lambda copies the shared pointer instead of capturing `this`, so the flag stays
        // alive for as long as the override does. The flag is atomic because the call waits on the
        // build's thread while the test sets it from its own.
        producer->chatOverride = [answer = answer](const juce::String&, const juce::String&, const juce::String&,
                                     juce::String&, juce::String&) {
            // Nothing but the flag ends this wait, a cancellation included, so whoever stops a
            // build has to raise the flag first.
            while (!answer->load())
                juce::Thread::sleep(2);
            // The reply and the error are left untouched: the call simply fails, and the build
            // ends without a sheet.
            return false;
        };
    }
    void TearDown() override
    {
        // The flag goes up before the producer is destroyed, or its thread could still be held in
        // the override. This also covers tests that end with a build running, and those where a
        // failed ASSERT skipped `finish`.
        answer->store(true);
        producer.reset();
    }

    bool start(const std::string& brief, const library::TagStore& store, const library::Target& target)
    {
        // The three empty arguments end with the callbacks, so tests using these helpers read the
        // producer's own fields and not what it reports.
        return producer->start(brief, store, *config, target, constraints, {}, {}, {});
    }
    // Parses the target out of the brief itself. The default store is a temporary that is gone
    // once the call returns, while the build goes on.
    bool start(const std::string& brief, const library::TagStore& store = {})
    {
        return start(brief, store, library::parseTarget(brief));
    }
    // Lets the running build end and waits for its thread.
    void finish()
    {
        answer->store(true);
        // At most 2000 rounds of 5 ms, about 10 s. The message loop has to turn because a build
        // finishes on the message thread, which is this one. Both states are checked since the
        // thread may still be returning after the running flag has dropped.
        for (int waited = 0; waited < 10000 && (producer->isRunning() || producer->isThreadRunning()); waited += 5)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        ASSERT_FALSE(producer->isRunning());
        // Lowered only once the build is over, so the next one waits again. Lowered any sooner,
        // the override, which looks every 2 ms, could miss the moment it was up.
        answer->store(false);
    }
};

TEST_F(ProducerStartTest, AStartRefusedWhileABuildRunsChangesNothing)
{
    library::TagStore store;
    store.merge({rowOf("/lib/bass.wav", 11, Kind::OneShot)});
    ASSERT_TRUE(start("dark house in A minor", store));
    // Marks planted after the first start has gone through. A start that goes ahead empties
    // `shownPicks`, so the entry surviving below shows that the refused one returned before
    // touching the state.
    producer->callCount = 5;
    producer->shownPicks = {{"T1", "/lib/top.wav", 8, -1, true, false}};
    const juce::String libraryBlock = producer->libraryBlock;
    const juce::String progressions = producer->progressionsBlock;
    const band::Stock stock = producer->stock;

    library::TagStore other;
    other.merge({rowOf("/lib/keys.wav", 12, Kind::Loop), rowOf("/lib/lead.wav", 14, Kind::OneShot)});
    // The first build had no lookup and so made no calculator text. With this one set, an accepted
    // start would have reason to run the calculator, which gives the empty block checked below its
    // meaning.
    producer->grooveLookup = [](const std::string&) { return std::optional<groove::Groove>(groove::Groove {}); };
    EXPECT_FALSE(start("bright techno", other));
    EXPECT_EQ(producer->callCount.load(), 5);
    EXPECT_EQ(producer->brief, "dark house in A minor");
    EXPECT_EQ(producer->target, library::parseTarget("dark house in A minor"));
    EXPECT_EQ(producer->libraryBlock, libraryBlock);
    EXPECT_EQ(producer->progressionsBlock, progressions);
    EXPECT_EQ(producer->stock, stock);
    ASSERT_EQ(producer->shownPicks.size(), 1u);
    EXPECT_TRUE(producer->calculatorBlock.isEmpty());
    EXPECT_TRUE(producer->isRunning());

    finish();
    // The same brief and store that were refused are now taken, so the running build was the
    // reason for the refusal and not the arguments.
    EXPECT_TRUE(start("bright techno", other)) << "once the build has ended";
    EXPECT_EQ(producer->brief, "bright techno");
}

TEST_F(ProducerStartTest, ProgressionsAreSpelledOnlyInAKeptKey)
{
    // The middle case alone spells chords: the first names a key but does not keep it, and the
    // last keeps a key that the brief never names.
    const struct {
        const char* brief;
        bool keyFixed;
        const char* keyPart; // empty: no line spells chords
    } cases[] = {
        {"deep house in A minor", false, ""},
        {"deep house in A minor", true, " \xc2\xb7 in A minor:"},
        {"deep house", true, ""},
    };
    for (const auto& c : cases) {
        constraints.keyFixed = c.keyFixed;
        ASSERT_TRUE(start(c.brief));
        const std::vector<harmony::Candidate>& candidates = producer->candidates;
        ASSERT_FALSE(candidates.empty()) << c.brief;
        // `trimEnd` removes the closing line break, which would otherwise add an empty line and
        // upset the one-line-per-candidate count.
        const juce::StringArray lines = juce::StringArray::fromLines(producer->progressionsBlock.trimEnd());
        ASSERT_EQ(lines.size(), static_cast<int>(candidates.size())) << c.brief;
        for (int i = 0; i < lines.size(); ++i) {
            const std::string line = lines[i].toStdString();
            const harmony::Candidate& candidate = candidates[static_cast<std::size_t>(i)];
            // `rfind` with position 0 can match only at the start of the line, so this is a
            // "begins with" check.
            EXPECT_EQ(line.rfind("- " + candidate.id + ": " + candidate.numerals + " (" + candidate.mode + ")", 0), 0u)
                << line;
            EXPECT_NE(line.find(" \xc2\xb7 common " + std::to_string(candidate.common)), std::string::npos) << line;
            if (*c.keyPart == '\0') {
                EXPECT_EQ(line.find(" \xc2\xb7 in "), std::string::npos) << c.brief << ": " << line;
                continue;
            }
            ASSERT_FALSE(candidate.steps.empty());
            // Rebuilds the expected end of the line from the candidate's own steps. The 9 is A as
            // a pitch class with C at 0; step roots count from the key root, so a step on 0 is
            // named as an A chord.
            std::string chords = c.keyPart;
            for (const library::ChordStep& step : candidate.steps)
                chords += " " + library::chordName(step, 9);
            EXPECT_EQ(line.substr(line.size() - chords.size()), chords) << line;
        }
        // Each round has to end its build, because the next `start` would be refused while it
        // runs.
        finish();
    }
}

TEST_F(ProducerStartTest, TheQueryTakesTheGenreAndTheBriefsMoods)
{
    std::vector<std::string> moods;
    // Keeps only moods made of lower-case letters throughout, so each can be put in a sentence as
    // one word and changed in case. The cast matters because `islower` is undefined for negative
    // `char` values.
    for (const std::string& m : harmony::progressionMoods())
        if (std::all_of(m.begin(), m.end(), [](char ch) { return std::islower(static_cast<unsigned char>(ch)) != 0; }))
            moods.push_back(m);
    // Two moods go into the brief, and the third is kept for the target's words alone.
    ASSERT_GE(moods.size(), 3u);
    const std::string first = moods[0];
    const std::string second = moods[1];
    std::string shouted = first;
    for (char& ch : shouted)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string mixed = first;
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));

    library::Target target = library::parseTarget("house");
    target.genre = "house";
    target.words = {moods[2], first};
    // The brief gives first, second, first again; the target's words then add the third and the
    // first once more. With repeats dropped that leaves first, second, third. "-ish" shows that a
    // hyphen ends a word, and the result keeps the table's lower-case spelling.
    ASSERT_TRUE(start(shouted + ", then " + second + "-ish and " + mixed + " again", {}, target));
    EXPECT_EQ(producer->query.moods, (std::vector<std::string> {first, second, moods[2]}));
    int house = -1;
    // The index is looked up by name, so reordering the genre table does not break the test.
    for (int g = 0; g < library::kGenreCount; ++g)
        if (std::string(library::kGenres[static_cast<std::size_t>(g)]) == "house")
            house = g;
    EXPECT_EQ(producer->query.genre, house);
    EXPECT_EQ(producer->query.count, 6);
    finish();

    // "House" fails along with the made-up word: unlike the moods, the genre has to match the
    // table's spelling exactly. -1 stands for no genre, and the start still succeeds.
    for (const std::optional<std::string>& genre : {std::optional<std::string>("not-a-genre"),
             std::optional<std::string>("House"), std::optional<std::string>()}) {
        target.genre = genre;
        ASSERT_TRUE(start("a brief", {}, target));
        EXPECT_EQ(producer->query.genre, -1) << genre.value_or("none");
        finish();
    }
}

TEST_F(ProducerStartTest, StockAndHeardRows)
{
    // Every row gets the root A at the same confidence, so the rows differ only in what decides
    // playability: the instrument, where the root came from and whether a voicing was heard.
    const auto oneShot = [](const std::string& path, int instrument, Source rootFrom, std::optional<Voicing> voicing) {
        library::SampleTags row = rowOf(path, instrument, Kind::OneShot);
        row.root.set("A", 0.8f, rootFrom);
        if (voicing)
            row.voicing.set(*voicing, 0.8f, Source::Audio);
        return row;
    };
    library::SampleTags unknownKind = rowOf("/lib/bass unknown.wav", 11, std::nullopt);
    unknownKind.root.set("A", 0.8f, Source::Filename);
    library::SampleTags heardPoly = rowOf("/lib/keys heard.wav", 12, Kind::Loop);
    // This loop and the next agree in voicing and confidence and differ only in the source, so the
    // source alone decides which one counts as heard.
    heardPoly.voicing.set(Voicing::Poly, 0.9f, Source::Audio);
    library::SampleTags namedPoly = rowOf("/lib/keys named.wav", 12, Kind::Loop);
    namedPoly.voicing.set(Voicing::Poly, 0.9f, Source::Filename);
    library::SampleTags noInstrument;
    noInstrument.path = "/lib/mystery.wav";
    noInstrument.kind.set(Kind::OneShot, 0.9f, Source::Folder);

    library::TagStore store;
    store.merge({
        oneShot("/lib/bass named.wav", 11, Source::Filename, std::nullopt), // playable
        oneShot("/lib/bass heard poly.wav", 11, Source::Audio, Voicing::Poly), // heard from a poly sound: not
        oneShot("/lib/bass heard mono.wav", 11, Source::Audio, Voicing::Mono), // playable
        oneShot("/lib/chords heard.wav", 13, Source::Audio, std::nullopt), // a chord whose root was heard: not
        oneShot("/lib/chords named.wav", 13, Source::Filename, Voicing::Poly), // playable
        oneShot("/lib/kick.wav", 0, Source::Filename, std::nullopt), // below 808: never playable
        unknownKind, // a shot, but not known to be a one-shot
        heardPoly,
        namedPoly,
        noInstrument,
    });
    ASSERT_TRUE(start("a brief", store));
    const band::Stock& stock = producer->stock;
    // Three bass one-shots plus the row of unknown kind make 4 shots. Of these only the one named
    // by its file and the one heard as mono are playable.
    EXPECT_EQ(stock.shots[11], 4);
    EXPECT_EQ(stock.playable[11], 2);
    EXPECT_EQ(stock.shots[13], 2);
    EXPECT_EQ(stock.playable[13], 1);
    EXPECT_EQ(stock.shots[0], 1);
    EXPECT_EQ(stock.playable[0], 0);
    EXPECT_EQ(stock.loops[12], 2);
    EXPECT_EQ(stock.shots[12], 0);
    int shots = 0;
    for (const int n : stock.shots)
        shots += n;
    // 4 for instrument 11, 2 for instrument 13 and 1 for instrument 0 make 7. The mystery one-shot
    // would have made it 8.
    EXPECT_EQ(shots, 7) << "a row without an instrument counts nowhere";

    ASSERT_EQ(producer->heardLoopRows.size(), 1u);
    EXPECT_EQ(producer->heardLoopRows[0].path, heardPoly.path);
    // The single heard poly loop is in the first number; the loop whose voicing came from its file
    // name adds to neither.
    EXPECT_EQ(producer->heardLoopCounts[12], (std::pair<int, int> {1, 0}));
}

TEST_F(ProducerStartTest, TheCalculatorOnlyWithSomethingToMeasure)
{
    library::SampleTags top = rowOf("/lib/Top Loop.wav", 8, Kind::Loop);
    library::TagStore store;
    store.merge({top});
    // A leftover planted before the start, to show that a build without a calculator still clears
    // the picks.
    producer->shownPicks = {{"P9", "/lib/old.wav", 11, -1, false, false}};

    ASSERT_TRUE(start("house", store));
    EXPECT_TRUE(producer->calculatorBlock.isEmpty());
    EXPECT_TRUE(producer->shownPicks.empty()) << "the last build's picks are gone";
    EXPECT_FALSE(producer->masterUserPrompt().contains("THE CALCULATOR"));
    finish();

    groove::Groove measured;
    measured.confidence = 0.9;
    // Measures this one path and answers `nullopt` for others. The row and the groove are captured
    // by value, so the lookup does not depend on the test's locals.
    producer->grooveLookup = [top, measured](const std::string& path) {
        return path == top.path ? std::optional<groove::Groove>(measured) : std::nullopt;
    };
    ASSERT_TRUE(start("house", store));
    EXPECT_TRUE(producer->calculatorBlock.startsWith("THE GROOVES")) << producer->calculatorBlock;
    // The prompt has to carry the block word for word under its heading, since the handles in it
    // are what the model can answer with.
    EXPECT_TRUE(producer->masterUserPrompt().contains("\nTHE CALCULATOR:\n" + producer->calculatorBlock));
    ASSERT_EQ(producer->shownPicks.size(), 1u);
    EXPECT_EQ(producer->shownPicks[0].handle, "T1");
    EXPECT_EQ(producer->shownPicks[0].path, top.path);
    finish();

    // A fit context alone (nothing heard, nothing stays) makes the calculator run and find
    // nothing to say.
    producer->grooveLookup = nullptr;
    // The fit is now set but empty, which differs from having none. The T1 entry of the build
    // before must be gone as well.
    producer->fit = library::FitContext {};
    ASSERT_TRUE(start("house", store));
    EXPECT_TRUE(producer->calculatorBlock.isEmpty());
    EXPECT_TRUE(producer->shownPicks.empty());
}

TEST_F(ProducerStartTest, AHandleTheCalculatorShowedLandsAsThePick)
{
    const library::SampleTags top = rowOf("/lib/tops/Top Loop.wav", 8, Kind::Loop);
    // A second top loop without a groove. Only the first is measured, so the path expected at the
    // end belongs to the loop that was shown.
    const library::SampleTags other = rowOf("/lib/tops/Other Top.wav", 8, Kind::Loop);
    library::TagStore store;
    store.merge({top, other});
    groove::Groove sure;
    sure.confidence = 0.9;
    producer->grooveLookup = [top, sure](const std::string& path) {
        return path == top.path ? std::optional<groove::Groove>(sure) : std::nullopt;
    };
    // The model picks the calculator's handle for its TOP LOOP strip.
    producer->chatOverride = [](const juce::String& label, const juce::String&, const juce::String& user,
                                 juce::String& reply, juce::String&) {
        if (label != "producer") {
            reply = R"({"slots": []})";
            return true;
        }
        // If the calculator's text is missing from the prompt, the call fails and no sheet lands,
        // which then shows as the failed `landed` check below.
        if (!user.contains("\nTHE CALCULATOR:\nTHE GROOVES"))
            return false;
        // The pick is written "t1" although the handle shown was "T1", so matching a handle must
        // ignore case. Slot 4 is the strip whose `pickPath` is read afterwards.
        reply = R"({"tempo": 124, "root": "A", "scale": "minor", "genre": "house",
            "master": {"slot": 1, "anchor": "bass melody"},
            "slots": [{"slot": 0, "instrument": "kick", "role": "DRUM KIT"},
                      {"slot": 1, "instrument": "bass", "role": "BASS"},
                      {"slot": 4, "instrument": "top_loops", "role": "TOP LOOP", "pick": "t1"}]})";
        return true;
    };
    std::optional<AiProducer::Sheet> landed;
    int done = 0;
    AiProducer::Callbacks callbacks;
    callbacks.onSheet = [&](const AiProducer::Sheet& sheet) { landed = sheet; };
    callbacks.onDone = [&] { ++done; };
    ASSERT_TRUE(
        producer->start("house", store, *config, library::parseTarget("house"), constraints, {}, {}, callbacks));
    // Waits up to about 20 s. The callbacks arrive through this loop on the test's own thread, so
    // `landed` and `done` need no lock.
    for (int waited = 0; waited < 20000 && done == 0; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_TRUE(landed.has_value()) << "the reply came back as the override meant it";
    EXPECT_EQ(landed->pickPath[4], top.path);
    // The reason quotes the file name without its folders and the confidence to two decimals: 0.9
    // becomes 0.90.
    EXPECT_EQ(landed->grooveReason, "the top loop (Top Loop.wav, sure 0.90)");
}

} // namespace
} // namespace jorv::ui
