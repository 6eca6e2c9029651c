// Mapping one sample: the gate that picks the rows to map (instrument words and keys in the
// path), the records built from a library row, every "no map" reason, and the whole road on
// a house loop the program's own synth plays at 124 BPM in A minor: its tempo, bars, key with
// runners-up and chords per bar come back as played, and the map round-trips through its
// document. A sample that cannot be heard (empty, without a rate, cancelled, a failed model
// run) is "not heard", and only the failed run is reported as one a caller may try again.
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/MapDocument.h"
#include "jorv/harmony/MapSample.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/library/SampleTags.h"
#include "jorv/synth/tests/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace jorv::harmony;
namespace lib = jorv::library;

namespace {

constexpr double kRate = 44100.0;
constexpr double kBpm = 124.0;

// Times are in beats at kBpm, so the music lines up with the tempo written in the file names.
struct Played {
    double beat; // start
    double beats; // length
    int pitch; // MIDI
};

jorv::SampleData render(const std::vector<Played>& notes, bool poly, double seconds)
{
    using namespace jorv::synth::test;
    SynthRig rig(poly, kRate);
    // Frames in one beat: 60 / 124 * 44100, about 21338.7. It stays a fraction so that the error
    // does not add up; each event is cut to a whole frame on its own.
    const double beat = 60.0 / kBpm * kRate;
    for (const Played& n : notes) {
        rig.at(noteOn(static_cast<int>(n.beat * beat), n.pitch - 60, 0.85f));
        rig.at(noteOff(static_cast<int>((n.beat + n.beats) * beat), n.pitch - 60));
    }
    // Rounded, not cut, so the loop stays within half a frame of its length in beats: 16 beats are
    // 7.741935 s, or 341419 frames.
    rig.render(static_cast<int>(std::lround(seconds * kRate)));
    jorv::SampleData s;
    s.left = rig.left;
    s.right = rig.right;
    s.frames = static_cast<std::int32_t>(rig.left.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

// Four bars of a house progression in A minor, one chord a bar over its root: Am, F, C, G.
const jorv::SampleData& houseLoop()
{
    // Rendered once and shared by the tests, which read it without changing it.
    static const jorv::SampleData sample = [] {
        // The first pitch of each row is the root in the bass: 45 is A, 41 is F, 48 is C and 43 is
        // G.
        const int chords[4][4] = {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62}};
        std::vector<Played> notes;
        // A chord lasts 3.8 of its 4 beats. The rest of 0.2 beats, about 0.1 s, separates pitches
        // that return in the next bar, such as 60 in the first three chords.
        for (int bar = 0; bar < 4; ++bar)
            for (int pitch : chords[bar])
                notes.push_back({4.0 * bar, 3.8, pitch});
        // Exactly 16 beats, with no tail added, so the length agrees with four whole bars at 124
        // BPM.
        return render(notes, true, 16 * 60.0 / kBpm);
    }();
    return sample;
}

// Builds the record by hand instead of from a library row, so a test can choose the path and the
// instrument word freely. Size and modification time keep their defaults.
MapInfo infoFor(const std::string& path, const std::string& instrument, const std::string& kind = "Loop")
{
    MapInfo info;
    info.path = path;
    // Both kinds of slash end a folder, and a path without one is a name as a whole.
    const std::size_t slash = path.find_last_of("/\\");
    info.name = slash == std::string::npos ? path : path.substr(slash + 1);
    info.instrument = instrument;
    info.sampleKind = kind;
    // The id and the time are fixed, so the maps differ only by what a test puts in.
    info.id = "id";
    info.made = "2024-01-01T00:00:00Z";
    return info;
}

// A note model whose runs fail, or raise the cancel flag while they run.
class BrokenModel final : public NoteModel {
public:
    // Null for a plain failure. Otherwise the flag is raised before the run returns false, and the
    // caller should see a cancelled hearing.
    std::atomic<bool>* raise = nullptr;
    bool run(const float*, std::size_t, Posteriorgram& out, const std::atomic<bool>&) override
    {
        if (raise != nullptr)
            *raise = true;
        out = Posteriorgram {};
        return false;
    }
};

// The real note model, made on first use and lent to every test that needs to hear something.
NoteModel& model()
{
    static std::unique_ptr<NoteModel> m = NoteModel::create(1);
    return *m;
}

// Text for the failure messages, such as "Am(i) F(VI) C(III) G(VII) ".
std::string chordsOf(const SampleMap& map)
{
    std::string text;
    for (const MapBar& bar : map.bars)
        text += bar.chord + "(" + bar.numeral + ") ";
    return text;
}

} // namespace

TEST(MapSample, AHouseLoopIsMappedAsPlayed)
{
    std::atomic<bool> cancel {false};
    // Starts as true, so the check below shows that a good run clears the report.
    bool failed = true;
    // The name gives both the tempo and the key. No tempo is passed from the row, so 124 has to be
    // read from the name.
    const MapInfo info = infoFor("/packs/House/Keys/Deep Keys 124 Am.wav", "chords");
    const MapOutcome out
        = mapSample(houseLoop(), info, FiledBpm {}, model(), nullptr, CalcSettings {}, cancel, &failed);
    EXPECT_FALSE(failed);
    // These two stop the test early, because the map is dereferenced right after them.
    ASSERT_TRUE(out.musical) << out.why;
    ASSERT_TRUE(out.map);
    const SampleMap& m = *out.map;
    SCOPED_TRACE(chordsOf(m));
    // The chords are heard as verdict 2, so the map is built from the note model's own notes and
    // no pitch model is needed.
    EXPECT_EQ(m.ear, Ear::bp);
    EXPECT_EQ(m.verdict, 2);
    EXPECT_EQ(m.tempo.bpm, 124.0);
    EXPECT_EQ(m.tempo.from, "filename");
    EXPECT_EQ(m.tempo.bars, 4);
    // 16 beats at 60 / 124 s each are the length of the loop, which is why it counts as fitting
    // its tempo.
    EXPECT_EQ(m.tempo.beats, 16);
    EXPECT_TRUE(m.tempo.lengthOk);
    ASSERT_TRUE(m.key);
    EXPECT_EQ(m.key->mode.name, "A minor");
    EXPECT_EQ(m.key->notesOnlyMode.name, "A minor");
    EXPECT_EQ(m.key->set.id, "D0");
    // Pitch classes count from C as 0, so 9 is A.
    EXPECT_EQ(m.key->home.pc, 9);
    EXPECT_EQ(m.key->setAlt.size(), 2u);
    EXPECT_EQ(m.key->homeAlt.size(), 2u);
    EXPECT_EQ(m.key->modeAlt.size(), 2u);
    EXPECT_TRUE(m.key->named);
    EXPECT_EQ(m.key->says, "A minor");
    ASSERT_EQ(m.bars.size(), 4u);
    const char* chords[] = {"Am", "F", "C", "G"};
    // The numerals count from A minor: F is its sixth degree, C its third and G its seventh.
    const char* numerals[] = {"i", "VI", "III", "VII"};
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(m.bars[b].chord, chords[b]) << "bar " << b + 1;
        EXPECT_EQ(m.bars[b].numeral, numerals[b]) << "bar " << b + 1;
        EXPECT_EQ(m.bars[b].beats.size(), 4u);
        EXPECT_FALSE(m.bars[b].implied);
    }
    EXPECT_EQ(m.key->modeAlt[0].name.substr(0, 2), "A ") << "the runners-up are other modes on A";
    EXPECT_GT(m.key->mode.p, m.key->notesOnlyMode.p) << "the name's key weighs in";
    EXPECT_EQ(m.key->notesGiveIt.has_value(), true);
    EXPECT_FALSE(m.disagree);
    EXPECT_FALSE(m.chord) << "a loop has bars, not one chord";
    EXPECT_EQ(m.name, "Deep Keys 124 Am.wav");
    EXPECT_EQ(m.id, "id");
    // The map keeps its length in whole milliseconds: 7741.935 + 0.5 is cut to 7742, which gives
    // 7.742 s.
    EXPECT_DOUBLE_EQ(m.seconds, std::floor(16 * 60.0 / kBpm * 1000.0 + 0.5) / 1000.0);
    // A decoded note must not run past the end of the sample. The small margin takes up rounding
    // in the sum.
    for (const CalcNote& n : m.notes)
        EXPECT_LE(n.start + n.length, m.seconds + 1e-9);
    EXPECT_EQ(decodeMap(encodeMap(m)), m) << "the map round-trips through its document";
}

