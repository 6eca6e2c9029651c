#include "ui/strips/KitFace.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "jorv/library/KitPadTable.h"

namespace jorv::ui {

bool KitFace::poll(int p)
{
    phase = p >= 0 ? p : phase + 1;
    if (player == nullptr)
        return false;
    bool active = false;
    for (int pad = 0; pad < 8; ++pad) {
        const auto i = static_cast<std::size_t>(pad);
        const int hits = player->kit.padHits[i].load(std::memory_order_relaxed);
        if (hits != seenHits[i]) {
            seenHits[i] = hits;
            flash[i] = 4;
            active = true;
        } else if (flash[i] > 0) {
            --flash[i];
            active = true;
        }
    }
    if (active)
        repaint();
    return active;
}

void KitFace::setPads(const std::array<PadView, 8>& views)
{
    pads = views;
    repaint();
}

juce::Rectangle<int> KitFace::padBounds(int pad) const
{
    if (pad < 0 || pad >= 8)
        return {};
    const int w = getWidth() / 4;
    const int h = getHeight() / 2;
    return {(pad % 4) * w, (pad / 4) * h, w, h};
}

int KitFace::padAt(juce::Point<int> p) const
{
    for (int pad = 0; pad < 8; ++pad)
        if (padBounds(pad).reduced(2).contains(p))
            return pad;
    return -1;
}

void KitFace::setDropPad(int pad, const juce::String& caption)
{
    if (pad == dropPad && caption == dropCaption)
        return;
    dropPad = pad;
    dropCaption = caption;
    repaint();
}

void KitFace::paint(juce::Graphics& g)
{
    const juce::Colour c = theme::reshade(colour);
    for (int pad = 0; pad < 8; ++pad) {
        const auto i = static_cast<std::size_t>(pad);
        const auto r = padBounds(pad).reduced(2);
        const bool lit = flash[i] > 0 || pad == dropPad;
        g.setColour(lit ? c.withAlpha(0.45f) : theme::panel2);
        g.fillRect(r);
        g.setColour(c.withAlpha(0.7f));
        g.drawRect(r, 1);
        const juce::String word = pad == dropPad && dropCaption.isNotEmpty() ? dropCaption
            : pads[i].name.isNotEmpty()                                     ? pads[i].name
                                                                            : juce::String(jorv::library::kKitPadTable[i].name).toUpperCase();
        g.setColour(theme::text);
        theme::drawTextLine(g, theme::mono(8.0f, true), word, r.reduced(3), juce::Justification::centred);
    }
}

void KitFace::mouseDown(const juce::MouseEvent& e)
{
    const int pad = padAt(e.getPosition());
    if (pad >= 0 && onPadHit)
        onPadHit(pad);
}

} // namespace jorv::ui
