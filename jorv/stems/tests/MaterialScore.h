// Separates a song of the test material (tests/support/SongMaterial) with the program's
// stem chain and scores each stem against the part it should hold.
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/StemJob.h"
#include "jorv/stems/StemModel.h"
#include "jorv/stems/StemSet.h"
#include "tests/support/SongMaterial.h"

#include <array>
#include <memory>

namespace jorv::stems::test {

struct StemScores {
    // SDR in dB of drums, bass, other (the mix less the three stored stems) and vocals
    // (the lead), in the model's source order.
    std::array<double, 4> sdr {};
    bool ok = false;
};

inline StemScores scoreSeparation(
    const jorv::test::material::Song& song, StemModel& model, detail::SegmentDsp& transform)
{
    namespace m = jorv::test::material;
    auto sample = std::make_shared<SampleData>();
    sample->left = song.left;
    sample->right = song.right;
    sample->frames = static_cast<std::int32_t>(song.left.size());
    sample->sampleRate = static_cast<float>(m::kRate);
    auto set = std::make_shared<StemSet>(std::shared_ptr<const SampleData>(sample), false);
    detail::Job job(set);
    StemScores out;
    while (!job.done())
        if (!job.step([&](int, const float* in, float* o) { return transform.run(model, in, o, nullptr); }))
            return out;
    const std::size_t n = song.left.size();
    std::vector<float> otherL(n), otherR(n);
    for (std::size_t i = 0; i < n; ++i) {
        otherL[i] = song.left[i] - set->drumsL[i] - set->bassL[i] - set->vocalsL[i];
        otherR[i] = song.right[i] - set->drumsR[i] - set->bassR[i] - set->vocalsR[i];
    }
    const auto span = [n](const std::unique_ptr<float[]>& p) { return std::vector<float>(p.get(), p.get() + n); };
    out.sdr[kSourceDrums] = m::sdr(song.stems[m::kStemDrums], span(set->drumsL), span(set->drumsR));
    out.sdr[kSourceBass] = m::sdr(song.stems[m::kStemBass], span(set->bassL), span(set->bassR));
    out.sdr[kSourceOther] = m::sdr(song.stems[m::kStemOther], otherL, otherR);
    out.sdr[kSourceVocals] = m::sdr(song.stems[m::kStemLead], span(set->vocalsL), span(set->vocalsR));
    out.ok = true;
    return out;
}

} // namespace jorv::stems::test
