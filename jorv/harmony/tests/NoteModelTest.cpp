// The converted note model under ONNX Runtime answers what the published model answers:
// frames of its three planes for two fixed signals match the reference frames kept from the
// package's own TF.js run (fixtures/note-model-reference.txt, made by
// models/note_model_reference.js), a 440 Hz sine peaks at MIDI 69 in the note plane, and
// sessions with one and with four intra-op threads agree. It also proves that the model's
// result for a whole signal keeps the designed frame count and that a cancelled run leaves
// nothing.
#include "jorv/harmony/NoteModel.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace jorv::harmony;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The two signals of the reference run, one model window each.
std::vector<float> referenceSignal(const std::string& kind)
{
    std::vector<float> x(kWindowSamples);
    for (int i = 0; i < kWindowSamples; ++i) {
        const double t = i / 22050.0;
        double v = 0.0;
        if (kind == "sine440") {
            v = 0.5 * std::sin(2 * kPi * 440 * t);
        } else {
            for (int h = 1; h <= 6; ++h)
                v += 0.3 / h * std::sin(2 * kPi * 220 * h * t);
            if (i >= 20000)
                v += 0.4 * std::sin(2 * kPi * 329.6275569128699 * t);
        }
        x[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return x;
}

struct ReferenceRow {
    std::string kind;
    int frame = 0;
    std::string plane;
    std::vector<float> values;
};

std::vector<ReferenceRow> readReference()
{
    std::ifstream in(std::string(JORV_HARMONY_FIXTURES) + "/note-model-reference.txt");
    std::vector<ReferenceRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        ReferenceRow row;
        std::string frame, value;
        words >> row.kind >> frame >> row.plane;
        std::from_chars(frame.data(), frame.data() + frame.size(), row.frame);
        while (words >> value) {
            float v = 0.0f;
            std::from_chars(value.data(), value.data() + value.size(), v);
            row.values.push_back(v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Places the reference window so that the model's second window reads it exactly: window 1
// starts at padded position 36,164, that is at signal sample 32,324.
constexpr int kSecondWindowAt = 36164 - 3840;
constexpr int kSecondWindowFirstFrame = 142 - 15; // frame index of window row 0, window 1

std::vector<float> placedInSecondWindow(const std::vector<float>& window)
{
    std::vector<float> signal(static_cast<std::size_t>(kSecondWindowAt) + window.size(), 0.0f);
    std::copy(window.begin(), window.end(), signal.begin() + kSecondWindowAt);
    return signal;
}

const float* planeRow(const Posteriorgram& pg, const std::string& plane, int frame)
{
    if (plane == "note")
        return pg.note.data() + static_cast<std::size_t>(frame) * kNoteColumns;
    if (plane == "onset")
        return pg.onset.data() + static_cast<std::size_t>(frame) * kNoteColumns;
    return pg.contour.data() + static_cast<std::size_t>(frame) * kContourColumns;
}

} // namespace

TEST(NoteModelOrt, OpensAndMatchesThePublishedModelsFrames)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model) << "the embedded note model opens under ONNX Runtime";
    const auto reference = readReference();
    ASSERT_EQ(reference.size(), 18u) << "two signals, three frames, three planes";

    std::map<std::string, Posteriorgram> heard;
    for (const std::string kind : {"sine440", "mix"}) {
        const std::vector<float> signal = placedInSecondWindow(referenceSignal(kind));
        std::atomic<bool> cancel {false};
        ASSERT_TRUE(model->run(signal.data(), signal.size(), heard[kind], cancel));
    }
    for (const ReferenceRow& row : reference) {
        SCOPED_TRACE(row.kind + " frame " + std::to_string(row.frame) + " " + row.plane);
        const Posteriorgram& pg = heard[row.kind];
        const int frame = kSecondWindowFirstFrame + row.frame;
        ASSERT_LT(frame, pg.frames);
        const float* ours = planeRow(pg, row.plane, frame);
        float worst = 0.0f;
        for (std::size_t k = 0; k < row.values.size(); ++k)
            worst = std::max(worst, std::abs(ours[k] - row.values[k]));
        EXPECT_LT(worst, 2e-3f);
    }
}

TEST(NoteModelOrt, ASine440PeaksAtMidi69InTheNotePlane)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model);
    std::vector<float> sine(22050 * 3);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 440 * static_cast<double>(i) / 22050.0));
    Posteriorgram pg;
    std::atomic<bool> cancel {false};
    ASSERT_TRUE(model->run(sine.data(), sine.size(), pg, cancel));
    EXPECT_EQ(pg.frames, 258) << "three seconds: 3 × 86 frames";
    for (int f = 20; f < pg.frames - 20; f += 10) {
        const float* row = pg.note.data() + static_cast<std::size_t>(f) * kNoteColumns;
        const int loudest = static_cast<int>(std::max_element(row, row + kNoteColumns) - row);
        EXPECT_EQ(loudest + kLowestNote, 69) << "frame " << f;
        EXPECT_GT(row[loudest], 0.5f) << "frame " << f;
    }
    const auto notes = detail::notesFromPosteriorgram(pg, 0.5f, 0.3f, 5);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().pitch, 69);
    EXPECT_NEAR(notes.front().start, 0.0, 0.05);
    EXPECT_GT(notes.front().length, 2.8);
}

TEST(NoteModelOrt, OneAndFourIntraOpSessionsAgreeAndCancelLeavesNothing)
{
    auto one = NoteModel::create(1);
    auto four = NoteModel::create(4);
    ASSERT_TRUE(one && four);
    const std::vector<float> signal = placedInSecondWindow(referenceSignal("mix"));
    Posteriorgram a, b;
    std::atomic<bool> cancel {false};
    ASSERT_TRUE(one->run(signal.data(), signal.size(), a, cancel));
    ASSERT_TRUE(four->run(signal.data(), signal.size(), b, cancel));
    ASSERT_EQ(a.frames, b.frames);
    for (std::size_t i = 0; i < a.note.size(); ++i)
        ASSERT_NEAR(a.note[i], b.note[i], 1e-5f) << i;

    cancel = true;
    Posteriorgram c = a;
    EXPECT_FALSE(one->run(signal.data(), signal.size(), c, cancel));
    EXPECT_EQ(c.frames, 0);
    EXPECT_TRUE(c.note.empty() && c.onset.empty() && c.contour.empty());
}
