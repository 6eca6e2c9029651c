/*
 * Runs a neural network through ONNX Runtime and turns a decoded sample into a hearing. A session
 * is opened once on a shared environment, then each run lends it one window at a time through
 * `runWindowed`. `listenAudio` chains the steps: mono conversion, model, note decoding, finishing.
 * Standard exceptions raised while opening or running a session end here as a null pointer or
 * false, and cancelling is told apart from failing by reading the flag again.
 */
#include "jorv/harmony/NoteModel.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/OrtSupport.h"

#include <array>
#include <exception>

namespace jorv::harmony {

namespace {

// The process-wide environment of the note model sessions, made on first use.
Ort::Env* env()
{
    // A local static is initialized once even when several threads arrive together, and the result
    // is kept, including a null one. It lives until the process exits, so sessions can rely on it.
    static const std::unique_ptr<Ort::Env> e = ort::makeEnv("jorv-listener");
    return e.get();
}

constexpr const char* kInputName = "serving_default_input_2:0";
// Requested in this order: the note plane, the onset plane, the contour plane.
constexpr std::array<const char*, 3> kOutputNames {
    "StatefulPartitionedCall:1", "StatefulPartitionedCall:2", "StatefulPartitionedCall:0"};

class OrtNoteModel final : public NoteModel {
public:
    explicit OrtNoteModel(Ort::Session session)
        : session_(std::move(session))
    {
    }

    bool run(const float* samples, std::size_t count, Posteriorgram& out, const std::atomic<bool>& cancel) override
    {
        try {
            const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
            // Each shape must multiply out to the element count passed with its buffer: 43,844 for
            // the input, 172 × 88 = 15,136 for a note or onset plane, 172 × 264 = 45,408 for the
            // contour.
            const std::array<std::int64_t, 3> inputShape {1, kWindowSamples, 1};
            const std::array<std::int64_t, 3> planeShape {1, kWindowFrames, kNoteColumns};
            const std::array<std::int64_t, 3> contourShape {1, kWindowFrames, kContourColumns};
            const Ort::RunOptions options {nullptr};
            // Called once per window with the same four buffers, so each answer has to be copied
            // out before the next call overwrites it.
            auto runner = [&](const float* window, float* note, float* onset, float* contour) {
                // The tensors wrap the window and the three answer buffers: nothing is copied.
                const Ort::Value input = Ort::Value::CreateTensor<float>(
                    memory, const_cast<float*>(window), kWindowSamples, inputShape.data(), inputShape.size());
                // Must follow the order of `kOutputNames`. The note and onset planes have the same
                // shape, so swapping them would raise no error and only give wrong notes.
                std::array<Ort::Value, 3> outputs {
                    Ort::Value::CreateTensor<float>(memory, note,
                        static_cast<std::size_t>(kWindowFrames) * kNoteColumns, planeShape.data(), planeShape.size()),
                    Ort::Value::CreateTensor<float>(memory, onset,
                        static_cast<std::size_t>(kWindowFrames) * kNoteColumns, planeShape.data(), planeShape.size()),
                    Ort::Value::CreateTensor<float>(memory, contour,
                        static_cast<std::size_t>(kWindowFrames) * kContourColumns, contourShape.data(),
                        contourShape.size()),
                };
                session_.Run(options, &kInputName, &input, 1, kOutputNames.data(), outputs.data(), outputs.size());
                return true;
            };
            return detail::runWindowed(samples, count, runner, out, cancel);
        } catch (const std::exception&) {
            // An exception skips the resets inside `runWindowed`, so rows from earlier windows may
            // still be in `out`.
            out = Posteriorgram {};
            return false;
        }
    }

private:
    Ort::Session session_;
};

} // namespace

std::unique_ptr<NoteModel> NoteModel::create(int threads)
{
    Ort::Env* e = env();
    if (e == nullptr || nmpModelData() == nullptr || nmpModelSize() == 0)
        return nullptr;
    try {
        return std::make_unique<OrtNoteModel>(
            Ort::Session(*e, nmpModelData(), nmpModelSize(), ort::sessionOptions(threads)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace jorv::harmony

namespace jorv::harmony {

Hearing listenAudio(const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel, bool* modelFailed)
{
    // Cleared first, so the early returns for an empty or cancelled sample do not report a
    // failure.
    if (modelFailed != nullptr)
        *modelFailed = false;
    const std::vector<float> mono = detail::monoAt22050(sample);
    if (mono.empty() || cancel.load(std::memory_order_relaxed))
        return {};
    Posteriorgram pg;
    const bool ran = model.run(mono.data(), mono.size(), pg, cancel);
    // Comes before the test of `ran`, because `run` returns false for a cancel as well and that
    // must not count as a model failure.
    if (cancel.load(std::memory_order_relaxed))
        return {};
    if (!ran) {
        if (modelFailed != nullptr)
            *modelFailed = true;
        return {};
    }
    // More than 5 frames means at least 6, so the shortest note kept is about 70 ms.
    std::vector<NoteEvent> events = detail::notesFromPosteriorgram(pg, 0.5f, 0.3f, 5);
    // Measured on the original sample, not the resampled copy: 88,200 frames at 44,100 Hz give 2
    // seconds. A rate of zero gives 0 instead of a division by zero.
    const double seconds = sample.sampleRate > 0.0f ? sample.frames / static_cast<double>(sample.sampleRate) : 0.0;
    return detail::finishHearing(std::move(events), seconds, false);
}

} // namespace jorv::harmony
