// The program's own stem model: soft spectral masks instead of a trained network.
//
// It reads the model folder's description ("model.json"), which states the model's inputs
// and outputs (name, element type, shape) and the mask settings, and refuses a folder whose
// interface is not the seam's. The masks split every time-frequency cell of the segment's
// spectrogram between the four sources so that they sum to one: the low band goes to bass;
// of the rest, what is percussive (a median across frequency beats a median across time)
// or high goes to drums; of what remains, the centre of the stereo image in the middle
// band goes to vocals and everything else to other. The masked spectrograms are the
// spectral estimates; the waveform estimates are silent, so each source is the inverse
// transform of its masked spectrogram.
#include "jorv/stems/StemModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace jorv::stems {

namespace {

namespace fs = std::filesystem;

constexpr const char* kModelFolder = "stem-masks.model";
constexpr const char* kDescription = "model.json";
constexpr const char* kSeamMessage = "the model's inputs and outputs are not the seam's (fp32, StemModel's shapes)";

struct MaskSettings {
    float bassFullHz = 100.0f;
    float bassZeroHz = 200.0f;
    float midFromHz = 150.0f;
    float midFullHz = 250.0f;
    float midEndHz = 4000.0f;
    float midZeroHz = 7000.0f;
    float highFromHz = 6000.0f;
    float highFullHz = 10000.0f;
    int medianFrames = 17;
    int medianBins = 17;
};

// 0 at or below a, 1 at or above b, a raised cosine between.
float rise(float f, float a, float b)
{
    if (f <= a)
        return 0.0f;
    if (f >= b)
        return 1.0f;
    return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * (f - a) / (b - a));
}

class MaskStemModel final : public StemModel {
public:
    MaskStemModel(std::string mixName, std::string specName, std::string specOutName, std::string timeOutName,
        const MaskSettings& settings)
        : mixName_(std::move(mixName))
        , specName_(std::move(specName))
        , specOutName_(std::move(specOutName))
        , timeOutName_(std::move(timeOutName))
        , settings_(settings)
        , mag_(kCells)
        , harmonic_(kCells)
        , centre_(kCells)
        , byFrame_(kCells)
        , percussiveByFrame_(kCells)
    {
        bass_.resize(kSpecBins);
        mid_.resize(kSpecBins);
        high_.resize(kSpecBins);
        for (int k = 0; k < kSpecBins; ++k) {
            const float f = static_cast<float>(k) * static_cast<float>(kModelRate) / 4096.0f;
            bass_[static_cast<std::size_t>(k)] = 1.0f - rise(f, settings.bassFullHz, settings.bassZeroHz);
            mid_[static_cast<std::size_t>(k)] = rise(f, settings.midFromHz, settings.midFullHz)
                * (1.0f - rise(f, settings.midEndHz, settings.midZeroHz));
            high_[static_cast<std::size_t>(k)] = rise(f, settings.highFromHz, settings.highFullHz);
        }
    }

    bool run(const SegmentIn& in, const SegmentOut& out, const std::atomic<bool>* cancel) override
    {
        const auto raised = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
        if (in.mix == nullptr || in.spec == nullptr || out.spec == nullptr || out.time == nullptr || raised())
            return false;
        try {
            separate(in.spec, out.spec);
            std::fill(out.time, out.time + elementsOf(kTimeOut), 0.0f);
        } catch (const std::exception& e) {
            detail::say(std::string("prediction threw ") + e.what());
            return false;
        }
        return !raised();
    }

    const char* name() const override { return "spectral-masks-cpu"; }

private:
    static constexpr std::size_t kCells = static_cast<std::size_t>(kSpecBins) * kSpecFrames;

