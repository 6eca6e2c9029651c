// The hearing pass over a library in a private HOME. `waiting` counts exactly what a start
// would queue (hearings, maps, grooves, FX shapes; only hearings in fake mode; no hearings or
// maps once the note model is known to be missing), and a library with nothing to do starts
// nothing and logs nothing. A run with the embedded note model hears loops and one-shots,
// maps musical samples, measures drum loops and FX samples, writes every document of the
// hearing cache, lands the facts in the rows (copying "tags.csv" aside once), marks what it
// looked at and leaves nothing waiting; a later start of the program finds the documents and
// decodes nothing again. Cached hearings and maps spare the decoding; one model run both maps
// and hears a sample; a missing note model stops the run and turns hearing off; a failed model
// run keeps nothing and is tried again at the next start; destroying the pass in the middle of
// a map writes nothing further and changes no row; fake mode lands made-up facts in batches of
// 16 without touching a file; and the pass holds back while the master listener's model runs.
#include "services/ai/HearPass.h"

#include "app/Diagnostics.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/harmony/MapDocument.h"
#include "services/ai/MasterListen.h"
#include "services/ai/tests/FakeNoteModels.h"
#include "services/library/TagLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::library::Source;
using jorv::test::FakeNoteModel;
using jorv::test::GuiHome;
using jorv::test::ModelCounts;
using jorv::ui::HearPass;
using jorv::ui::MasterListen;
using Mode = FakeNoteModel::Mode;

// The instrument numbers the rows are filed under. They decide what a row wants in these tests:
// drum loops are measured for a groove, FX samples for a shape, and the bass, chord and lead rows
// are there to be heard and mapped.
constexpr int kBass = 11, kDrumLoops = 9, kFx = 17, kKick = 0, kChords = 13, kLeads = 14;

// `env` is declared first because `pack`'s initializer reads its home folder. Members are built in
// the order of declaration and destroyed in reverse, so the private home also outlasts the
// library.
struct HearPassFixture : ::testing::Test {
    GuiHome env;
    jorv::ui::TagLibrary lib;
    juce::File pack = env.home.home().getChildFile("pack");
    // The (done, total) pairs that the callback from record() received, in the order of the calls.
    // Tests read it once the message queue has been drained.
    std::vector<std::pair<int, int>> progress;

    void SetUp() override { ASSERT_TRUE(pack.createDirectory().wasOk()); }

    // The absolute path as UTF-8. Rows are stored and found under exactly this text, and the
    // pass's sets (`mapped`, `skipped`, `measured`, `shaped`) hold the same text, so both sides of
    // a comparison have to come from here.
    std::string pathOf(const char* name) const { return pack.getChildFile(name).getFullPathName().toStdString(); }

    // Merges a row into the store and returns the stored row, so that a test can go on to set
    // `heard`. The tests use the reference at once, before the next add. A negative instrument
    // leaves that tag unset. No audio is written: without a writeAudio for the same name, the row
    // points at a file that does not exist.
    SampleTags& add(const char* name, Kind kind, int instrument, std::optional<int> bpm = std::nullopt)
    {
        SampleTags row;
        row.path = pathOf(name);
        row.kind.set(kind, 0.9f, Source::Filename);
        if (instrument >= 0)
            row.instrument.set(instrument, 0.9f, Source::Filename);
        if (bpm)
            row.bpm.set(*bpm, 0.8f, Source::Filename);
        lib.store.merge(std::vector<SampleTags> {row});
        // The cast lets a test change the row inside the store; writing to the local `row` here
        // would change only a copy.
        return const_cast<SampleTags&>(*lib.store.find(row.path));
    }
    // Only for paths that were added, since the result of find is dereferenced unchecked. The
    // reference is to the stored row and not a copy, so a test that compares before and after has
    // to copy it first.
    const SampleTags& rowOf(const char* name) const { return *lib.store.find(pathOf(name)); }

    // A failed ASSERT leaves only this helper and not the calling test: the test is marked as
    // failed but goes on without its file.
    void writeAudio(const char* name, const jorv::test::Audio& audio) const
    {
        ASSERT_TRUE(jorv::test::writeWav(
            pack.getChildFile(name).getFullPathName().toStdString(), audio, jorv::test::WavEncoding::pcm16));
    }
    // A mono sweep at 48 kHz that climbs from 200 Hz towards 2200 Hz while its level grows from 0
    // to 0.6, so its peak is at the end, as in a rise. For 2 seconds that is 96000 samples; at
    // sample 48000 t is 0.5, which gives 1200 Hz at a level of 0.3.
    static jorv::test::Audio riser(double seconds)
    {
        jorv::test::Audio a;
        a.channels.assign(1, std::vector<float>(static_cast<std::size_t>(seconds * 48000.0)));
        double phase = 0.0;
        auto& c = a.channels[0];
        for (std::size_t i = 0; i < c.size(); ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(c.size());
            // The phase is summed step by step because the frequency changes with each sample.
            // Taking the sine of frequency times time instead would sweep past the intended
            // pitches.
            phase += 2.0 * 3.14159265358979 * (200.0 + 2000.0 * t) / 48000.0;
            c[i] = static_cast<float>(0.6 * t * std::sin(phase));
        }
        return a;
    }

