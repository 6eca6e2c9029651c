// A phase-vocoder time-stretch and pitch-shift engine for planar float audio.
//
// Each call to process() consumes exactly the input frames it is given and writes exactly
// the output frames asked for; the ratio of the two counts is the time ratio for that
// stretch of audio. Inside, analysis frames of blockSamples() are taken at positions that
// follow the input/output correspondence of the calls, and synthesis frames are laid at a
// fixed intervalSamples() apart:
//  - peaks of the (channel-summed) spectrum carry the phase; the bins around each peak are
//    locked to it (identity phase locking), and every channel keeps its phase offset to
//    the sum, so the stereo image holds;
//  - onsets found by spectral flux on short frames hold the analysis hop equal to the
//    synthesis hop while the hit passes through the window, and the bins whose energy
//    jumped take the input's own phase, so hits keep their attack and land on time;
//  - pitch moves each peak's region of bins to the transposed frequency (a fractional bin
//    shift that keeps the shape of the peak), optionally bending to a plain shift above a
//    tonality limit, and can keep or move the spectral envelope (formants).
//
// Frequencies in settings are in cycles per sample (Hz ÷ sample rate).
//
// Timing: an input frame fed at position i comes out at output position
// o(i) = (the output written so far) + outputLatency() + (i − (the input fed so far −
// inputLatency())) × ratio. At a steady ratio r that is r × inputLatency() + outputLatency()
// frames after it was fed.
//
// configure() allocates and the destructor frees: both belong off the audio thread.
// reset(), seek(), process(), the settings and the queries allocate nothing.
#pragma once

#include "jorv/stretch/kit/RealFft.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv::stretch::kit {

class OnsetFlux;

// Tests switch this off to compare the shortcuts with the general paths they stand for, bit
// for bit: every frame then builds its shifted frame in separate buffers, works out every
// bin's output phase, smooths for hits through a full array of running sums, and the
// spectral stretcher stages every chunk's input and copies every chunk into its ring. The
// audio thread only reads it: once a kit frame, at most twice a call to the stretcher.
inline bool shortcutsAllowed = true;

class SpectralStretch {
public:
    static constexpr int kMinBlock = 32;
    static constexpr int kMaxBlock = 32768;
    static constexpr int kMaxChannels = 16;

    SpectralStretch();
    ~SpectralStretch();
    SpectralStretch(const SpectralStretch&) = delete;
    SpectralStretch& operator=(const SpectralStretch&) = delete;

    // Sets channel count (1–16), analysis block and synthesis interval (hop) in frames, and
    // allocates everything. The block is kept within 32–32768 and the interval within
    // 1 … block ÷ 2. Then resets. Throws std::bad_alloc when memory runs out.
    void configure(int channels, int blockSamples, int intervalSamples);
    bool configured() const { return N_ > 0; }

    int channels() const { return channels_; }
    int blockSamples() const { return N_; }
    int intervalSamples() const { return H_; }
    // Input frames fed beyond the position that the current output corresponds to.
    int inputLatency() const { return N_ / 2; }
    // Output frames by which output lags the position it corresponds to.
    int outputLatency() const { return N_ - N_ / 2 + H_; }

    // Forgets all input and output; settings stay.
    void reset();
    // Forgets everything, then takes the last inputFrames frames as the input already
    // heard, streamed at `playbackRate` input frames per output frame, so the next output
    // starts at full level: output frame 0 then corresponds to input frame
    // inputFrames − inputLatency() − outputLatency() × playbackRate.
    void seek(const float* const* inputs, int inputFrames, double playbackRate);
    // Consumes inputFrames frames of every channel and writes outputFrames frames of every
    // channel. Null input pointers count as silence; no output is written for a null
    // output pointer. Before configure() nothing is read or written.
    void process(const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames);

    // Frequency factor of the pitch (1/16 … 16; anything else counts as 1). Above a
    // tonality limit (cycles per sample, 0 or less for none) partials are shifted by the
    // same distance rather than scaled, which keeps noise and air from turning glassy.
    void setTransposeFactor(float factor, float tonalityLimit = 0.0f);
    void setTransposeSemitones(float semitones, float tonalityLimit = 0.0f);
    // Formant factor (1/4 … 4). Without compensation formants move with the pitch and
    // then by the factor; with it they move by the factor alone (1 keeps them in place).
    void setFormantFactor(float factor, bool compensatePitch = false);
    void setFormantSemitones(float semitones, bool compensatePitch = false);
    // Fundamental frequency that the formant envelope is smoothed over (cycles per
    // sample); 0 or less estimates it from the spectrum of every frame.
    void setFormantBase(float baseFrequency);