    void separate(const float* spec, float* outSpec)
    {
        const float* lr = spec;
        const float* li = spec + kCells;
        const float* rr = spec + 2 * kCells;
        const float* ri = spec + 3 * kCells;
        for (std::size_t i = 0; i < kCells; ++i) {
            const float pl = lr[i] * lr[i] + li[i] * li[i];
            const float pr = rr[i] * rr[i] + ri[i] * ri[i];
            const float power = pl + pr;
            mag_[i] = std::isfinite(power) ? std::sqrt(0.5f * power) : 0.0f;
            // 1 where left and right agree (the centre), 0 hard to one side or out of phase.
            const float agree = power > 1e-30f ? 2.0f * (lr[i] * rr[i] + li[i] * ri[i]) / power : 1.0f;
            const float c = std::isfinite(agree) ? std::clamp(agree, 0.0f, 1.0f) : 0.0f;
            centre_[i] = c * c;
        }
        medians();
        for (int k = 0; k < kSpecBins; ++k) {
            const float bass = bass_[static_cast<std::size_t>(k)];
            const float mid = mid_[static_cast<std::size_t>(k)];
            const float high = high_[static_cast<std::size_t>(k)];
            for (int t = 0; t < kSpecFrames; ++t) {
                const std::size_t i = static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t);
                const float h = harmonic_[i] * harmonic_[i];
                const float pm
                    = percussiveByFrame_[static_cast<std::size_t>(t) * kSpecBins + static_cast<std::size_t>(k)];
                const float p = pm * pm;
                const float perc = h + p > 1e-30f ? p / (h + p) : 0.0f;
                const float rest = 1.0f - bass;
                const float drumsShare = perc + high - perc * high;
                const float drums = rest * drumsShare;
                const float left = rest - drums;
                const float vocals = left * mid * centre_[i];
                const float other = left - vocals;
                const float gains[kSources] = {drums, bass, other, vocals};
                for (int s = 0; s < kSources; ++s)
                    for (std::size_t plane = 0; plane < 4; ++plane) {
                        const float v = spec[plane * kCells + i];
                        outSpec[(static_cast<std::size_t>(s) * 4 + plane) * kCells + i]
                            = std::isfinite(v) ? gains[s] * v : 0.0f;
                    }
            }
        }
    }

    // Harmonic: median of each bin's magnitude across time; percussive: median of each
    // frame's magnitude across frequency. Windows are cut at the edges.
    void medians()
    {
        const int ht = std::max(0, settings_.medianFrames / 2);
        const int hk = std::max(0, settings_.medianBins / 2);
        window_.resize(static_cast<std::size_t>(2 * std::max(ht, hk) + 1));
        const auto median = [this](std::size_t n) {
            const auto mid = window_.begin() + static_cast<std::ptrdiff_t>(n / 2);
            std::nth_element(window_.begin(), mid, window_.begin() + static_cast<std::ptrdiff_t>(n));
            return *mid;
        };
        for (int k = 0; k < kSpecBins; ++k) {
            const float* row = mag_.data() + static_cast<std::size_t>(k) * kSpecFrames;
            for (int t = 0; t < kSpecFrames; ++t) {
                const int a = std::max(0, t - ht);
                const int b = std::min(kSpecFrames - 1, t + ht);
                std::copy(row + a, row + b + 1, window_.begin());
                harmonic_[static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t)]
                    = median(static_cast<std::size_t>(b - a + 1));
            }
        }
        // Across frequency on a frame-major copy, so each window is contiguous.
        for (int k = 0; k < kSpecBins; ++k)
            for (int t = 0; t < kSpecFrames; ++t)
                byFrame_[static_cast<std::size_t>(t) * kSpecBins + static_cast<std::size_t>(k)]
                    = mag_[static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t)];
        for (int t = 0; t < kSpecFrames; ++t) {
            const float* column = byFrame_.data() + static_cast<std::size_t>(t) * kSpecBins;
            float* out = percussiveByFrame_.data() + static_cast<std::size_t>(t) * kSpecBins;
            for (int k = 0; k < kSpecBins; ++k) {
                const int a = std::max(0, k - hk);
                const int b = std::min(kSpecBins - 1, k + hk);
                std::copy(column + a, column + b + 1, window_.begin());
                out[k] = median(static_cast<std::size_t>(b - a + 1));
            }
        }
    }

    std::string mixName_, specName_, specOutName_, timeOutName_;
    MaskSettings settings_;
    std::vector<float> mag_, harmonic_, centre_;
    std::vector<float> byFrame_, percussiveByFrame_; // frame-major: frame t, bin k at t·2048 + k
    std::vector<float> bass_, mid_, high_;
    std::vector<float> window_;
};

bool readText(const fs::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in) || in.eof();
}

// The first feature of a description list that is float32 with exactly the wanted shape.
std::string featureShaped(const nlohmann::json& list, const std::vector<std::int64_t>& shape)
{
    if (!list.is_array())
        return {};
    for (const auto& f : list) {
        if (!f.is_object())
            continue;
        const auto type = f.find("type");
        const auto dims = f.find("shape");
        const auto name = f.find("name");
        if (type == f.end() || !type->is_string() || type->get<std::string>() != "float32")
            continue;
        if (dims == f.end() || !dims->is_array() || dims->size() != shape.size())
            continue;
        bool same = true;
        for (std::size_t d = 0; d < shape.size() && same; ++d)
            same = (*dims)[d].is_number_integer() && (*dims)[d].get<std::int64_t>() == shape[d];
        if (same)
            return name != f.end() && name->is_string() ? name->get<std::string>() : std::string("?");
    }
    return {};
}