    // The callback holds the fixture's `this`. Each pass is a local of a test body, so the fixture
    // outlives it.
    HearPass::Progress record()
    {
        return [this](int done, int total) { progress.emplace_back(done, total); };
    }
    // Waits for the run to end and for its last landing to have run.
    static void finish(HearPass& pass)
    {
        // Pumps the message loop while it waits, since the landings run on the message thread,
        // which is the one that waits here.
        ASSERT_TRUE(GuiHome::pumpUntil([&] { return !pass.isThreadRunning(); }, 60000));
        bool drained = false;
        // Messages run in the order they were posted and the worker has ended by now, so whatever
        // it posted runs before this one. Without this step a test could read the rows before the
        // last batch had reached them.
        juce::MessageManager::callAsync([&drained] { drained = true; });
        ASSERT_TRUE(GuiHome::pumpUntil([&] { return drained; }));
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    // Counts over the whole log so far, not over the last run. A test with two runs therefore
    // looks for text that differs between them, or expects the sum of both.
    static int count(const juce::String& text)
    {
        const juce::String all = log();
        int n = 0;
        // The search goes on one character after the start of the last hit, and a negative index
        // ends it.
        for (int at = all.indexOf(text); at >= 0; at = all.indexOf(at + 1, text))
            ++n;
        return n;
    }
    // One key serves all the documents of a sample: the tests look up its hearing, map, groove and
    // FX shape with the same one.
    static std::string keyOf(const juce::File& f) { return MasterListen::cacheKey(f); }
};

using HearPassThreads = HearPassFixture;
using HearPassLanding = HearPassFixture;

TEST_F(HearPassThreads, WaitingCountsWhatAStartWouldQueue)
{
    // One row for each situation. The notes behind the rows hold for the normal case; the table
    // below then takes away the note model, turns on fake mode, or does both.
    add("bass loop.wav", Kind::Loop, kBass); // hear and map
    add("heard bass.wav", Kind::Loop, kBass).heard = 1; // mapped below: nothing
    add("drum loop 120bpm.wav", Kind::Loop, kDrumLoops, 120); // map and groove
    add("fx riser.wav", Kind::OneShot, kFx).heard = 1; // mapped below: an FX shape
    add("kick.wav", Kind::OneShot, kKick); // mapped below: nothing
    add("skipped lead.wav", Kind::Loop, kLeads); // skipped below: nothing

    struct Case {
        const char* what;
        bool fake;
        bool canListen;
        int waiting;
    };
    // The count is of rows, not of jobs. The bass loop wants a hearing and a map and the drum loop
    // a map and a groove, yet each adds one; with the riser's shape that makes 3. Without a note
    // model the bass loop drops out, while the groove and the shape remain: 2. Fake mode keeps
    // only the bass loop's hearing, and with the model gone as well nothing is left.
    const Case cases[] = {{"normal", false, true, 3}, {"fake: hearings only", true, true, 1},
        {"no note model: grooves and shapes", false, false, 2}, {"fake without a model", true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HearPass pass;
        pass.fake = c.fake;
        pass.canListen = c.canListen;
        // A new pass begins with empty sets, so what an earlier run of the session would have put
        // there is filled in by hand.
        pass.mapped = {pathOf("heard bass.wav"), pathOf("fx riser.wav"), pathOf("kick.wav")};
        pass.skipped = {pathOf("skipped lead.wav")};
        EXPECT_EQ(pass.waiting(lib), c.waiting);
    }

    // The work list: the hearing job first, then the others in library order; a stated tempo
    // goes with the groove.
    HearPass pass;
    pass.makeNoteModel = jorv::test::fakeModels(Mode::tone, std::make_shared<ModelCounts>());
    pass.mapped = {pathOf("heard bass.wav"), pathOf("fx riser.wav"), pathOf("kick.wav")};
    pass.skipped = {pathOf("skipped lead.wav")};
    // The null pointer stands where a master listener would go: there is none to hold back for.
    // The work list is read after finish(), when the worker no longer runs.
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    const auto& work = pass.work();
    ASSERT_EQ(work.size(), 3u);
    EXPECT_EQ(work[0].path, pathOf("bass loop.wav"));
    EXPECT_TRUE(work[0].hear && work[0].mapQueued);
    EXPECT_EQ(work[0].instrument, kBass);
    EXPECT_EQ(work[1].path, pathOf("drum loop 120bpm.wav"));
    EXPECT_TRUE(work[1].groove && work[1].mapQueued && !work[1].hear);
    EXPECT_EQ(work[1].nameBpm, 120.0);
    EXPECT_EQ(work[1].filed.bpm, 120.0);
    EXPECT_EQ(work[2].path, pathOf("fx riser.wav"));
    EXPECT_TRUE(work[2].fx && !work[2].mapQueued);
    // The middle number is the entries without a hearing job, 3 - 1 = 2. The riser is one of them,
    // although its map is settled and only its shape is wanted. The drum loop is counted twice,
    // there and among the grooves.
    EXPECT_EQ(count("hear pass: 1 loops to hear, once each; 2 more rows to look at for a map; 1 drum, top and "
                    "percussion loops to look at for a groove"),
        1);
}

TEST_F(HearPassThreads, RowsWhosePathIsNotUtf8AreLeftOutAndSaidSo)
{
    // The bytes after "bass loop.wav" would be cut (an overlong NUL, a NUL) or read as another
    // character (Latin-1) by the framework's text: such a row names no file, is neither
    // counted nor queued, and is skipped for the session.
    add("bass loop.wav", Kind::Loop, kBass);
    std::vector<std::string> bad;
    // The second tail needs its explicit length of 5 (the NUL and ".txt"). Built from the literal
    // alone, the string would end at the NUL and be empty, and the row's path would equal that of
    // the good row.
    for (const std::string& tail : {std::string("\xc0\x80.txt"), std::string("\0.txt", 5), std::string("\xe9")}) {
        // A copy of the good row with only the path changed: kind and instrument still ask for a
        // hearing, so nothing but the path can keep it out of the count.
        SampleTags row = rowOf("bass loop.wav");
        row.path += tail;
        bad.push_back(row.path);
        lib.store.merge(std::vector<SampleTags> {row});
    }
    HearPass pass;
    pass.makeNoteModel = jorv::test::fakeModels(Mode::tone, std::make_shared<ModelCounts>());
    EXPECT_EQ(pass.waiting(lib), 1);
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    ASSERT_EQ(pass.work().size(), 1u);
    EXPECT_EQ(pass.work()[0].path, pathOf("bass loop.wav"));
    // The good row is still heard and the three others are reported in one line, not one line
    // each.
    EXPECT_EQ(count("hear pass: left out 3 rows whose path is not UTF-8"), 1);
    for (const std::string& path : bad)
        EXPECT_EQ(pass.skipped.count(path), 1u);
}

TEST_F(HearPassThreads, ALibraryWithNothingToDoStartsNothing)
{
    add("heard bass.wav", Kind::Loop, kBass).heard = 1;
    add("drum loop.wav", Kind::Loop, kDrumLoops);
    HearPass pass;
    // The drum loop has to be in both sets. Settled for its map alone, it would still wait for its
    // groove.
    pass.mapped = {pathOf("heard bass.wav"), pathOf("drum loop.wav")};
    pass.measured = {pathOf("drum loop.wav")};
    EXPECT_EQ(pass.waiting(lib), 0);
    // With no work, start returns false and no thread is launched, so there is nothing to finish()
    // here.
    EXPECT_FALSE(pass.start(lib, nullptr, record()));
    EXPECT_FALSE(pass.isThreadRunning());
    EXPECT_FALSE(log().contains("hear pass:"));
}

TEST_F(HearPassThreads, HearsMapsAndMeasuresALibraryWithTheEmbeddedModel)
{
    writeAudio("bass loop 120bpm A.wav", jorv::test::sine(110.0, 4.0));
    writeAudio("drum loop.wav", jorv::test::drumLoop(120.0, 2).audio);
    writeAudio("fx riser.wav", riser(2.0));
    add("bass loop 120bpm A.wav", Kind::Loop, kBass, 120);
    add("drum loop.wav", Kind::Loop, kDrumLoops);
    add("fx riser.wav", Kind::OneShot, kFx);
    // Only the row exists. It is queued like the others, because waiting() and start() count it,
    // and it is found to be gone only when the run reaches it.
    add("gone lead.wav", Kind::Loop, kLeads); // no file
    // Saved before the run so that there is a "tags.csv" to copy aside; its text is kept to
    // compare with the backup further down.
    ASSERT_TRUE(lib.save());
    const juce::String tagsBefore = lib.supportFolder().getChildFile("tags.csv").loadFileAsString();

    {
        // No maker is set on this pass, unlike in most of the other tests, so the embedded note
        // model does the hearing.
        HearPass pass;
        ASSERT_EQ(pass.waiting(lib), 4);
        ASSERT_TRUE(pass.start(lib, nullptr, record()));
        finish(pass);

        const auto bass = pack.getChildFile("bass loop 120bpm A.wav");
        const auto drums = pack.getChildFile("drum loop.wav");
        const auto fx = pack.getChildFile("fx riser.wav");
        EXPECT_TRUE(MasterListen::readCache(keyOf(bass)).has_value());
        EXPECT_TRUE(MasterListen::readCache(keyOf(fx)).has_value());
        EXPECT_TRUE(jorv::ui::SampleMaps::cached(keyOf(bass)));
        EXPECT_FALSE(jorv::ui::SampleMaps::cached(keyOf(fx))); // an FX sample is not mapped
        EXPECT_FALSE(jorv::ui::SampleMaps::cached(keyOf(drums)));
        EXPECT_TRUE(jorv::ui::GrooveMaps::cached(keyOf(drums)));
        EXPECT_TRUE(jorv::ui::FxMaps::cached(keyOf(fx)));
        EXPECT_TRUE(pass.grooves.find(drums.getFullPathName().toStdString()).has_value());

        EXPECT_EQ(rowOf("bass loop 120bpm A.wav").heard, 1);
        EXPECT_EQ(rowOf("fx riser.wav").heard, 1);
        EXPECT_EQ(rowOf("gone lead.wav").heard, 0);
        EXPECT_EQ(pass.skipped, std::unordered_set<std::string> {pathOf("gone lead.wav")});
        EXPECT_EQ(pass.measured, std::unordered_set<std::string> {pathOf("drum loop.wav")});
        EXPECT_EQ(pass.shaped, std::unordered_set<std::string> {pathOf("fx riser.wav")});
        // `mapped` holds the rows that were looked at for a map, whether or not one came of it.
        // All four are in it, though the riser and the drum loop have no map document. This is
        // what brings waiting() down to 0.
        EXPECT_EQ(pass.mapped.size(), 4u);
        EXPECT_EQ(pass.waiting(lib), 0);
        EXPECT_FALSE(pass.start(lib, nullptr, record()));

        ASSERT_FALSE(progress.empty());
        // The total counts hearing jobs only: the bass loop, the riser and the missing lead. A
        // file that cannot be read still counts as done, or the progress would stop at 2 of 3. The
        // drum loop has no hearing job and does not show here.
        EXPECT_EQ(progress.back(), std::make_pair(3, 3));
        EXPECT_EQ(count("hear pass: 3 loops to hear, once each; 1 more rows to look at for a map; 1 drum, top and "
                        "percussion loops to look at for a groove"),
            1);
        // The two are the bass loop and the missing lead. That a file is gone is not known yet
        // when this line is written.
        EXPECT_EQ(count("maps: 2 samples want a map, 0 already made, 2 to make"), 1);
        // Only the bass loop and the riser were listened to; the missing lead was a job but never
        // reached the model.
        EXPECT_EQ(count("hear pass: 2 listened, 0 from the cache, in "), 1);
        EXPECT_TRUE(log().contains(juce::String::fromUTF8("hear pass: 3 / 3 \xc2\xb7 this batch ")));
        EXPECT_EQ(count("hear pass: tags.csv copied to tags.csv.before-hearing before the first write"), 1);
        EXPECT_EQ(HearPass::backupFile().loadFileAsString(), tagsBefore);
        // Either outcome passes, since it depends on the embedded model whether it finds something
        // to map in a plain sine. A document is written in both cases, as the cached() check above
        // requires.
        EXPECT_TRUE(log().contains("maps: 1 made, 0 heard with no map, 0 already made, in ")
            || log().contains("maps: 0 made, 1 heard with no map, 0 already made, in "));
    }

    // A later start of the program: the documents spare every decode; the gone sample is
    // looked for again.
    HearPass later;
    later.makeNoteModel = jorv::test::fakeModels(Mode::tone, std::make_shared<ModelCounts>());
    EXPECT_EQ(later.waiting(lib), 4); // the sets are new: every row is looked at once more
    ASSERT_TRUE(later.start(lib, nullptr, record()));
    finish(later);
    // The bass loop's document counts as already made. The missing lead has none, so it is the one
    // still to make, and it ends in `skipped` again.
    EXPECT_EQ(count("maps: 2 samples want a map, 1 already made, 1 to make"), 1);
    EXPECT_EQ(later.skipped, std::unordered_set<std::string> {pathOf("gone lead.wav")});
    // Nothing comes from the cache either: the rows that were heard carry `heard` = 1 from the
    // first run, so they bring no hearing job, and the missing lead has no document.
    EXPECT_EQ(count("hear pass: 0 listened, 0 from the cache, in "), 1);
    EXPECT_EQ(count("hear pass: tags.csv copied"), 1); // never a second backup
}

TEST_F(HearPassThreads, CachedHearingsAndMapsSpareTheDecoding)
{
    // Not audio at all: a decode would find it unreadable.
    ASSERT_TRUE(pack.getChildFile("chords loop.wav").replaceWithText("these bytes are no sound"));
    add("chords loop.wav", Kind::Loop, kChords);
    const std::string key = keyOf(pack.getChildFile("chords loop.wav"));
    jorv::harmony::Hearing cached;
    cached.tonal = true;
    // Voicing 2 lands in the row as Poly, which fits the three notes below, A, C and E sounding
    // together for the whole 2 seconds.
    cached.voicing = 2;
    cached.length = 2.0;
    for (int p : {57, 60, 64})
        cached.notes.push_back({0.0, 2.0, p, 0.8f});
    ASSERT_TRUE(MasterListen::writeCache(key, cached));
    std::string error;
    jorv::harmony::SampleMap map;
    map.seconds = 2.0;
    ASSERT_TRUE(
        jorv::harmony::writeMapFile(jorv::ui::SampleMaps::fileFor(key).getFullPathName().toStdString(), map, error));

    auto counts = std::make_shared<ModelCounts>();
    HearPass pass;
    pass.makeNoteModel = jorv::test::fakeModels(Mode::tone, counts);
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    // The model is made only when a sample has to be run through it. With both documents at hand
    // the run ends without making one.
    EXPECT_EQ(counts->made.load(), 0);
    EXPECT_TRUE(pass.skipped.empty());
    EXPECT_EQ(pass.mapped.count(pathOf("chords loop.wav")), 1u);
    EXPECT_EQ(rowOf("chords loop.wav").heard, 1);
    EXPECT_EQ(rowOf("chords loop.wav").voicing.source, Source::Audio);
    EXPECT_EQ(count("maps: 1 samples want a map, 1 already made, 0 to make"), 1);
    EXPECT_EQ(count("hear pass: 0 listened, 1 from the cache, in "), 1);
}

TEST_F(HearPassThreads, OneModelRunBothMapsAndHearsASample)
{
    struct Case {
        const char* what;
        bool hearingCached;
        int listened;
        int fromCache;
    };
    const Case cases[] = {{"nothing cached", false, 1, 0}, {"the hearing cached, the map not", true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own sample and its own library, so that the first case's row and
        // documents cannot answer for the second.
        const juce::String name = juce::String("keys loop ") + (c.hearingCached ? "b" : "a") + ".wav";
        writeAudio(name.toRawUTF8(), jorv::test::sine(330.0, 2.0));
        jorv::ui::TagLibrary one(env.home.home().getChildFile(name));
        SampleTags row;
        row.path = pack.getChildFile(name).getFullPathName().toStdString();
        row.kind.set(Kind::Loop, 0.9f, Source::Filename);
        row.instrument.set(12, 0.9f, Source::Filename);
        one.store.merge(std::vector<SampleTags> {row});
        const std::string key = keyOf(pack.getChildFile(name));
        // A hearing with a length and no notes. The tone model holds a note, so a rewritten
        // document would differ from the text kept below.
        jorv::harmony::Hearing before;
        before.length = 2.0;
        if (c.hearingCached)
            ASSERT_TRUE(MasterListen::writeCache(key, before));
        const juce::String cachedText = MasterListen::cacheFile(key).loadFileAsString();

        auto counts = std::make_shared<ModelCounts>();
        HearPass pass;
        pass.makeNoteModel = jorv::test::fakeModels(Mode::tone, counts);
        ASSERT_TRUE(pass.start(one, nullptr, record()));
        finish(pass);
        // Both cases need exactly one run. With nothing cached it serves the map and the hearing;
        // with the hearing cached it is still needed for the map, and the row takes its facts from
        // the document.
        EXPECT_EQ(counts->runs.load(), 1); // the map's hearing is the row's hearing
        EXPECT_TRUE(jorv::ui::SampleMaps::cached(key));
        ASSERT_TRUE(MasterListen::readCache(key).has_value());
        if (c.hearingCached)
            EXPECT_EQ(MasterListen::cacheFile(key).loadFileAsString(), cachedText); // not replaced
        EXPECT_EQ(one.store.find(row.path)->heard, 1);
        // The two cases log different numbers, so each line is found once although both runs share
        // a log.
        EXPECT_EQ(count("hear pass: " + juce::String(c.listened) + " listened, " + juce::String(c.fromCache)
                      + " from the cache"),
            1);
    }
}

TEST_F(HearPassThreads, AMissingNoteModelStopsTheRunAndTurnsHearingOff)
{
    writeAudio("bass loop.wav", jorv::test::sine(110.0, 2.0));
    writeAudio("drum loop.wav", jorv::test::drumLoop(120.0, 1).audio);
    add("bass loop.wav", Kind::Loop, kBass);
    add("drum loop.wav", Kind::Loop, kDrumLoops);
    HearPass pass;
    int makes = 0;
    pass.makeNoteModel = [&makes](int threads) -> std::unique_ptr<jorv::harmony::NoteModel> {
        ++makes;
        // The pass asks for a model that works on a single thread.
        EXPECT_EQ(threads, 1);
        return nullptr;
    };
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    // The first null is final: the maker is not asked again for the rest of this run, nor in the
    // second run below.
    EXPECT_EQ(makes, 1);
    EXPECT_FALSE(pass.canListen.load());
    EXPECT_EQ(count("hear pass: no listener in this build (JORV_WITH_LISTENER=OFF)"), 1);
    EXPECT_EQ(rowOf("bass loop.wav").heard, 0);
    // The bass loop was not looked at, so it is not marked as such. It leaves the count of waiting
    // rows through `canListen`, not through a set.
    EXPECT_EQ(pass.mapped.count(pathOf("bass loop.wav")), 0u);
    EXPECT_TRUE(pass.measured.empty()); // the run stopped at the first sample
    // That suffix belongs to a run cut short by the destruction of its pass. A run that ends for
    // want of a model does not carry it.
    EXPECT_FALSE(log().contains("(stopped)"));

    // Later runs measure the groove only.
    EXPECT_EQ(pass.waiting(lib), 1);
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(pass.measured.count(pathOf("drum loop.wav")), 1u);
    EXPECT_EQ(pass.waiting(lib), 0);
}

TEST_F(HearPassThreads, AFailedModelRunKeepsNothingAndIsTriedAtTheNextStart)
{
    writeAudio("bass loop 120bpm A.wav", jorv::test::sine(110.0, 2.0));
    add("bass loop 120bpm A.wav", Kind::Loop, kBass, 120);
    const std::string key = keyOf(pack.getChildFile("bass loop 120bpm A.wav"));
    {
        HearPass pass;
        pass.makeNoteModel = jorv::test::fakeModels(Mode::fail, std::make_shared<ModelCounts>());
        ASSERT_TRUE(pass.start(lib, nullptr, record()));
        finish(pass);
        EXPECT_FALSE(jorv::ui::SampleMaps::cached(key));
        EXPECT_FALSE(MasterListen::cacheFile(key).exists());
        EXPECT_EQ(rowOf("bass loop 120bpm A.wav").heard, 0);
        EXPECT_EQ(pass.mapped.count(pathOf("bass loop 120bpm A.wav")), 0u);
        // A failed model run is settled through `skipped`, not `mapped`. `canListen` stays true,
        // because the model is there and other samples can still be heard.
        EXPECT_EQ(pass.skipped.count(pathOf("bass loop 120bpm A.wav")), 1u);
        EXPECT_EQ(count("hear pass: the note model failed on bass loop 120bpm A.wav"), 1);
        EXPECT_EQ(pass.waiting(lib), 0); // not again in this session
        EXPECT_TRUE(pass.canListen.load());
    }
    // A new pass stands for the next start of the program. Its `skipped` is empty and the failure
    // left neither a document nor a mark in the row, so the sample is queued afresh.
    HearPass next;
    next.makeNoteModel = jorv::test::fakeModels(Mode::tone, std::make_shared<ModelCounts>());
    ASSERT_TRUE(next.start(lib, nullptr, record()));
    finish(next);
    EXPECT_TRUE(jorv::ui::SampleMaps::cached(key));
    EXPECT_TRUE(MasterListen::readCache(key).has_value());
    EXPECT_EQ(rowOf("bass loop 120bpm A.wav").heard, 1);
}

TEST_F(HearPassThreads, DestroyingThePassDuringAMapWritesNothingFurther)
{
    writeAudio("bass loop.wav", jorv::test::sine(110.0, 2.0));
    add("bass loop.wav", Kind::Loop, kBass);
    const SampleTags before = rowOf("bass loop.wav");
    auto counts = std::make_shared<ModelCounts>();
    {
        HearPass pass;
        // This test never sets `release`, so the model's wait can end only when the pass cancels
        // it. If the destructor did not cancel, the test would hang at the end of the block.
        pass.makeNoteModel = jorv::test::fakeModels(Mode::hold, counts);
        ASSERT_TRUE(pass.start(lib, nullptr, record()));
        // Waits until the model is inside its run, so that the destruction falls in the middle of
        // the map and not before it.
        ASSERT_TRUE(GuiHome::pumpUntil([&] { return counts->entered.load(); }));
    }
    // Taken after the pass is gone but before the queue is drained, so a batch that was still
    // queued and reported after all would show as an extra call.
    const int calls = static_cast<int>(progress.size());
    bool drained = false;
    juce::MessageManager::callAsync([&drained] { drained = true; });
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return drained; }));
    EXPECT_EQ(static_cast<int>(progress.size()), calls);
    EXPECT_EQ(rowOf("bass loop.wav"), before);
    EXPECT_FALSE(jorv::ui::SampleMaps::cached(keyOf(pack.getChildFile("bass loop.wav"))));
    // The run still logs its closing line once, marked as stopped.
    EXPECT_EQ(count(" from the cache, in "), 1);
    EXPECT_TRUE(log().contains(" s (stopped)"));
}