TEST(MapSample, WithoutAKeyInTheNameTheNotesAloneGiveIt)
{
    std::atomic<bool> cancel {false};
    // The same audio as above, but the name holds just the tempo. The instrument word still makes
    // the sample musical, so a missing key does not stop the mapping.
    const MapOutcome out = mapSample(houseLoop(), infoFor("/packs/House/Keys Loop 124.wav", "chords"), FiledBpm {},
        model(), nullptr, CalcSettings {}, cancel);
    ASSERT_TRUE(out.map);
    const SampleMap& m = *out.map;
    SCOPED_TRACE(chordsOf(m));
    ASSERT_TRUE(m.key);
    EXPECT_FALSE(m.key->named);
    EXPECT_EQ(m.key->mode.name, "A minor");
    EXPECT_EQ(m.key->mode.name, m.key->notesOnlyMode.name);
    // Compared exactly: with no key in the name nothing is weighed in, so the final answer and the
    // one from the notes alone must be the same number.
    EXPECT_EQ(m.key->mode.p, m.key->notesOnlyMode.p);
    EXPECT_EQ(m.key->set.name, m.key->notesOnlySet.name);
    EXPECT_EQ(m.key->home.name, m.key->notesOnlyHome.name);
    ASSERT_EQ(m.bars.size(), 4u);
    EXPECT_EQ(m.bars[0].chord, "Am");
    EXPECT_EQ(m.bars[3].chord, "G");
}

