/*
 * Tests that a stem model loads only from a folder whose model.json describes the expected
 * features, and that a run gives four estimates which add up to the input. The loading tests write
 * small descriptions into temporary folders and compare the captured log with exact text. The run
 * tests share one model loaded from the shipped resources, while each test gets fresh buffers.
 * They fill the spectrum directly or through SegmentDsp, then read the sources one after another
 * from the output. Two of them also load a second model from an edited copy of the shipped
 * description, with one refinement switched off, and compare the errors of both.
 */
#include "jorv/stems/StemModel.h"
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/tests/SeparationFixture.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace jorv::stems {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;

const char* kSeam = "STEMS coreml: the model's inputs and outputs are not the seam's (fp32, StemModel's shapes)";

// Builds one JSON object for a feature list. Name and type are put between quotes, but the shape
// goes in bare, so it must already be valid JSON such as [1, 2, 343980].
std::string feature(const std::string& name, const std::string& type, const std::string& shape)
{
    return R"({"name": ")" + name + R"(", "type": ")" + type + R"(", "shape": )" + shape + "}";
}

const std::string kMix = feature("mix", "float32", "[1, 2, 343980]");
const std::string kSpec = feature("spec", "float32", "[1, 4, 2048, 336]");
const std::string kSpecOutF = feature("spec_out", "float32", "[1, 4, 4, 2048, 336]");
const std::string kTimeOutF = feature("time_out", "float32", "[1, 4, 2, 343980]");

// A model folder whose description is `text` (no file at all when null).
fs::path modelFolder(const jorv::test::TempDir& dir, const char* text)
{
    // The temporary stream in the write below closes at the end of its statement, so model.json is
    // complete on disk before the folder is handed to a loader.
    const fs::path folder = dir / "stem-masks.model";
    fs::create_directories(folder);
    if (text != nullptr)
        std::ofstream(folder / "model.json") << text;
    return folder;
}

// Joins ready-made feature objects into a whole description. Several features must arrive already
// separated by commas, since nothing is added between them here.
std::string description(const std::string& inputs, const std::string& outputs)
{
    return R"({"inputs": [)" + inputs + R"(], "outputs": [)" + outputs + "]}";
}

TEST(StemModelLoad, PathsThatAreNotAModelFolderGiveNoModelAndNoLogLine)
{
    jorv::test::TempDir dir;
    std::ofstream(dir / "plain-file") << "x";
    LogCapture log;
    // An empty path, a missing one and a plain file all count as "no model here", which is silent.
    // A folder that exists but cannot be loaded is a failure and does log, as the tests below
    // expect.
    for (const std::string& path : {std::string(), (dir / "missing").string(), (dir / "plain-file").string()}) {
        EXPECT_EQ(createCoreMLStemModel(path), nullptr) << path;
        EXPECT_EQ(makeCoreMLStemFactory(path)(), nullptr) << path;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(StemModelLoad, DescriptionsAreCheckedAgainstTheSeam)
{
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        std::string line;
    };
    // The three escaped bytes are the UTF-8 form of a long dash. The space after them also ends
    // the last hex escape, which would otherwise take in any hex digits that follow.
    const std::string loadFailed = "STEMS coreml: load failed \xE2\x80\x94 ";
    // Order of features is free, but type, extent and number must match. The last case is valid
    // JSON with fields of the wrong kind, so it must be turned down for its features and not as
    // unreadable text.
    const std::vector<Case> cases {
        {"the seam exactly", description(kMix + "," + kSpec, kSpecOutF + "," + kTimeOutF), true, ""},
        {"features in another order", description(kSpec + "," + kMix, kTimeOutF + "," + kSpecOutF), true, ""},
        {"float16 inputs",
            description(feature("mix", "float16", "[1, 2, 343980]") + "," + kSpec, kSpecOutF + "," + kTimeOutF), false,
            kSeam},
        {"a third output of a matching shape",
            description(kMix + "," + kSpec, kSpecOutF + "," + kTimeOutF + "," + kTimeOutF), false, kSeam},
        {"a wrong extent",
            description(feature("mix", "float32", "[1, 2, 343981]") + "," + kSpec, kSpecOutF + "," + kTimeOutF), false,
            kSeam},
        {"no outputs", R"({"inputs": [)" + kMix + "," + kSpec + "]}", false, kSeam},
        {"not JSON", "{ nope", false, loadFailed + "model.json is not a JSON object"},
        {"hostile fields", R"({"inputs": 7, "outputs": {"a": []}, "masks": {"medianBins": 1e308}})", false, kSeam},
    };
    for (const auto& c : cases) {
        // Folder and log capture are made anew for each case, so the line count below belongs to
        // this description alone.
        jorv::test::TempDir dir;
        const auto folder = modelFolder(dir, c.text.c_str());
        LogCapture log;
        const auto model = makeCoreMLStemFactory(folder.string())();
        EXPECT_EQ(model != nullptr, c.loads) << c.what;
        const auto lines = log.lines();
        if (c.loads) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            // This has to stop the test on a mismatch, because the next line reads the first entry
            // and an empty log has none.
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0], c.line) << c.what;
        }
    }
}

