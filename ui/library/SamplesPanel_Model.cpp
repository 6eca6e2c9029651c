// The samples panel's list model: entries built from the tag library, the re-rank against
// NOW, the filter pass that makes the shown list, and the six match cards.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/pick/SampleTraits.h"
#include "services/library/TagLibrary.h"
#include "ui/library/SamplesPanelText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace jorv::ui {

namespace sm = samplematch;

namespace samplesmodel {

// The few distinct short texts of a library (tempi, keys, genres, instruments), made once per
// refresh and shared: a copy of a juce::String shares its text instead of allocating.
class TextPool {
public:
    // The conversion runs once per distinct text: with 500 rows tagged "Am" the first call
    // converts it and the other 499 find it. The pool dies at the end of refresh(), but an Entry
    // holds its own juce::String that shares the text, so nothing dangles.
    const juce::String& of(const std::string& text)
    {
        auto it = pool_.find(text);
        if (it == pool_.end())
            it = pool_.emplace(text, detail::text(text)).first;
        return it->second;
    }
    const juce::String& of(int number)
    {
        auto it = numbers_.find(number);
        if (it == numbers_.end())
            it = numbers_.emplace(number, juce::String(number)).first;
        return it->second;
    }

private:
    // of() hands out references into these maps. An unordered_map leaves its elements where they
    // are when it grows, so a later insertion does not break an earlier reference.
    std::unordered_map<std::string, juce::String> pool_;
    std::unordered_map<int, juce::String> numbers_;
};

} // namespace samplesmodel

// Rebuilds the whole model from the tag library. Index i means the same sample in store.rows,
// entries, raw and rows, and later in facts and fits, so no row may be skipped here. The
// candidates, card rankings and shown list hold these indices too. Anything that must survive a
// refresh, such as a lock or a heart, is therefore kept by path.
void SamplesPanel::refresh()
{
    const auto& store = library.store;
    samplesmodel::TextPool pool;
    std::string keyWord;
    entries.clear();
    entries.reserve(store.rows.size());
    int tagged = 0;
    std::vector<jorv::library::Traits> raw;
    raw.reserve(store.rows.size());
    for (const auto& row : store.rows) {
        Entry e;
        e.path = detail::text(row.path);
        {
            // The file name without its extension, and the path up to its last slash.
            const std::string_view path(row.path);
            // "kits/a.b.wav" gives the folder "kits" and the stem "a.b", as only the last dot
            // counts. A name whose only dot comes first, such as ".wav", is kept whole so that the
            // row still has a name. Without a slash the folder stays empty.
            const std::size_t slash = path.rfind('/');
            const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
            const std::size_t dot = file.rfind('.');
            const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
            e.name = fromUtf8(stem);
            e.folder = slash == std::string_view::npos ? juce::String() : fromUtf8(path.substr(0, slash));
        }
        if (row.bpm.known())
            e.bpmText = pool.of(*row.bpm.value);
        if (row.root.known()) {
            keyWord = *row.root.value;
            // Root "A" with scale "minor" reads "Am". Any other scale, or an unknown one, leaves
            // the bare root, so "A" alone does not prove a major key.
            if (row.scale.known() && *row.scale.value == "minor")
                keyWord += 'm';
            e.keyText = pool.of(keyWord);
        }
        if (row.genre.known())
            e.genreText = pool.of(*row.genre.value);
        // The number comes from a stored row and indexes kInstruments below, so anything outside 0
        // to 17 is treated like an unknown instrument and the Entry keeps its defaults.
        if (row.instrument.known() && *row.instrument.value >= 0 && *row.instrument.value < 18) {
            e.instrument = *row.instrument.value;
            e.family = jorv::library::familyOf(e.instrument);
            e.instrumentText
                = pool.of(std::string(jorv::library::kInstruments[static_cast<std::size_t>(e.instrument)]));
        }
        // Three states: -1 for an unknown kind, 0 for a loop, 1 for every other known kind.
        e.kind = row.kind.known() ? (*row.kind.value != jorv::library::Kind::Loop ? 1 : 0) : -1;
        e.facts = sm::factsOf(row);
        // Kept with the entry so that rerank() can settle the move for a new NOW without going
        // back to the library row.
        e.moveKey = jorv::library::keyForMove(row, nullptr);
        if (row.bpm.known() || row.root.known())
            ++tagged;
        jorv::library::Traits t;
        // Both measurements are needed; one alone counts as none. The Traits are pushed either
        // way, because raw[i] has to stay in line with entries[i].
        if (row.bright.known() && row.distorted.known()) {
            t.bright = *row.bright.value;
            t.distorted = *row.distorted.value;
        }
        raw.push_back(t);
        entries.push_back(std::move(e));
    }
    // The division cuts off the fraction: 19 tagged of 200 is 9.5 and gives 9, which still counts
    // as under 10 when the NOW strip chooses its hint. The product is made in long long so that a
    // large count times 100 cannot overflow an int.
    taggedPercent = entries.empty()
        ? 0
        : static_cast<int>(static_cast<long long>(tagged) * 100 / static_cast<long long>(entries.size()));
    const auto normalised = jorv::library::normaliseTraits(raw);
    for (std::size_t i = 0; i < entries.size() && i < normalised.size(); ++i) {
        // A value below zero means there is no usable measurement. Such an entry keeps hasTraits
        // at its default and is not counted as measured in the map caption.
        if (normalised[i].bright >= 0.0f && normalised[i].distorted >= 0.0f) {
            entries[i].brightness = normalised[i].bright;
            entries[i].drive = normalised[i].distorted;
            entries[i].hasTraits = true;
        }
    }
    // Ranks are made again only when a name or a path changed (progress of a pass rewrites
    // rows' fields, not their paths).
    std::vector<sm::Row> fresh;
    fresh.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        fresh.push_back({entries[i].name.toStdString(), store.rows[i].path, static_cast<int>(i)});
    // The comparison goes position by position, so the same samples in another order also count as
    // a change. That is needed because each rank row belongs to the entry at its index.
    bool same = fresh.size() == rows.size();
    for (std::size_t i = 0; same && i < fresh.size(); ++i)
        same = fresh[i].path == rows[i].path && fresh[i].name == rows[i].name;
    if (!same) {
        sm::rankRows(fresh); // every later sort compares ranks, not texts
        rows = std::move(fresh);
    }

    // The entries and ranks must be complete before this point. rerank() fills facts and fits from
    // them and then runs the filter, so the steps after it see the new shown list and cards.
    rebuildFolders();
    rebuildChips();
    rerank();
    rebuildMap();
    syncFilterPills();
    resized();
}

