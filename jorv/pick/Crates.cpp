/*
 * Turns a slot's candidates into a crate: rank them, filter and reorder by groove where asked,
 * take a head, draw wild picks and interleave the two. mixCrate does this for one slot, and both
 * pickPadCrates and pickCrates call it once for each of theirs. pickCrates also carries a fit
 * context from slot to slot, so the order in which it visits them affects the result. The salt
 * keeps the draws of different slots apart while the ranking depends on the seed alone.
 */
#include "jorv/pick/Crates.h"

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/pick/Ranking.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_set>

namespace jorv::library {

namespace {

using Rows = std::vector<const SampleTags*>;
using RowSet = std::unordered_set<const SampleTags*>;

bool isLoop(const SampleTags& row)
{
    return row.kind.value && *row.kind.value == Kind::Loop;
}

bool isOneShot(const SampleTags& row)
{
    return row.kind.value && *row.kind.value == Kind::OneShot;
}

// Only genre, second genre and style count here; a row with a known instrument or tempo can still
// be untagged. The wild draw puts such rows first.
bool untagged(const SampleTags& row)
{
    return !row.genre.value && !row.genre2.value && !row.style.value;
}

// A row without a groove analysis counts as having no kick. grooveOf is called unchecked, so the
// caller must first make sure it is not empty.
bool hasKick(const GrooveContext& groove, const SampleTags& row)
{
    const auto g = groove.grooveOf(row.path);
    return g && g->kick;
}

// The kept rows ordered by how well their groove suits the context, stably.
Rows byGroove(const Rows& ranked, const GrooveContext& groove)
{
    struct Penalised {
        const SampleTags* row;
        int penalty;
    };
    std::vector<Penalised> kept;
    kept.reserve(ranked.size());
    for (const SampleTags* row : ranked) {
        const auto g = groove.grooveOf(row->path);
        int penalty = 0;
        // Rows known to have a kick are dropped, while rows without an analysis stay but fall
        // behind by 3, since nothing shows that they lack one.
        if (groove.noKick) {
            if (g && g->kick)
                continue;
            penalty = g ? 0 : 3;
        }
        if (groove.matchSwing) {
            // A row without a groove keeps this distance, which lands in the middle band below and
            // costs 1: better than a clear mismatch, worse than a close match.
            double d = 3.5;
            if (g) {
                int off = 0;
                // Counts the hits on the odd steps, which decide whether the sixteenth or the
                // eighth swing describes this loop.
                for (std::size_t step = 1; step < g->hits.size(); step += 2)
                    off += g->hits[step];
                // Takes swing16 when there is at least one such hit per bar on average. With 4
                // bars, 3 hits give swing8 and 4 give swing16; the max keeps a bar count of zero
                // from choosing swing16 without any hit.
                const double s = off >= std::max(1, g->bars) ? g->swing16 : g->swing8;
                d = std::abs(s - groove.swing);
            }
            penalty += d <= 2.0 ? 0 : d <= 5.0 ? 1 : 2;
        }
        kept.push_back({row, penalty});
    }
    // Penalties are coarse and often tie, so the sort must be stable to keep the ranking among
    // equals.
    std::stable_sort(
        kept.begin(), kept.end(), [](const Penalised& a, const Penalised& b) { return a.penalty < b.penalty; });
    Rows out;
    out.reserve(kept.size());
    for (const Penalised& p : kept)
        out.push_back(p.row);
    return out;
}

// The best rows, with up to two one-shots and two loops among them when the ranking has them.
Rows headOf(const Rows& ranked)
{
    const auto ones = std::count_if(ranked.begin(), ranked.end(), [](const SampleTags* r) { return isOneShot(*r); });
    const auto loops = std::count_if(ranked.begin(), ranked.end(), [](const SampleTags* r) { return isLoop(*r); });
    const long wantOne = std::min<long>(ones, 2);
    const long wantLoop = std::min<long>(loops, 2);
    std::vector<bool> marked(ranked.size(), false);
    std::size_t count = 0;
    long markedOnes = 0;
    long markedLoops = 0;
    // Reserves the best two of each kind first. That is at most four rows, so they always fit
    // within the head of five.
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (isOneShot(*ranked[i]) && markedOnes < wantOne) {
            marked[i] = true;
            ++markedOnes;
            ++count;
        } else if (isLoop(*ranked[i]) && markedLoops < wantLoop) {
            marked[i] = true;
            ++markedLoops;
            ++count;
        }
    }
    for (std::size_t i = 0; i < ranked.size() && count < kCrateHead; ++i)
        if (!marked[i]) {
            marked[i] = true;
            ++count;
        }
    Rows head;
    // Reading the marks back in rank order keeps reserved rows from jumping ahead. With seven
    // one-shots followed by one loop, the head is rows 0, 1, 2, 3 and 7.
    for (std::size_t i = 0; i < ranked.size() && head.size() < kCrateHead; ++i)
        if (marked[i])
            head.push_back(ranked[i]);
    return head;
}

// Shuffles the pool, then sorts it into groups and appends rows until the wild list is full. The
// pool is taken by value because it is reordered. wild and inWild grow together, so that a later
// pool can't add the same row twice.
void draw(Rows eligible, std::mt19937& generator, const RecentRing* recent, Rows& wild, RowSet& inWild)
{
    const std::size_t n = eligible.size();
    if (n >= 2) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Picks the row for position i from those not yet placed. The generator is shared
            // between pools, so the result of a later draw depends on the earlier ones.
            std::uniform_int_distribution<long> pick(0, static_cast<long>(n - 1 - i));
            const long j = pick(generator);
            if (j != 0)
                std::swap(eligible[i], eligible[i + static_cast<std::size_t>(j)]);
        }
    }
    if (recent)
        std::stable_partition(eligible.begin(), eligible.end(),
            [recent](const SampleTags* r) { return recencyPenalty(*r, recent) <= 0.0f; });
    // This split runs last and so weighs most: untagged rows come first, and within both groups
    // the rows not served lately lead. Stable partitions keep the shuffled order inside each
    // group.
    std::stable_partition(eligible.begin(), eligible.end(), [](const SampleTags* r) { return untagged(*r); });
    for (const SampleTags* r : eligible) {
        if (wild.size() >= kCrateWild)
            break;
        wild.push_back(r);
        inWild.insert(r);
    }
}

