// The tag chips of the samples panel (instruments, genres, styles, with their counts and a
// "+N" menu for those that do not fit), the lit and usable looks of every pill, and CLEAR.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "jorv/library/GenreStyle.h"
#include "services/library/TagLibrary.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace sampleschips {

// Turns the held tag filter and the library's counts into three rows of chips. One word with its
// count travels as a small record from the counting through sorting to a chip, which starts hidden
// until the layout gives it a place. Chips without room stay hidden and are offered in the row's
// menu, and a press on either path ends in the same toggle, which rebuilds and lays out everything
// again.
struct Word {
    juce::String word;
    int count = 0;
    bool held = false;
};

// Kept: words with samples or held; held first, then by count, table order on ties.
void keepAndSort(std::vector<Word>& words)
{
    // A held word stays even at count 0, otherwise its chip would vanish and the user could not
    // press it off.
    words.erase(
        std::remove_if(words.begin(), words.end(), [](const Word& w) { return w.count <= 0 && !w.held; }), words.end());
    // Counts 5, 9 and a held 0 come out as held 0, 9, 5. The sort must be stable to keep table
    // order on ties.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        if (a.held != b.held)
            return a.held;
        return a.count > b.count;
    });
}

int countOf(const std::map<std::string, int>& counts, const char* word)
{
    const auto it = counts.find(word);
    return it == counts.end() ? 0 : it->second;
}

// The cursor is set on every call, but a repaint is asked for only when the state changes.
void setPressable(Pill& pill, bool usable)
{
    if (pill.pressable != usable) {
        pill.pressable = usable;
        pill.repaint();
    }
    pill.setMouseCursor(usable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::ParentCursor);
}

void setLit(Pill& pill, bool lit)
{
    if (pill.on != lit) {
        pill.on = lit;
        pill.repaint();
    }
}

} // namespace sampleschips

using namespace sampleschips;

// Replaces all chips, so whoever calls it must run the layout afterwards: new chips have no bounds
// and are invisible.
void SamplesPanel::rebuildChips()
{
    // Counting uses a copy so that the chosen folder never gets written into the shared filter.
    // With no folder the text stays empty instead of becoming a lone "/".
    jorv::library::Filter copy = filter;
    copy.folder = folder.getFullPathName().isEmpty() ? std::string() : (folder.getFullPathName() + "/").toStdString();
    const auto counts = jorv::library::countTags(library.store, copy);

    std::vector<Word> lists[3];
    for (int i = 0; i < jorv::library::kInstrumentCount; ++i)
        lists[0].push_back({jorv::library::kInstruments[static_cast<std::size_t>(i)],
            counts.instruments[static_cast<std::size_t>(i)], filter.hasInstrument(i)});
    for (const char* g : jorv::library::kGenres)
        lists[1].push_back({g, countOf(counts.genres, g), filter.hasGenre(g)});
    // The style table ends with a null pointer, which stops this loop.
    for (const char* const* s = jorv::library::kStyles.data(); *s != nullptr; ++s)
        lists[2].push_back({*s, countOf(counts.styles, *s), filter.hasStyle(*s)});

    std::vector<std::unique_ptr<Pill>>* rowsOfChips[3] = {&instrumentChips, &genreChips, &styleChips};
    for (int r = 0; r < 3; ++r) {
        keepAndSort(lists[r]);
        auto& chips = *rowsOfChips[r];
        for (auto& chip : chips)
            removeChildComponent(chip.get());
        chips.clear();
        for (const auto& w : lists[r]) {
            const juce::String text = w.word.toUpperCase() + " " + juce::String(w.count);
            auto chip = std::make_unique<Pill>(text, theme::blue);
            chip->setName(text);
            // The ID keeps the bare word for toggling from the menu, while the name carries the
            // count and is what the layout measures.
            chip->setComponentID(w.word);
            chip->style = 2;
            chip->neonSize = 9.0f;
            chip->on = w.held;
            const juce::String key = w.word;
            chip->onClick = [this, r, key] { toggleChip(r, key); };
            addChildComponent(*chip);
            chips.push_back(std::move(chip));
        }
    }
}

// Row 0 is instruments, 1 genres, anything else styles. Chips are rebuilt before resized() so that
// the layout places the new ones.
void SamplesPanel::toggleChip(int row, const juce::String& key)
{
    if (row == 1) {
        filter.toggleGenre(key.toStdString());
    } else if (row != 0) {
        filter.toggleStyle(key.toStdString());
    } else {
        // The filter holds instruments by table index, so the word is looked up first; an unknown
        // word toggles nothing.
        for (int i = 0; i < jorv::library::kInstrumentCount; ++i) {
            if (key.equalsIgnoreCase(jorv::library::kInstruments[static_cast<std::size_t>(i)])) {
                filter.toggleInstrument(i);
                break;
            }
        }
    }
    rebuildChips();
    applyFilter();
    syncFilterPills();
    resized();
    repaint();
    if (onFiltersChanged)
        onFiltersChanged();
}

