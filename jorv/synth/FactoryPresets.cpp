/*
 * Keeps the built-in synth sounds as complete preset texts in one constant table and finds them by
 * name or by an instrument's category. The lookups walk the table from the top and take the first
 * match, so among sounds of one category the order decides which an instrument gets. An entry's
 * name and category stand beside the text and again inside it, and the lookups read just the
 * copies beside it, so a change has to be made in both places. Results point into the table, which
 * lasts as long as the program.
 */
#include "jorv/synth/FactoryPresets.h"

#include "jorv/state/synth/TextCut.h"

#include <array>

namespace jorv::synth {

namespace {
// Every parameter not listed in a text keeps its table default.
constexpr std::array<FactoryPreset, 13> kFactory {{
    {"INIT", "",
        R"(jorv-synth 1
name INIT
category
poly 0
macro1 1
macro2 0.1
macro3 0.5
macro4 0.1307
macro5 0.547
macro6 0.259
macro7 0.25
macro 1 CUTOFF
route 1 flt.cutoff 20 20000 exp
macro 2 RESO
route 2 flt.reso 0 1 lin
macro 3 SWEEP
route 3 flt.env -1 1 lin
macro 4 ATTACK
route 4 amp.att 0.3 3000 exp
macro 5 DECAY
route 5 amp.dec 10 5000 exp
macro 6 RELEASE
route 6 amp.rel 5 5000 exp
macro 7 DETUNE
route 7 o1.detune 0 1 lin
macro 8 DRIVE
route 8 flt.drive 0 1 lin
)"},
    {"ACID 303", "BASS",
        R"(jorv-synth 1
name ACID 303
category BASS
poly 0
v.level 0.5
o1.shape 0
o1.oct -2
o1.level 0.9
flt.slope 1
flt.key 0.3
amp.att 0.5
amp.sus 0.3
amp.rel 15
v.vel 0.2
macro1 0.45
macro2 0.6
macro3 0.55
macro4 0.5
macro5 0.7
macro6 0.3
macro7 0.5
macro8 0
macro 1 CUTOFF
route 1 flt.cutoff 120 2500 exp
macro 2 RESO
route 2 flt.reso 0.3 0.95 lin
macro 3 SWEEP
route 3 flt.env 0.1 0.9 lin
macro 4 DECAY
route 4 amp.dec 60 900 exp
macro 5 ACCENT
route 5 v.accent 0 1 lin
macro 6 DRIVE
route 6 flt.drive 0 0.8 lin
macro 7 SLIDE
route 7 v.slide 20 200 exp
macro 8 SHAPE
route 8 o1.shape 0 1 lin
)"},
    {"808", "808",
        R"(jorv-synth 1
name 808
category 808
poly 0
o1.shape 3
o1.oct -3
o1.level 1
o1.reset 1
flt.slope 0
flt.reso 0
amp.sus 0
amp.rel 200
v.vel 0.3
macro1 0.4
macro2 0.5
macro3 0.4
macro4 0.35
macro5 1
macro6 0.3
macro7 0.1
macro8 0.8
macro 1 DECAY
route 1 amp.dec 300 4000 exp
macro 2 DIVE
route 2 pe.amt 0 24 lin
macro 3 DIVE LEN
route 3 pe.dec 10 200 exp
macro 4 DRIVE
route 4 flt.drive 0 1 lin
macro 5 CUTOFF
route 5 flt.cutoff 200 20000 exp
macro 6 SLIDE
route 6 v.slide 0 300 lin
macro 7 ATTACK
route 7 amp.att 0.3 20 exp
macro 8 LEVEL
route 8 v.level 0.4 1 lin
)"},
    {"REESE", "BASS",
        R"(jorv-synth 1
name REESE
category BASS
poly 0
o1.shape 0
o1.oct -2
o1.unison 3
o1.level 0.7
o2.shape 0
o2.oct -2
o2.fine 14
o2.unison 3
o2.level 0.7
sub.level 0.5
flt.slope 1
amp.att 5
amp.sus 1
amp.rel 80
l2.shape 1
l2.sync 1
l2.div 1
v.legato 1
fx.chorus 0.25
macro1 0.55
macro2 0.4
macro3 0.3
macro4 0.35
macro5 0.5
macro6 0.2
macro7 0.3
macro8 0.2
macro 1 CUTOFF
route 1 flt.cutoff 150 5000 exp
macro 2 DETUNE
route 2 o1.detune 0 0.8 lin
route 2 o2.detune 0 0.8 lin
macro 3 WOBBLE
route 3 l2.cut 0 0.5 lin
macro 4 DRIVE
route 4 flt.drive 0 0.9 lin
macro 5 SUB
route 5 sub.level 0 1 lin
macro 6 WIDTH
route 6 o1.spread 0 1 lin
route 6 o2.spread 0 1 lin
macro 7 RESO
route 7 flt.reso 0 0.7 lin
macro 8 GLIDE
route 8 v.glide 0 300 lin
)"},
    {"SUPERSAW", "LEADS",
        R"(jorv-synth 1
name SUPERSAW
category LEADS
poly 1
o1.shape 0
o1.unison 7
o1.level 0.7
o2.shape 0
o2.oct -1
o2.unison 7
flt.slope 0
flt.reso 0.1
amp.dec 500
amp.sus 0.85
macro1 0.75
macro2 0.5
macro3 0.8
macro4 0.3
macro5 0.45
macro6 0.35
macro7 0.5
macro8 0
macro 1 CUTOFF
route 1 flt.cutoff 800 16000 exp
macro 2 DETUNE
route 2 o1.detune 0.1 0.8 lin
route 2 o2.detune 0.1 0.8 lin
macro 3 WIDTH
route 3 o1.spread 0 1 lin
route 3 o2.spread 0 1 lin
macro 4 ATTACK
route 4 amp.att 1 800 exp
macro 5 RELEASE
route 5 amp.rel 50 3000 exp
macro 6 CHORUS
route 6 fx.chorus 0 0.8 lin
macro 7 LEVEL
route 7 o2.level 0 0.8 lin
macro 8 DRIVE
route 8 flt.drive 0 0.6 lin
)"},
    {"TRANCE PLUCK", "KEYS",
        R"(jorv-synth 1
name TRANCE PLUCK
category KEYS
poly 1
v.level 0.6
o1.shape 0
o1.unison 3
o1.spread 0.5
o1.level 0.7
o2.shape 0
o2.semi 12
o2.level 0.25
flt.slope 1
flt.key 0.5
amp.att 0.5
macro1 0.4
macro2 0.41
macro3 0.6
macro4 0
macro5 0.45
macro6 0.35
macro7 0.25
macro8 0.4
macro 1 CUTOFF
route 1 flt.cutoff 100 3000 exp
macro 2 DECAY
route 2 amp.dec 60 2000 exp
macro 3 SWEEP
route 3 flt.env 0.2 0.9 lin
macro 4 SUSTAIN
route 4 amp.sus 0 1 lin
macro 5 RESO
route 5 flt.reso 0 0.8 lin
macro 6 DETUNE
route 6 o1.detune 0 0.6 lin
macro 7 CHORUS
route 7 fx.chorus 0 0.8 lin
macro 8 RELEASE
route 8 amp.rel 50 1500 exp
)"},
    {"HOUSE BASS", "BASS",
        R"(jorv-synth 1
name HOUSE BASS
category BASS
poly 0
o1.shape 1
o1.oct -2
o1.level 0.6
o2.shape 0
o2.oct -2
o2.fine -6
o2.level 0.3
flt.slope 1
flt.key 0.4
amp.att 1
amp.rel 60
v.vel 0.4
macro1 0.45
macro2 0.5
macro3 0.45
macro4 0.35
macro5 0.6
macro6 1
macro7 0.2
macro8 0.4
macro 1 CUTOFF
route 1 flt.cutoff 80 2000 exp
macro 2 SWEEP
route 2 flt.env 0 0.9 lin
macro 3 DECAY
route 3 amp.dec 40 1500 exp
macro 4 RESO
route 4 flt.reso 0 0.8 lin
macro 5 SUB
route 5 sub.level 0 1 lin
macro 6 MORPH
route 6 o1.pw 0.1 0.5 lin
macro 7 DRIVE
route 7 flt.drive 0 0.7 lin
macro 8 SUSTAIN
route 8 amp.sus 0 1 lin
)"},
    {"TECHNO RUMBLE", "BASS",
        R"(jorv-synth 1
name TECHNO RUMBLE
category BASS
poly 0
o1.shape 2
o1.oct -3
o1.level 0.9
o2.shape 0
o2.oct -3
o2.fine 7
o2.level 0.3
noise.color 0.8
flt.slope 1
amp.att 5
amp.dec 800
amp.sus 0.7
l2.shape 0
l2.sync 1
macro1 0.45
macro2 0.6
macro3 0.45
macro4 0.5
macro5 0.66
macro6 0.15
macro7 0.35
macro8 0.4
macro 1 CUTOFF
route 1 flt.cutoff 60 1200 exp
macro 2 DRIVE
route 2 flt.drive 0 1 lin
macro 3 TREMOLO
route 3 l2.amp 0 0.9 lin
macro 4 WOBBLE
route 4 l2.cut 0 0.7 lin
macro 5 RATE
route 5 l2.div 6 12 lin
macro 6 NOISE
route 6 noise.level 0 0.3 lin
macro 7 RESO
route 7 flt.reso 0 0.7 lin
macro 8 RELEASE
route 8 amp.rel 50 1500 exp
)"},
    {"PAD", "AMBIENT",
        R"(jorv-synth 1
name PAD
category AMBIENT
poly 1
o1.shape 4
o1.bank 2
o1.unison 3
o1.level 0.6
o2.shape 0
o2.unison 3
o2.detune 0.3
o2.level 0.35
flt.slope 0
flt.reso 0.15
flt.env 0.2
amp.dec 1500
amp.sus 0.9
l1.rate 0.3
fx.crate 0.3
macro1 0.55
macro2 0.3
macro3 0.6
macro4 0.6
macro5 0.35
macro6 0.8
macro7 0.5
macro8 0.4
macro 1 CUTOFF
route 1 flt.cutoff 300 12000 exp
macro 2 MORPH
route 2 o1.pos 0 1 lin
macro 3 ATTACK
route 3 amp.att 50 4000 exp
macro 4 RELEASE
route 4 amp.rel 300 8000 exp
macro 5 MORPH
route 5 l1.wt 0 0.6 lin
macro 6 WIDTH
route 6 o1.spread 0 1 lin
route 6 o2.spread 0 1 lin
macro 7 CHORUS
route 7 fx.chorus 0 0.9 lin
macro 8 DETUNE
route 8 o1.detune 0 0.6 lin
)"},
    {"POLY STAB", "CHORDS",
        R"(jorv-synth 1
name POLY STAB
category CHORDS
poly 1
v.level 0.6
o1.shape 0
o1.unison 2
o1.detune 0.15
o1.level 0.6
o2.shape 1
o2.level 0.4
flt.slope 1
amp.att 1
amp.sus 0.2
macro1 0.45
macro2 0.6
macro3 0.45
macro4 0.44
macro5 0.35
macro6 0.6
macro7 0.3
macro8 0.15
macro 1 CUTOFF
route 1 flt.cutoff 150 6000 exp
macro 2 SWEEP
route 2 flt.env 0 0.9 lin
macro 3 DECAY
route 3 amp.dec 60 1500 exp
macro 4 RELEASE
route 4 amp.rel 50 2000 exp
macro 5 RESO
route 5 flt.reso 0 0.8 lin
macro 6 MORPH
route 6 o2.pw 0.1 0.5 lin
macro 7 CHORUS
route 7 fx.chorus 0 0.8 lin
macro 8 DRIVE
route 8 flt.drive 0 0.7 lin
)"},
    {"WOBBLE", "BASS",
        R"(jorv-synth 1
name WOBBLE
category BASS
poly 0
o1.shape 0
o1.oct -2
o1.unison 2
o1.detune 0.15
o1.level 0.7
o2.shape 1
o2.oct -1
o2.level 0.4
sub.level 0.5
flt.slope 1
amp.att 2
amp.sus 1
amp.rel 80
l2.sync 1
v.legato 1
macro1 0.57
macro2 0.75
macro3 0.4
macro4 0.6
macro5 0.45
macro6 0
macro7 0.5
macro8 0.15
macro 1 RATE
route 1 l2.div 4 11 lin
macro 2 WOBBLE
route 2 l2.cut 0 1 lin
macro 3 CUTOFF
route 3 flt.cutoff 60 2500 exp
macro 4 RESO
route 4 flt.reso 0.1 0.85 lin
macro 5 DRIVE
route 5 flt.drive 0 1 lin
macro 6 SHAPE
route 6 l2.shape 0 3 lin
macro 7 SUB
route 7 sub.level 0 1 lin
macro 8 GLIDE
route 8 v.glide 0 300 lin
)"},
    {"RISER", "FX",
        R"(jorv-synth 1
name RISER
category FX
poly 0
o1.shape 0
o1.unison 5
o1.detune 0.4
o1.level 0.6
noise.color 0.3
flt.slope 1
amp.sus 1
fx.chorus 0.3
macro1 0.6
macro2 0.5
macro3 0.5
macro4 0.4
macro5 0.6
macro6 0.3
macro7 0.7
macro8 0.4
macro 1 LENGTH
route 1 pe.dec 500 10000 exp
route 1 amp.att 300 8000 exp
macro 2 DIVE
route 2 pe.amt -48 0 lin
macro 3 NOISE
route 3 noise.level 0 1 lin
macro 4 CUTOFF
route 4 flt.cutoff 60 4000 exp
macro 5 SWEEP
route 5 flt.env 0 1 lin
macro 6 RESO
route 6 flt.reso 0 0.8 lin
macro 7 WIDTH
route 7 o1.spread 0 1 lin
macro 8 RELEASE
route 8 amp.rel 100 6000 exp
)"},
    {"SQUARE LEAD", "LEADS",
        R"(jorv-synth 1
name SQUARE LEAD
category LEADS
poly 0
o1.shape 1
o1.level 0.7
o2.shape 1
o2.pw 0.3
o2.level 0.3
flt.slope 1
amp.att 3
amp.dec 200
amp.sus 0.85
amp.rel 120
l1.rate 5.5
v.legato 1
macro1 0.55
macro2 1
macro3 0.25
macro4 0.4
macro5 0.25
macro6 0.3
macro7 0.3
macro8 0.2
macro 1 CUTOFF
route 1 flt.cutoff 300 10000 exp
macro 2 MORPH
route 2 o1.pw 0.08 0.5 lin
macro 3 VIBRATO
route 3 l1.pitch 0 0.6 lin
macro 4 GLIDE
route 4 v.glide 0 400 lin
macro 5 RESO
route 5 flt.reso 0 0.8 lin
macro 6 SWEEP
route 6 flt.env 0 0.8 lin
macro 7 DETUNE
route 7 o2.fine 0 30 lin
macro 8 CHORUS
route 8 fx.chorus 0 0.7 lin
)"},
}};
} // namespace

std::span<const FactoryPreset> factoryPresets()
{
    // The 13 in kFactory's type must match the entries. One entry too many does not compile, but
    // one too few compiles and leaves a blank FactoryPreset at the end, which this span would then
    // include.
    return kFactory;
}

// Compares whole names, case included: REESE is found, while reese or a name with a trailing space
// gives null. An empty name also gives null, since no entry has one.
const FactoryPreset* factoryPreset(std::string_view name)
{
    for (const FactoryPreset& entry : kFactory)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Turns an instrument path into the word that the table's categories are compared with: Bass/Sub
// becomes BASS, and Percussion/Shaker becomes PERCUSSI after the cut. A category in the table
// longer than 8 bytes could therefore not be matched; the longest now is AMBIENT with 7.
std::string categoryForInstrument(std::string_view instrument)
{
    // Without a slash find returns npos and substr then takes the whole text. A leading slash or
    // an empty instrument gives an empty word.
    std::string word(instrument.substr(0, instrument.find('/')));
    // Plain ASCII arithmetic, so the result does not depend on the locale, and the bytes of
    // multi-byte UTF-8 characters, which lie outside a to z, pass through unchanged. Each letter
    // stays one byte, so the length is the same before the cut.
    for (char& c : word)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The limit counts bytes. The result is built as a string of its own because word ends with
    // this call.
    return std::string(cutAtCharBoundary(word, 8));
}

// Goes through the category word, so the part after the slash has no say: Bass/Reese gives the
// first BASS entry, ACID 303, and not REESE. The comparison is on the whole word, so Leads/Mono
// finds SUPERSAW but Lead/Mono finds nothing, as LEAD is not LEADS.
const FactoryPreset* factoryPresetForInstrument(std::string_view instrument)
{
    const std::string category = categoryForInstrument(instrument);
    // Needed because INIT has an empty category: an empty word would match it in the loop below
    // and hand out INIT instead of null.
    if (category.empty())
        return nullptr;
    // A new sound of category BASS placed above ACID 303 would become the one given to instruments
    // whose word is BASS.
    for (const FactoryPreset& entry : kFactory)
        if (entry.category == category)
            return &entry;
    return nullptr;
}

// Builds one heading line and then a line for each sound that has a category, such as two spaces
// and ACID 303 (bass). Names keep their spelling, because the heading asks for them to be given
// exactly and factoryPreset compares case.
std::string presetDigest()
{
    std::string digest = "synth presets (a SYNTH strip plays one, named exactly):";
    for (const FactoryPreset& entry : kFactory) {
        // INIT is the one entry without a category; it would otherwise appear as INIT with empty
        // brackets.
        if (entry.category.empty())
            continue;
        digest += "\n  ";
        digest += entry.name;
        digest += " (";
        // Digits pass unchanged, so 808 stays 808. The arithmetic on char gives int, hence the
        // cast back.
        for (char c : entry.category)
            digest += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        digest += ')';
    }
    return digest;
}

} // namespace jorv::synth
