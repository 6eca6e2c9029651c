/*
 * Pins how a row of tags is filled and by whom. analyzePath makes the first guesses from the path,
 * and later steps add an AI answer, a measured length or tail, or fields carried over from a
 * stored row. The source kept with each field decides who may replace what: the user's fields
 * stand, even when they were cleared. The last test reads a row to tell whole tracks from samples.
 */
#include "jorv/library/RowGuess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace jorv::library;

namespace {

// Expected guess of one field: absent, or a value with its confidence and source.
template <typename T> struct Want {
    // Empty braces in a table therefore mean that the field must be absent.
    std::optional<T> value;
    float confidence = 0.0f;
    Source source = Source::Default;
};

template <typename T> void expectField(const Field<T>& f, const Want<T>& w, const std::string& what)
{
    EXPECT_EQ(f.value, w.value) << what;
    // Confidence and source are compared only when a value is expected.
    if (w.value) {
        EXPECT_FLOAT_EQ(f.confidence, w.confidence) << what;
        EXPECT_EQ(f.source, w.source) << what;
    }
}

constexpr auto F = Source::Filename;
constexpr auto D = Source::Folder;

} // namespace

TEST(RowGuess, AnalyzePathOfRealLookingSamplePaths)
{
    // A tempo stated with "bpm" in the file name also makes the sample a loop, even for "Kick
    // 120bpm". A bare 126, a glued 174 or a folder's 128 does not carry that far. Style words from
    // file and folders are joined by a space, and one word from the file name is enough to make
    // the source Filename, as in "rhodes deep". The voicing follows from the instrument and is
    // marked Filename even where a folder named the instrument, as for "Guitars".
    const struct {
        std::string path;
        Want<Kind> kind;
        Want<int> bpm;
        Want<std::string> root, scale;
        Want<int> instrument;
        Want<Voicing> voicing;
        Want<std::string> genre, style;
    } cases[] = {
        {"Loops/Drums 124 BPM.wav", {Kind::Loop, 0.95f, D}, {124, 0.95f, F}, {}, {}, {}, {}, {}, {}},
        {"Pack/Kick 120bpm.wav", {Kind::Loop, 0.95f, F}, {120, 0.95f, F}, {}, {}, {0, 0.95f, F}, {}, {}, {}},
        {"Pads/Warm Pad Chords Cm.wav", {}, {}, {"C", 0.95f, F}, {"minor", 0.95f, F}, {13, 0.95f, F},
            {Voicing::Poly, 0.85f, F}, {}, {"warm", 0.85f, F}},
        // "128" in the pack name is a folder tempo only when the file names none
        {"/Samples/Techno 128 Vol 2/Loops/Bass Loop 126 Am.wav", {Kind::Loop, 0.95f, D}, {126, 0.6f, F},
            {"A", 0.95f, F}, {"minor", 0.95f, F}, {11, 0.95f, F}, {}, {"techno", 0.9f, D}, {}},
        {"/Samples/Techno 128 Vol 2/Kicks/Kick 03.wav", {}, {128, 0.6f, D}, {}, {}, {0, 0.95f, F}, {},
            {"techno", 0.9f, D}, {}},
        {"/Samples/Deep House Keys/Rhodes_F#min_122bpm.wav", {Kind::Loop, 0.95f, F}, {122, 0.95f, F}, {"F#", 0.95f, F},
            {"minor", 0.95f, F}, {12, 0.95f, F}, {Voicing::Mono, 0.7f, F}, {"house", 0.9f, D},
            {"rhodes deep", 0.85f, F}},
        {"/Lib/Trap/808s/808_Bbmaj_Long.wav", {}, {}, {"Bb", 0.95f, F}, {"major", 0.95f, F}, {10, 0.95f, F}, {},
            {"trap", 0.9f, D}, {"long", 0.85f, F}},
        {"/Lib/DNB/dnb174_reese_8A.wav", {}, {174, 0.6f, F}, {"A", 0.95f, F}, {"minor", 0.95f, F}, {11, 0.95f, F}, {},
            {"drum-and-bass", 0.9f, D}, {"reese", 0.85f, F}},
        {"/Lib/Vocal Chops/Chop 01 Eb.wav", {}, {}, {"Eb", 0.6f, F}, {}, {15, 0.7f, D}, {}, {}, {"chopped", 0.85f, F}},
        {"/Lib/One Shots/Snare 808 Hit.wav", {Kind::OneShot, 0.95f, D}, {}, {}, {}, {2, 0.95f, F}, {}, {}, {}},
        {"/Lib/Guitars/Take 7 C min.wav", {}, {}, {"C", 0.95f, F}, {"minor", 0.95f, F}, {14, 0.59999996f, D},
            {Voicing::Mono, 0.7f, F}, {}, {"guitar", 0.7f, D}},
        {"/Lib/Am Pack/Lead 1.wav", {}, {}, {"A", 0.95f, D}, {"minor", 0.95f, D}, {14, 0.95f, F},
            {Voicing::Mono, 0.7f, F}, {}, {}},
    };
    for (const auto& c : cases) {
        const SampleTags row = analyzePath(c.path);
        EXPECT_EQ(row.path, c.path);
        expectField(row.kind, c.kind, c.path + " kind");
        expectField(row.bpm, c.bpm, c.path + " bpm");
        expectField(row.root, c.root, c.path + " root");
        expectField(row.scale, c.scale, c.path + " scale");
        expectField(row.instrument, c.instrument, c.path + " instrument");
        expectField(row.voicing, c.voicing, c.path + " voicing");
        expectField(row.genre, c.genre, c.path + " genre");
        expectField(row.style, c.style, c.path + " style");
        // A path alone never fills these, and making the guesses does not count as having asked
        // the AI.
        EXPECT_FALSE(row.genre2.known());
        EXPECT_FALSE(row.seconds.known());
        EXPECT_EQ(row.asked, 0);
    }
}