TEST_F(HearPassThreads, FakeModeLandsMadeUpFactsInBatchesOfSixteen)
{
    for (int i = 0; i < 20; ++i) {
        const juce::String name = "loop " + juce::String(i) + ".wav";
        // The first four rows are chords and come out as Poly, the other sixteen are leads and
        // come out as Mono. No files are written.
        add(name.toRawUTF8(), Kind::Loop, i < 4 ? kChords : kLeads);
    }
    HearPass pass;
    pass.fake = true;
    ASSERT_EQ(pass.waiting(lib), 20);
    ASSERT_TRUE(pass.start(lib, nullptr, record()));
    finish(pass);
    for (int i = 0; i < 20; ++i) {
        const SampleTags& row = rowOf(("loop " + juce::String(i) + ".wav").toRawUTF8());
        EXPECT_EQ(row.heard, 1);
        ASSERT_TRUE(row.voicing.known());
        EXPECT_EQ(*row.voicing.value, i < 4 ? jorv::library::Voicing::Poly : jorv::library::Voicing::Mono);
        EXPECT_EQ(row.root.value.value_or(""), "A");
        EXPECT_EQ(row.scale.value.value_or(""), "minor");
    }
    // 20 rows make a full batch of 16 and a rest of 4. Rows 0 to 15 hold the four chords and
    // twelve leads, which gives the 12 MONO and 4 POLY below; the rest is four leads.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> {{16, 20}, {20, 20}}));
    EXPECT_TRUE(
        log().contains(juce::String::fromUTF8("hear pass: 16 / 20 \xc2\xb7 this batch 16 tonal, 12 MONO, 4 POLY\n")));
    EXPECT_TRUE(log().contains(
        juce::String::fromUTF8("hear pass: 20 / 20 \xc2\xb7 this batch 4 tonal, 4 MONO, 0 POLY \xc2\xb7 done")));
    // Made-up facts count neither as listened nor as taken from the cache, and no hearing folder
    // is created for them.
    EXPECT_EQ(count("hear pass: 0 listened, 0 from the cache, in "), 1);
    EXPECT_FALSE(log().contains("maps:"));
    EXPECT_FALSE(MasterListen::hearingFolder().exists());
}