TEST(MapSample, TheRowsTempoStandsInForTheName)
{
    std::atomic<bool> cancel {false};
    // The name has a key but no number, so the tempo comes from the row, and its source is written
    // as "tags:" followed by the row's own source word.
    const MapOutcome out = mapSample(houseLoop(), infoFor("/packs/House/Keys Loop Am.wav", "chords"),
        FiledBpm {124.0, "ai"}, model(), nullptr, CalcSettings {}, cancel);
    ASSERT_TRUE(out.map);
    EXPECT_EQ(out.map->tempo.bpm, 124.0);
    EXPECT_EQ(out.map->tempo.from, "tags:ai");
    EXPECT_EQ(out.map->tempo.bars, 4);
}

TEST(MapSample, WhySamplesGetNoMap)
{
    // Four notes of one beat each end after 4 * 60 / 124, about 1.94 s, so the whole line fits in
    // the 2.5 s.
    const jorv::SampleData lead = render({{0, 1, 57}, {1, 1, 60}, {2, 1, 64}, {3, 1, 62}}, false, 2.5);
    // Four low notes, 45 and 43 in turn, each stopping a tenth of a beat before the next.
    std::vector<Played> low;
    for (int b = 0; b < 4; ++b)
        low.push_back({1.0 * b, 0.9, b % 2 == 0 ? 45 : 43});
    const jorv::SampleData bassLine = render(low, false, 2.5);
    jorv::SampleData quiet;
    quiet.frames = static_cast<std::int32_t>(kRate);
    quiet.left.assign(static_cast<std::size_t>(quiet.frames), 0.0f);
    quiet.right = quiet.left;
    quiet.sampleRate = static_cast<float>(kRate);
    // Good audio with the rate taken away, so the missing rate is the one thing that can keep it
    // from being heard.
    jorv::SampleData noRate = lead;
    noRate.sampleRate = 0.0f;

    struct Case {
        const char* path;
        const char* instrument;
        const jorv::SampleData* sample;
        bool musical;
        const char* why;
        bool notHeard;
    };
    // The table holds pointers, so this sample and the ones above must live as long as the table.
    const jorv::SampleData empty;
    // The order of the reasons shows here. Not being heard comes first. Silence comes next, ahead
    // of the instrument: the silent kick and the silent pad both say "heard no pitch". After that
    // fx and drum words refuse even a clear line with a key in its name, and a key counts when
    // there is no instrument.
    const Case cases[] = {
        {"/x/Riser Am.wav", "fx", &lead, false, "fx / ambience", false},
        {"/x/Pad Am.wav", "ambient", &quiet, false, "heard no pitch", false},
        {"/x/Loop Am.wav", "drum-loops", &lead, false, "drums", false},
        {"/x/Kick.wav", "kick", &quiet, false, "heard no pitch", false},
        {"/x/Keys.wav", "keys/piano", &quiet, false, "heard no pitch", false},
        {"/x/Keys.wav", "keys/piano", &empty, false, "not heard", true},
        {"/x/Keys.wav", "keys/piano", &noRate, false, "not heard", true},
        {"/x/Loop 1.wav", "", &lead, false, "no instrument and no key in the name", false},
        {"/x/Lead Am.wav", "", &lead, true, "key in the name", false},
        {"/x/Lead.wav", "leads", &lead, true, "instrument", false},
        {"/x/Line.wav", "bass", &bassLine, true, "instrument", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.instrument);
        // A fresh flag and a report set to true for each row, so no row can pass on what the one
        // before left behind.
        std::atomic<bool> cancel {false};
        bool failed = true;
        const MapOutcome out = mapSample(
            *c.sample, infoFor(c.path, c.instrument), FiledBpm {}, model(), nullptr, CalcSettings {}, cancel, &failed);
        EXPECT_EQ(out.musical, c.musical);
        EXPECT_EQ(out.why, c.why);
        EXPECT_EQ(out.notHeard, c.notHeard);
        // There is a map exactly when the answer is musical.
        EXPECT_EQ(out.map.has_value(), c.musical);
        // A sample that is refused for its words or its silence was still heard; its ears stay in
        // the outcome.
        EXPECT_EQ(out.ears.heard, !c.notHeard);
        // Also false for the two rows that are not heard: an empty sample or a missing rate will
        // not get better by trying again.
        EXPECT_FALSE(failed);
    }
}

