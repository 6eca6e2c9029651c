// The synth's 78 parameters: keys, ranges, defaults and curves, defined once. The patch
// text, the live controls, the macro routes and the editor pages all read this table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace jorv::synth {

// Parameter indices, in table order. Parameters 70-77 are the eight macro knobs.
enum P : std::int16_t {
    O1Shape,
    O1Bank,
    O1Pos,
    O1Pw,
    O1Oct,
    O1Semi,
    O1Fine,
    O1Level,
    O1Unison,
    O1Detune,
    O1Spread,
    O1Reset,
    O2Shape,
    O2Bank,
    O2Pos,
    O2Pw,
    O2Oct,
    O2Semi,
    O2Fine,
    O2Level,
    O2Unison,
    O2Detune,
    O2Spread,
    O2Reset,
    SubLevel,
    SubOct,
    SubShape,
    NoiseLevel,
    NoiseColor,
    FltType,
    FltSlope,
    FltCutoff,
    FltReso,
    FltDrive,
    FltKey,
    FltEnv,
    FltVel,
    AmpAtt,
    AmpDec,
    AmpSus,
    AmpRel,
    E2Att,
    E2Dec,
    E2Sus,
    E2Rel,
    E2Wt,
    PeAmt,
    PeDec,
    L1Shape,
    L1Rate,
    L1Cut,
    L1Pitch,
    L1Wt,
    L2Shape,
    L2Sync,
    L2Rate,
    L2Div,
    L2Cut,
    L2Pitch,
    L2Wt,
    L2Amp,
    VGlide,
    VLegato,
    VAccent,
    VSlide,
    VLevel,
    VVel,
    FxChorus,
    FxCrate,
    FxCdepth,
    Macro1,
    Macro2,
    Macro3,
    Macro4,
    Macro5,
    Macro6,
    Macro7,
    Macro8,
};

inline constexpr int kParamCount = 78;
inline constexpr int kMacroCount = 8;
inline constexpr int kRoutesPerMacro = 4;
inline constexpr int kFirstMacro = Macro1; // 70: the first index a route may not target
// The count stands for "no parameter" wherever a slot may be empty (editor pages).
inline constexpr P kNoParam = static_cast<P>(kParamCount);
static_assert(Macro8 == kParamCount - 1);

enum class Curve : std::uint8_t { Linear = 0, Log = 1, Square = 2, Stepped = 3 };

struct ParamSpec {
    P id;
    std::string_view key;
    float min;
    float max;
    float def;
    Curve curve;
    std::string_view group;
};

namespace detail {
constexpr Curve kLin = Curve::Linear;
constexpr Curve kLog = Curve::Log;
constexpr Curve kSqr = Curve::Square;
constexpr Curve kStep = Curve::Stepped;
} // namespace detail