// Narrows the shared groove wishes to those that apply to this slot: noKick for instrument 8,
// swing for instrument 9. Any other slot gets nothing, and mixCrate then skips the groove step.
std::optional<GrooveContext> grooveForSlot(const GrooveContext* groove, const Slot& slot)
{
    if (!groove || !groove->grooveOf)
        return std::nullopt;
    GrooveContext g;
    g.grooveOf = groove->grooveOf;
    g.noKick = slot.instrument == 8 ? groove->noKick : false;
    g.swing = slot.instrument == 9 ? groove->swing : 0.0;
    g.matchSwing = slot.instrument == 9 ? groove->matchSwing : false;
    if (!g.noKick && !g.matchSwing)
        return std::nullopt;
    return g;
}

// The map of a crate's first row, when the calculator can use it.
std::shared_ptr<const harmony::SampleMap> calculableMapOf(const FitContext& fit, const SampleTags& row)
{
    if (!fit.mapOf)
        return nullptr;
    auto map = fit.mapOf(row.path);
    if (!map || !harmony::calculator::calculable(*map))
        return nullptr;
    return map;
}

} // namespace

std::vector<CrateEntry> mixCrate(const TagStore& store, const Target& target, const Slot& slot, unsigned seed,
    const RecentRing* recent, unsigned salt, const FitContext* fit, const GrooveContext* groove, CrateDepth depth)
{
    // Also guards the later calls to grooveOf, which would throw if the function were empty.
    const bool grooveOn = groove && groove->grooveOf && (groove->noKick || groove->matchSwing);
    if (slot.instrument < 0 || slot.instrument >= kInstrumentCount)
        return {};
    const Rows candidates = slotCandidates(store, slot);
    const int all = static_cast<int>(candidates.size());
    // The limit is the number of candidates, so ranking cuts none off. A slot with a voicing is
    // first ranked without the fit, because its own top row is what the others are then fitted
    // against.
    Rows ranked = rankedOf(candidates, target, slot, seed, all, recent, slot.voicing ? nullptr : fit);

    if (fit && slot.voicing && ranked.size() >= 2) {
        if (const auto first = calculableMapOf(*fit, *ranked.front())) {
            // Works on a copy, so the caller's context does not gain this map. The first row keeps
            // its place and only the rest are ranked again.
            FitContext withFirst = *fit;
            withFirst.against.push_back(FitAgainst {first, 2.0, first->name});
            const Rows rest(ranked.begin() + 1, ranked.end());
            Rows reranked = rankedOf(rest, target, slot, seed, all, recent, &withFirst);
            reranked.insert(reranked.begin(), ranked.front());
            ranked = std::move(reranked);
        }
    }

    // Copied before the fill and groove steps, so a deep crate can end with rows that those steps
    // took out.
    Rows full;
    if (depth == CrateDepth::deep)
        full = ranked;
    if (slot.pad >= 0 && !slot.keepFills)
        std::erase_if(ranked, [](const SampleTags* r) { return isFillHit(*r); });
    if (grooveOn)
        ranked = byGroove(ranked, *groove);

    std::vector<CrateEntry> crate;
    // These slots return a plain ranked list: no head, no wild picks, and depth makes no
    // difference.
    if (slot.voicing) {
        for (std::size_t i = 0; i < ranked.size() && i < kHeardCrate; ++i)
            crate.push_back(CrateEntry {ranked[i], false});
        return crate;
    }

    const Rows head = headOf(ranked);
    const RowSet inHead(head.begin(), head.end());

    // The salt is spread over the bits before mixing, so slots that share a seed still draw
    // different wild picks.
    std::mt19937 generator(static_cast<std::uint32_t>(seed) ^ (static_cast<std::uint32_t>(salt) * 0x9E3779B9u) ^ 0x5BD1E995u);
    Rows wild;
    RowSet inWild;
    // Tries one pool and does nothing once the wild list is full, so pools passed earlier take
    // precedence. Rows already in the head or drawn before are skipped, which keeps a crate free
    // of duplicates.
    const auto drawFrom = [&](const Rows& pool) {
        if (wild.size() >= kCrateWild)
            return;
        Rows eligible;
        for (const SampleTags* r : pool) {
            if (inHead.count(r) || inWild.count(r))
                continue;
            // Wild picks skip the ranking but not the score: a row that ranking would drop can't
            // come back through the draw.
            if (scoreForSlot(*r, target, slot) < 0.0f)
                continue;
            if (slot.oneShotsOnly && isLoop(*r))
                continue;
            if (grooveOn && groove->noKick && hasKick(*groove, *r))
                continue;
            eligible.push_back(r);
        }
        draw(std::move(eligible), generator, recent, wild, inWild);
    };
    drawFrom(candidates);
    // Pads and slots bound to their own pool never look beyond their candidates, even if the wild
    // list stays short.
    const bool widen = !slot.ownPoolOnly && slot.pad < 0;
    // A slot for a user instrument widens to all rows of its instrument before trying the family.
    if (widen && !slot.userInstrument.empty())
        drawFrom(store.byInstrument(slot.instrument));
    // Instruments 12, 13 and 14 are never widened to their family.
    if (widen && slot.instrument != 12 && slot.instrument != 13 && slot.instrument != 14)
        drawFrom(store.byFamily(familyOf(slot.instrument)));

    // Alternates head and wild and lets the longer list run on: five head rows and two wild ones
    // give H W H W H H H.
    for (std::size_t j = 0; j < std::max(head.size(), wild.size()); ++j) {
        if (j < head.size())
            crate.push_back(CrateEntry {head[j], false});
        if (j < wild.size())
            crate.push_back(CrateEntry {wild[j], true});
    }

    // The remaining ranked rows follow in rank order, marked as not wild; the set keeps out those
    // already in the crate.
    if (depth == CrateDepth::deep && full.size() > crate.size()) {
        RowSet present;
        for (const CrateEntry& e : crate)
            present.insert(e.tags);
        for (const SampleTags* r : full)
            if (!present.count(r))
                crate.push_back(CrateEntry {r, false});
    }
    return crate;
}