// Scores every entry against NOW, then ranks the cards and filters the list from those scores. It
// needs entries and rows to match, which refresh() sees to; setNow() can call it alone because a
// new NOW changes neither.
void SamplesPanel::rerank()
{
    const auto started = std::chrono::steady_clock::now();
    sm::MoveSettler settler(jorv::library::projectKeyOf(now.root, now.scale));
    facts.resize(entries.size());
    fits.resize(entries.size());
    std::vector<int> candidates[sm::kCardCount];
    for (std::size_t h = 0; h < entries.size(); ++h) {
        // The facts are copied from the entry each time and settled in the copy. The entry keeps
        // its facts as tagged, so a second rerank does not build on the move of the first.
        // Settling comes before the fit, which reads the settled facts.
        facts[h] = entries[h].facts;
        settler.settle(facts[h], entries[h].moveKey);
        sm::fitInto(facts[h], now, fits[h]);
        // The category number is also the card number. An entry whose category has no card still
        // has its facts and fit, so it can appear in the list.
        const int c = static_cast<int>(facts[h].category);
        if (c >= 0 && c < sm::kCardCount)
            candidates[c].push_back(static_cast<int>(h));
    }
    for (int c = 0; c < sm::kCardCount; ++c) {
        auto& card = cards[c];
        card.ranked = sm::order(candidates[c], rows, facts, fits, sm::Sort::match, true);
        // An unlocked card returns to its best match on every rerank, so steps made by hand or by
        // a shuffle last only until then.
        card.step = 0;
        if (card.locked) {
            // The lock is looked up by path because the sample's place in the ranking, and after a
            // refresh even its entry index, may have changed. If it now stands fourth, step
            // becomes 3.
            const auto at = std::find_if(card.ranked.begin(), card.ranked.end(),
                [&](int e) { return entries[static_cast<std::size_t>(e)].path == card.lockedPath; });
            if (at == card.ranked.end())
                card.locked = false; // the path stays: the card shows the best sample again
            else
                card.step = static_cast<int>(at - card.ranked.begin());
        }
    }
    // The time is in milliseconds, so 2,500,000 ns reads 2.5. It covers scoring and card ranking
    // but not the card sync and the filter below.
    rerankMs
        = static_cast<double>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count())
        / 1'000'000.0;
    syncCards();
    applyFilter();
}