inline constexpr std::array<ParamSpec, kParamCount> kParams {{
    {O1Shape, "o1.shape", 0, 4, 0, detail::kStep, "OSC1"},
    {O1Bank, "o1.bank", 0, 5, 0, detail::kStep, "OSC1"},
    {O1Pos, "o1.pos", 0, 1, 0, detail::kLin, "OSC1"},
    {O1Pw, "o1.pw", 0.05f, 0.95f, 0.5f, detail::kLin, "OSC1"},
    {O1Oct, "o1.oct", -3, 3, 0, detail::kStep, "OSC1"},
    {O1Semi, "o1.semi", -12, 12, 0, detail::kStep, "OSC1"},
    {O1Fine, "o1.fine", -100, 100, 0, detail::kLin, "OSC1"},
    {O1Level, "o1.level", 0, 1, 0.8f, detail::kLin, "OSC1"},
    {O1Unison, "o1.unison", 1, 7, 1, detail::kStep, "OSC1"},
    {O1Detune, "o1.detune", 0, 1, 0.25f, detail::kLin, "OSC1"},
    {O1Spread, "o1.spread", 0, 1, 0.5f, detail::kLin, "OSC1"},
    {O1Reset, "o1.reset", 0, 1, 0, detail::kStep, "OSC1"},
    {O2Shape, "o2.shape", 0, 4, 0, detail::kStep, "OSC2"},
    {O2Bank, "o2.bank", 0, 5, 0, detail::kStep, "OSC2"},
    {O2Pos, "o2.pos", 0, 1, 0, detail::kLin, "OSC2"},
    {O2Pw, "o2.pw", 0.05f, 0.95f, 0.5f, detail::kLin, "OSC2"},
    {O2Oct, "o2.oct", -3, 3, 0, detail::kStep, "OSC2"},
    {O2Semi, "o2.semi", -12, 12, 0, detail::kStep, "OSC2"},
    {O2Fine, "o2.fine", -100, 100, 0, detail::kLin, "OSC2"},
    {O2Level, "o2.level", 0, 1, 0, detail::kLin, "OSC2"},
    {O2Unison, "o2.unison", 1, 7, 1, detail::kStep, "OSC2"},
    {O2Detune, "o2.detune", 0, 1, 0.25f, detail::kLin, "OSC2"},
    {O2Spread, "o2.spread", 0, 1, 0.5f, detail::kLin, "OSC2"},
    {O2Reset, "o2.reset", 0, 1, 0, detail::kStep, "OSC2"},
    {SubLevel, "sub.level", 0, 1, 0, detail::kLin, "SUB"},
    {SubOct, "sub.oct", 1, 2, 1, detail::kStep, "SUB"},
    {SubShape, "sub.shape", 0, 1, 0, detail::kStep, "SUB"},
    {NoiseLevel, "noise.level", 0, 1, 0, detail::kLin, "NOISE"},
    {NoiseColor, "noise.color", 0, 1, 0, detail::kLin, "NOISE"},
    {FltType, "flt.type", 0, 2, 0, detail::kStep, "FILTER"},
    {FltSlope, "flt.slope", 0, 1, 1, detail::kStep, "FILTER"},
    {FltCutoff, "flt.cutoff", 20, 20000, 20000, detail::kLog, "FILTER"},
    {FltReso, "flt.reso", 0, 1, 0.1f, detail::kLin, "FILTER"},
    {FltDrive, "flt.drive", 0, 1, 0, detail::kLin, "FILTER"},
    {FltKey, "flt.key", 0, 1, 0, detail::kLin, "FILTER"},
    {FltEnv, "flt.env", -1, 1, 0, detail::kLin, "FILTER"},
    {FltVel, "flt.vel", 0, 1, 0, detail::kLin, "FILTER"},
    {AmpAtt, "amp.att", 0.3f, 10000, 1, detail::kLog, "ENV1"},
    {AmpDec, "amp.dec", 1, 10000, 300, detail::kLog, "ENV1"},
    {AmpSus, "amp.sus", 0, 1, 1, detail::kLin, "ENV1"},
    {AmpRel, "amp.rel", 1, 10000, 30, detail::kLog, "ENV1"},
    {E2Att, "e2.att", 0.3f, 10000, 1, detail::kLog, "ENV2"},
    {E2Dec, "e2.dec", 1, 10000, 400, detail::kLog, "ENV2"},
    {E2Sus, "e2.sus", 0, 1, 0, detail::kLin, "ENV2"},
    {E2Rel, "e2.rel", 1, 10000, 100, detail::kLog, "ENV2"},
    {E2Wt, "e2.wt", -1, 1, 0, detail::kLin, "ENV2"},
    {PeAmt, "pe.amt", -48, 48, 0, detail::kLin, "PITCH"},
    {PeDec, "pe.dec", 1, 5000, 50, detail::kLog, "PITCH"},
    {L1Shape, "l1.shape", 0, 4, 0, detail::kStep, "LFO1"},
    {L1Rate, "l1.rate", 0.05f, 50, 4, detail::kLog, "LFO1"},
    {L1Cut, "l1.cut", -1, 1, 0, detail::kLin, "LFO1"},
    {L1Pitch, "l1.pitch", -12, 12, 0, detail::kLin, "LFO1"},
    {L1Wt, "l1.wt", -1, 1, 0, detail::kLin, "LFO1"},
    {L2Shape, "l2.shape", 0, 4, 0, detail::kStep, "LFO2"},
    {L2Sync, "l2.sync", 0, 1, 1, detail::kStep, "LFO2"},
    {L2Rate, "l2.rate", 0.05f, 50, 2, detail::kLog, "LFO2"},
    {L2Div, "l2.div", 0, 12, 5, detail::kStep, "LFO2"},
    {L2Cut, "l2.cut", -1, 1, 0, detail::kLin, "LFO2"},
    {L2Pitch, "l2.pitch", -12, 12, 0, detail::kLin, "LFO2"},
    {L2Wt, "l2.wt", -1, 1, 0, detail::kLin, "LFO2"},
    {L2Amp, "l2.amp", 0, 1, 0, detail::kLin, "LFO2"},
    {VGlide, "v.glide", 0, 2000, 0, detail::kSqr, "VOICE"},
    {VLegato, "v.legato", 0, 1, 0, detail::kStep, "VOICE"},
    {VAccent, "v.accent", 0, 1, 0.5f, detail::kLin, "VOICE"},
    {VSlide, "v.slide", 0, 500, 0, detail::kSqr, "VOICE"},
    {VLevel, "v.level", 0, 1, 0.8f, detail::kLin, "VOICE"},
    {VVel, "v.vel", 0, 1, 0.5f, detail::kLin, "VOICE"},
    {FxChorus, "fx.chorus", 0, 1, 0, detail::kLin, "FX"},
    {FxCrate, "fx.crate", 0.05f, 5, 0.6f, detail::kLog, "FX"},
    {FxCdepth, "fx.cdepth", 0, 1, 0.5f, detail::kLin, "FX"},
    {Macro1, "macro1", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro2, "macro2", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro3, "macro3", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro4, "macro4", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro5, "macro5", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro6, "macro6", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro7, "macro7", 0, 1, 0, detail::kLin, "MACRO"},
    {Macro8, "macro8", 0, 1, 0, detail::kLin, "MACRO"},
}};

