// Checks a master take the way the end-to-end tests need it checked.
//
//   jorv_e2e_wavcheck FILE CHANNELS BITS RATE SECONDS FADE_MS
//
// The file must be a whole PCM WAV (RIFF and data sizes agree with the file) of that
// format, last SECONDS (within two 256-frame blocks), start and end on a zero frame, stay
// inside a linear fade envelope of FADE_MS at both ends, and carry a signal: its middle
// reaches at least a tenth of its peak, and so does the frame just after the fade-in.
// SECONDS 0 leaves the length alone, FADE_MS 0 the edges and fades (a recording of the
// program's output rather than a take). Prints what it found; exit 0 when everything
// holds, 1 otherwise.
#include "tests/support/WavFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

double number(const char* text)
{
    double v = 0.0;
    std::from_chars(text, text + std::char_traits<char>::length(text), v);
    return v;
}

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: jorv_e2e_wavcheck FILE CHANNELS BITS RATE SECONDS FADE_MS\n");
        return 1;
    }
    const auto w = jorv::test::readWav(argv[1]);
    check(w.ok(), "whole WAV file " + std::string(w.ok() ? "" : w.error));
    if (!w.ok())
        return 1;
    const int channels = static_cast<int>(number(argv[2]));
    const int bits = static_cast<int>(number(argv[3]));
    const auto rate = static_cast<std::uint32_t>(number(argv[4]));
    const double seconds = number(argv[5]);
    const double fadeMs = number(argv[6]);
    check(w.channels == channels, std::to_string(w.channels) + " channels");
    check(w.bits == bits, std::to_string(w.bits) + " bits");
    check(w.sampleRate == rate, std::to_string(w.sampleRate) + " Hz");
    check(w.riffSize + 8ull == w.fileBytes, "RIFF size " + std::to_string(w.riffSize) + " + 8 = file size");
    const double length = static_cast<double>(w.frames) / rate;
    if (seconds > 0.0)
        check(std::fabs(length - seconds) <= 512.0 / rate, std::to_string(length) + " s long");
    if (w.frames < 4)
        return 1;

    const auto n = static_cast<std::size_t>(w.frames);
    const auto fade = static_cast<std::size_t>(std::lround(rate * fadeMs / 1000.0));
    double peak = 0.0;
    for (const auto& c : w.samples)
        for (float v : c)
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
    check(peak > 0.01, "carries a signal (peak " + std::to_string(peak) + ")");
    if (fade == 0)
        return failures == 0 ? 0 : 1;

    bool edges = true;
    bool envelope = true;
    const double slack = 1e-3 * peak + 2.0 / 8388608.0;
    for (const auto& c : w.samples) {
        edges = edges && c.front() == 0.0f && c.back() == 0.0f;
        for (std::size_t j = 0; j < n; ++j) {
            double g = j < fade ? static_cast<double>(j) / fade : 1.0;
            const std::size_t left = n - j;
            if (left <= fade)
                g *= static_cast<double>(left - 1) / fade;
            envelope = envelope && std::fabs(c[j]) <= g * peak + slack;
        }
    }
    check(edges, "first and last frames are silent");
    check(envelope, "stays inside the " + std::to_string(fade) + "-frame fades");

    double middle = 0.0;
    double afterFade = 0.0;
    for (const auto& c : w.samples) {
        for (std::size_t j = n / 2; j < std::min(n, n / 2 + fade); ++j)
            middle = std::max(middle, static_cast<double>(std::fabs(c[j])));
        for (std::size_t j = fade; j < std::min(n, 3 * fade); ++j)
            afterFade = std::max(afterFade, static_cast<double>(std::fabs(c[j])));
    }
    check(middle >= 0.1 * peak, "the middle carries the signal");
    check(afterFade >= 0.1 * peak, "the signal is there right after the fade-in");
    return failures == 0 ? 0 : 1;
}
