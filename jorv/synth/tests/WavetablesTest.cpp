/*
 * Measures the shared wavetables and compares what they contain with known spectra and shapes. A
 * test takes a table through tables(), turns it into harmonic amplitudes with harmonics(), which
 * rests on the recursive transform(), and compares them with closed-form values or with another
 * table. Most spectral checks are ratios to harmonic 1, so the factor that scales a set to its
 * peak cancels out. Sets are named either by their constants or through bank(), which takes a bank
 * and a frame. The tables are only read, so the tests do not depend on their order.
 */
#include "jorv/synth/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

using jorv::synth::Wavetables;

namespace {

constexpr int kN = Wavetables::kTableLength;
constexpr double kPi = std::numbers::pi;

// A recursive transform of our own, written apart from the one that builds the tables,
// to look at what the tables contain.
void transform(std::vector<std::complex<double>>& a)
{
    // The length must be a power of two, since every pass halves it until single elements remain.
    const std::size_t n = a.size();
    if (n == 1)
        return;
    std::vector<std::complex<double>> even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    transform(even);
    transform(odd);
    // The factor for k + n / 2 is the negative of the one for k, so one product serves both halves
    // of the result.
    for (std::size_t k = 0; k < n / 2; ++k) {
        const std::complex<double> t
            = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n)) * odd[k];
        a[k] = even[k] + t;
        a[k + n / 2] = even[k] - t;
    }
}

// Amplitude of every harmonic 0..1024 of one table (harmonic 0 is the mean).
std::vector<double> harmonics(const float* table)
{
    std::vector<std::complex<double>> a(kN);
    for (int i = 0; i < kN; ++i)
        a[static_cast<std::size_t>(i)] = table[i];
    transform(a);
    std::vector<double> amp(kN / 2 + 1);
    // A sine of amplitude A gives a bin of size A * kN / 2, while a constant A gives A * kN, hence
    // the separate divisor for harmonic 0.
    for (int h = 0; h <= kN / 2; ++h)
        amp[static_cast<std::size_t>(h)] = std::abs(a[static_cast<std::size_t>(h)]) / (h == 0 ? kN : kN / 2);
    return amp;
}

// Looks at one cycle of kN samples and leaves out the closing sample. A NaN goes unnoticed here,
// because std::max(p, NaN) keeps p.
float peak(const float* table)
{
    float p = 0.0f;
    for (int i = 0; i < kN; ++i)
        p = std::max(p, std::abs(table[i]));
    return p;
}

class WavetablesTest : public ::testing::Test {
protected:
    static const Wavetables& tables() { return *Wavetables::shared(); }
    static int bank(int b, int f) { return Wavetables::bankSet(b, f); }

    // Compares the closing sample too. A failed ASSERT leaves only this helper, so the calling
    // test carries on with its next check.
    static void expectSameTables(int setA, int setB)
    {
        for (int level = 0; level < Wavetables::kLevels; ++level) {
            const float* a = tables().table(setA, level);
            const float* b = tables().table(setB, level);
            for (int i = 0; i < Wavetables::kStride; ++i)
                ASSERT_NEAR(a[i], b[i], 1e-6f) << "sets " << setA << ", " << setB << " level " << level << " at " << i;
        }
    }

    // The harmonics of a table above `floor` relative to its strongest one.
    static std::set<int> audibleHarmonics(int set, int level, double floor = 1e-4)
    {
        // The mean takes part as harmonic 0, so a table with DC above the floor would show a 0 in
        // the set.
        const auto amp = harmonics(tables().table(set, level));
        const double top = *std::max_element(amp.begin(), amp.end());
        std::set<int> out;
        for (std::size_t h = 0; h < amp.size(); ++h)
            if (amp[h] > floor * top)
                out.insert(static_cast<int>(h));
        return out;
    }
};

} // namespace

TEST_F(WavetablesTest, LayoutAndSize)
{
    // 51 sets of 10 levels with 2049 samples each: 51 * 10 * 2049 = 1044990.
    EXPECT_EQ(tables().samples.size(), 1044990u);
    EXPECT_EQ(Wavetables::kSets, 51);
    EXPECT_EQ(Wavetables::offset(1, 0), 10u * 2049u);
    EXPECT_EQ(Wavetables::offset(50, 9), 1044990u - 2049u);
    // Three single sets come first, then the banks with eight frames each, so bank 5 frame 7 is 3
    // + 5 * 8 + 7 = 50.
    EXPECT_EQ(Wavetables::bankSet(0, 0), 3);
    EXPECT_EQ(Wavetables::bankSet(5, 7), 50);
    const int expected[] = {512, 256, 128, 64, 32, 16, 8, 4, 2, 1};
    for (int level = 0; level < Wavetables::kLevels; ++level)
        EXPECT_EQ(Wavetables::harmonicsAt(level), expected[level]);
    EXPECT_EQ(Wavetables::shared(), Wavetables::shared()) << "one process-wide instance";
}

