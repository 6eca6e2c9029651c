/*
 * Scores rows against a target and a slot, and sorts them into a ranking. scoreForSlot adds up
 * points for tempo, key, genre, words and folder, and a negative result means the row is out.
 * rankedOf turns these scores into totals with a seeded jitter and a recency penalty, blends in
 * the harmonic fit when there is one, then sorts and cuts. pickBand and pickRecipe take the top
 * row of such a ranking for each family or slot.
 */
#include "jorv/pick/Ranking.h"

#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/LibraryFolders.h"
#include "jorv/library/NoteName.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace jorv::library {

namespace {

// rankedOf drops any score below zero, so a row whose points merely add up to less than zero is
// left out just like a refused one.
constexpr float kRefused = -1.0f;
constexpr std::array<float, 4> kSlotStyleWeights {3.0f, 2.0f, 1.0f, 0.0f};

bool pitched(int instrument)
{
    return instrument >= 10 && instrument <= 17;
}

// Characters, not bytes: a UTF-8 sequence counts once.
std::size_t charCount(std::string_view word)
{
    // Skips UTF-8 continuation bytes, so a three-letter word with one accented letter counts as 3
    // although it takes 4 bytes.
    return static_cast<std::size_t>(std::count_if(
        word.begin(), word.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Changes ASCII letters only, which leaves multi-byte characters intact.
std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What a row says in words, its notes and its path, lowered once and only when asked.
class RowWords {
public:
    // Keeps a reference, so the row must outlive this object.
    explicit RowWords(const SampleTags& row) : row_(row) {}

    // The notes contain the word, or else the path does; every row mentions the empty word.
    bool mentions(std::string_view word)
    {
        // The word is compared as given against lowered text, so it must already be in lower case
        // to match.
        if (word.empty())
            return true;
        if (row_.notes.value) {
            if (!notes_)
                notes_ = lowered(*row_.notes.value);
            if (notes_->find(word) != std::string::npos)
                return true;
        }
        if (!path_)
            path_ = lowered(row_.path);
        return path_->find(word) != std::string::npos;
    }

private:
    const SampleTags& row_;
    std::optional<std::string> notes_;
    std::optional<std::string> path_;
};

// A row with another genre loses 0.75 unless its second genre matches. Notes and path are searched
// only when the row has no genre at all, so a stray word can't outweigh a tag.
float genreScore(const SampleTags& row, const std::string& g, RowWords& words)
{
    const auto& genre = row.genre.value;
    const auto& genre2 = row.genre2.value;
    if (genre && *genre == g)
        return 2.5f;
    if (genre)
        return genre2 && *genre2 == g ? 1.25f : -0.75f;
    if (genre2)
        return *genre2 == g ? 1.25f : 0.0f;
    return words.mentions(g) ? 1.5f : 0.0f;
}

// Takes the smallest distance from the target tempo t to the row's tempo b, its double and its
// half. With t 140 and b 70 the double matches exactly and earns 6. More than 25 away sets
// refused, and the returned 0 then has no meaning.
float tempoPoints(std::int64_t t, std::int64_t b, bool& refused)
{
    std::int64_t d = std::abs(t - b);
    if (b > 0)
        d = std::min(d, std::abs(2 * b - t));
    // Integer division would turn a tempo of 1 into a half of 0, so that value is left out.
    if (b > 0 && b != 1)
        d = std::min(d, std::abs(b / 2 - t));
    if (d <= 1)
        return 6.0f;
    if (d <= 4)
        return 4.0f;
    if (d <= 10)
        return 1.0f;
    if (d <= 25)
        return -2.0f;
    refused = true;
    return 0.0f;
}

// Both roots must be present, which the caller checks before this dereferences them.
float keyPoints(const SampleTags& row, const Target& target)
{
    const int g = semitoneOf(*row.root.value);
    const int u = semitoneOf(*target.root);
    // A root that can't be read as a note neither earns nor costs points.
    if (g < 0 || u < 0)
        return 0.0f;
    // With a scale missing on either side, only the roots can be compared.
    if (!target.scale || !row.scale.value)
        return g == u ? 3.0f : -1.5f;
    const bool sameFamily = std::string_view(scaleFamily(*row.scale.value)) == scaleFamily(*target.scale);
    const auto key = projectKeyOf(u, *target.scale);
    // The row fits when it needs no move to sit in the target key; without a usable key, equal
    // roots decide.
    const bool fits = key ? moveFor(row, nullptr, *key) == 0 : g == u;
    if (fits)
        return sameFamily ? 4.5f : 3.0f;
    return sameFamily ? 0.0f : -2.0f;
}

// 32-bit FNV-1a over the path, started from the seed.
std::uint32_t pathHash(const std::string& path, unsigned seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
    for (const char c : path) {
        // Going through unsigned char gives the same hash whether char is signed or not.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// base is the score without jitter, kept apart so that the fit blend can compare rows without that
// noise. fit means something only when hasFit is set.
struct Scored {
    const SampleTags* tags = nullptr;
    double total = 0.0;
    bool oneShot = false;
    bool fill = false;
    bool namesOther = false;
    double base = 0.0;
    double fit = 0.0;
    bool hasFit = false;
    std::uint32_t hash = 0;
};

} // namespace

float scoreForSlot(const SampleTags& row, const Target& target, const Slot& slot)
{
    if (row.path.empty() || !row.instrument.value)
        return kRefused;
    RowWords words(row);
    float s = 0.0f;

    // Pads skip the tempo test, so a tempo far from the target can't refuse a drum hit.
    if (slot.pad < 0 && target.bpm && row.bpm.value) {
        bool refused = false;
        s += tempoPoints(*target.bpm, *row.bpm.value, refused);
        if (refused)
            return kRefused;
    }
    // Looks at the row's own instrument and not the slot's. A root that came from audio neither
    // helps nor hurts.
    if (pitched(*row.instrument.value) && target.root && row.root.value && row.root.source != Source::Audio)
        s += keyPoints(row, target);
    if (target.genre)
        s += genreScore(row, *target.genre, words);
    // The second genre counts half and can't subtract: a match on the row's first genre adds 1.25,
    // a mismatch nothing.
    if (target.genre2)
        s += 0.5f * std::max(0.0f, genreScore(row, *target.genre2, words));
    if (slot.preferOneShots && row.kind.value)
        s += *row.kind.value == Kind::OneShot ? 2.0f : -5.0f;
    for (const std::string& w : target.styles) {
        // A tag counts twice as much as a mention. Words under four characters need the tag, since
        // they turn up inside other words too easily.
        if (row.hasStyle(w))
            s += 2.0f;
        else if (charCount(w) >= 4 && words.mentions(w))
            s += 1.0f;
    }
    // Only the first three styles count, at 3, 2 and 1 points, halved for a mere mention; the
    // third one mentioned in a path adds 0.5.
    for (std::size_t i = 0; i < slot.styles.size() && i < 3; ++i) {
        const std::string& w = slot.styles[i];
        const float weight = kSlotStyleWeights[i];
        if (row.hasStyle(w))
            s += weight;
        else if (charCount(w) >= 4 && words.mentions(w))
            s += weight / 2.0f;
    }
    for (const std::string& w : target.words)
        if (charCount(w) >= 3 && words.mentions(w))
            s += 1.0f;
    // The slot's folder replaces the target's instead of adding to it.
    const std::optional<Folder>& folder = slot.folder ? slot.folder : target.folder;
    if (folder && isUnderFolder(row.path, *folder))
        s += 7.0f;
    s += 0.5f * row.instrument.confidence;
    return s;
}

float score(const SampleTags& row, const Target& target)
{
    return scoreForSlot(row, target, Slot {});
}

std::vector<const SampleTags*> rankedOf(const std::vector<const SampleTags*>& rows, const Target& target,
    const Slot& slot, unsigned seed, int limit, const RecentRing* recent, const FitContext* fit)
{
    if (limit <= 0)
        return {};
    const bool noFillTest = slot.pad < 0 || slot.keepFills;
    std::vector<Scored> kept;
    kept.reserve(rows.size());
    for (const SampleTags* row : rows) {
        const float s = scoreForSlot(*row, target, slot);
        if (s < 0.0f)
            continue;
        Scored r;
        r.tags = row;
        r.hash = pathHash(row->path, seed);
        // Adds 0 to just under 0.9, so a new seed reorders rows of similar score but can't lift a
        // clearly weaker one. A hash ending in 500 adds 0.45.
        const float jitter = static_cast<float>(r.hash % 1000u) / 1000.0f * 0.9f;
        const float penalty = recencyPenalty(*row, recent);
        r.total = static_cast<double>(s + jitter - penalty);
        r.base = static_cast<double>(s - penalty);
        r.oneShot = row->kind.value && *row->kind.value == Kind::OneShot;
        r.fill = noFillTest ? false : isFillHit(*row);
        r.namesOther = slot.pad >= 0 ? namesAnotherPad(*row, slot.pad) : false;
        kept.push_back(r);
    }

    // Rows are compared by fit only when the slot allows it and there is something to fit against;
    // otherwise the totals above stand.
    if (fit && fitRanks(slot) && !fit->against.empty() && !kept.empty()) {
        double maxBase = kept.front().base;
        double sum = 0.0;
        int count = 0;
        for (Scored& r : kept) {
            maxBase = std::max(maxBase, r.base);
            const RowFit rf = rowFit(*r.tags, *fit);
            if (rf.fit) {
                r.fit = *rf.fit;
                r.hasFit = true;
                sum += r.fit;
                ++count;
            }
        }
        // Also prevents a division by zero when no row has a fit.
        if (count > 0) {
            const double w = std::clamp(fit->weight, 0.0, 1.0);
            const double mean = sum / count;
            for (Scored& r : kept) {
                // Scales the score against the best one. A recency penalty can push base below
                // zero, hence the clamp, and if even the best is not above zero all rows count as
                // equal.
                const double u = maxBase <= 0.0 ? 1.0 : std::clamp(r.base / maxBase, 0.0, 1.0);
                // A row that can't be fitted gets the average, so it is neither favoured nor
                // punished.
                const double f = r.hasFit ? r.fit : mean;
                // Replaces the total. A fit of 80 at weight 0.5 with u at 0.6 gives 0.4 + 0.3 =
                // 0.7, and the smaller jitter suits this narrower scale.
                r.total = f / 100.0 * w + u * (1.0 - w) + static_cast<double>(r.hash % 1000u) / 1000.0 * 0.015;
            }
        }
    }

    const bool oneShotsFirst = slot.preferOneShots;
    // The total decides only among rows equal in the flags: one-shots first if preferred, then
    // hits that aren't fills, then rows that don't name another pad.
    std::stable_sort(kept.begin(), kept.end(), [oneShotsFirst](const Scored& a, const Scored& b) {
        if (oneShotsFirst && a.oneShot != b.oneShot)
            return a.oneShot;
        if (a.fill != b.fill)
            return !a.fill;
        if (a.namesOther != b.namesOther)
            return !a.namesOther;
        return a.total > b.total;
    });
    // Cutting must wait until after the sort, or the best rows could be lost.
    if (kept.size() > static_cast<std::size_t>(limit))
        kept.resize(static_cast<std::size_t>(limit));
    std::vector<const SampleTags*> out;
    out.reserve(kept.size());
    for (const Scored& r : kept)
        out.push_back(r.tags);
    return out;
}

// The result is indexed by family, and a family without a usable row leaves a null pointer.
std::array<const SampleTags*, 8> pickBand(
    const TagStore& store, const Target& target, unsigned seed, const RecentRing* recent)
{
    std::array<const SampleTags*, 8> band {};
    for (int f = 0; f < kFamilyCount; ++f) {
        const auto best = rankedOf(store.byFamily(f), target, Slot {}, seed, 1, recent, nullptr);
        if (!best.empty())
            band[static_cast<std::size_t>(f)] = best.front();
    }
    return band;
}

// Slots are picked independently, so one row may fill two of them. A slot with an instrument out
// of range, or without a usable row, stays null.
std::array<const SampleTags*, 8> pickRecipe(
    const TagStore& store, const Recipe& recipe, unsigned seed, const RecentRing* recent)
{
    std::array<const SampleTags*, 8> picks {};
    for (std::size_t i = 0; i < recipe.slots.size(); ++i) {
        const Slot& slot = recipe.slots[i];
        if (slot.instrument < 0 || slot.instrument >= kInstrumentCount)
            continue;
        const auto best = rankedOf(slotCandidates(store, slot), recipe.target, slot, seed, 1, recent, nullptr);
        if (!best.empty())
            picks[i] = best.front();
    }
    return picks;
}

} // namespace jorv::library
