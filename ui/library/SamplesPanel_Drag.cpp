// Drags out of the samples panel: rows, cards, favourites and map points, each carrying the
// text services/library/SampleDrag writes.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "services/library/SampleDrag.h"
#include "ui/library/FavoriteRow.h"

namespace jorv::ui {

namespace samplesdrag {

// A snapshot of the source at double resolution, framed in blue at 90 % opacity.
juce::Image framedSnapshot(juce::Component& source)
{
    juce::Image image = source.createComponentSnapshot(source.getLocalBounds(), true, 2.0f);
    // A source with no area gives a null image, which cannot be drawn into, so it goes back as it
    // is.
    if (!image.isValid())
        return image;
    // An opaque component's snapshot has no alpha channel, and multiplyAllAlphas needs one.
    image = image.convertedToFormat(juce::Image::ARGB);
    {
        // The context closes with its block, so the frame is finished before the alphas are scaled
        // and fades along with the picture.
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        g.setColour(theme::blue);
        g.drawRect(source.getLocalBounds().toFloat(), 1.0f);
    }
    image.multiplyAllAlphas(0.9f);
    return image;
}

void dragFrom(juce::Component& panel, juce::Component& source, const juce::String& text, const juce::Image& image)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(&panel);
    if (container == nullptr)
        return;
    // The image counts as two pixels to the point, so a 300 pixel snapshot of a 150 wide row is
    // shown 150 wide.
    container->startDragging(text, &source, juce::ScaledImage(image, 2.0), false);
}

} // namespace samplesdrag

using namespace samplesdrag;

void SamplesPanel::startDrag(int row, const juce::MouseEvent&)
{
    // row is a place in shown, and the value there is the index into entries.
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    if (juce::DragAndDropContainer::findParentDragContainerFor(this) == nullptr)
        return;
    juce::StringArray paths;
    // The whole selection goes along only when the dragged row is part of it. With rows 2, 5 and 7
    // selected, a drag from 5 carries three paths, and one from 3 carries only its own.
    if (selection.count(row) != 0 && selection.size() >= 2) {
        for (int r : selection)
            if (r >= 0 && r < static_cast<int>(shown.size()))
                paths.add(entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(r)])].path);
    } else {
        paths.add(entries[static_cast<std::size_t>(shown[static_cast<std::size_t>(row)])].path);
    }
    // The list has components only for rows on screen; for another row the panel itself is the
    // source, with no picture.
    if (auto* component = list.getComponentForRowNumber(row))
        dragFrom(*this, *component, dragDescription(paths), framedSnapshot(*component));
    else
        dragFrom(*this, *this, dragDescription(paths), {});
}

void SamplesPanel::startCardDrag(int card)
{
    if (card < 0 || card > 5 || juce::DragAndDropContainer::findParentDragContainerFor(this) == nullptr)
        return;
    // A negative entry means the card has no sample to drag.
    const int e = cardEntry(card);
    if (e < 0)
        return;
    auto& cardView = *cardViews[card];
    dragFrom(*this, cardView, dragDescription(juce::StringArray(entries[static_cast<std::size_t>(e)].path)),
        framedSnapshot(cardView));
}

void SamplesPanel::startFavoriteDrag(int index, const juce::MouseEvent&)
{
    // The index must fit both lists, as the picture comes from the row and the name from
    // favorites.
    if (juce::DragAndDropContainer::findParentDragContainerFor(this) == nullptr || index < 0
        || index >= static_cast<int>(favoriteRows.size()) || index >= static_cast<int>(favorites.size()))
        return;
    auto& row = *favoriteRows[static_cast<std::size_t>(index)];
    const auto image = row.createComponentSnapshot(row.getLocalBounds(), true, 2.0f);
    dragFrom(*this, row, favoriteDescription(favorites[static_cast<std::size_t>(index)].name), image);
}

void SamplesPanel::mapDrag(int index, const juce::MouseEvent&)
{
    // A map point's index goes straight into entries, not through shown as a list row's does.
    if (juce::DragAndDropContainer::findParentDragContainerFor(this) == nullptr || index < 0
        || index >= static_cast<int>(entries.size()))
        return;
    // Drawn at single resolution, so the drag is started here and not through dragFrom, which
    // would show it at 90 by 22 halved to 11.
    juce::Image image(juce::Image::ARGB, 180, 22, true);
    {
        juce::Graphics g(image);
        g.setColour(theme::panel2.withAlpha(static_cast<juce::uint8>(0xE6)));
        g.fillRect(0, 0, 180, 22);
        g.setColour(theme::blue);
        g.drawRect(0, 0, 180, 22, 1);
        g.setColour(theme::text);
        g.setFont(theme::font(11.0f, false));
        g.drawText(entries[static_cast<std::size_t>(index)].name, juce::Rectangle<int>(6, 0, 168, 22),
            juce::Justification::centredLeft, true);
    }
    // The container was found non-null by the check at the top.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    container->startDragging(dragDescription(juce::StringArray(entries[static_cast<std::size_t>(index)].path)), &map,
        juce::ScaledImage(image), false);
}

} // namespace jorv::ui
