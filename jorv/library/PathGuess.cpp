/*
 * Guesses a sample's kind, tempo, key and instrument from path words that have already been split
 * into tokens. The detectors share only constant word tables, so they can run in any order. Kind
 * and instrument weigh file tokens against folder tokens, each with its own precedence, while
 * tempo and key read a single list. Explicit evidence gets a high confidence and ambiguous
 * evidence a lower one; a field stays unset when nothing fits, or when two firm keys contradict
 * each other.
 */
#include "jorv/library/PathGuess.h"

#include <set>
#include <string_view>

namespace jorv::library {

// Words are compared with a token's lower-case form, so rows must be in lower case. The array size
// must equal the number of rows: a spare element would hold a null word, which cannot be compared
// with a string. If a word stood here twice, the upper row would win.
const std::array<InstrumentAlias, 176> kAliases {{
    {"kick", 0},
    {"kicks", 0},
    {"bd", 0},
    {"bassdrum", 0},
    {"bassdrums", 0},
    {"kik", 0},
    {"kck", 0},
    {"bdrum", 0},
    {"kickdrum", 0},
    {"tom", 1},
    {"toms", 1},
    {"tomtom", 1},
    {"floortom", 1},
    {"racktom", 1},
    {"timbale", 1},
    {"timbales", 1},
    {"snare", 2},
    {"snares", 2},
    {"sd", 2},
    {"snr", 2},
    {"sn", 2},
    {"rim", 2},
    {"rimshot", 2},
    {"sidestick", 2},
    {"clap", 3},
    {"claps", 3},
    {"clp", 3},
    {"handclap", 3},
    {"handclaps", 3},
    {"snap", 3},
    {"snaps", 3},
    {"perc", 4},
    {"percs", 4},
    {"percussion", 4},
    {"conga", 4},
    {"congas", 4},
    {"bongo", 4},
    {"bongos", 4},
    {"tabla", 4},
    {"cowbell", 4},
    {"woodblock", 4},
    {"guiro", 4},
    {"triangle", 4},
    {"shekere", 4},
    {"agogo", 4},
    {"clave", 4},
    {"claves", 4},
    {"cajon", 4},
    {"djembe", 4},
    {"darbuka", 4},
    {"hihat", 5},
    {"hihats", 5},
    {"hh", 5},
    {"hat", 5},
    {"hats", 5},
    {"ch", 5},
    {"oh", 5},
    {"chh", 5},
    {"ohh", 5},
    {"hhc", 5},
    {"hho", 5},
    {"closedhat", 5},
    {"openhat", 5},
    {"pedalhat", 5},
    {"shaker", 6},
    {"shakers", 6},
    {"shkr", 6},
    {"maraca", 6},
    {"maracas", 6},
    {"cabasa", 6},
    {"tamb", 6},
    {"tambourine", 6},
    {"cymbal", 7},
    {"cymbals", 7},
    {"crash", 7},
    {"crashes", 7},
    {"ride", 7},
    {"rides", 7},
    {"splash", 7},
    {"china", 7},
    {"gong", 7},
    {"toploop", 8},
    {"toploops", 8},
    {"drumloop", 9},
    {"drumloops", 9},
    {"break", 9},
    {"breaks", 9},
    {"breakbeat", 9},
    {"kitloop", 9},
    {"fullkit", 9},
    {"808", 10},
    {"808s", 10},
    {"bass", 11},
    {"basses", 11},
    {"bassline", 11},
    {"basslines", 11},
    {"sub", 11},
    {"subs", 11},
    {"subbass", 11},
    {"303", 11},
    {"reese", 11},
    {"wobble", 11},
    {"keys", 12},
    {"piano", 12},
    {"pianos", 12},
    {"rhodes", 12},
    {"wurli", 12},
    {"wurlitzer", 12},
    {"organ", 12},
    {"epiano", 12},
    {"clav", 12},
    {"clavinet", 12},
    {"keyboard", 12},
    {"harpsichord", 12},
    {"chord", 13},
    {"chords", 13},
    {"chrd", 13},
    {"stab", 13},
    {"stabs", 13},
    {"progression", 13},
    {"strum", 13},
    {"strums", 13},
    {"strummed", 13},
    {"lead", 14},
    {"leads", 14},
    {"arp", 14},
    {"arps", 14},
    {"pluck", 14},
    {"plucks", 14},
    {"melody", 14},
    {"melodies", 14},
    {"synth", 14},
    {"synths", 14},
    {"riff", 14},
    {"riffs", 14},
    {"vocal", 15},
    {"vocals", 15},
    {"vox", 15},
    {"acapella", 15},
    {"acappella", 15},
    {"acapellas", 15},
    {"acappellas", 15},
    {"adlib", 15},
    {"adlibs", 15},
    {"chant", 15},
    {"chants", 15},
    {"phrase", 15},
    {"voice", 15},
    {"voices", 15},
    {"choir", 15},
    {"pad", 16},
    {"pads", 16},
    {"ambient", 16},
    {"ambience", 16},
    {"atmos", 16},
    {"atmosphere", 16},
    {"drone", 16},
    {"drones", 16},
    {"texture", 16},
    {"textures", 16},
    {"swell", 16},
    {"fx", 17},
    {"sfx", 17},
    {"riser", 17},
    {"risers", 17},
    {"rise", 17},
    {"sweep", 17},
    {"sweeps", 17},
    {"downlifter", 17},
    {"uplifter", 17},
    {"impact", 17},
    {"impacts", 17},
    {"whoosh", 17},
    {"foley", 17},
    {"transition", 17},
    {"boom", 17},
}};

// Tried before the single words at the same position, so "bass drum" gives 0 instead of the 11 of
// "bass", and "808 snare" gives 2 instead of the 10 of "808". The order of the two words matters.
const std::array<InstrumentAliasPair, 30> kAliasPairs {{
    {"top", "loop", 8},
    {"top", "loops", 8},
    {"tops", "loop", 8},
    {"tops", "loops", 8},
    {"drum", "loop", 9},
    {"drum", "loops", 9},
    {"drums", "loop", 9},
    {"drums", "loops", 9},
    {"bass", "drum", 0},
    {"floor", "tom", 1},
    {"rim", "shot", 2},
    {"hand", "clap", 3},
    {"open", "hat", 5},
    {"closed", "hat", 5},
    {"synth", "bass", 11},
    {"vocal", "chop", 15},
    {"guitar", "solo", 14},
    {"808", "kick", 0},
    {"808", "kicks", 0},
    {"808", "tom", 1},
    {"808", "snare", 2},
    {"808", "clap", 3},
    {"808", "claps", 3},
    {"808", "cowbell", 4},
    {"808", "hat", 5},
    {"808", "hats", 5},
    {"808", "hihat", 5},
    {"808", "hihats", 5},
    {"808", "crash", 7},
    {"808", "cymbal", 7},
}};

// Consulted only when neither the file nor the folders hold a word or pair from the tables above,
// so a file named for a guitar inside a "Bass" folder becomes 11, not 14.
const std::array<InstrumentAlias, 19> kWeakAliases {{
    {"guitar", 14},
    {"guitars", 14},
    {"gtr", 14},
    {"brass", 14},
    {"trumpet", 14},
    {"sax", 14},
    {"saxophone", 14},
    {"flute", 14},
    {"harmonica", 14},
    {"whistle", 14},
    {"harp", 14},
    {"kalimba", 14},
    {"marimba", 14},
    {"sitar", 14},
    {"ukulele", 14},
    {"banjo", 14},
    {"violin", 14},
    {"strings", 16},
    {"cello", 16},
}};

namespace {

// These words also stand in kAliases under 13. The separate list lets detectInstrument notice a
// chord word even when another instrument word comes before it.
constexpr std::array<std::string_view, 9> kChordWords {
    "chord", "chords", "chrd", "stab", "stabs", "strum", "strums", "strummed", "progression"};

const std::vector<std::string_view>& loopWords()
{
    static const std::vector<std::string_view> kLoopWords {"loop", "loops"};
    return kLoopWords;
}

const std::vector<std::string_view>& shotWords()
{
    // "stab" and "stabs" do double duty: they mark a one-shot here and a chord in the instrument
    // tables.
    static const std::vector<std::string_view> kShotWords {
        "oneshot", "oneshots", "shot", "shots", "hit", "hits", "stab", "stabs", "fill", "fills"};
    return kShotWords;
}

bool anyIn(const std::vector<Token>& tokens, const std::vector<std::string_view>& words)
{
    for (const auto& t : tokens)
        for (auto w : words)
            if (t.lower == w)
                return true;
    return false;
}

// The kind one level of tokens says; unknown when it holds no kind word.
Field<Kind> kindAt(const std::vector<Token>& tokens, Source source)
{
    Field<Kind> f;
    const bool loop = anyIn(tokens, loopWords());
    const bool shot = anyIn(tokens, shotWords());
    // A loop word beats a one-shot word in the same level, but the contradiction lowers the
    // confidence from 0.95 to 0.6.
    if (loop)
        f.set(Kind::Loop, shot ? 0.6f : 0.95f, source);
    else if (shot)
        f.set(Kind::OneShot, 0.95f, source);
    return f;
}

bool allDigits(std::string_view s)
{
    // An empty text is no number; this is what stops detectBpm from reading a tempo out of the
    // lone token "bpm".
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Value of an all-digit text, saturated well above any tempo so long digit runs cannot overflow.
int digitsValue(std::string_view s)
{
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // Checked after each digit, so the value entering the next multiplication is at most
        // 100000 and the product stays far inside an int. The text must hold digits only, which
        // callers check with allDigits.
        if (v > 100000)
            return 100000;
    }
    return v;
}

bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both tables are indexed by the wheel number less one and spelled with sharps: "8a" reads index 7
// of kMinor, A, and "8b" reads index 7 of kMajor, C.
constexpr std::array<const char*, 12> kMinor {"G#", "D#", "A#", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
constexpr std::array<const char*, 12> kMajor {"B", "F#", "C#", "G#", "D#", "A#", "F", "C", "G", "D", "A", "E"};

// An empty scale in a valid hit means that only the root is known.
struct KeyHit {
    std::string root;
    std::string scale;
    float confidence = 0.0f;
    bool valid = false;
};

// Reads the token as a letter, an optional accidental and an optional quality, and rejects it if
// anything else is left over. It works on the original spelling because the case of the letter
// decides whether a name without a quality counts.
KeyHit noteNameHit(const Token& token)
{
    KeyHit hit;
    const std::string& text = token.text;
    if (text.empty())
        return hit;
    const char letter = asciiUpper(text[0]);
    if (letter < 'A' || letter > 'G')
        return hit;
    std::string_view rest = std::string_view(text).substr(1);
    std::string accidental;
    if (!rest.empty() && rest[0] == '#') {
        accidental = "#";
        rest.remove_prefix(1);
    } else if (!rest.empty() && rest[0] == 'b') {
        // A "b" is taken as a flat only if nothing, digits alone or a known quality follows. "Bbm"
        // leaves "m" and becomes B flat minor; "Abc" leaves "c", so the "b" stays in the rest and
        // the token is rejected below.
        const std::string_view follows = rest.substr(1);
        const std::string core = detail::qualityCore(follows);
        static const std::array<std::string_view, 8> kFlatQualities {
            "m", "min", "maj", "minor", "major", "sus", "dim", "aug"};
        bool flat = follows.empty() || core.empty();
        for (auto q : kFlatQualities)
            flat = flat || core == q;
        if (flat) {
            accidental = "b";
            rest = follows;
        }
    }
    hit.root = std::string(1, letter) + accidental;
    if (!rest.empty()) {
        const std::string core = detail::qualityCore(rest);
        if (core == "m" || core == "min" || core == "minor") {
            hit.scale = "minor";
            hit.confidence = 0.95f;
        } else if (core == "maj" || core == "major") {
            hit.scale = "major";
            // These qualities confirm the root but settle no scale. At 0.75 the hit stays under
            // the 0.9 that detectKey asks of a firm key.
            hit.confidence = 0.95f;
        } else if (core == "sus" || core == "dim" || core == "aug") {
            hit.confidence = 0.75f;
        } else {
            // Digits alone have an empty core and end here too, so a numbered name such as "A1" is
            // not read as a key.
            return KeyHit {};
        }
        hit.valid = true;
        return hit;
    }
    // With no quality, only a capital letter with an accidental is accepted, such as "F#". A bare
    // letter is left to letterAndWordHit, which wants a scale word after it.
    if (isAsciiUpper(text[0]) && !accidental.empty()) {
        hit.confidence = 0.6f;
        hit.valid = true;
        return hit;
    }
    return KeyHit {};
}

// Accepts a number from 1 to 12 followed by "a" for minor or "b" for major. A leading zero is
// allowed, so "08a" equals "8a", while "0a" and "13b" are rejected.
KeyHit camelotHit(const Token& token)
{
    const std::string& s = token.lower;
    if (s.size() < 2 || s.size() > 3)
        return {};
    const char mode = s.back();
    if (mode != 'a' && mode != 'b')
        return {};
    const std::string_view digits = std::string_view(s).substr(0, s.size() - 1);
    if (!allDigits(digits))
        return {};
    const int code = digitsValue(digits);
    if (code < 1 || code > 12)
        return {};
    KeyHit hit;
    hit.root = mode == 'a' ? kMinor[static_cast<std::size_t>(code - 1)] : kMajor[static_cast<std::size_t>(code - 1)];
    hit.scale = mode == 'a' ? "minor" : "major";
    hit.confidence = 0.95f;
    hit.valid = true;
    return hit;
}

// Joins a lone letter with the token after it, so that "A" followed by "minor" becomes a firm key.
// The letter's case does not matter, because the scale word is the evidence.
KeyHit letterAndWordHit(const std::vector<Token>& tokens, std::size_t i)
{
    const std::string& text = tokens[i].text;
    if (text.size() != 1 || i + 1 >= tokens.size())
        return {};
    const char letter = asciiUpper(text[0]);
    if (letter < 'A' || letter > 'G')
        return {};
    const std::string& next = tokens[i + 1].lower;
    KeyHit hit;
    if (next == "min" || next == "minor")
        hit.scale = "minor";
    else if (next == "maj" || next == "major")
        hit.scale = "major";
    else
        return {};
    hit.root = std::string(1, letter);
    hit.confidence = 0.95f;
    hit.valid = true;
    return hit;
}

int aliasOf(const std::string& word)
{
    for (const auto& a : kAliases)
        if (word == a.word)
            return a.instrument;
    return -1;
}

// The earliest token with a weak word decides, whatever the order of the table.
int weakOf(const std::vector<Token>& tokens)
{
    for (const auto& t : tokens)
        for (const auto& a : kWeakAliases)
            if (t.lower == a.word)
                return a.instrument;
    return -1;
}

} // namespace

namespace detail {

// Drops the digits at the end so that chord extensions do not hide the quality: "min7" becomes
// "min", and "7" becomes empty.
std::string qualityCore(std::string_view text)
{
    while (!text.empty() && text.back() >= '0' && text.back() <= '9')
        text.remove_suffix(1);
    return asciiLower(std::string(text));
}

// The leftmost match wins, with a pair tried before the single word at each position. "kick 808
// snare" stops at "kick" and gives 0 before the pair "808 snare" is reached. A result of -1 means
// no match, as 0 is a valid instrument.
int firstDimension(const std::vector<Token>& tokens)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i + 1 < tokens.size())
            for (const auto& p : kAliasPairs)
                if (tokens[i].lower == p.first && tokens[i + 1].lower == p.second)
                    return p.instrument;
        const int single = aliasOf(tokens[i].lower);
        if (single >= 0)
            return single;
    }
    return -1;
}