// With null text the folder is created but stays empty. That separates this case from a missing
// path: here one line must be logged.
TEST(StemModelLoad, AFolderWithoutADescriptionFailsToLoad)
{
    jorv::test::TempDir dir;
    const auto folder = modelFolder(dir, nullptr);
    LogCapture log;
    EXPECT_EQ(createCoreMLStemModel(folder.string()), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "STEMS coreml: load failed \xE2\x80\x94 the model folder has no readable model.json");
}

TEST(StemModelLoad, TheShippedModelIsFoundInTheResourcesAndLoads)
{
    jorv::test::TempDir empty;
    // A folder without the model and an empty folder name both give an empty path, which
    // createCoreMLStemModel in turn answers with null and no log line.
    EXPECT_EQ(stemModelPathIn(empty.path().string()), "");
    EXPECT_EQ(stemModelPathIn(""), "");
    const std::string path = stemModelPathIn(test::kShippedResources);
    ASSERT_FALSE(path.empty());
    LogCapture log;
    const auto model = makeCoreMLStemFactory(path)();
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->name(), "spectral-masks-cpu");
    EXPECT_TRUE(log.lines().empty());
}

// The model is loaded once for the suite, but GoogleTest builds a new fixture object for each
// test, so changes to the buffers never reach the next one. Inputs start silent. Outputs start at
// 7, a value that shows whether a run has written to them.
class StemModelRun : public ::testing::Test {
protected:
    // Ownership passes from the smart pointer to the static raw pointer, which TearDownTestSuite
    // deletes. If loading fails the pointer stays null, so each test asserts on it before use.
    static void SetUpTestSuite() { model_ = createCoreMLStemModel(stemModelPathIn(test::kShippedResources)).release(); }
    static void TearDownTestSuite()
    {
        delete model_;
        model_ = nullptr;
    }
    static StemModel* model_;

    std::vector<float> mix = std::vector<float>(elementsOf(kMixShape), 0.0f);
    std::vector<float> spec = std::vector<float>(elementsOf(kSpecShape), 0.0f);
    std::vector<float> specOut = std::vector<float>(elementsOf(kSpecOut), 7.0f);
    std::vector<float> timeOut = std::vector<float>(elementsOf(kTimeOut), 7.0f);
};

StemModel* StemModelRun::model_ = nullptr;

TEST_F(StemModelRun, RefusesNullBuffersAndARaisedFlagWithoutTouchingTheOutputs)
{
    ASSERT_NE(model_, nullptr);
    LogCapture log;
    std::atomic<bool> cancel {true};
    // The buffers are all valid here, so only the raised flag can cause the refusal. The two calls
    // after it pass no flag and fail on a null input and a null output instead.
    EXPECT_FALSE(model_->run({mix.data(), spec.data()}, {specOut.data(), timeOut.data()}, &cancel));
    EXPECT_FALSE(model_->run({nullptr, spec.data()}, {specOut.data(), timeOut.data()}, nullptr));
    EXPECT_FALSE(model_->run({mix.data(), spec.data()}, {specOut.data(), nullptr}, nullptr));
    EXPECT_EQ(specOut.front(), 7.0f);
    EXPECT_EQ(timeOut.back(), 7.0f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StemModelRun, TheFourSpectralEstimatesSumToTheInputAndNothingIsNotFinite)
{
    ASSERT_NE(model_, nullptr);
    std::uint32_t seed = 12345;
    for (auto& v : spec) {
        // Unsigned arithmetic wraps modulo 2^32, which gives the same noise on every run. Read as
        // a signed number and divided by 2^31, each value lies between -1 and 1.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
    }
    // Cells that are not finite must count as zero: the four estimates at 17 and 99 have to sum to
    // 0, as the expected value below spells out.
    spec[17] = std::numeric_limits<float>::quiet_NaN();
    spec[99] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(model_->run({mix.data(), spec.data()}, {specOut.data(), timeOut.data()}, nullptr));
    const std::size_t n = spec.size();
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int s = 0; s < kSources; ++s) {
            // Each source fills a block as long as the whole input spectrum, so cell i of source s
            // lies at s * n + i.
            const float v = specOut[static_cast<std::size_t>(s) * n + i];
            ASSERT_TRUE(std::isfinite(v)) << i;
            sum += v;
        }
        const float want = std::isfinite(spec[i]) ? spec[i] : 0.0f;
        worst = std::max(worst, static_cast<double>(std::fabs(sum - want)));
    }
    EXPECT_LT(worst, 1e-5);
    for (const float v : timeOut)
        ASSERT_EQ(v, 0.0f);
}