std::array<std::vector<CrateEntry>, 8> pickPadCrates(const TagStore& store, const Target& target, const Slot& slot,
    unsigned seed, const RecentRing* recent, unsigned salt, CrateDepth depth)
{
    std::array<std::vector<CrateEntry>, 8> crates;
    const bool fills = asksForFills(slot.styles);
    for (int p = 0; p < static_cast<int>(kKitPadTable.size()); ++p) {
        Slot pad;
        pad.instrument = kKitPadTable[static_cast<std::size_t>(p)].instrument;
        pad.pad = p;
        pad.folder = slot.folder;
        pad.ownPoolOnly = true;
        pad.preferOneShots = true;
        pad.keepFills = fills;
        const auto rows = padCandidates(store, p);
        // Slot styles are weighted by position, so a style that none of the pad's rows carry would
        // use up a high weight. If only the second of two styles is carried, it moves up from
        // weight 2 to 3.
        for (const std::string& style : slot.styles) {
            const bool carried = std::any_of(rows.begin(), rows.end(), [&style](const SampleTags* r) {
                const auto words = r->styleTags();
                return std::find(words.begin(), words.end(), style) != words.end();
            });
            if (carried)
                pad.styles.push_back(style);
        }
        // The stride of 16 keeps the eight pads of one salt clear of those of the next: salt 2
        // gives 33 to 40, salt 3 starts at 49.
        crates[static_cast<std::size_t>(p)] = mixCrate(store, target, pad, seed, recent,
            salt * 16u + 1u + static_cast<unsigned>(p), nullptr, nullptr, depth);
    }
    return crates;
}