bool hasChordWord(const std::vector<Token>& tokens)
{
    for (const auto& t : tokens)
        for (auto w : kChordWords)
            if (t.lower == w)
                return true;
    return false;
}

} // namespace detail

Field<Kind> detectKind(const std::vector<Token>& file, const std::vector<Token>& folders)
{
    // Folders outrank the file name here, the reverse of detectInstrument: a file with "hit" in
    // its name inside a "Loops" folder is a loop.
    Field<Kind> f = kindAt(folders, Source::Folder);
    if (f.known())
        return f;
    return kindAt(file, Source::Filename);
}

// A number tied to "bpm" ends the search at once, while a bare number is only remembered until all
// tokens are read. In "120 loop 174 bpm" the 120 is kept first, yet the result is 174.
Field<int> detectBpm(const std::vector<Token>& tokens)
{
    Field<int> f;
    int kept = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& lower = tokens[i].lower;
        std::string_view number;
        bool hasNumber = false;
        // The length check guarantees at least one character before the suffix and keeps the
        // subtraction from wrapping on short tokens.
        if (lower.size() >= 4 && lower.compare(lower.size() - 3, 3, "bpm") == 0) {
            number = std::string_view(lower).substr(0, lower.size() - 3);
            hasNumber = true;
        } else if (lower.compare(0, 3, "bpm") == 0) {
            number = std::string_view(lower).substr(3);
            hasNumber = true;
        }
        if (hasNumber && allDigits(number)) {
            const int v = digitsValue(number);
            if (v >= 50 && v <= 200) {
                f.set(v, 0.95f, Source::Filename);
                return f;
            }
        }
        const std::string& text = tokens[i].text;
        // A separate number with a leading zero, such as "090", is passed over even beside "bpm";
        // glued as "bpm090" it is read as 90 above.
        if (!allDigits(text) || (text.size() > 1 && text[0] == '0'))
            continue;
        const int v = digitsValue(text);
        if (v < 50 || v > 200)
            continue;
        const bool bpmBefore = i > 0 && tokens[i - 1].lower == "bpm";
        const bool bpmAfter = i + 1 < tokens.size() && tokens[i + 1].lower == "bpm";
        if (bpmBefore || bpmAfter) {
            f.set(v, 0.95f, Source::Filename);
            return f;
        }
        // Bare numbers have a tighter upper limit than labelled ones: 180 counts only with "bpm"
        // attached or next to it. The first one stays, and zero can mark "none yet" because
        // accepted values start at 50.
        if (v <= 178 && kept == 0)
            kept = v;
    }
    if (kept > 0)
        f.set(kept, 0.6f, Source::Filename);
    return f;
}