    float transposeFactor() const { return transpose_; }
    float tonalityLimit() const { return tonality_; }
    float formantFactor() const { return formant_; }
    bool formantCompensation() const { return formantComp_; }
    float formantBase() const { return formantBase_; }

private:
    void processPiece(
        const float* const* inputs, int inOffset, int inFrames, float* const* outputs, int outOffset, int outFrames);
    void appendInput(const float* const* inputs, int offset, int frames);
    void pushBreakpoint(double out, double in);
    double mapToInput(double outPos) const;
    // What the stages of one frame share.
    struct Frame {
        std::int64_t start = 0; // first output position the frame is laid at
        double centre = 0.0; // the window's centre in the input
        std::int64_t pos = 0; // ... rounded to a frame
        int peaks = 0; // of the reference spectrum
        float maxMag = 0.0f; // the reference's loudest bin
        bool fresh = false; // no frame before it
        bool identity = false; // no transposition
        bool spreads = false; // shifted up: partials are marked
        bool entryFrame = false; // a hit out of silence, held under a large shift
        bool restart = false; // ... whose partials start from the input's phase here
        bool readsBelow = true; // every bin reads only bins at or below itself
        bool readsAbove = true; // ... or only bins at or above itself
        bool anyHit = false; // some bin carries a hit's gain
    };
    void renderFrame(std::int64_t frameIndex);
    // The stages of renderFrame(), in order.
    // Where the window of the frame starting at frameStart sits in the input; sets delta_.
    double placeWindow(std::int64_t frameStart);
    // Every channel's spectrum and magnitudes, and their sum (the reference) with its own.
    void analyseChannels(std::int64_t pos);
    // The spectrum the peaks' phase advance is measured against, and how far before the
    // frame it was taken.
    const Complex* frequencyReference(const Frame& fr, std::int64_t& freqDistance);
    void endSilentFrame(const Frame& fr);
    void findRegionBounds(int peakCount);
    void measurePeakFrequencies(int peakCount, const Complex* freqRef, std::int64_t freqDistance);
    // Every peak's turn from its input phase to its output phase (peakRot_).
    void turnPeaks(const Frame& fr);
    // Marks every bin of a peak's region when the peak is a partial (partialMask_).
    void markPartials(int peakCount);
    bool standsAsPartial(int k) const;
    // Which bin every output bin reads, the phase it takes and its turn.
    void moveRegions(Frame& fr);
    void takeHits(Frame& fr, bool shortcuts);
    const std::int32_t* markEntryPartials(const Frame& fr);
    void applyFormants(bool shortcuts);
    // The inverse transforms, added into the output rings.
    void resynthesise(const Frame& fr, bool shortcuts);
    double chooseCentre(double nominal, double nominalPrev);
    void readWindowed(int channel, std::int64_t centre, float* dst) const;
    void readWindowedSum(std::int64_t centre, float* dst) const;
    // Windowed input from `start` on, in zero-phase order, written or added into dst.
    void windowInto(int channel, std::int64_t start, float* dst, bool add) const;
    double mapFrequency(double bin) const;
    void buildEnvelope();
    // With `shortcuts` two running sums, else the full array of them (prefix_).
    void smoothMagnitudes(bool shortcuts);
    // Bins either side of a bin that its smoothed magnitude averages.
    int smoothingReach() const { return std::max(2, N_ / 128); }
    float smoothAt(double bin) const;
    float envelopeAt(double bin) const;
    // Keeps the first `count` of this frame's peaks for the next frame, forgetting the last.
    void rememberPeaks(int count);

    int channels_ = 0;
    int N_ = 0; // block
    int H_ = 0; // interval
    int half_ = 0;
    int bins_ = 0;

    float transpose_ = 1.0f;
    float tonality_ = 0.0f;
    float formant_ = 1.0f;
    bool formantComp_ = false;
    float formantBase_ = 0.0f;