// Names of stepped values.
inline constexpr std::array<std::string_view, 5> kOscShapes {"SAW", "SQR", "TRI", "SINE", "WT"};
inline constexpr std::array<std::string_view, 5> kLfoShapes {"SINE", "TRI", "SAW", "SQR", "S&H"};
inline constexpr std::array<std::string_view, 6> kBankNames {"ANALOG", "DIGITAL", "VOCAL", "PWM", "ORGAN", "GROWL"};
// Beats of one LFO 2 cycle for "l2.div" 0-12; within the quarter and the eighth the order
// is dotted, plain, triplet.
inline constexpr std::array<double, 13> kLfoDivBeats {
    16,
    8,
    4,
    2,
    1.5,
    1,
    2.0 / 3.0,
    0.75,
    0.5,
    1.0 / 3.0,
    0.25,
    1.0 / 6.0,
    0.125,
};
inline constexpr std::array<std::string_view, 13> kLfoDivNames {
    "4 BAR",
    "2 BAR",
    "1 BAR",
    "1/2",
    "1/4.",
    "1/4",
    "1/4T",
    "1/8.",
    "1/8",
    "1/8T",
    "1/16",
    "1/16T",
    "1/32",
};

constexpr bool isValidParam(int p)
{
    return p >= 0 && p < kParamCount;
}
constexpr const ParamSpec& spec(P p)
{
    return kParams[static_cast<std::size_t>(p)];
}
constexpr bool isStepped(P p)
{
    return spec(p).curve == Curve::Stepped;
}

// The parameter whose key is `key` (byte for byte), or kNoParam.
P paramByKey(std::string_view key);

// A value made legal for p: not finite gives the default, then clamped to the range, and
// a stepped value rounded to the nearest integer, halves away from zero.
float normalise(P p, float v);

// Knob travel x (0-1) to a value by the parameter's curve, and back.
float valueAtTravel(P p, float x);
float travelOf(P p, float v);