// Makes shown, the entry indices that pass all filters, in sort order. A list row is a position in
// shown, not an entry index, so going from a row to its sample takes both steps:
// entries[shown[row]].
void SamplesPanel::applyFilter()
{
    // The added slash stops the folder "kits" from also taking in "kits2/a.wav". No folder gives
    // an empty prefix, which lets every path through.
    const juce::String prefix = folder.getFullPathName().isEmpty() ? juce::String() : folder.getFullPathName() + "/";
    std::vector<bool> mask(entries.size(), true);
    const bool listing = listMode();
    shown.clear();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const auto& e = entries[j];
        const bool passes
            = (prefix.isEmpty() || e.path.startsWith(prefix)) && passesChips(e) && passesMatch(static_cast<int>(j));
        // shown is filtered in every view, but the map's mask drops samples only in list mode.
        // Otherwise it stays true for all of them.
        if (passes)
            shown.push_back(static_cast<int>(j));
        else if (listing)
            mask[j] = false;
    }
    shown = sm::order(shown, rows, facts, fits, sort, sortForward);
    shownCount = static_cast<int>(shown.size());
    // The selection holds row numbers. After the new order the same number may stand for another
    // sample, so it is dropped before the list updates its rows.
    selection.clear();
    selectedRow = -1;
    list.updateContent();
    list.repaint();
    // Repainting the map is skipped when the same samples pass as before, for example after a
    // change of sort direction within list mode.
    if (mask != map.mask) {
        map.mask = std::move(mask);
        map.repaint();
    }
    repaint();
}

bool SamplesPanel::passesChips(const Entry& entry) const
{
    // With no tag chosen every entry passes, which spares a library lookup per sample.
    if (filter.instruments.empty() && filter.genres.empty() && filter.styles.empty() && filter.userInstruments.empty()
        && filter.concepts.empty())
        return true;
    // applyFilter() has already tested the folder by path prefix, so it is cleared in the copy and
    // only the tags decide here. A path that the store no longer holds fails.
    jorv::library::Filter copy = filter;
    copy.folder.clear();
    const auto* row = library.store.find(entry.path.toStdString());
    return row != nullptr && copy.matches(*row);
}

bool SamplesPanel::passesMatch(int j) const
{
    // facts and fits get their new size only in rerank(), so between refilling entries and that
    // call they can be shorter than entries. An index past any of the three fails instead of
    // reading out of range.
    if (j < 0 || j >= static_cast<int>(entries.size()) || j >= static_cast<int>(facts.size())
        || j >= static_cast<int>(fits.size()))
        return false;
    sm::QuickFilter q;
    q.kind = kindFilter;
    q.scale = scaleFilter;
    q.bpmWindow = bpmWindow;
    for (int i = 0; i < 7; ++i)
        q.chips[static_cast<std::size_t>(i)] = cardChips[i];
    const auto& e = entries[static_cast<std::size_t>(j)];
    // The settled facts are tested, not the entry's own, so the answer depends on the current NOW.
    // Hearts are looked up by path and so hold across a refresh.
    return sm::passesQuick(
        facts[static_cast<std::size_t>(j)], fits[static_cast<std::size_t>(j)], hearts.count(e.path) != 0, q, now.bpm);
}

// Any quick filter, tag or folder, or a sort other than match forward, forces the list. Only when
// all of these are at rest does the user's own choice in listChosen decide. A new filter has to be
// added here as well, or it would narrow the list without opening it.
bool SamplesPanel::listMode() const
{
    bool anyChip = false;
    for (bool c : cardChips)
        anyChip = anyChip || c;
    const bool anyTag = !filter.instruments.empty() || !filter.genres.empty() || !filter.styles.empty()
        || !filter.userInstruments.empty() || !filter.concepts.empty();
    if (kindFilter != 0 || scaleFilter != 0 || bpmWindow != 0 || anyChip || sort != sm::Sort::match || !sortForward
        || folder.getFullPathName().isNotEmpty() || anyTag)
        return true;
    return listChosen;
}

void SamplesPanel::setNow(const sm::Now& newNow, const juce::String& label, const juce::String& tip)
{
    // The comparison has to come before now is overwritten. When the match is unchanged the scores
    // still hold, but the cards are synced all the same because their tooltips carry the key,
    // tempo and label of NOW.
    const bool same = now.sameMatch(newNow);
    now = newNow;
    nowLabel = label;
    nowTip = tip;
    if (same)
        syncCards();
    else
        rerank();
    repaint(nowArea.getIntersection(getLocalBounds()));
}