TEST_F(HearPassThreads, HoldsBackWhileTheMasterListenerHears)
{
    add("loop.wav", Kind::Loop, kLeads);
    // Declared before the pass and so destroyed after it: the pass holds a pointer to the listener
    // while its thread runs.
    MasterListen listen;
    listen.busy = true;
    HearPass pass;
    pass.fake = true;
    ASSERT_TRUE(pass.start(lib, &listen, record()));
    // Runs the message loop for 600 ms, so that a batch wrongly sent in spite of the busy listener
    // would have time to land. The thread must still be waiting at the end.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    EXPECT_TRUE(pass.isThreadRunning());
    EXPECT_EQ(rowOf("loop.wav").heard, 0);
    listen.busy = false;
    finish(pass);
    EXPECT_EQ(rowOf("loop.wav").heard, 1);
}

// ---- The landing, driven directly on the message thread ----

HearPass::Result heardResult(const std::string& path, int voicing)
{
    // What a hearing job hands to the landing for a tonal sample. Voicing 1 lands as Mono and 2 as
    // Poly.
    HearPass::Result r;
    r.path = path;
    r.hearJob = true;
    r.factsValid = true;
    r.facts.tonal = true;
    r.facts.voicing = voicing;
    r.facts.voicingConfidence = 0.9f;
    return r;
}