TEST(RowGuess, RefreshFromNameAddsNewStyleWordsAndInstrumentOnly)
{
    // Built by hand instead of by analyzePath, so that "piano" and "dark" are still missing from
    // the style and the instrument is open.
    SampleTags row;
    row.path = "/Lib/Dark Keys/Piano 2.wav";
    row.style.set("warm", 0.8f, Source::Ai);
    row.bpm.set(90, 0.8f, Source::Ai);
    ASSERT_TRUE(refreshFromName(row));
    EXPECT_EQ(row.style.value, "piano dark warm"); // name words first, then what the row had
    EXPECT_FLOAT_EQ(row.style.confidence, 0.8f); // the value changes, its origin stays
    EXPECT_EQ(row.style.source, Source::Ai);
    EXPECT_EQ(row.instrument.value, 12);
    EXPECT_EQ(row.voicing.value, Voicing::Mono);
    EXPECT_EQ(row.bpm.value, 90);
    EXPECT_FALSE(refreshFromName(row)) << "a second refresh finds nothing new";

    // A cleared field is one without a value whose source is User. That mark is what keeps the
    // refresh from filling it again, although the path still says "Dark" and "Piano".
    SampleTags user = row;
    user.style = {};
    user.style.source = Source::User; // cleared by the user
    user.instrument = {};
    user.instrument.source = Source::User;
    user.voicing = {};
    EXPECT_FALSE(refreshFromName(user));
    EXPECT_FALSE(user.style.known());
    EXPECT_FALSE(user.instrument.known());

    // Without a path there are no words to add.
    SampleTags empty;
    EXPECT_FALSE(refreshFromName(empty));
}

