// Separation of one stem set, one model segment at a time.
//
// The sample is cut into segments of 343,980 model frames (44.1 kHz) that start one chunk
// (257,985 frames) apart, so neighbours overlap by a quarter. Each segment's sources are
// blended into the stems with a triangular weight; a chunk is final once every segment
// touching it has run, and is then published to the set, where players use it at once.
// Segments are run in the order players need them (the set's `want` slots). A looping
// sample's segments wrap past its end to its start. Samples at other rates are resampled
// to 44.1 kHz on the way in and back on the way out.
#pragma once

#include "jorv/dsp/RateConverter.h"
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/StemModel.h"
#include "jorv/stems/StemSet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::stems::detail {

inline constexpr int kJobSegment = kSegmentFrames; // model frames per model run
inline constexpr int kJobHop = kChunkFrames44k; // distance between segment starts; chunk size
inline constexpr int kJobOverlap = kJobSegment - kJobHop;
inline constexpr int kJobHalf = kJobSegment / 2; // the peak of the blend weight

// Which chunks each segment touches, over model frames.
struct Plan {
    int frames = 0; // model frames
    bool loop = false;
    int chunks = 0; // also the number of segments
    std::vector<std::vector<int>> covers; // per segment, the chunks it touches, ascending
    std::vector<int> coverCount; // per chunk, how many segments touch it

    static Plan make(int frames, bool loop);
};

class Job {
public:
    // (segment index, input of 687,960 floats, output of 2,751,840 floats) → false when the
    // model failed or the separation was cancelled.
    using RunSegment = std::function<bool(int, const float*, float*)>;

    // Builds the plan and the buffers and measures the sample; a silent or empty sample is
    // finished at once. Throws std::bad_alloc when its buffers cannot be had.
    explicit Job(std::shared_ptr<StemSet> set);

    // Runs at most one segment and publishes what became final. False only when `run`
    // returned false (the segment then stays not run).
    bool step(const RunSegment& run);

    // Every segment has run and every chunk of the set is published.
    bool done() const;

    // Fills the input with segment i, normalised.
    void buildChunk(int segment);
    // Moves final ranges into the set and marks their chunks ready.
    void publish();
    // Every chunk holding a model frame of first … last is final.
    bool modelRangeFinal(std::int64_t first, std::int64_t last) const;

    const std::shared_ptr<StemSet>& stemSet() const { return set_; }
    const Plan& plan() const { return plan_; }
    bool native() const { return native_; }
    bool segmentRan(int segment) const { return ran_[static_cast<std::size_t>(segment)] != 0; }
    bool chunkFinal(int chunk) const { return final_[static_cast<std::size_t>(chunk)] != 0; }
    int cursor() const { return cursor_; }
    const std::vector<float>& input() const { return input_; }

private:
    void runSegment(int segment, const RunSegment& run, bool& ok);
    void blend(int segment);
    void finishChunk(int chunk);
    void publishChunk(int chunk);
    int segmentFor(std::int64_t sourcePosition, bool& any) const;

    std::shared_ptr<StemSet> set_;
    Plan plan_;
    double rate_ = 44100.0;
    bool native_ = true;
    double mean_ = 0.0;
    double std_ = 0.0;
    const float* left_ = nullptr; // the sample's channels (a right of another length: the left)
    const float* right_ = nullptr;
    int sourceFrames_ = 0;
    dsp::RateConverter toModel_ {kModelRate, kModelRate}; // the sample's rate to the model's, and back
    dsp::RateConverter fromModel_ {kModelRate, kModelRate};
    std::array<float*, 6> stems_ {}; // drums L/R, bass L/R, vocals L/R at model rate
    std::vector<float> own_; // the stems' storage when resampling
    std::vector<float> weightSum_;
    std::vector<std::uint8_t> ran_, final_, published_;
    std::vector<int> remaining_;
    std::vector<float> input_, output_;
    int cursor_ = 0;
};

} // namespace jorv::stems::detail
