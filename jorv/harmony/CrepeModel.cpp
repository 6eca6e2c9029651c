/*
 * Estimates the pitch of a single line from mono 16 kHz audio, with a neural network when one is
 * open and with pYIN otherwise. A session is opened from bytes in memory; crepeTrack cuts the
 * audio into normalised frames, runs them through it in batches and decodes each row of logits
 * into a frequency and a confidence. lineTrack sits on top and decides which tracker's result is
 * returned. Failures travel as null, false or an empty track, and the cancel flag is polled
 * between steps rather than inside a network run.
 */
#include "jorv/harmony/CrepeModel.h"

#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/MonoSample.h"
#include "jorv/harmony/OrtSupport.h"
#include "jorv/harmony/Pyin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace jorv::harmony {

namespace {

// The process-wide environment of the pitch model sessions, made on first use.
Ort::Env* env()
{
    // The static is initialised once, even with several threads calling. A null from makeEnv is
    // kept too and not tried again, which is why fromBytes checks the pointer.
    static const std::unique_ptr<Ort::Env> e = ort::makeEnv("jorv-crepe");
    return e.get();
}

constexpr double kCentsOffset = 1997.379408437619;

double centsOf(int bin)
{
    return 20.0 * bin + kCentsOffset;
}

// Owns its session and turns exceptions from the runtime into a plain false, so callers of run
// need no handler of their own.
class OrtCrepeModel final : public CrepeModel {
public:
    explicit OrtCrepeModel(Ort::Session session)
        : session_(std::move(session))
    {
    }