TEST_F(HearPassLanding, AnEmptyFinalBatchOnlyReports)
{
    HearPass pass;
    // The run would keep these counters. landNow is called without one here, so they are set by
    // hand, and the report is just 3 of 3.
    pass.loopsToHear = 3;
    pass.heardTotal = 3;
    pass.landNow(&lib, record(), {}, true);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> {{3, 3}}));
    EXPECT_FALSE(log().contains("hear pass:"));
    EXPECT_FALSE(lib.supportFolder().getChildFile("tags.csv").exists());
}

TEST_F(HearPassLanding, SettledPathsJoinTheirSetsAndNothingElseHappens)
{
    add("a.wav", Kind::Loop, kBass);
    HearPass pass;
    // This result settles a map and has no hearing job, so it adds to `mapped` without a progress
    // call. The second one has a hearing job: although unreadable, it raises `heardTotal` to 1 and
    // reports once. Its path has no row in the library, and its sets take it all the same.
    HearPass::Result r;
    r.path = pathOf("a.wav");
    r.mapSettled = true;
    HearPass::Result gone;
    gone.path = pathOf("gone.wav");
    gone.hearJob = true;
    gone.unreadable = true;
    gone.grooveSettled = true;
    gone.fxSettled = true;
    pass.landNow(&lib, record(), {r}, false);
    EXPECT_EQ(pass.mapped, std::unordered_set<std::string> {pathOf("a.wav")});
    EXPECT_TRUE(progress.empty());
    pass.landNow(&lib, record(), {gone}, false);
    EXPECT_EQ(pass.skipped, std::unordered_set<std::string> {pathOf("gone.wav")});
    EXPECT_EQ(pass.measured, std::unordered_set<std::string> {pathOf("gone.wav")});
    EXPECT_EQ(pass.shaped, std::unordered_set<std::string> {pathOf("gone.wav")});
    EXPECT_EQ(pass.heardTotal.load(), 1);
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_FALSE(lib.supportFolder().getChildFile("tags.csv").exists()); // no row changed: nothing saved
}