// Moves the playing mark to the sample at path in three places: the rows, the map dot and the
// cards. An empty path clears it everywhere.
void SamplesPanel::setAuditioning(const juce::String& path)
{
    if (path == auditioningPath)
        return;
    auditioningPath = path;
    const int count = getNumRows();
    for (int r = 0; r < count; ++r) {
        // The list has components only for rows in or near view, so the others give null and are
        // skipped here.
        if (auto* row = dynamic_cast<SampleRow*>(list.getComponentForRowNumber(r))) {
            const bool playing = path.isNotEmpty()
                && path == entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(r)])].path;
            if (row->auditioning != playing) {
                row->auditioning = playing;
                row->repaint();
            }
        }
    }
    // The dot is an entry index, and -1 when nothing plays or the path is not in the library. The
    // search ends at the first match.
    int dot = -1;
    if (path.isNotEmpty())
        for (std::size_t i = 0; i < entries.size() && dot < 0; ++i)
            if (entries[i].path == path)
                dot = static_cast<int>(i);
    if (map.auditionDot != dot) {
        map.auditionDot = dot;
        map.repaint();
    }
    syncCards();
}

// Replaces the whole selection with one row; a row out of range leaves the old selection as it
// was. Scrolling comes before the sync, since the sync reaches only rows that have a component at
// that moment.
void SamplesPanel::selectRow(int row, bool scrollIntoView)
{
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    selection = {row};
    selectedRow = row;
    if (scrollIntoView)
        list.scrollToEnsureRowIsOnscreen(row);
    syncRowSelection();
}

void SamplesPanel::syncRowSelection()
{
    const int count = getNumRows();
    for (int r = 0; r < count; ++r) {
        if (auto* c = dynamic_cast<SampleRow*>(list.getComponentForRowNumber(r))) {
            const bool on = selection.count(r) != 0;
            if (c->selected != on) {
                c->selected = on;
                c->repaint();
            }
        }
    }
}

juce::String SamplesPanel::reasonFor(int entry, int width) const
{
    // Gives the full reason if it fits in width pixels, else the short one, which is not measured
    // itself. A width below zero is allowed and leads to the short text.
    if (entry < 0 || entry >= static_cast<int>(fits.size()))
        return {};
    const auto& f = fits[static_cast<std::size_t>(entry)];
    const juce::String full = detail::text(f.reason);
    const int needed = static_cast<int>(std::ceil(theme::textWidthF(theme::font(10.0f, false), full)));
    return needed <= width ? full : detail::text(f.shortReason);
}

// ---- The match cards ----

int SamplesPanel::cardEntry(int card) const
{
    // Turns a card into the entry it shows: ranked {7, 3} with step 1 gives entry 3. An unknown
    // card, an empty ranking and an index past entries all give -1, so callers need just this one
    // test before they use the card.
    if (card < 0 || card >= sm::kCardCount)
        return -1;
    const auto& c = cards[card];
    if (c.step < 0 || c.step >= static_cast<int>(c.ranked.size()))
        return -1;
    const int e = c.ranked[static_cast<std::size_t>(c.step)];
    return e >= 0 && e < static_cast<int>(entries.size()) ? e : -1;
}