std::array<std::vector<CrateEntry>, 8> pickCrates(const TagStore& store, const Recipe& recipe, unsigned seed,
    const RecentRing* recent, const FitContext* fit, std::array<FitContext, 8>* fitsOut, const GrooveContext* groove)
{
    std::array<std::vector<CrateEntry>, 8> crates;
    const auto crateOf = [&](std::size_t i, const FitContext* context) {
        const Slot& slot = recipe.slots[i];
        // Must stay alive during the mixCrate call, which receives a pointer into it.
        const auto g = grooveForSlot(groove, slot);
        // The salt comes from the slot's index and not from the visiting order, so visiting slots
        // in another order does not change their salt.
        return mixCrate(store, recipe.target, slot, seed, recent, static_cast<unsigned>(i) + 1u, context,
            g ? &*g : nullptr, CrateDepth::standard);
    };
    // Without a fit the slots don't influence each other and run in index order; fitsOut is left
    // untouched.
    if (!fit) {
        for (std::size_t i = 0; i < crates.size(); ++i)
            crates[i] = crateOf(i, nullptr);
        return crates;
    }

    FitContext work = *fit;
    // Slots with a voicing come first, then the others, both in index order. If only slot 3 has
    // one, the visit starts 3, 0, 1, 2, 4. Results still go to the slot's own index.
    std::vector<std::size_t> visits;
    for (std::size_t i = 0; i < recipe.slots.size(); ++i)
        if (recipe.slots[i].voicing)
            visits.push_back(i);
    for (std::size_t i = 0; i < recipe.slots.size(); ++i)
        if (!recipe.slots[i].voicing)
            visits.push_back(i);
    for (const std::size_t k : visits) {
        const Slot& slot = recipe.slots[k];
        // Must be stored before the slot's own pick is added below, or the context would include
        // the very row it is meant to judge.
        if (fitsOut)
            (*fitsOut)[k] = work;
        crates[k] = crateOf(k, &work);
        // A slot that isn't ranked by fit, or that found nothing, adds no map for the slots after
        // it.
        if (!fitRanks(slot) || crates[k].empty())
            continue;
        if (const auto first = calculableMapOf(work, *crates[k].front().tags))
            work.against.push_back(FitAgainst {first, slot.voicing ? 2.0 : 1.0, first->name});
    }
    return crates;
}

} // namespace jorv::library