// The token must be two to four lower-case letters and then two or three digits, with nothing
// after them. It reads the original spelling, so "dnb174" gives 174 but "DNB174" gives nothing.
// Zero is free to mean no tempo, as results lie between 60 and 180.
int gluedTempo(const std::vector<Token>& tokens)
{
    for (const auto& t : tokens) {
        const std::string& s = t.text;
        std::size_t letters = 0;
        while (letters < s.size() && s[letters] >= 'a' && s[letters] <= 'z')
            ++letters;
        if (letters < 2 || letters > 4)
            continue;
        const std::string_view digits = std::string_view(s).substr(letters);
        if (digits.size() < 2 || digits.size() > 3 || !allDigits(digits) || digits[0] == '0')
            continue;
        const int v = digitsValue(digits);
        if (v >= 60 && v <= 180)
            return v;
    }
    return 0;
}

KeyFields detectKey(const std::vector<Token>& tokens)
{
    KeyHit best;
    std::set<std::string> sure;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        KeyHit hit = noteNameHit(tokens[i]);
        if (!hit.valid)
            hit = camelotHit(tokens[i]);
        if (!hit.valid)
            hit = letterAndWordHit(tokens, i);
        if (!hit.valid)
            continue;
        // At equal confidence the later hit replaces the earlier one, so "F#" followed by "Bb"
        // yields B flat.
        if (!best.valid || hit.confidence >= best.confidence)
            best = hit;
        // Collects the distinct firm keys. "Am" and "8A" both insert "A|minor" and so agree,
        // whereas "Am" and "Cm" make two entries, and the function then reports no key at all.
        // Weaker hits cannot cause such a conflict.
        if (hit.confidence >= 0.9f)
            sure.insert(hit.root + "|" + hit.scale);
    }
    KeyFields out;
    if (!best.valid || sure.size() >= 2)
        return out;
    out.root.set(best.root, best.confidence, Source::Filename);
    // Set only after the root, which keeps the rule that a scale does not appear alone.
    if (!best.scale.empty())
        out.scale.set(best.scale, best.confidence, Source::Filename);
    return out;
}