// A mono segment (both channels alike) whose cells are very quiet: the stereo filter's
// determinant of such a cell is below the smallest float, and its inverse must not make
// the estimates infinite or NaN.
TEST_F(StemModelRun, QuietCellsOfAMonoSegmentGiveFiniteEstimatesThatSumToThem)
{
    ASSERT_NE(model_, nullptr);
    const std::size_t cells = static_cast<std::size_t>(kSpecBins) * kSpecFrames;
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < cells; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Powers of such cells are around 1e-21, and a product of two of them around 1e-42, far
        // under the smallest normal float of about 1.2e-38.
        const float re = 3e-11f * static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
        seed = seed * 1664525u + 1013904223u;
        const float im = 3e-11f * static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
        // The four planes are left real, left imaginary, right real and right imaginary, each of
        // kSpecBins * kSpecFrames cells. Writing planes 0 and 2 alike, and 1 and 3 alike, makes
        // the segment mono.
        spec[i] = spec[2 * cells + i] = re;
        spec[cells + i] = spec[3 * cells + i] = im;
    }
    ASSERT_TRUE(model_->run({mix.data(), spec.data()}, {specOut.data(), timeOut.data()}, nullptr));
    const std::size_t n = spec.size();
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int s = 0; s < kSources; ++s) {
            const float v = specOut[static_cast<std::size_t>(s) * n + i];
            ASSERT_TRUE(std::isfinite(v)) << i;
            sum += v;
        }
        worst = std::max(worst, static_cast<double>(std::fabs(sum - spec[i])));
    }
    // The bound has to shrink with the signal. The 1e-5 of the test above would pass here even if
    // every estimate were zero, since the input itself stays near 3e-11.
    EXPECT_LT(worst, 1e-14);
}

