// The SAMPLES page's chips: the three tag bands (instruments, genres, style words) whose
// chips toggle words in the library's view filter and show how many rows carry each word,
// the overflow menu of the chips a row could not show, and the LIBRARY row's folder chips.
// Every band is built afresh on each `applyView`; what lasts is the filter, kept in the tag
// library and shared with the sample browser.
#include "ui/ai/AiPanel.h"

#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/library/Filter.h"
#include "services/ai/LibraryView.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

juce::String chipText(const std::string& s)
{
    return fromUtf8(s);
}

// A chip's click rebuilds the row of chips it sits in, so the work is posted: the chip (and
// the click action being run) must outlive the click.
std::function<void()> posted(AiPanel& page, std::function<void(AiPanel&)> work)
{
    return [safe = juce::Component::SafePointer<AiPanel>(&page), work = std::move(work)] {
        juce::MessageManager::callAsync([safe, work] {
            if (safe != nullptr)
                work(*safe);
        });
    };
}

} // namespace

void AiPanel::rebuildBand(Band band, BandRow& bandRow)
{
    const auto counts = jorv::library::countTags(library.store, *filter, library.vocab);
    bandRow.chips.clear();
    for (auto& entry : libview::bandEntries(band, counts, *filter, library.vocab)) {
        const juce::String label = chipText(libview::chipLabel(entry.word, entry.count));
        auto chip = std::make_unique<Chip>(label, entry.mine ? theme::amber : theme::blue);
        chip->setName(label);
        chip->on = entry.on;
        chip->onClick = posted(*this, [band, word = entry.word](AiPanel& page) { page.pressTag(band, word); });
        if (entry.mine) {
            if (!entry.tooltip.empty())
                chip->setTooltip(chipText(entry.tooltip));
            Chip* self = chip.get();
            chip->onSecondaryClick = [this, word = entry.word, self] { askRemoveVocab(word, *self); };
        }
        if (samplesPage != nullptr)
            samplesPage->addChildComponent(*chip);
        bandRow.chips.push_back(TagChip {entry.word, entry.count, entry.on, entry.mine, std::move(chip)});
    }
    if (bandRow.add != nullptr)
        bandRow.add->setVisible(true);
}

void AiPanel::pressTag(Band band, const std::string& word)
{
    libview::pressTag(band, word, *filter, library.vocab);
    applyView();
}

void AiPanel::showOverflow(Band band)
{
    BandRow& bandRow = band == Band::instrument ? instrumentBand : band == Band::genre ? genreBand : styleBand;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    std::vector<std::string> words;
    for (const auto& entry : bandRow.chips) {
        if (entry.chip != nullptr && entry.chip->isVisible())
            continue;
        words.push_back(entry.word);
        menu.addItem(
            static_cast<int>(words.size()), chipText(libview::chipLabel(entry.word, entry.count)), true, entry.on);
    }
    if (words.empty() || bandRow.more == nullptr)
        return;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(bandRow.more.get()),
        [safe = juce::Component::SafePointer<AiPanel>(this), band, words](int result) {
            if (safe == nullptr || result < 1 || result > static_cast<int>(words.size()))
                return;
            safe->pressTag(band, words[static_cast<std::size_t>(result - 1)]);
        });
}

void AiPanel::rebuildChips()
{
    folderChips.clear();
    const std::string viewed = viewedFolder.getFullPathName().toStdString();
    const auto make = [this](const libview::FolderChip& spec, const juce::File& target) {
        const juce::String label = chipText(spec.label);
        auto chip = std::make_unique<Chip>(label, theme::blue);
        chip->setName(label);
        chip->setTooltip(chipText(spec.tooltip));
        chip->outlined = spec.away;
        chip->on = spec.on;
        chip->onClick = posted(*this, [target](AiPanel& page) { page.viewFolder(target); });
        if (samplesPage != nullptr)
            samplesPage->addAndMakeVisible(*chip);
        return chip;
    };
    libview::FolderChip all;
    all.label = "ALL " + std::to_string(library.store.rows.size());
    all.tooltip = "every folder";
    all.on = viewed.empty();
    allFoldersChip = make(all, juce::File());
    for (const auto& f : library.folders) {
        const juce::String path = f.getFullPathName();
        const bool present = path.isNotEmpty() && f.isDirectory();
        folderChips.push_back(make(libview::folderChip(f.getFileName().toStdString(), path.toStdString(),
                                       library.rowsUnder(f), present, viewed),
            f));
    }
    if (samplesPage != nullptr) {
        samplesPage->resized();
        samplesPage->repaint();
    }
}

void AiPanel::toggleTag(const juce::String& band, const juce::String& word)
{
    const int b = libview::bandNamed(band.toStdString());
    if (b < 0)
        return;
    pressTag(static_cast<Band>(b), word.trim().toLowerCase().toStdString());
}

void AiPanel::viewFolderAt(int n)
{
    if (n >= 1 && n <= static_cast<int>(library.folders.size()))
        viewFolder(library.folders[static_cast<std::size_t>(n - 1)]);
    else
        viewFolder(juce::File());
}

} // namespace jorv::ui