void readSetting(const nlohmann::json& masks, const char* key, float& value, float lo, float hi)
{
    const auto it = masks.find(key);
    if (it != masks.end() && it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v))
            value = static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    }
}

void readSetting(const nlohmann::json& masks, const char* key, int& value, int lo, int hi)
{
    const auto it = masks.find(key);
    if (it != masks.end() && it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v))
            value = static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    }
}

MaskSettings settingsOf(const nlohmann::json& doc)
{
    MaskSettings s;
    const auto it = doc.find("masks");
    if (it == doc.end() || !it->is_object())
        return s;
    const auto& m = *it;
    readSetting(m, "bassFullHz", s.bassFullHz, 0.0f, 22050.0f);
    readSetting(m, "bassZeroHz", s.bassZeroHz, 0.0f, 22050.0f);
    readSetting(m, "midFromHz", s.midFromHz, 0.0f, 22050.0f);
    readSetting(m, "midFullHz", s.midFullHz, 0.0f, 22050.0f);
    readSetting(m, "midEndHz", s.midEndHz, 0.0f, 22050.0f);
    readSetting(m, "midZeroHz", s.midZeroHz, 0.0f, 22050.0f);
    readSetting(m, "highFromHz", s.highFromHz, 0.0f, 22050.0f);
    readSetting(m, "highFullHz", s.highFullHz, 0.0f, 22050.0f);
    readSetting(m, "medianFrames", s.medianFrames, 1, 63);
    readSetting(m, "medianBins", s.medianBins, 1, 63);
    // Edges out of order would divide by nothing; keep every ramp at least 1 Hz wide.
    s.bassZeroHz = std::max(s.bassZeroHz, s.bassFullHz + 1.0f);
    s.midFullHz = std::max(s.midFullHz, s.midFromHz + 1.0f);
    s.midEndHz = std::max(s.midEndHz, s.midFullHz);
    s.midZeroHz = std::max(s.midZeroHz, s.midEndHz + 1.0f);
    s.highFullHz = std::max(s.highFullHz, s.highFromHz + 1.0f);
    return s;
}

std::unique_ptr<StemModel> load(const fs::path& folder)
{
    std::string text;
    if (!readText(folder / kDescription, text)) {
        detail::say("load failed", "the model folder has no readable model.json");
        return nullptr;
    }
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        detail::say("load failed", "model.json is not a JSON object");
        return nullptr;
    }
    const auto inputs = doc.find("inputs");
    const auto outputs = doc.find("outputs");
    const nlohmann::json none = nlohmann::json::array();
    const auto& in = inputs != doc.end() ? *inputs : none;
    const auto& out = outputs != doc.end() ? *outputs : none;
    const std::string mix = featureShaped(in, kMixShape);
    const std::string spec = featureShaped(in, kSpecShape);
    const std::string specOut = featureShaped(out, kSpecOut);
    const std::string timeOut = featureShaped(out, kTimeOut);
    if (mix.empty() || spec.empty() || specOut.empty() || timeOut.empty() || !in.is_array() || !out.is_array()
        || in.size() != 2 || out.size() != 2) {
        detail::say(kSeamMessage);
        return nullptr;
    }
    return std::make_unique<MaskStemModel>(mix, spec, specOut, timeOut, settingsOf(doc));
}

} // namespace

std::unique_ptr<StemModel> createCoreMLStemModel(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::error_code ec;
    const fs::path folder(path);
    if (!fs::is_directory(folder, ec))
        return nullptr;
    try {
        return load(folder);
    } catch (const std::exception& e) {
        detail::say(std::string("load threw ") + e.what());
        return nullptr;
    }
}

std::string stemModelPathIn(const std::string& resourcesFolder)
{
    if (resourcesFolder.empty())
        return {};
    std::error_code ec;
    const fs::path folder = fs::path(resourcesFolder) / kModelFolder;
    return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

std::string bundledStemModelPath()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return stemModelPathIn((exe.parent_path() / "resources").string());
}

} // namespace jorv::stems