TEST(RowGuess, AiAnswerFillsOpenFieldsOnly)
{
    // The path gives only the style "warm". Kind, tempo and root are then set from the user and
    // the audio, so the answer below meets both taken and open fields.
    SampleTags row = analyzePath("/Lib/Pack/Warm Thing.wav");
    row.kind.set(Kind::OneShot, 1.0f, Source::User);
    row.bpm.set(124, 0.7f, Source::Audio);
    row.root.set("D", 0.6f, Source::Audio);

    AiTags a;
    a.kind = Kind::Loop;
    a.bpm = 120;
    a.root = "E";
    a.scale = "minor";
    a.instrument = 13;
    a.user_instrument = "mellotron";
    a.genre = "Deep House";
    a.genre2 = "house";
    a.styles = {"dark", "grimy"};
    a.notes = "dusty chord stab";
    applyAi(row, a);

    EXPECT_EQ(row.kind.value, Kind::OneShot);
    EXPECT_EQ(row.kind.source, Source::User);
    EXPECT_EQ(row.bpm.value, 124);
    EXPECT_EQ(row.root.value, "D");
    // Each field is judged on its own: the heard root "D" stays while the scale comes from the
    // answer, although that answer gave it with "E".
    EXPECT_EQ(row.scale.value, "minor");
    EXPECT_EQ(row.scale.source, Source::Ai);
    EXPECT_EQ(row.instrument.value, 13);
    EXPECT_EQ(row.user_instrument.value, "mellotron");
    EXPECT_EQ(row.voicing.value, Voicing::Poly); // implied by the AI's instrument
    EXPECT_FLOAT_EQ(row.voicing.confidence, 0.8f);
    // "Deep House" is reduced to "house". The second genre then says the same and is left out.
    EXPECT_EQ(row.genre.value, "house");
    EXPECT_FALSE(row.genre2.known());
    // The AI's words go after the ones already there, and "grimy" is not taken up. Unlike after
    // refreshFromName, the joined style takes the AI's confidence and source.
    EXPECT_EQ(row.style.value, "warm dark");
    EXPECT_FLOAT_EQ(row.style.confidence, 0.8f);
    EXPECT_EQ(row.style.source, Source::Ai);
    EXPECT_EQ(row.notes.value, "dusty chord stab");
    // Applying an answer does not mark the row as asked; that is left to the caller.
    EXPECT_EQ(row.asked, 0);

    // An instrument outside the table is ignored, and so is a genre that is no genre.
    SampleTags other = analyzePath("/x/Kick.wav");
    // The valid instruments end at 17, so 18 is the first one outside. Empty notes leave the field
    // absent instead of storing an empty text.
    AiTags b;
    b.instrument = 18;
    b.genre = "future bass";
    b.notes = "";
    applyAi(other, b);
    EXPECT_EQ(other.instrument.value, 0);
    EXPECT_FALSE(other.genre.known());
    EXPECT_FALSE(other.notes.known());

    // Only a tempo above 0 is a tempo.
    for (const int bpm : {0, -120}) {
        SampleTags open = analyzePath("/x/Pad.wav");
        AiTags c;
        c.bpm = bpm;
        applyAi(open, c);
        EXPECT_FALSE(open.bpm.known()) << bpm;
    }
    // The limits for tempos read from names, which refuse 45, do not apply to the AI's answer.
    SampleTags open = analyzePath("/x/Pad.wav");
    AiTags d;
    d.bpm = 1;
    applyAi(open, d);
    EXPECT_EQ(open.bpm.value, 1);
}