// A steady centred tone in the first two thirds of the segment and a tone on the left alone
// in the same bins in the last two, each turning its own phase from frame to frame. Where
// both sound, the shares alone give the voice (vocals) part of the left tone; the stereo
// refinement knows each one's image from the frames where it sounds alone and splits the
// cells by side.
TEST_F(StemModelRun, TheStereoImageKeepsAToneOnOneSideOutOfTheCentredVoice)
{
    ASSERT_NE(model_, nullptr);
    jorv::test::TempDir dir;
    std::string text;
    {
        std::ifstream in(fs::path(stemModelPathIn(test::kShippedResources)) / "model.json");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The text must match to the character, all 12 of them, for the replacement to keep the JSON
    // whole. The assertion stops the test if the shipped description no longer holds it, as both
    // models would then be the same.
    const auto spatial = text.find("\"spatial\": 1");
    ASSERT_NE(spatial, std::string::npos);
    text.replace(spatial, 12, "\"spatial\": 0");
    const auto sharesOnly = createCoreMLStemModel(modelFolder(dir, text.c_str()).string());
    ASSERT_NE(sharesOnly, nullptr);

    const std::size_t cells = static_cast<std::size_t>(kSpecBins) * kSpecFrames;
    std::vector<float> voice(spec.size(), 0.0f); // the centred tone alone
    const float lobe[3] = {0.5f, 1.0f, 0.5f};
    for (int t = 0; t < kSpecFrames; ++t)
        for (int d = 0; d < 3; ++d) {
            // A plane is stored row by row, one row of kSpecFrames cells per bin, so the tone
            // covers bins 60 to 62 with the middle one strongest.
            const std::size_t i = static_cast<std::size_t>(60 + d) * kSpecFrames + static_cast<std::size_t>(t);
            const double a = 0.3 * t, b = 0.7 * t + 1.0;
            const float cr = lobe[d] * static_cast<float>(std::cos(a)), ci = lobe[d] * static_cast<float>(std::sin(a));
            // With 336 frames the voice sounds in frames 0 to 223 and the left tone in 112 to 335.
            // They overlap in 112 to 223, and each has 112 frames to itself.
            if (t < 2 * kSpecFrames / 3) {
                voice[i] = cr, voice[cells + i] = ci, voice[2 * cells + i] = cr, voice[3 * cells + i] = ci;
                spec[i] = cr, spec[cells + i] = ci, spec[2 * cells + i] = cr, spec[3 * cells + i] = ci;
            }
            if (t >= kSpecFrames / 3) {
                spec[i] += lobe[d] * static_cast<float>(std::cos(b));
                spec[cells + i] += lobe[d] * static_cast<float>(std::sin(b));
            }
        }
    // Error of the vocals relative to the energy of the centred tone: 0 is a perfect estimate, and
    // silence would score 1. Both runs write to the same output buffer, so the ratio is taken
    // before the next run replaces it.
    const auto vocalsError = [&](StemModel& model) {
        EXPECT_TRUE(model.run({mix.data(), spec.data()}, {specOut.data(), timeOut.data()}, nullptr));
        const float* vocals = specOut.data() + static_cast<std::size_t>(kSourceVocals) * spec.size();
        return test::errorEnergy(vocals, voice.data(), spec.size()) / test::energy(voice.data(), voice.size());
    };
    const double refined = vocalsError(*model_);
    const double shares = vocalsError(*sharesOnly);
    EXPECT_LT(refined, 0.7 * shares) << refined << " against " << shares;
}

// A held bass note (A1) under a machine kick every 0.3 s whose low body rings on until the
// next: to the medians the ringing is held, as much as the note. The kick's template,
// learned from what its onsets add, hands more of the body to the drums than the medians
// alone do (kickTopHz 0), and none of the held note.
TEST_F(StemModelRun, AKickRingingOnUnderAHeldBassNoteIsTheDrums)
{
    ASSERT_NE(model_, nullptr);
    jorv::test::TempDir dir;
    std::string text;
    {
        std::ifstream in(fs::path(stemModelPathIn(test::kShippedResources)) / "model.json");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto kick = text.find("\"kickTopHz\": ");
    ASSERT_NE(kick, std::string::npos);
    // Whatever number the key has is replaced, from the key up to the next comma. The key
    // therefore needs another field after it in the description.
    text.replace(kick, text.find(',', kick) - kick, "\"kickTopHz\": 0");
    const auto noTemplate = createCoreMLStemModel(modelFolder(dir, text.c_str()).string());
    ASSERT_NE(noTemplate, nullptr);

    const std::size_t n = kSegmentFrames;
    std::vector<float> kicks(2 * n, 0.0f), segment(2 * n, 0.0f);
    const double rate = kModelRate, beat = 0.3;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double since = std::fmod(t, beat);
        const int hit = static_cast<int>(t / beat);
        // The body falls from 90 to 48 Hz; its phase is the integral of that glide.
        const double glide = 48.0 * since + 42.0 * 0.03 * (1.0 - std::exp(-since / 0.03));
        // The body fades with a time constant of 0.15 s, so at the next hit, 0.3 s on, it still
        // has e^-2 or about 14% of its level: 0.07 beside a bass of 0.2.
        const double body = 0.5 * std::exp(-since / 0.15) * std::sin(2.0 * std::numbers::pi * glide);
        const double click = since < 0.002 ? 0.3 * std::sin(std::numbers::pi * since / 0.002) : 0.0;
        // Hits cycle through three levels, 0.8, 0.9 and 1.0. For hit 1, 7 % 3 is 1 and the gain is
        // 0.8 + 0.2 / 2 = 0.9.
        const double gain = 0.8 + 0.2 * ((hit * 7) % 3) / 2.0;
        const auto k = static_cast<float>(gain * (body + click));
        const auto bass = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * 55.0 * t));
        kicks[i] = kicks[n + i] = k;
        segment[i] = segment[n + i] = k + bass;
    }
    detail::SegmentDsp transform;
    std::vector<float> kickSpec(spec.size());
    // The kicks alone go through the same transform as the full segment, so the drums can be
    // compared with them cell by cell.
    transform.stft(kicks.data(), kickSpec.data());
    transform.stft(segment.data(), spec.data());
    // The drums' error against the kick alone, in the bins below 200 Hz (the planes' first
    // rows), where the body rings.
    const std::size_t cells = static_cast<std::size_t>(kSpecBins) * kSpecFrames;
    // Bins are kModelRate / 4096 Hz apart, and the cast drops the fraction. At a rate of 44,100,
    // 200 Hz would be 18.6 bins, hence 18 rows of kSpecFrames cells from the start of each plane.
    const std::size_t low = static_cast<std::size_t>(200.0 / (kModelRate / 4096.0)) * kSpecFrames;
    const auto drumsError = [&](StemModel& model) {
        EXPECT_TRUE(model.run({mix.data(), spec.data()}, {specOut.data(), timeOut.data()}, nullptr));
        const float* drums = specOut.data() + static_cast<std::size_t>(kSourceDrums) * spec.size();
        double error = 0.0, kick = 0.0;
        for (std::size_t plane = 0; plane < 4; ++plane) {
            error += test::errorEnergy(drums + plane * cells, kickSpec.data() + plane * cells, low);
            kick += test::energy(kickSpec.data() + plane * cells, low);
        }
        return error / kick;
    };
    const double withTemplate = drumsError(*model_);
    const double without = drumsError(*noTemplate);
    EXPECT_LT(withTemplate, 0.95 * without) << withTemplate << " against " << without;
}

} // namespace
} // namespace jorv::stems
