// Finds where tones start in a recording, for the end-to-end tests of the scene grid.
//
//   jorv_e2e_onsets FILE HZ [HZ ...]
//
// For each frequency: the power of that frequency in Hann-windowed stretches of 256 frames
// (the left channel, every 16 frames), and the first stretch whose power reaches a quarter of
// the loudest one's. A tone that starts at frame t fills half of the stretch that begins at
// t - 128 when that quarter is reached, so the onset printed is that stretch's start + 128.
// Prints "HZ ONSET" per frequency (-1 when the tone never sounds); exit 0 when every
// frequency was found, 1 otherwise.
//
//   jorv_e2e_onsets --every FILE HZ [HZ ...]
//
// Every start of each tone instead: a start is where the power reaches a quarter of the
// loudest after it had fallen below a twentieth of it (a tone already sounding when the
// file begins is not a start). Prints "HZ ONSET ONSET ..." per frequency.
#include "tests/support/WavFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 256;
constexpr int kHop = 16;

double onsetNumber(const char* text)
{
    double v = 0.0;
    std::from_chars(text, text + std::char_traits<char>::length(text), v);
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    const bool every = argc > 1 && std::string(argv[1]) == "--every";
    if (every) {
        ++argv;
        --argc;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: jorv_e2e_onsets [--every] FILE HZ [HZ ...]\n");
        return 1;
    }
    const auto w = jorv::test::readWav(argv[1]);
    if (!w.ok() || w.samples.empty()) {
        std::fprintf(stderr, "not a whole WAV file: %s\n", w.error.c_str());
        return 1;
    }
    const std::vector<float>& x = w.samples.front();
    const double rate = static_cast<double>(w.sampleRate);
    std::vector<double> hann(kWindow);
    for (int k = 0; k < kWindow; ++k)
        hann[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * k / (kWindow - 1));

    int missing = 0;
    for (int a = 2; a < argc; ++a) {
        const double hz = onsetNumber(argv[a]);
        std::vector<double> power;
        for (std::size_t start = 0; start + kWindow <= x.size(); start += kHop) {
            double re = 0.0;
            double im = 0.0;
            for (int k = 0; k < kWindow; ++k) {
                const double phase = 2.0 * M_PI * hz * static_cast<double>(start + static_cast<std::size_t>(k)) / rate;
                const double v = hann[static_cast<std::size_t>(k)] * x[start + static_cast<std::size_t>(k)];
                re += v * std::cos(phase);
                im -= v * std::sin(phase);
            }
            power.push_back(re * re + im * im);
        }
        double loudest = 0.0;
        for (double p : power)
            loudest = std::max(loudest, p);
        if (every) {
            std::printf("%s", argv[a]);
            bool quiet = false; // the file may begin inside a tone
            int found = 0;
            for (std::size_t i = 0; loudest > 1e-6 && i < power.size(); ++i) {
                if (power[i] < 0.05 * loudest) {
                    quiet = true;
                } else if (quiet && power[i] >= 0.25 * loudest) {
                    std::printf(" %ld", static_cast<long>(i) * kHop + kWindow / 2);
                    quiet = false;
                    ++found;
                }
            }
            std::printf("\n");
            missing += found == 0 ? 1 : 0;
            continue;
        }
        long onset = -1;
        if (loudest > 1e-6) {
            for (std::size_t i = 0; i < power.size(); ++i)
                if (power[i] >= 0.25 * loudest) {
                    onset = static_cast<long>(i) * kHop + kWindow / 2;
                    break;
                }
        }
        missing += onset < 0 ? 1 : 0;
        std::printf("%s %ld\n", argv[a], onset);
    }
    return missing == 0 ? 0 : 1;
}