// Copies the model's state into the card views. Whatever changes a step, a lock, NOW or the
// playing path must end here, or the views keep showing the old state.
void SamplesPanel::syncCards()
{
    for (int i = 0; i < sm::kCardCount; ++i) {
        auto& cardView = *cardViews[i];
        MatchCard::Item item;
        item.title = sm::categoryWord(static_cast<sm::Category>(i));
        const int e = cardEntry(i);
        auto setFlag = [&cardView](bool& flag, bool value) {
            if (flag != value) {
                flag = value;
                cardView.repaint();
            }
        };
        // A card without a sample keeps its title and can still hold the focus, but its lock,
        // heart and playing marks are cleared so that none is left over from an earlier sample.
        if (e < 0) {
            cardView.item = std::move(item);
            cardView.setTooltip({});
            cardView.repaint();
            setFlag(cardView.locked, false);
            setFlag(cardView.hearted, false);
            setFlag(cardView.auditioning, false);
            setFlag(cardView.focused, i == focusedCard);
            continue;
        }
        const auto& entry = entries[static_cast<std::size_t>(e)];
        const auto& f = fits[static_cast<std::size_t>(e)];
        item.name = entry.name;
        item.bpmText = entry.bpmText;
        item.keyText = entry.keyText;
        item.score = f.score;
        item.family = entry.family;
        item.position = cards[i].step + 1;
        item.count = static_cast<int>(cards[i].ranked.size());
        juce::StringArray words;
        if (entry.bpmText.isNotEmpty())
            words.add(entry.bpmText);
        if (entry.keyText.isNotEmpty())
            words.add(entry.keyText);
        const juce::String wordsLine = words.joinIntoString(detail::dot());
        // The reason gets what the fixed 155 px and the tempo and key words leave over. A card 400
        // px wide with 48 px of words has 245 - 54 = 191 px. The result can fall below zero on a
        // narrow card, which reasonFor() accepts.
        int room = std::max(cardView.getWidth(), 155) - 155;
        if (wordsLine.isNotEmpty())
            room -= static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), wordsLine))) + 6;
        item.reason = reasonFor(e, room);
        // The tooltip carries the full reason even where the card had room only for the short one.
        juce::String tip = detail::text(f.reason);
        const std::string camelot = sm::camelotWords(facts[static_cast<std::size_t>(e)], now);
        if (!camelot.empty())
            tip << detail::dot() << detail::text(camelot);
        tip << "\nmatched to " << detail::keyName(now.root, now.scale) << detail::dot()
            << juce::String(static_cast<long long>(std::nearbyint(now.bpm))) << " BPM";
        if (nowLabel.isNotEmpty())
            tip << detail::dot() << nowLabel;
        item.tooltip = tip;
        // The item has been moved from after this line, so the tooltip is read back from the
        // view's copy.
        cardView.item = std::move(item);
        cardView.setTooltip(cardView.item.tooltip);
        cardView.repaint();
        setFlag(cardView.locked, cards[i].locked);
        setFlag(cardView.hearted, hearts.count(entry.path) != 0);
        setFlag(cardView.auditioning, auditioningPath.isNotEmpty() && auditioningPath == entry.path);
        setFlag(cardView.focused, i == focusedCard);
    }
}

void SamplesPanel::stepCard(int card, int direction)
{
    if (cardEntry(card) < 0)
        return;
    auto& c = cards[card];
    // A direction of 0 counts as forward, and stepping stops at both ends without wrapping.
    const int next = c.step + (direction >= 0 ? 1 : -1);
    if (next < 0 || next >= static_cast<int>(c.ranked.size()))
        return;
    c.step = next;
    // The lock follows the step to the new sample. Otherwise the next rerank would find the old
    // path and jump back to it.
    if (c.locked)
        c.lockedPath = entries[static_cast<std::size_t>(c.ranked[static_cast<std::size_t>(next)])].path;
    syncCards();
}

void SamplesPanel::auditionCard(int card)
{
    const int e = cardEntry(card);
    if (e < 0)
        return;
    const auto& entry = entries[static_cast<std::size_t>(e)];
    // A second press on the playing card stops it. The playing path is not set here; the marks
    // change when setAuditioning() is called.
    if (auditioningPath.isNotEmpty() && auditioningPath == entry.path) {
        if (onStopAudition)
            onStopAudition();
        return;
    }
    // The move is taken from the settled facts, so it belongs to the current NOW rather than to
    // the sample's tags alone.
    if (onAuditionInKey)
        onAuditionInKey(entry, facts[static_cast<std::size_t>(e)].move);
}

void SamplesPanel::heartCard(int card)
{
    const int e = cardEntry(card);
    if (e >= 0)
        heartPath(entries[static_cast<std::size_t>(e)].path);
}

void SamplesPanel::lockCard(int card)
{
    const int e = cardEntry(card);
    if (e < 0)
        return;
    auto& c = cards[card];
    c.locked = !c.locked;
    // The path is stored because rerank() finds the locked sample by it, and cleared on unlocking.
    c.lockedPath = c.locked ? entries[static_cast<std::size_t>(e)].path : juce::String();
    syncCards();
}

void SamplesPanel::shuffleCards()
{
    for (int i = 0; i < sm::kCardCount; ++i) {
        auto& c = cards[i];
        if (c.locked || c.ranked.empty())
            continue;
        // scores runs in step with ranked, so the position that shuffledStep() returns can be used
        // as the card's step directly. An entry without a fit gets -1 to keep the positions
        // aligned.
        std::vector<int> scores;
        scores.reserve(c.ranked.size());
        for (int e : c.ranked)
            scores.push_back(
                e >= 0 && e < static_cast<int>(fits.size()) ? fits[static_cast<std::size_t>(e)].score : -1);
        c.step = sm::shuffledStep(scores, c.step, i, shuffleCount);
    }
    // The count goes up after the loop, so every card of one shuffle is given the same count and
    // differs by its card number.
    ++shuffleCount;
    syncCards();
}

} // namespace jorv::ui