void SamplesPanel::layoutChipRow(int r, std::vector<std::unique_ptr<Pill>>& chips)
{
    const int rowY = filterRowsArea.getY() + 22 * r + 2;
    const int inner = std::max(0, filterRowsArea.getWidth() - 8);
    const int label = std::min(42, inner);
    const int avail = inner - label;
    int x = filterRowsArea.getX() + label + 4;
    const auto& f = theme::mono(9.0f, false);
    int total = 0;
    // Each chip counts as its text plus 14 px of padding and a 3 px gap.
    for (const auto& chip : chips)
        total += static_cast<int>(std::ceil(theme::textWidthF(f, chip->getName()))) + 17;
    // On overflow 42 px are kept free for the "+N" pill, 38 wide after a gap of 4. With 250 px
    // available, chips needing 260 get 208.
    int budget = total <= avail ? avail : std::max(0, avail - 42);
    int hidden = 0;
    for (auto& chip : chips) {
        const int w = static_cast<int>(std::ceil(theme::textWidthF(f, chip->getName()))) + 14;
        // The loop goes on after a chip that does not fit, since a narrower one later may. Hidden
        // chips are therefore not always the last ones.
        if (budget < w) {
            chip->setVisible(false);
            ++hidden;
            continue;
        }
        chip->setBounds(x, rowY, w, 18);
        chip->setVisible(true);
        // The gap shrinks to what is left, so the budget cannot go below 0: 50 px less a 49 px
        // chip leaves a gap of 1.
        const int gap = std::min(3, budget - w);
        x += w + gap;
        budget -= w + gap;
    }
    auto& more = *moreChips[r];
    if (hidden == 0) {
        more.setVisible(false);
        return;
    }
    const juce::String word = "+" + juce::String(hidden);
    if (more.word != word) {
        more.word = word;
        more.repaint();
    }
    more.setName(word);
    const int w = std::min(38, avail);
    more.setBounds(filterRowsArea.getX() + 4 + inner - w, rowY, w, 18);
    more.setVisible(true);
}

void SamplesPanel::openMoreMenu(int r)
{
    std::vector<std::unique_ptr<Pill>>* rowsOfChips[3] = {&instrumentChips, &genreChips, &styleChips};
    if (r < 0 || r > 2)
        return;
    juce::PopupMenu menu;
    for (const auto& chip : *rowsOfChips[r]) {
        // Visibility as the last layout left it decides what the menu lists.
        if (chip->isVisible())
            continue;
        // Copied into the callback because the menu answers later, when the chip may already have
        // been replaced.
        const juce::String key = chip->getComponentID();
        menu.addItem(chip->getName(), true, chip->on, [this, r, key] { toggleChip(r, key); });
    }
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(moreChips[r].get()));
}

void SamplesPanel::syncFilterPills()
{
    // Tests the whole library, not the filtered rows, so the pills stay usable when a filter
    // matches nothing.
    const bool has = !entries.empty();
    setLit(*loopsPill, kindFilter == 1);
    setLit(*oneShotPill, kindFilter == 2);
    setLit(*heartsPill, kindFilter == 3);
    setLit(*minorPill, scaleFilter == 1);
    setLit(*majorPill, scaleFilter == 2);
    setLit(*anyKeyPill, scaleFilter == 0);
    for (int i = 0; i < samplematch::kCardCount; ++i)
        setLit(*cardPills[i], cardChips[i]);
    setLit(*inKeyPill, cardChips[6]);

    for (Pill* p : {loopsPill.get(), oneShotPill.get(), minorPill.get(), majorPill.get(), anyKeyPill.get()})
        setPressable(*p, has);
    setPressable(*inKeyPill, has);
    for (auto& p : cardPills)
        setPressable(*p, has);

    // Saved players also appear under hearts, so this pill works with an empty library too.
    const bool heartsUsable = has || !favorites.empty();
    if (heartsPill->active != heartsUsable) {
        heartsPill->active = heartsUsable;
        heartsPill->repaint();
    }
    setPressable(*heartsPill, heartsUsable);

    if (bpmStepper.dimmed != !has) {
        bpmStepper.dimmed = !has;
        bpmStepper.repaint();
    }
    bpmStepper.setEnabled(has);

    // CLEAR works in list mode and SHUFFLE in card mode, so at most one of them is pressable.
    const bool listing = listMode();
    setPressable(*clearPill, has && listing);
    const bool shuffle = has && !listing;
    if (shufflePill->active != shuffle) {
        shufflePill->active = shuffle;
        shufflePill->repaint();
    }
    setPressable(*shufflePill, shuffle);

    setLit(addPackPill, !has);
    repaint();
}

void SamplesPanel::clearAll()
{
    kindFilter = 0;
    scaleFilter = 0;
    bpmWindow = 0;
    for (bool& c : cardChips)
        c = false;
    sort = samplematch::Sort::match;
    sortForward = true;
    listChosen = false;
    folder = juce::File();
    // Read before the clearing below, because the callback at the end fires only if tags were
    // really held.
    const bool hadTags = !filter.instruments.empty() || !filter.genres.empty() || !filter.styles.empty()
        || !filter.userInstruments.empty() || !filter.concepts.empty();
    filter.instruments.clear();
    filter.genres.clear();
    filter.styles.clear();
    filter.userInstruments.clear();
    filter.concepts.clear();
    // Runs after the folder is reset, as does the chip rebuild, whose counts depend on the chosen
    // folder.
    flattenFolders();
    rebuildChips();
    syncFilterPills();
    applyFilter();
    resized();
    repaint();
    if (hadTags && onFiltersChanged)
        onFiltersChanged();
}

} // namespace jorv::ui