// Display names of a stepped parameter's values, index = value - min; empty when the
// values have no names of their own (on/off switches, counts).
std::span<const std::string_view> valueNames(P p);

// The synth editor pages: four pages of two cards, each card three selects and four knobs.
struct PageSelect {
    std::string_view label;
    P param; // kNoParam: an empty slot
    std::uint8_t kind; // 0 list of the values by name, 1 on/off, 2 oscillator shapes and banks
};

struct PageKnob {
    std::string_view label;
    P param;
    P alt = kNoParam; // shown instead of param by the modes below
    P sw = kNoParam; // the parameter that switches between param and alt
    // 0 plain; 1 alt when sw rounds to 1 (SQR), param when it rounds to 4 (WT), else
    // disabled; 2 alt when sw >= 0.5, else param; 3 enabled while either oscillator is WT
    std::uint8_t mode = 0;
};

struct PageCard {
    std::string_view title;
    std::array<PageSelect, 3> selects;
    std::array<PageKnob, 4> knobs;
};

struct Page {
    std::string_view word;
    std::array<PageCard, 2> cards;
};

namespace detail {
inline constexpr PageSelect kEmptySelect {"", kNoParam, 0};
} // namespace detail

inline constexpr std::array<Page, 4> kPages {{
    {"OSC",
        {{
            {"OSC 1", {{{"SHAPE", O1Shape, 2}, {"OCT", O1Oct, 0}, {"UNISON", O1Unison, 0}}},
                {{{"MORPH", O1Pos, O1Pw, O1Shape, 1}, {"DETUNE", O1Detune}, {"LEVEL", O1Level}, {"SUB", SubLevel}}}},
            {"OSC 2", {{{"SHAPE", O2Shape, 2}, {"OCT", O2Oct, 0}, {"UNISON", O2Unison, 0}}},
                {{{"MORPH", O2Pos, O2Pw, O2Shape, 1}, {"DETUNE", O2Detune}, {"LEVEL", O2Level}, {"CHORUS", FxChorus}}}},
        }}},
    {"FILTER",
        {{
            {"FILTER", {{{"TYPE", FltType, 0}, {"SLOPE", FltSlope, 0}, detail::kEmptySelect}},
                {{{"CUTOFF", FltCutoff}, {"RESO", FltReso}, {"SWEEP", FltEnv}, {"DRIVE", FltDrive}}}},
            {"TONE", {{detail::kEmptySelect, detail::kEmptySelect, detail::kEmptySelect}},
                {{{"KEY", FltKey}, {"VELOCITY", FltVel}, {"NOISE", NoiseLevel}, {"COLOR", NoiseColor}}}},
        }}},
    {"AMP",
        {{
            {"ENVELOPE", {{detail::kEmptySelect, detail::kEmptySelect, detail::kEmptySelect}},
                {{{"ATTACK", AmpAtt}, {"DECAY", AmpDec}, {"SUSTAIN", AmpSus}, {"RELEASE", AmpRel}}}},
            {"NOTE", {{{"LEGATO", VLegato, 1}, {"RETRIG", O1Reset, 1}, detail::kEmptySelect}},
                {{{"DIVE", PeAmt}, {"DIVE LEN", PeDec}, {"GLIDE", VGlide}, {"ACCENT", VAccent}}}},
        }}},
    {"MOD",
        {{
            {"LFO 1", {{{"SHAPE", L1Shape, 0}, detail::kEmptySelect, detail::kEmptySelect}},
                {{{"RATE", L1Rate}, {"WOBBLE", L1Cut}, {"VIBRATO", L1Pitch}, {"MORPH", L1Wt, kNoParam, kNoParam, 3}}}},
            {"LFO 2", {{{"SHAPE", L2Shape, 0}, {"SYNC", L2Sync, 1}, detail::kEmptySelect}},
                {{{"RATE", L2Rate, L2Div, L2Sync, 2}, {"WOBBLE", L2Cut}, {"TREMOLO", L2Amp},
                    {"MORPH", L2Wt, kNoParam, kNoParam, 3}}}},
        }}},
}};

} // namespace jorv::synth