TEST_F(HearPassLanding, AHeardTempoReplacesOnlyAMissingOrWrongOne)
{
    add("stated 120.wav", Kind::Loop, kDrumLoops, 120);
    add("no tempo.wav", Kind::Loop, kDrumLoops);
    jorv::groove::Groove agrees;
    // 120.4 rounds to the 120 the row already has, so the tag keeps its value and its Filename
    // source, and no tempo line is logged.
    agrees.bpm = 120.4;
    agrees.bpmConfidence = 0.9;
    agrees.confidence = 0.9;
    agrees.seconds = 4.0;
    agrees.bpmFrom = "length+name";
    jorv::groove::Groove sure;
    // Differs from `confidence` on purpose: the row must take 0.8, the sureness of the tempo, and
    // not 0.85. The tempo itself is filed as a whole number, 124, while the log shows 124.20.
    sure.bpm = 124.2;
    sure.bpmConfidence = 0.8;
    sure.confidence = 0.85;
    sure.seconds = 3.0;
    sure.bpmFrom = "audio";
    HearPass::Result a;
    a.path = pathOf("stated 120.wav");
    a.grooveSettled = true;
    a.groove = agrees;
    HearPass::Result b;
    b.path = pathOf("no tempo.wav");
    b.grooveSettled = true;
    b.groove = sure;
    HearPass pass;
    pass.landNow(&lib, record(), {a, b}, false);

    EXPECT_EQ(rowOf("stated 120.wav").bpm.value, 120);
    EXPECT_EQ(rowOf("stated 120.wav").bpm.source, Source::Filename);
    const SampleTags& heard = rowOf("no tempo.wav");
    EXPECT_EQ(heard.bpm.value, 124);
    EXPECT_EQ(heard.bpm.source, Source::Audio);
    EXPECT_FLOAT_EQ(heard.bpm.confidence, 0.8f);
    EXPECT_FALSE(log().contains("tempo: stated 120.wav"));
    EXPECT_EQ(count("tempo: no tempo.wav no tempo in its name -> 124 heard (audio, 124.20 bpm, sure 0.80)"), 1);
    // Both loops count as measured, although only one row changed. That one change is enough for
    // the library to be saved.
    EXPECT_EQ(count("grooves: 2 loops measured\n"), 1);
    EXPECT_EQ(pass.measured.size(), 2u);
    EXPECT_TRUE(lib.supportFolder().getChildFile("tags.csv").existsAsFile());
}