TEST(MapSample, ABassLineIsFollowedByPyin)
{
    std::vector<Played> low;
    for (int b = 0; b < 8; ++b)
        low.push_back({1.0 * b, 0.9, b % 2 == 0 ? 45 : 40});
    std::atomic<bool> cancel {false};
    // There is no instrument word, so the key in the name is what makes the sample musical. No
    // pitch model is passed either, so a single line goes to pYIN whether or not it is taken for a
    // bass.
    const MapOutcome out = mapSample(render(low, false, 8 * 60.0 / kBpm), infoFor("/x/Sub 124 Am.wav", ""), FiledBpm {},
        model(), nullptr, CalcSettings {}, cancel);
    ASSERT_TRUE(out.map) << out.why;
    EXPECT_EQ(out.map->ear, Ear::pyin27);
    EXPECT_EQ(out.why, "key in the name");
    // The loop over the bars says nothing about the notes, so it is checked here that there are
    // some.
    ASSERT_FALSE(out.map->notes.empty());
    for (const MapBar& bar : out.map->bars)
        EXPECT_TRUE(bar.implied) << "a single line implies its chords";
}

TEST(MapSample, AFailedModelRunIsNotHeardAndSaysSo)
{
    BrokenModel broken;
    std::atomic<bool> cancel {false};
    // Starts as false this time, because the first call is expected to set it.
    bool failed = false;
    const MapOutcome out = mapSample(houseLoop(), infoFor("/x/Keys 124 Am.wav", "chords"), FiledBpm {}, broken, nullptr,
        CalcSettings {}, cancel, &failed);
    EXPECT_TRUE(out.notHeard);
    EXPECT_EQ(out.why, "not heard");
    EXPECT_TRUE(failed);

    // The model fails just as before, but the flag goes up during the run. The report was left
    // true by the first call, so the second one has to clear it.
    broken.raise = &cancel;
    const MapOutcome cancelled = mapSample(houseLoop(), infoFor("/x/Keys 124 Am.wav", "chords"), FiledBpm {}, broken,
        nullptr, CalcSettings {}, cancel, &failed);
    EXPECT_TRUE(cancelled.notHeard);
    EXPECT_FALSE(failed);
}