TEST(RowGuess, AdoptUserAndHeardFields)
{
    // The name gives the bare tempo 120 at 0.6, which the heard 122 at 0.7 replaces. The scale is
    // stored without a root on purpose, for the check further down.
    SampleTags stored = analyzePath("/Lib/Bass 120.wav");
    stored.genre.set("techno", 1.0f, Source::User);
    stored.instrument = {};
    stored.instrument.source = Source::User; // cleared by the user
    stored.bright.set(0.4f, 1.0f, Source::User); // traits are not the user's to copy here
    stored.asked = 2;
    stored.heard = 1;
    stored.bpm.set(122, 0.7f, Source::Audio);
    stored.seconds.set(8.0f, 1.0f, Source::Audio);
    stored.scale.set("minor", 0.7f, Source::Audio);

    // A fresh analysis guesses the bass from the name again, so the cleared instrument must travel
    // as a cleared one and wipe that guess.
    SampleTags fresh = analyzePath(stored.path);
    // True tells that something of the user's was carried over. The asked mark comes along here,
    // while the heard mark and the measured values need adoptHeardFields.
    EXPECT_TRUE(adoptUserFields(fresh, stored));
    EXPECT_EQ(fresh.genre.value, "techno");
    EXPECT_FALSE(fresh.instrument.known());
    EXPECT_EQ(fresh.instrument.source, Source::User);
    EXPECT_FALSE(fresh.bright.known());
    EXPECT_EQ(fresh.asked, 2);

    adoptHeardFields(fresh, stored);
    EXPECT_EQ(fresh.heard, 1);
    EXPECT_EQ(fresh.bpm.value, 122) << "a weak name tempo gives way to a heard one";
    EXPECT_EQ(fresh.seconds.value, 8.0f);
    EXPECT_FALSE(fresh.scale.known()) << "a heard scale never comes without its heard root";

    // Two rows with nothing but guesses: no field is the user's, so the answer is false.
    SampleTags plain = analyzePath("/Lib/Other.wav");
    EXPECT_FALSE(adoptUserFields(plain, analyzePath("/Lib/Other.wav")));
    EXPECT_FALSE(askedCurrentQuestion(plain));
    plain.asked = 2;
    EXPECT_TRUE(askedCurrentQuestion(plain));
}

TEST(RowGuess, LengthAndTailHintTheKind)
{
    // Short sounds become one-shots and long ones loops, while 1.0 and 4.0 seconds both fall in
    // the undecided middle. Zero, negative and NaN lengths give no hint.
    const struct {
        double seconds;
        std::optional<Kind> kind;
    } lengths[] = {{0.5, Kind::OneShot}, {4.0, std::nullopt}, {1.0, std::nullopt}, {6.0, Kind::Loop},
        {0.0, std::nullopt}, {-1.0, std::nullopt}, {NAN, std::nullopt}};
    for (const auto& l : lengths) {
        SampleTags row;
        applyDurationHint(row, l.seconds);
        EXPECT_EQ(row.kind.value, l.kind) << l.seconds;
        if (l.kind) {
            EXPECT_FLOAT_EQ(row.kind.confidence, 0.65f);
            EXPECT_EQ(row.kind.source, Source::Duration);
        }
    }
    // Even a kind with a confidence of only 0.3 is kept, because the hint fills open fields and
    // does not compare confidences.
    SampleTags known;
    known.kind.set(Kind::OneShot, 0.3f, Source::Ai);
    applyDurationHint(known, 6.0);
    EXPECT_EQ(known.kind.value, Kind::OneShot);

    // The measure holds seconds, peak and tail level. Length decides first: 0.3 seconds is a
    // one-shot though its tail is at full peak, and 9 seconds is a loop though its tail is silent.
    // In between, the tail is weighed against the peak: 0.001 / 0.5 = 0.002 has died away, 0.1 /
    // 0.5 = 0.2 still sounds. A nearly silent sound gives no hint.
    const struct {
        TailMeasure m;
        std::optional<Kind> kind;
        float confidence;
        Source source;
    } tails[] = {
        {{2.0, 0.5f, 0.001f}, Kind::OneShot, 0.6f, Source::Audio},
        {{2.0, 0.5f, 0.1f}, Kind::Loop, 0.6f, Source::Audio},
        {{2.0, 0.00005f, 0.00001f}, std::nullopt, 0.0f, Source::Default},
        {{0.3, 0.5f, 0.5f}, Kind::OneShot, 0.65f, Source::Duration},
        {{9.0, 0.5f, 0.0f}, Kind::Loop, 0.65f, Source::Duration},
        {{0.0, 0.5f, 0.0f}, std::nullopt, 0.0f, Source::Default},
    };
    for (const auto& t : tails) {
        SampleTags row;
        applyAudioHint(row, t.m);
        EXPECT_EQ(row.kind.value, t.kind) << t.m.seconds << " " << t.m.tailRms;
        EXPECT_FLOAT_EQ(row.kind.confidence, t.confidence);
        EXPECT_EQ(row.kind.source, t.source);
    }
}