TEST_F(WavetablesTest, EveryTableIsScaledClosedAndFreeOfDc)
{
    for (int set = 0; set < Wavetables::kSets; ++set) {
        // Only level 0 has to peak at exactly 1; the other levels share its scale and may peak
        // elsewhere.
        EXPECT_EQ(peak(tables().table(set, 0)), 1.0f) << "set " << set;
        for (int level = 0; level < Wavetables::kLevels; ++level) {
            const float* t = tables().table(set, level);
            // The sample after the cycle repeats the first, so a reader at kN - 1 finds its
            // right-hand neighbour without wrapping.
            ASSERT_EQ(t[kN], t[0]) << "set " << set << " level " << level;
            double sum = 0.0;
            for (int i = 0; i < kN; ++i) {
                ASSERT_TRUE(std::isfinite(t[i]));
                sum += t[i];
            }
            EXPECT_LT(std::abs(sum / kN), 1e-6) << "DC in set " << set << " level " << level;
        }
    }
}

TEST_F(WavetablesTest, HighLevelsHoldNoHarmonicAboveTheirLimit)
{
    for (int set = 0; set < Wavetables::kSets; ++set)
        for (int level = 0; level < Wavetables::kLevels; ++level) {
            const auto amp = harmonics(tables().table(set, level));
            const int limit = Wavetables::harmonicsAt(level);
            double above = 0.0;
            // Starts one past the limit: at level 9, which keeps one harmonic, everything from
            // harmonic 2 up must vanish.
            for (std::size_t h = static_cast<std::size_t>(limit) + 1; h < amp.size(); ++h)
                above = std::max(above, amp[h]);
            EXPECT_LT(above, 2e-6) << "set " << set << " level " << level << " above harmonic " << limit;
        }
    // A level keeps the scale of level 0: the fundamental is the same at every level.
    for (int set : {Wavetables::kSawSet, Wavetables::kTriangleSet, bank(3, 4), bank(2, 2)}) {
        const double f0 = harmonics(tables().table(set, 0))[1];
        for (int level = 1; level < Wavetables::kLevels; ++level)
            EXPECT_NEAR(harmonics(tables().table(set, level))[1], f0, 1e-5) << "set " << set << " level " << level;
    }
}

TEST_F(WavetablesTest, SawTriangleAndSine)
{
    // Samples 512, 1024 and 1536 lie at a quarter, half and three quarters of the cycle, where an
    // ideal ramp reads -0.5, 0 and +0.5.
    const float* saw = tables().table(Wavetables::kSawSet, 0);
    EXPECT_LT(saw[512], 0.0f) << "a ramp rising from -1 to +1";
    EXPECT_GT(saw[1536], 0.0f);
    EXPECT_NEAR(saw[1024], 0.0f, 1e-6f);
    const auto sawAmp = harmonics(saw);
    for (int h : {2, 3, 7, 100, 512})
        EXPECT_NEAR(sawAmp[static_cast<std::size_t>(h)] / sawAmp[1], 1.0 / h, 1e-6) << h;

    // Level 9 of the saw is one sine, quieter than 1 because the level-0 scale carries over.
    const float* top = tables().table(Wavetables::kSawSet, 9);
    // The fundamental of a ramp from -1 to +1 is 2 / pi, about 0.64. Scaling away the overshoot of
    // the truncated series lowers it to about 0.54. Its sign is negative because a rising ramp is
    // minus the sum of sin(hx) / h.
    const float a = peak(top);
    EXPECT_LT(a, 1.0f);
    EXPECT_GT(a, 0.5f);
    for (int i = 0; i < kN; ++i)
        ASSERT_NEAR(top[i], -a * std::sin(2.0 * kPi * i / kN), 1e-5) << i;

    const float* tri = tables().table(Wavetables::kTriangleSet, 0);
    EXPECT_NEAR(tri[512], 1.0f, 1e-3f);
    EXPECT_NEAR(tri[1536], -1.0f, 1e-3f);
    const auto triAmp = harmonics(tri);
    // A triangle has odd harmonics only, falling with the square of their number, so the third is
    // a ninth of the first.
    EXPECT_NEAR(triAmp[3] / triAmp[1], 1.0 / 9.0, 1e-6);
    EXPECT_LT(triAmp[2], 1e-7);

    // A sine has nothing for a higher level to remove, so the copies must match exactly and not
    // just closely.
    for (int level = 1; level < Wavetables::kLevels; ++level)
        for (int i = 0; i < Wavetables::kStride; ++i)
            ASSERT_EQ(tables().table(Wavetables::kSineSet, level)[i], tables().table(Wavetables::kSineSet, 0)[i]);
    for (int i = 0; i < kN; ++i)
        ASSERT_NEAR(tables().table(Wavetables::kSineSet, 0)[i], std::sin(2.0 * kPi * i / kN), 1e-6) << i;
}

