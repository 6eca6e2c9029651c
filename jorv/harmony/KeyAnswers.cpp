/*
 * Builds the fixed tables of key candidates and scale sets and reads a weight vector against them.
 * keyAnswers adds the weights up by set id and by tonic, ranks both sums and the raw weights with
 * rankDesc, and copies the winner and runners-up of each into the result. Weight i belongs to
 * candidate i, so reordering the loops in cands would change what every weight vector means. sets
 * groups that same table by id.
 */
#include "jorv/harmony/KeyAnswers.h"

#include "jorv/harmony/CalcVocabulary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace jorv::harmony {

namespace {

// How far each mode's tonic lies above the tonic of the major scale whose notes it shares.
constexpr std::array<int, calc::kModeCount> kParent {0, 9, 2, 4, 7, 0};

double round3(double x)
{
    return std::floor(x * 1000.0 + 0.5) / 1000.0;
}

// Turns a value into a whole number at 12 decimals, so smaller differences become ties. The limits
// stay just inside the range of long long, which keeps llround defined. NaN gets the lowest key,
// one below that of hugely negative values, and so ranks last.
long long rankKey(double value)
{
    const double scaled = value * 1e12;
    if (std::isnan(scaled))
        return LLONG_MIN;
    if (scaled >= 9.2e18)
        return LLONG_MAX;
    if (scaled <= -9.2e18)
        return LLONG_MIN + 1;
    return std::llround(scaled);
}

std::string candName(const Cand& c)
{
    return std::string(calc::pcName(c.tonic)) + " " + calc::modeName(c.mode);
}

} // namespace

const std::vector<Cand>& cands()
{
    static const std::vector<Cand> table = [] {
        std::vector<Cand> out;
        out.reserve(kCandidateCount);
        for (int tonic = 0; tonic < 12; ++tonic) {
            for (int mode = 0; mode < calc::kModeCount; ++mode) {
                Cand c;
                c.tonic = tonic;
                c.mode = mode;
                // A minor (tonic 9, mode 1) gives 9 - 9 = 0 and so "D0", the id C major has. The
                // added 12 keeps the difference from going negative. Mode 5 gets ids of its own
                // because its notes form no major scale.
                c.id = mode == 5 ? "H" + std::to_string(tonic)
                                 : "D" + std::to_string((tonic - kParent[static_cast<std::size_t>(mode)] + 12) % 12);
                const std::array<int, 7>& steps = calc::modeSteps(mode);
                for (std::size_t k = 0; k < 7; ++k)
                    c.pcs[k] = (tonic + steps[k]) % 12;
                // Sorting makes the arrays of candidates with the same notes equal, whatever tonic
                // they start from.
                std::sort(c.pcs.begin(), c.pcs.end());
                out.push_back(std::move(c));
            }
        }
        return out;
    }();
    return table;
}

const std::vector<SetDef>& sets()
{
    static const std::vector<SetDef> table = [] {
        std::vector<SetDef> out;
        const std::vector<Cand>& all = cands();
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto it = std::find_if(out.begin(), out.end(), [&](const SetDef& s) { return s.id == all[i].id; });
            if (it == out.end()) {
                SetDef s;
                s.id = all[i].id;
                s.pcs = all[i].pcs;
                s.harmonic = s.id.front() == 'H';
                out.push_back(std::move(s));
                // push_back may move the storage, so the iterator is taken anew.
                it = out.end() - 1;
            }
            it->cands.push_back(static_cast<int>(i));
        }
        return out;
    }();
    return table;
}

std::vector<std::size_t> rankDesc(const std::vector<double>& values)
{
    std::vector<long long> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        keys[i] = rankKey(values[i]);
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    // Comparing whole-number keys gives a consistent order even with NaN among the values, which
    // comparing the doubles would not.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
    return order;
}

Answers keyAnswers(const std::vector<double>& weights)
{
    Answers a;
    const std::vector<Cand>& all = cands();
    const std::size_t n = std::min(weights.size(), all.size());
    if (n == 0)
        return a;

    std::vector<std::string> setIds;
    std::vector<double> setSums;
    // Holds twelve entries however short the weights are, so the runner-up loop for homes needs no
    // size check.
    std::vector<double> homeSums(12, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const Cand& c = all[i];
        auto it = std::find(setIds.begin(), setIds.end(), c.id);
        if (it == setIds.end()) {
            setIds.push_back(c.id);
            setSums.push_back(0.0);
            it = setIds.end() - 1;
        }
        // With 0.5 on C major and 0.3 on A minor, set D0 gets 0.8 while homes C and A keep 0.5 and
        // 0.3: the notes can be clear while the centre is open.
        setSums[static_cast<std::size_t>(it - setIds.begin())] += weights[i];
        homeSums[static_cast<std::size_t>(c.tonic)] += weights[i];
    }
    const std::vector<double> candWeights(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<std::size_t> setRank = rankDesc(setSums);
    const std::vector<std::size_t> homeRank = rankDesc(homeSums);
    const std::vector<std::size_t> candRank = rankDesc(candWeights);

    const auto setChoice = [&](std::size_t s) {
        KeyChoice k;
        k.id = setIds[s];
        k.name = calc::setNameOf(setIds[s]);
        // Rounding comes after ranking, so choices that show the same p can still stand in order
        // of their exact sums.
        k.p = round3(setSums[s]);
        return k;
    };
    const auto homeChoice = [&](std::size_t pc) {
        KeyChoice k;
        k.pc = static_cast<std::int32_t>(pc);
        k.name = calc::pcName(static_cast<int>(pc));
        k.p = round3(homeSums[pc]);
        return k;
    };
    const auto modeChoice = [&](std::size_t i) {
        KeyChoice k;
        k.name = candName(all[i]);
        k.p = round3(weights[i]);
        return k;
    };

    a.set = setChoice(setRank[0]);
    for (const Cand& c : all) {
        if (c.id == a.set.id) {
            a.setPcs = c.pcs;
            break;
        }
    }
    for (std::size_t r = 1; r < std::min<std::size_t>(3, setRank.size()); ++r)
        a.setAlt.push_back(setChoice(setRank[r]));

    a.home = homeChoice(homeRank[0]);
    for (std::size_t r = 1; r < 3; ++r)
        a.homeAlt.push_back(homeChoice(homeRank[r]));

    // The best single candidate may disagree with the best home. C major at 0.4 beats A minor and
    // A dorian at 0.3 each, yet A wins the home with 0.6.
    const Cand& best = all[candRank[0]];
    a.mode = modeChoice(candRank[0]);
    a.mode.id = calc::modeKey(best.mode);
    a.modePcs = best.pcs;
    a.tonic = best.tonic;
    a.modeIndex = best.mode;
    for (std::size_t r = 1; r < std::min<std::size_t>(3, candRank.size()); ++r)
        a.modeAlt.push_back(modeChoice(candRank[r]));
    return a;
}

} // namespace jorv::harmony
