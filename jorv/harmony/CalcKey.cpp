/*
 * Builds the project key and finds the shift that brings a loop's own key onto it. keyOfMap reads
 * the loop's key, moveKey picks the shift and lists which notes then fall outside the scale or are
 * missing from it, and degreeWord names those notes by scale degree. Pitch classes are wrapped
 * into 0-11 before they are looked up, because a project key's scale holds no others. The
 * functions keep no state.
 */
#include "jorv/harmony/CalcKey.h"

#include "jorv/harmony/CalcVocabulary.h"

#include <algorithm>
#include <cstdlib>

namespace jorv::harmony::calculator {
namespace {

int pcOf(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

// A shift taken into -6 … +5: a tritone goes down.
int wrapShift(int s)
{
    // 7 becomes -5, 5 stays, and 6 becomes -6, so the shift is at most a tritone either way.
    s = pcOf(s);
    return s >= 6 ? s - 12 : s;
}

int stepIndex(const std::array<int, 7>& steps, int rel)
{
    for (int k = 0; k < 7; ++k)
        if (steps[static_cast<std::size_t>(k)] == rel)
            return k;
    return -1;
}

bool inScale(const Key& key, int pc)
{
    return std::find(key.scale.begin(), key.scale.end(), pc) != key.scale.end();
}

std::string listOf(const std::vector<PcWord>& words)
{
    std::vector<std::string> parts;
    for (const PcWord& w : words)
        parts.push_back(std::string(calc::pcName(w.pc)) + " (" + w.word + ")");
    return joined(parts, ", ");
}

} // namespace

std::optional<Key> projectKey(int root, std::string_view modeWord)
{
    const int mode = calc::modeIndex(modeWord);
    if (mode < 0)
        return std::nullopt;
    Key key;
    key.root = pcOf(root);
    key.mode = mode;
    const std::array<int, 7>& steps = calc::modeSteps(mode);
    for (std::size_t k = 0; k < 7; ++k)
        key.scale[k] = pcOf(key.root + steps[k]);
    key.name = std::string(calc::pcName(key.root)) + " " + calc::modeName(mode);
    return key;
}

int scaleModeOf(const Key& key)
{
    // Indexed by the calculator's mode, so the entries must keep that order; a mode added without
    // an entry would silently read 0.
    static constexpr int kScaleMode[calc::kModeCount] = {0, 5, 1, 2, 4, 7};
    return key.mode >= 0 && key.mode < calc::kModeCount ? kScaleMode[key.mode] : -1;
}

KeyEstimate estimateOf(const Key& key)
{
    KeyEstimate e;
    e.tonic = key.root;
    e.minor = calc::modeIsMinor(key.mode) ? 1 : 0;
    e.confidence = 1.0f;
    e.source = 1;
    return e;
}

RenderOptions followOptions(const Key& key, Role role, RenderOptions options)
{
    options.noAnticipation = true;
    options.holdThroughChanges = role != Role::chords;
    options.scaleMode = scaleModeOf(key);
    options.keyStrict = true;
    return options;
}

std::optional<MapKey> keyOfMap(const SampleMap& map)
{
    if (!map.key)
        return std::nullopt;
    MapKey k;
    k.tonic = map.key->tonic;
    k.mode = calc::modeIndex(map.key->modeWord);
    k.p = map.key->mode.p;
    k.name = map.key->mode.name;
    if (k.tonic < 0 || k.mode < 0)
        return std::nullopt;
    return k;
}

std::string degreeWord(int pc, const Key& key)
{
    const std::array<int, 7>& steps = calc::modeSteps(key.mode);
    const int rel = pcOf(static_cast<long long>(pc) - key.root);
    const int at = stepIndex(steps, rel);
    if (at >= 0)
        return std::to_string(at + 1);
    // The degrees a semitone below and above the pitch; -1 means that neighbour is not in the
    // mode. An above of 0 is the root itself, which is not flattened, so there is no "b1".
    const int below = stepIndex(steps, pcOf(rel - 1));
    const int above = stepIndex(steps, pcOf(rel + 1));
    const bool minor = calc::modeIsMinor(key.mode);
    // Raised degrees a minor key spells with a sharp; others lean on the neighbour above. In C
    // major, F sharp (6) gives "#4" and B flat (10) gives "b7".
    const bool sharp = minor ? (rel == 4 || rel == 6 || rel == 9 || rel == 11) : rel == 6;
    if ((above <= 0 || sharp) && below >= 0)
        return "#" + std::to_string(below + 1);
    if (above > 0)
        return "b" + std::to_string(above + 1);
    return "?";
}

Move moveKey(const std::optional<MapKey>& mapKey, const Key& key)
{
    Move move;
    if (!mapKey) {
        move.text = "no key — not moved";
        return move;
    }
    const int mode = std::clamp(mapKey->mode, 0, calc::kModeCount - 1);
    const std::array<int, 7>& steps = calc::modeSteps(mode);
    std::array<int, 7> loop {};
    for (std::size_t k = 0; k < 7; ++k)
        loop[k] = pcOf(static_cast<long long>(mapKey->tonic) + steps[k]);
    const auto shared = [&](int s) {
        int n = 0;
        for (int pc : loop)
            n += inScale(key, pcOf(pc + s)) ? 1 : 0;
        return n;
    };

    const bool loopMinor = calc::modeIsMinor(mode);
    int s = 0;
    if (loopMinor == calc::modeIsMinor(key.mode)) {
        s = wrapShift(static_cast<int>(pcOf(static_cast<long long>(key.root) - mapKey->tonic)));
    } else {
        // The shift that puts the loop's relative key on the root: a minor loop's relative major
        // lies 3 above its tonic, a major loop's relative minor 9 above. An E minor loop (4) in C
        // major gives 0 - 3 - 4 = -7, which wraps to up 5, A minor.
        const int g = wrapShift(pcOf(static_cast<long long>(key.root) - (loopMinor ? 3 : 9) - mapKey->tonic));
        for (int i = -6; i <= 5; ++i) {
            const int si = shared(i);
            const int ss = shared(s);
            if (si > ss)
                s = i;
            else if (si == ss) {
                // On equal shared notes the relative shift wins and, once held, stays. Otherwise
                // the strictly smaller distance wins; since i climbs from -6, -3 is kept over +3.
                if (i == g)
                    s = i;
                else if (s != g && std::abs(i) < std::abs(s))
                    s = i;
            }
        }
    }

    move.semitones = s;
    move.shared = shared(s);
    move.homeOnHome = pcOf(static_cast<long long>(mapKey->tonic) + s) == key.root;
    std::array<bool, 12> moved {};
    for (int pc : loop) {
        const int m = pcOf(pc + s);
        moved[static_cast<std::size_t>(m)] = true;
        if (!inScale(key, m))
            move.colour.push_back({m, degreeWord(m, key)});
    }
    for (int pc : key.scale)
        if (!moved[static_cast<std::size_t>(pcOf(pc))])
            move.plays.push_back({pc, degreeWord(pc, key)});

    std::string head;
    if (s > 0)
        head = "up " + std::to_string(s);
    else if (s < 0)
        head = "down " + std::to_string(-s);
    else
        head = move.homeOnHome ? "home already on the project's" : "not moved";
    // With no colour the seven moved notes are the project's own seven, hence the wording.
    std::string tail;
    if (!move.colour.empty())
        tail = " — its colour: " + listOf(move.colour) + " where the project plays " + listOf(move.plays);
    else
        tail = move.homeOnHome ? " — the same seven notes" : " — the same seven notes, its home elsewhere";
    // loopName in the FIT code cuts this text at the first colon, so the key name has to stay in
    // front of it.
    move.text = std::string(calc::pcName(mapKey->tonic)) + " " + calc::modeName(mode) + ": " + head + tail;
    return move;
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace jorv::harmony::calculator