TEST(RowGuess, MeasureTailWindow)
{
    // 100 samples: 20 ms at 48 kHz would be 960, so the whole sound is the window.
    std::vector<float> shortSound(100, 0.5f);
    // Negative, so the peak must be taken from absolute values.
    shortSound[0] = -1.0f;
    const auto a = measureTail(shortSound.data(), shortSound.size(), 48000.0);
    EXPECT_FLOAT_EQ(a.peak, 1.0f);
    // With the whole sound as the window, the first sample counts too: (1 + 24.75) / 100 = 0.2575,
    // whose root is about 0.507.
    EXPECT_NEAR(a.tailRms, std::sqrt((1.0 + 99 * 0.25) / 100.0), 1e-6);
    EXPECT_DOUBLE_EQ(a.seconds, 100.0 / 48000.0);

    // 10 s: the last tenth (48,000 samples) is the window; a step just before it is not in it.
    std::vector<float> loud(480000, 0.0f);
    std::fill(loud.end() - 48000, loud.end(), 0.25f);
    // The window starts at index 432,000 and this is 431,999. A window one sample longer would
    // raise the tail level to about 0.25004, well beyond the tolerance of 1e-6, while the peak is
    // searched in the whole sound and does find it.
    loud[480000 - 48001] = 1.0f;
    const auto b = measureTail(loud.data(), loud.size(), 48000.0);
    EXPECT_FLOAT_EQ(b.peak, 1.0f);
    EXPECT_NEAR(b.tailRms, 0.25f, 1e-6);
    EXPECT_DOUBLE_EQ(b.seconds, 10.0);

    // No data, no samples and a rate of 0 or NaN give a zero measure, which applyAudioHint then
    // takes as no hint. The null pointer comes with a count of 10, so it must be checked before
    // reading.
    const auto none = measureTail(nullptr, 10, 48000.0);
    EXPECT_EQ(none.seconds, 0.0);
    EXPECT_EQ(measureTail(loud.data(), 0, 48000.0).peak, 0.0f);
    EXPECT_EQ(measureTail(loud.data(), 10, 0.0).seconds, 0.0);
    EXPECT_EQ(measureTail(loud.data(), 10, NAN).seconds, 0.0);
}

TEST(RowGuess, TracksAreLongFilesNotNamedAsLoops)
{
    // Only path and length are set and the kind stays open, so the loop in "Song_Loop" must be
    // read from the path by isTrack itself.
    const auto row = [](const std::string& path, float seconds) {
        SampleTags r;
        r.path = path;
        r.seconds.set(seconds, 1.0f, Source::Audio);
        return r;
    };
    EXPECT_FALSE(isTrack(row("/Songs/Song_Loop.wav", 90.0f)));
    EXPECT_TRUE(isTrack(row("/Songs/Song.wav", 90.0f)));
    EXPECT_FALSE(isTrack(row("/Songs/Song.wav", 30.0f)));

    // The user's play_as overrules the length both ways: 30 seconds becomes a track and 90 seconds
    // stays a sample.
    auto forced = row("/Songs/Song.wav", 30.0f);
    forced.play_as.set(PlayAs::Track, 1.0f, Source::User);
    EXPECT_TRUE(isTrack(forced));
    auto sample = row("/Songs/Song.wav", 90.0f);
    sample.play_as.set(PlayAs::Sample, 1.0f, Source::User);
    EXPECT_FALSE(isTrack(sample));

    auto userLoop = row("/Songs/Song.wav", 90.0f);
    userLoop.kind.set(Kind::Loop, 1.0f, Source::User);
    EXPECT_FALSE(isTrack(userLoop));
    auto storedLoop = row("/Songs/Song.wav", 90.0f);
    storedLoop.kind.set(Kind::Loop, 0.95f, Source::Ai); // only the name or the user can say loop here
    EXPECT_TRUE(isTrack(storedLoop));
}