    std::unique_ptr<RealFft> fft_;
    std::unique_ptr<OnsetFlux> onsets_;
    AlignedArray<float> window_; // analysis
    AlignedArray<float> synthesis_; // normalised so overlap-add restores the input
    // One frame's time samples (transform input, then output) and, in between, every
    // channel's magnitudes (bins each, one channel after another): at least the block.
    AlignedArray<float> work_;
    float* magsOf(int channel) { return work_.data() + static_cast<std::size_t>(channel) * bins_; }
    std::vector<AlignedArray<Complex>> spectra_; // per channel
    // Per channel: the frame to resynthesise, when it cannot be built in place of spectra_
    // (regions moving both up and down, or the shortcuts switched off).
    std::vector<AlignedArray<Complex>> shifted_;
    AlignedArray<Complex> refSpec_, prevRefSpec_, extraSpec_;
    AlignedArray<float> refMag_, prevRefMag_;
    // The output phase of every bin after the previous frame. It is kept as that frame's
    // turns, phase bins and reference spectrum (prevRot_, prevPhaseBin_, prevRefSpec_) and
    // worked out only at the bins the next frame's peaks ask for; outPhasor_ holds it
    // worked out in full instead while phasorsKept_ is false (after a reset, a silent frame
    // or a formant move, which changes the turns after the phases were taken, and while the
    // shortcuts are switched off).
    AlignedArray<Complex> outPhasor_;
    AlignedArray<Complex> prevRot_;
    AlignedArray<std::int32_t> prevPhaseBin_;
    bool phasorsKept_ = false;
    AlignedArray<Complex> rot_; // per output bin: peak rotation × gain
    AlignedArray<float> src_; // per output bin: source bin (fractional); < 0 for none
    AlignedArray<std::int32_t> phaseBin_; // per output bin: bin whose phase it takes
    AlignedArray<float> hitBase_; // summed magnitudes just before the held hit
    AlignedArray<float> hitGain_; // per output bin, when it carries a hit: envelope ratio; else < 0
    AlignedArray<float> smooth_; // smoothed magnitudes of the summed spectrum
    AlignedArray<float> envelope_; // log magnitude envelope of the summed spectrum
    std::vector<double> prefix_;
    std::vector<std::int32_t> peaks_, bounds_;
    std::vector<float> peakFreq_;
    std::vector<Complex> peakRot_;
    std::vector<int> spacing_;
    // Per bin (and four more), while a frame shifted up is built: -1 where the bin belongs
    // to a partial, else 0; while a hit out of silence is held under a large shift: -1 where
    // it belongs to a partial.
    AlignedArray<std::int32_t> partialMask_;
    // The peaks of the frame before, kept while frames are shifted up: the frequency of each
    // at its bin, two slots on (far below any bin where there was none, and in the two slots
    // before the first bin and after the last), and the bins themselves.
    std::vector<float> peakFreqAt_;
    std::vector<std::int32_t> lastPeaks_;
    int lastPeakCount_ = 0;

    // Input history ring, by absolute input position.
    std::vector<std::vector<float>> in_;
    std::int64_t inMask_ = 0;
    std::int64_t inWritten_ = 0;
    // Output accumulation ring, by absolute output position.
    std::vector<std::vector<float>> acc_;
    std::int64_t accMask_ = 0;
    std::int64_t outDone_ = 0;
    bool ringsUsed_ = true; // input taken in since the rings were last cleared
    std::int64_t nextFrame_ = 0;

    // Output position ↔ input position at the end of each recent piece.
    static constexpr int kBreakpoints = 64;
    double bpOut_[kBreakpoints] = {};
    double bpIn_[kBreakpoints] = {};
    int bpHead_ = 0; // slot of the newest
    int bpCount_ = 0;

    bool havePrev_ = false;
    std::int64_t prevCentre_ = 0;
    double prevA_ = 0.0;
    double prevNominal_ = 0.0;
    double delta_ = 0.0; // analysis centre minus nominal
    bool locked_ = false;
    bool hitFrame_ = false;
    bool lockStarted_ = false;
    std::int64_t lockOnset_ = 0;
    // The held hit came out of silence under a large shift; no frame with sound has taken
    // it yet.
    bool entry_ = false;
    bool entryStart_ = false;
};

} // namespace jorv::stretch::kit