TEST_F(HearPassLanding, TagsAreCopiedAsideOnceBeforeTheFirstWrite)
{
    add("a.wav", Kind::Loop, kLeads);
    add("b.wav", Kind::Loop, kChords);
    ASSERT_TRUE(lib.save());
    const juce::File tags = lib.supportFolder().getChildFile("tags.csv");
    const juce::String original = tags.loadFileAsString();
    HearPass pass;
    pass.landNow(&lib, record(), {heardResult(pathOf("a.wav"), 1)}, false);
    EXPECT_EQ(HearPass::backupFile().loadFileAsString(), original);
    EXPECT_NE(tags.loadFileAsString(), original);
    // By now "tags.csv" holds what was heard in "a.wav". A second copy would put that into the
    // backup and lose the state from before any hearing.
    pass.landNow(&lib, record(), {heardResult(pathOf("b.wav"), 2)}, false);
    EXPECT_EQ(HearPass::backupFile().loadFileAsString(), original);
    EXPECT_EQ(count("hear pass: tags.csv copied to tags.csv.before-hearing before the first write"), 1);
    EXPECT_EQ(rowOf("a.wav").heard, 1);
    EXPECT_EQ(rowOf("b.wav").heard, 1);
    EXPECT_EQ(*rowOf("b.wav").voicing.value, jorv::library::Voicing::Poly);
}