// Plain words in the file come first, then plain words in the folders, and only then weak words in
// the same order. A weak word in the file therefore yields to a plain word in a folder.
Field<int> detectInstrument(const std::vector<Token>& file, const std::vector<Token>& folders)
{
    Field<int> f;
    if (const int i = detail::firstDimension(file); i >= 0)
        f.set(i, 0.95f, Source::Filename);
    else if (const int j = detail::firstDimension(folders); j >= 0)
        f.set(j, 0.7f, Source::Folder);
    else if (const int k = weakOf(file); k >= 0)
        f.set(k, 0.65f, Source::Filename);
    else if (const int m = weakOf(folders); m >= 0)
        f.set(m, 0.59999996f, Source::Folder);
    else
        return f;

    // Reading the value is valid because the branch without a match has already returned. Keys,
    // lead and pad words often describe the sound of a chord sample: "piano chords" first gives 12
    // for "piano", and the chord word then moves it to 13. Other instruments, such as bass, keep
    // their number.
    if (*f.value == 12 || *f.value == 14 || *f.value == 16) {
        if (detail::hasChordWord(file))
            f.set(13, 0.95f, Source::Filename);
        else if (detail::hasChordWord(folders))
            f.set(13, 0.8f, Source::Folder);
    }
    return f;
}

} // namespace jorv::library