    bool run(const float* frames, int n, float* out, const std::atomic<bool>& cancel) override
    {
        if (n <= 0 || frames == nullptr || out == nullptr || cancel.load(std::memory_order_relaxed))
            return false;
        try {
            const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
            const std::array<std::int64_t, 2> shape {n, kCrepeFrame};
            // The tensor wraps the caller's buffer without copying it, so `frames` must stay alive
            // and unchanged until the run returns. The cast is there because the API takes a
            // non-const pointer even for an input.
            const Ort::Value input = Ort::Value::CreateTensor<float>(memory, const_cast<float*>(frames),
                static_cast<std::size_t>(n) * kCrepeFrame, shape.data(), shape.size());
            const char* inputName = "frames";
            const char* outputName = "logits";
            std::vector<Ort::Value> results
                = session_.Run(Ort::RunOptions {nullptr}, &inputName, &input, 1, &outputName, 1);
            if (results.size() != 1 || !results[0].IsTensor())
                return false;
            // A model of another shape would be read past its end: refuse it.
            const auto info = results[0].GetTensorTypeAndShapeInfo();
            const std::vector<std::int64_t> got = info.GetShape();
            if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || got.size() != 2 || got[0] != n
                || got[1] != kCrepeBins)
                return false;
            const float* logits = results[0].GetTensorData<float>();
            std::copy(logits, logits + static_cast<std::size_t>(n) * kCrepeBins, out);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    Ort::Session session_;
};

} // namespace

const void* crepeModelData()
{
    return nullptr;
}
std::size_t crepeModelSize()
{
    return 0;
}

std::unique_ptr<CrepeModel> CrepeModel::create(int threads)
{
    // With no embedded bytes this yields null, which lineTrack accepts as a model.
    return fromBytes(crepeModelData(), crepeModelSize(), threads);
}

std::unique_ptr<CrepeModel> CrepeModel::fromBytes(const void* bytes, std::size_t size, int threads)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    Ort::Env* e = env();
    if (e == nullptr)
        return nullptr;
    try {
        // Opening a session throws on bytes the runtime cannot load; the handler below turns that
        // into the same null as missing bytes.
        return std::make_unique<OrtCrepeModel>(Ort::Session(*e, bytes, size, ort::sessionOptions(threads)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<float> mono16k(const SampleData& sample)
{
    // Uses pYIN's own rate, so the same samples can feed either tracker in lineTrack.
    return monoAt(sample, kPyinRate);
}

PitchTrack crepeTrack(const std::vector<float>& samples, CrepeModel& model, const std::atomic<bool>& cancel)
{
    const std::size_t count = samples.size();
    // A remainder shorter than one hop adds no frame: 16000 samples give 100 frames, 250 give 1.
    // Empty input still gives one frame, made of zeros.
    const std::size_t frames = std::max<std::size_t>(count / kCrepeHop, 1);
    PitchTrack track;
    track.hop = 0.01;
    track.offset = 0.0;
    track.f0.assign(frames, 0.0f);
    track.confidence.assign(frames, 0.0f);

    std::vector<float> batch(static_cast<std::size_t>(kCrepeBatch) * kCrepeFrame);
    std::vector<float> logits(static_cast<std::size_t>(kCrepeBatch) * kCrepeBins);
    std::array<float, kCrepeBins> activation {};
    // The last batch may be short: 600 frames run as 256, 256 and 88. The buffers keep their full
    // size, and only the first n rows of each hold data for the current batch.
    for (std::size_t first = 0; first < frames; first += kCrepeBatch) {
        if (cancel.load(std::memory_order_relaxed))
            return {};
        const int n = static_cast<int>(std::min<std::size_t>(kCrepeBatch, frames - first));
        for (int j = 0; j < n; ++j) {
            float* frame = batch.data() + static_cast<std::size_t>(j) * kCrepeFrame;
            // Centred on sample 160 × k; zeros outside the audio.
            const long long start
                = static_cast<long long>(first + static_cast<std::size_t>(j)) * kCrepeHop - kCrepeFrame / 2;
            for (int i = 0; i < kCrepeFrame; ++i) {
                const long long at = start + i;
                frame[i] = at >= 0 && at < static_cast<long long>(count) ? samples[static_cast<std::size_t>(at)] : 0.0f;
            }
            double sum = 0.0;
            for (int i = 0; i < kCrepeFrame; ++i)
                sum += frame[i];
            const double mean = sum / kCrepeFrame;
            double squares = 0.0;
            for (int i = 0; i < kCrepeFrame; ++i) {
                const double centred = frame[i] - mean;
                squares += centred * centred;
            }
            // Each frame is brought to zero mean and unit deviation. The floor prevents a division
            // by zero on silence or a constant level, where the frame becomes zeros.
            const double deviation = std::max(std::sqrt(squares / kCrepeFrame), 1e-8);
            for (int i = 0; i < kCrepeFrame; ++i)
                frame[i] = static_cast<float>((frame[i] - mean) / deviation);
        }
        // One failed batch drops the whole track, including the frames already decoded, so a
        // caller does not mistake a part for the full line.
        if (!model.run(batch.data(), n, logits.data(), cancel))
            return {};
        for (int j = 0; j < n; ++j) {
            const float* row = logits.data() + static_cast<std::size_t>(j) * kCrepeBins;
            int strongest = 0;
            for (int b = 0; b < kCrepeBins; ++b) {
                // A sigmoid maps each logit to between 0 and 1. Bin 0 is written before the first
                // comparison, so nothing left from the previous row is compared. On a tie the
                // lower bin stays the strongest.
                activation[static_cast<std::size_t>(b)] = 1.0f / (1.0f + std::exp(-row[b]));
                if (activation[static_cast<std::size_t>(b)] > activation[static_cast<std::size_t>(strongest)])
                    strongest = b;
            }
            double weighted = 0.0, total = 0.0;
            // Averages the cents of up to nine bins around the peak, weighted by activation, which
            // places the pitch between the 20-cent steps. The window is cut at the edges: a peak
            // at bin 2 uses bins 0 to 6.
            for (int b = std::max(strongest - 4, 0); b <= std::min(strongest + 4, kCrepeBins - 1); ++b) {
                weighted += activation[static_cast<std::size_t>(b)] * centsOf(b);
                total += activation[static_cast<std::size_t>(b)];
            }
            const std::size_t k = first + static_cast<std::size_t>(j);
            track.confidence[k] = activation[static_cast<std::size_t>(strongest)];
            // Converts cents above 10 Hz to hertz: bin 0 alone, at about 1997.38 cents, gives
            // about 31.7 Hz. The pitch is written however low the confidence is, so readers must
            // weigh the two together. The zero case covers activations that have all underflowed.
            track.f0[k] = total > 0.0 ? static_cast<float>(10.0 * std::exp2(weighted / total / 1200.0)) : 0.0f;
        }
    }
    return track;
}

PitchTrack lineTrack(const std::vector<float>& samples, CrepeModel* model, double fmin, const std::atomic<bool>& cancel)
{
    if (cancel.load(std::memory_order_relaxed))
        return {};
    if (model != nullptr) {
        PitchTrack track = crepeTrack(samples, *model, cancel);
        // An empty track can mean cancelled or failed. The flag is read again here so that a
        // cancelled call does not go on to the pYIN pass.
        if (cancel.load(std::memory_order_relaxed))
            return {};
        if (!track.f0.empty())
            return track;
        // The model failed: hear the line with pYIN rather than not at all.
    }
    PitchTrack track = pyinTrack(samples, fmin);
    // pyinTrack is not given the flag, so a cancel during it takes effect only once it has
    // finished, and its result is then dropped.
    if (cancel.load(std::memory_order_relaxed))
        return {};
    return track;
}

} // namespace jorv::harmony