TEST_F(HearPassLanding, ABackupThatCannotBeCopiedIsSaidSo)
{
    add("a.wav", Kind::Loop, kLeads);
    ASSERT_TRUE(lib.save());
    // A folder that is not empty stands where the backup would go.
    ASSERT_TRUE(HearPass::backupFile().getChildFile("inside").create().wasOk());
    HearPass pass;
    pass.landNow(&lib, record(), {heardResult(pathOf("a.wav"), 1)}, false);
    EXPECT_EQ(count("hear pass: could not copy tags.csv to tags.csv.before-hearing before the first write"), 1);
    EXPECT_FALSE(log().contains("tags.csv copied"));
    EXPECT_EQ(rowOf("a.wav").heard, 1); // the rows are written all the same
    // A second library loaded from disk shows that the facts reached "tags.csv" and not just the
    // rows in memory.
    jorv::ui::TagLibrary reread;
    reread.load();
    ASSERT_NE(reread.store.find(pathOf("a.wav")), nullptr);
    EXPECT_EQ(reread.store.find(pathOf("a.wav"))->heard, 1);
}

TEST_F(HearPassLanding, TheLastBatchSaysDoneOnEveryLineButTheMapsLine)
{
    add("a.wav", Kind::Loop, kLeads);
    add("drums.wav", Kind::Loop, kDrumLoops, 120);
    HearPass pass;
    // landNow reports these counters but does not set them up, and `mapsDone` is not raised by the
    // landed map: 1 goes in and "1 of 1" comes out. `heardTotal` starts at 0 and is raised by the
    // one hearing job, which gives "1 / 1".
    pass.loopsToHear = 1;
    pass.mapsDone = 1;
    pass.mapsToMake = 1;
    auto r = heardResult(pathOf("a.wav"), 1);
    r.mapSettled = true;
    r.mapMade = true;
    HearPass::Result g;
    g.path = pathOf("drums.wav");
    g.grooveSettled = true;
    // A groove with nothing filled in still counts as a loop measured.
    g.groove = jorv::groove::Groove {};
    HearPass::Result f;
    f.path = pathOf("fx.wav");
    f.fxSettled = true;
    f.fxMade = true;
    HearPass::Result cut = heardResult(pathOf("a.wav"), 1); // unreadable: not adopted
    cut.unreadable = true;
    pass.landNow(&lib, record(), {r, g, f}, true);
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    EXPECT_TRUE(log().contains("hear pass: 1 / 1" + dot + "this batch 1 tonal, 1 MONO, 0 POLY" + dot + "done\n"));
    EXPECT_TRUE(log().contains("maps: 1 of 1\n"));
    EXPECT_TRUE(log().contains("grooves: 1 loops measured" + dot + "done\n"));
    EXPECT_TRUE(log().contains("fx shapes: 1 measured" + dot + "done\n"));
    // Three results in the batch, but one call: progress is reported for a batch, not for each
    // sample.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> {{1, 1}}));

    add("b.wav", Kind::Loop, kLeads);
    // A row that was not heard before, so that `heard` staying 0 proves the point. The result says
    // both that its facts are valid and that the file was unreadable, and the latter wins.
    cut.path = pathOf("b.wav");
    pass.landNow(&lib, record(), {cut}, false);
    EXPECT_EQ(rowOf("b.wav").heard, 0);
    EXPECT_EQ(pass.skipped.count(pathOf("b.wav")), 1u);
}

TEST_F(HearPassThreads, ABatchLandingAfterThePassIsGoneChangesNothing)
{
    add("a.wav", Kind::Loop, kLeads);
    MasterListen listen;
    listen.busy = true; // the run waits: the batch below is the only one
    {
        HearPass pass;
        pass.fake = true;
        ASSERT_TRUE(pass.start(lib, &listen, record()));
        // land() posts the batch to the message queue, where landNow would apply it at once.
        // Nothing pumps the queue before the block ends, so the batch comes up only after the pass
        // has been destroyed.
        pass.land({heardResult(pathOf("a.wav"), 1)}, false);
    }
    bool drained = false;
    // Posted after the batch, so once this flag is set the batch has had its turn. Without it the
    // checks below would pass simply because nothing had run yet.
    juce::MessageManager::callAsync([&drained] { drained = true; });
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return drained; }));
    EXPECT_EQ(rowOf("a.wav").heard, 0);
    EXPECT_TRUE(progress.empty());
}

} // namespace
