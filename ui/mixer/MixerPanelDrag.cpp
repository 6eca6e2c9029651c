// Insert slots dragged up or down within their strip: the drag text, the drop marker while
// the drag moves, and the rack's reorder on the drop. Nothing is copied or moved between
// channels; a drop outside the source strip does nothing.
#include "ui/mixer/MixerPanel.h"

namespace jorv::ui {

juce::String MixerPanel::fxDragDescription(int channel, int slot)
{
    return mixer::fxDragText(channel, slot);
}

// Lifts one insert slot into a drag. The slot stays marked as dragging until itemDropped clears it
// or, if the drag ends elsewhere, until a later pollStrip finds no drag active.
void MixerPanel::startFxDrag(int channel, int slot)
{
    juce::DragAndDropContainer* container = nullptr;
    for (auto* c = getParentComponent(); c != nullptr && container == nullptr; c = c->getParentComponent())
        container = dynamic_cast<juce::DragAndDropContainer*>(c);
    auto* strip = stripOf(channel);
    if (container == nullptr || strip == nullptr || slot < 0 || slot >= static_cast<int>(strip->slots.size()))
        return;
    auto& source = *strip->slots[static_cast<std::size_t>(slot)];
    // The snapshot comes before setDragging so that it shows the slot's normal look. It is
    // rendered at twice the size and wrapped with scale 2, so it appears at the slot's own size
    // yet stays sharp on dense displays.
    const auto snapshot = source.createComponentSnapshot(source.getLocalBounds(), true, 2.0f);
    source.setDragging(true);
    // No input source named: the framework takes the one dragging over the slot.
    container->startDragging(
        fxDragDescription(channel, slot), &source, juce::ScaledImage(snapshot, 2.0), false, nullptr, nullptr);
}

bool MixerPanel::isInterestedInDragSource(const SourceDetails& details)
{
    return mixer::isFxDrag(details.description.toString());
}

mixer::FxDrop MixerPanel::fxDropAt(const SourceDetails& details) const
{
    const auto source = mixer::readFxDrag(details.description.toString());
    if (!source || source->channel < 0 || source->channel >= kChannels)
        return {};
    auto* strip = stripOf(source->channel);
    if (strip == nullptr || !strip->isVisible())
        return {};
    const auto at = strip->getLocalPoint(this, details.localPosition);
    if (at.x < 0 || at.y < 0 || at.x >= strip->getWidth() || at.y >= strip->getHeight())
        return {};
    // Only the visible slots count as targets. Each gives its vertical middle in strip
    // coordinates, the same space as at.y: a slot at y 40 that is 20 high gives 50.
    std::vector<int> centres;
    for (int k = 0; k < strip->visibleSlots; ++k) {
        const auto b = strip->slots[static_cast<std::size_t>(k)]->getBounds();
        centres.push_back(b.getY() + b.getHeight() / 2);
    }
    return mixer::fxDropAt(source->channel, source->slot, centres, at.y);
}

void MixerPanel::clearFxDrop()
{
    for (int id : order)
        if (auto* strip = stripOf(id))
            for (auto& slot : strip->slots)
                slot->setDropMarker(-1);
}

void MixerPanel::itemDragMove(const SourceDetails& details)
{
    // Wiping the markers first leaves at most one lit as the drag moves from slot to slot.
    clearFxDrop();
    const auto r = fxDropAt(details);
    if (r.channel < 0 || r.from == r.to)
        return;
    if (auto* strip = stripOf(r.channel))
        strip->slots[static_cast<std::size_t>(r.markerSlot)]->setDropMarker(r.after);
}

void MixerPanel::itemDragExit(const SourceDetails&)
{
    clearFxDrop();
}

void MixerPanel::itemDropped(const SourceDetails& details)
{
    clearFxDrop();
    const auto r = fxDropAt(details);
    if (const auto source = mixer::readFxDrag(details.description.toString())) {
        auto* strip = stripOf(source->channel);
        // The source slot's dragging look ends whether or not the drop changes anything, so this
        // precedes the return below. Channel and slot come from the drag text and are
        // range-checked before indexing.
        if (source->channel >= 0 && source->channel < kChannels && strip != nullptr && source->slot >= 0
            && source->slot < static_cast<int>(strip->slots.size()))
            strip->slots[static_cast<std::size_t>(source->slot)]->setDragging(false);
    }
    if (r.channel < 0 || r.from == r.to)
        return;
    if (auto* state = stateOf(r.channel)) {
        state->rack.move(r.from, r.to);
        // Shows the new order at once instead of at the next 40 ms poll.
        pollStrip(r.channel);
    }
}

} // namespace jorv::ui