TEST(MapSample, MusicalByTakesTheFirstRowThatFits)
{
    struct Case {
        const char* instrument;
        // Without a value nobody has listened yet, and the answer rests on the words alone. False
        // means that the sample was heard and had no pitch.
        std::optional<bool> heard;
        bool key;
        bool musical;
        const char* why;
    };
    // The first rule that fits decides. No pitch beats both a key in the name and a musical
    // instrument such as "keys/piano". An instrument word that is not known exactly, such as
    // "Bass" with a capital, ends up with the drums. A key in the name helps just where the
    // instrument is empty.
    const Case cases[] = {
        {"fx", true, true, false, "fx / ambience"},
        {"ambient", std::nullopt, false, false, "fx / ambience"},
        {"kick", true, true, false, "drums"},
        {"drum-loops", std::nullopt, false, false, "drums"},
        {"Bass", true, false, false, "drums"}, // words are exact
        {"", true, false, false, "no instrument and no key in the name"},
        {"", false, true, false, "heard no pitch"},
        {"keys/piano", false, false, false, "heard no pitch"},
        {"keys/piano", true, false, true, "instrument"},
        {"vocals", std::nullopt, false, true, "instrument"},
        {"808", std::nullopt, false, true, "instrument"},
        {"", true, true, true, "key in the name"},
        {"", std::nullopt, true, true, "key in the name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(musicalBy(c.instrument, c.heard, c.key), (MusicalAnswer {c.musical, c.why}))
            << c.instrument << " " << c.key;
}

// This is the gate before any audio is read, so its answers match those of musicalBy for a sample
// not yet heard.
TEST(MapSample, WantsMapReadsTheInstrumentAndThePath)
{
    struct Case {
        const char* path;
        const char* instrument;
        bool musical;
        const char* why;
    };
    // A key counts in a folder name as well as in the file name, as "C Minor" shows. The fx and
    // drum words still refuse a file with "Am" in its name.
    const Case cases[] = {
        {"/packs/Loops/Loop 03.wav", "", false, "no instrument and no key in the name"},
        {"/packs/Loops/Loop 03 F#m.wav", "", true, "key in the name"},
        {"/packs/C Minor/Loop 03.wav", "", true, "key in the name"},
        {"/packs/Loops/Riser Am.wav", "fx", false, "fx / ambience"},
        {"/packs/Loops/Keys.wav", "keys/piano", true, "instrument"},
        {"/packs/Loops/Hats Am.wav", "hihat", false, "drums"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wantsMap(infoFor(c.path, c.instrument)), (MusicalAnswer {c.musical, c.why})) << c.path;
}

TEST(MapSample, RecordsFromALibraryRow)
{
    lib::SampleTags row;
    row.path = "/packs/Deep/Keys 120.wav";
    // The row stores an instrument as a number; 12 must come out as the word "keys/piano", which
    // is what musicalBy compares.
    row.instrument.set(12, 0.9f, lib::Source::Ai);
    row.kind.set(lib::Kind::Loop, 0.9f, lib::Source::Folder);
    row.bpm.set(120, 0.9f, lib::Source::Filename);
    const MapInfo info = mapInfoOf(row, 1024, 1700000000000, "abc", "2024-05-01T10:00:00Z");
    EXPECT_EQ(info.id, "abc");
    EXPECT_EQ(info.made, "2024-05-01T10:00:00Z");
    EXPECT_EQ(info.size, 1024);
    EXPECT_EQ(info.mtimeMs, 1700000000000);
    EXPECT_EQ(info.path, row.path);
    EXPECT_EQ(info.name, "Keys 120.wav");
    EXPECT_EQ(info.instrument, "keys/piano");
    EXPECT_EQ(info.sampleKind, "Loop");
    // The source comes back as a lower-case word, the same form that ends up after "tags:" in a
    // map's tempo.
    EXPECT_EQ(filedOf(row), (FiledBpm {120.0, "filename"}));

    struct Case {
        const char* path;
        const char* name;
    };
    // The name is what follows the last slash of either kind, on every platform. A path that ends
    // in a slash has an empty name, and one without a slash is kept whole.
    const Case names[]
        = {{"Keys.wav", "Keys.wav"}, {"/a/b/", ""}, {"C:\\Loops\\Keys.wav", "Keys.wav"}, {"/a\\b/c.wav", "c.wav"}};
    for (const Case& c : names) {
        row.path = c.path;
        EXPECT_EQ(mapInfoOf(row, 0, 0, "", "").name, c.name) << c.path;
    }

    // Nothing is tagged here, so the words must stay empty and the tempo must equal a default
    // FiledBpm.
    lib::SampleTags bare;
    bare.path = "x.wav";
    const MapInfo none = mapInfoOf(bare, 0, 0, "", "");
    EXPECT_TRUE(none.instrument.empty());
    EXPECT_TRUE(none.sampleKind.empty());
    EXPECT_EQ(filedOf(bare), FiledBpm {});
    // 18 and -1 lie outside the known instruments on either side. They give an empty word, so such
    // a row is treated as one without an instrument.
    bare.instrument.set(18, 0.5f, lib::Source::Ai);
    EXPECT_TRUE(mapInfoOf(bare, 0, 0, "", "").instrument.empty());
    bare.instrument.set(-1, 0.5f, lib::Source::Ai);
    EXPECT_TRUE(mapInfoOf(bare, 0, 0, "", "").instrument.empty());
    bare.kind.set(lib::Kind::OneShot, 0.5f, lib::Source::Duration);
    EXPECT_EQ(mapInfoOf(bare, 0, 0, "", "").sampleKind, "OneShot");
    // Even a tempo that is just a default is passed on, with its source named, so a reader of the
    // map can judge how much it is worth.
    bare.bpm.set(95, 0.5f, lib::Source::Default);
    EXPECT_EQ(filedOf(bare), (FiledBpm {95.0, "default"}));
}