TEST_F(WavetablesTest, AnalogBankRunsFromSawToSine)
{
    expectSameTables(bank(0, 0), Wavetables::kSawSet);
    expectSameTables(bank(0, 7), Wavetables::kSineSet);
    // Frame 2 (t = 6/7) is mostly square: odd harmonics well above the even ones.
    const auto amp = harmonics(tables().table(bank(0, 2), 0));
    // In a saw harmonic 3 is only two thirds of harmonic 2, so a factor of 5 cannot come from a
    // frame still close to frame 0.
    EXPECT_GT(amp[3], 5.0 * amp[2]);
}

TEST_F(WavetablesTest, DigitalCombs)
{
    std::set<int> odd;
    for (int h = 1; h <= 512; h += 2)
        odd.insert(h);
    // Comparing whole sets catches both a missing tooth of the comb and a stray harmonic between
    // the teeth.
    EXPECT_EQ(audibleHarmonics(bank(1, 0), 0, 1e-6), odd);
    std::set<int> everyThird;
    for (int h = 1; h <= 512; h += 3)
        everyThird.insert(h);
    EXPECT_EQ(audibleHarmonics(bank(1, 1), 0, 1e-6), everyThird);
    const auto amp = harmonics(tables().table(bank(1, 7), 0));
    // The ratio is about 0.178, where a saw would give 0.1.
    EXPECT_NEAR(amp[10] / amp[1], std::pow(10.0, -0.75), 1e-6);
}

TEST_F(WavetablesTest, VocalFormants)
{
    // Frame 0 is the vowel a: F1 730 Hz, F2 1090 Hz, F3 2440 Hz over a floor, harmonic h
    // standing for 110 h Hz.
    auto shape = [](int h) {
        const double hz = 110.0 * h;
        auto g = [hz](double f, double w) { return std::exp(-0.5 * ((hz - f) / w) * ((hz - f) / w)); };
        return 2.0 / (kPi * h) * 3.0 * (g(730, 90) + 0.7 * g(1090, 120) + 0.4 * g(2440, 160) + 0.08);
    };
    const auto amp = harmonics(tables().table(bank(2, 0), 0));
    // Harmonics 7, 10 and 22 lie at 770, 1100 and 2420 Hz, next to the three formants; 2 and 40
    // lie where the floor dominates.
    for (int h : {2, 7, 10, 22, 40})
        EXPECT_NEAR(amp[static_cast<std::size_t>(h)] / amp[1], shape(h) / shape(1), 1e-6) << h;
}

TEST_F(WavetablesTest, PulseWidths)
{
    // Width 0.5 is a square: no even harmonics.
    const auto square = harmonics(tables().table(bank(3, 0), 0));
    for (int h = 2; h <= 512; h += 2)
        ASSERT_LT(square[static_cast<std::size_t>(h)], 1e-6) << h;
    // Width 0.06: the first zero of the pulse's spectrum falls near harmonic 1/0.06.
    const auto narrow = harmonics(tables().table(bank(3, 7), 0));
    // Pulse harmonics follow sin(pi * h * 0.06) / h: about 0.0037 at 17 against 0.187 at 1, a
    // ratio near 0.02.
    EXPECT_LT(narrow[17], 0.1 * narrow[1]);
    const float* t = tables().table(bank(3, 7), 0);
    // With no DC the low part of the pulse lies below zero, so counting positive samples measures
    // its width: about 123 of 2048, give or take 41.
    int high = 0;
    for (int i = 0; i < kN; ++i)
        high += t[i] > 0.0f ? 1 : 0;
    EXPECT_NEAR(high, 0.06 * kN, 0.02 * kN);
}

TEST_F(WavetablesTest, OrganDrawbars)
{
    expectSameTables(bank(4, 0), Wavetables::kSineSet);
    EXPECT_EQ(audibleHarmonics(bank(4, 7), 0, 1e-6), (std::set<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16}));
    EXPECT_EQ(audibleHarmonics(bank(4, 1), 0, 1e-6), (std::set<int> {1, 2}));
    const auto amp = harmonics(tables().table(bank(4, 7), 0));
    EXPECT_NEAR(amp[16] / amp[1], 0.25, 1e-6);
}

TEST_F(WavetablesTest, GrowlSyncSweep)
{
    // Frame 0 is one saw per cycle: its spectrum falls like a saw's.
    const auto one = harmonics(tables().table(bank(5, 0), 0));
    EXPECT_NEAR(one[2] / one[1], 0.5, 0.01);
    // Frame 7 runs five saws per cycle: harmonic 5 dominates.
    const auto five = harmonics(tables().table(bank(5, 7), 0));
    // The search skips the mean, but the distance is taken from begin(), so the result is the
    // harmonic number itself.
    EXPECT_EQ(std::max_element(five.begin() + 1, five.end()) - five.begin(), 5);
}
