/*
 * Shows the mixer's channels as a scrolling row of strips under a header band, with the add column
 * after them. refreshChannels asks channelFor about each player, reads the extras from the input
 * matrix, and fills `order`, the list of ids that layout, labels and scrolling work from.
 * Positions on screen are indexes into that list, not ids. layoutStrips stores the width, content
 * and overflow results that painting and the mouse handlers use later, so it must run after a
 * change to the size, the list or the matrix. Wave overviews are computed on a background thread
 * and handed back to the message thread.
 */
#include "ui/mixer/MixerPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"
#include "services/mixer/ChannelState.h"
#include "services/mixer/LiveInputs.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// ---- MixerAddColumn ----

MixerAddColumn::MixerAddColumn()
{
    // Goes through the setter so that cursor and tooltip match the flag from the start.
    setAvailable(true);
}

MixerAddColumn::~MixerAddColumn() = default;

juce::String MixerAddColumn::tooltipText() const
{
    // While inputs can be added the tooltip says so; otherwise it gives the hint that was set, or
    // a general one when that is empty.
    if (available)
        return "Add a live-input channel";
    return hint.isNotEmpty() ? hint : juce::String(juce::CharPointer_UTF8(liveinput::kNoInputsHint));
}

void MixerAddColumn::setAvailable(bool b)
{
    available = b;
    setMouseCursor(available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip(tooltipText());
    repaint();
}

void MixerAddColumn::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll(theme::panel);
    const auto mouse = getMouseXYRelative();
    // The column is as tall as the strips but only its top 37 pixels act as the button, so hover
    // is checked against that box and not the whole component.
    const bool hot = available && isMouseOver(true) && mouse.x >= 0 && mouse.x < w && mouse.y >= 0
        && mouse.y < mixer::kAddBoxHeight;
    const juce::Colour outline = hot ? theme::text : theme::borderStrong;
    const juce::Colour sign = !available ? theme::dim2 : hot ? theme::text : theme::extra;
    g.setColour(outline);
    g.drawRect(0, 0, w, mixer::kAddBoxHeight, 1);
    const int iw = std::max(0, w - 2);
    // For a column 41 wide, iw is 39 and cx is 20.5, so the plus is two bars 10 long and 1.5 thick
    // crossing at (20.5, 12.5).
    const float cx = static_cast<float>(iw / 2 + 1) + 0.5f;
    g.setColour(sign);
    g.fillRect(juce::Rectangle<float>(cx - 5.0f, 12.5f - 0.75f, 10.0f, 1.5f));
    g.fillRect(juce::Rectangle<float>(cx - 0.75f, 12.5f - 5.0f, 1.5f, 10.0f));
    theme::drawTextLine(g, theme::mono(8.0f, true), "ADD", {1, 20, iw, 12}, juce::Justification::centred);
}

void MixerAddColumn::mouseMove(const juce::MouseEvent&)
{
    repaint(0, 0, getWidth(), mixer::kAddBoxHeight);
}

void MixerAddColumn::mouseExit(const juce::MouseEvent&)
{
    repaint(0, 0, getWidth(), mixer::kAddBoxHeight);
}

void MixerAddColumn::mouseUp(const juce::MouseEvent& e)
{
    // The release goes to the component that was pressed even if the pointer has left it, so the
    // position is checked again. A press that turned into a drag adds nothing.
    const auto p = e.getPosition();
    if (available && !e.mouseWasDraggedSinceMouseDown() && p.x >= 0 && p.x < getWidth() && p.y >= 0
        && p.y < mixer::kAddBoxHeight && onAdd)
        onAdd();
}

// ---- MixerPanel ----

MixerPanel::MixerPanel(jorv::Engine& e)
    : engine(e)
{
    // Holds because paint fills the whole area first.
    setOpaque(true);
    cutoffRows.fill(-1);
    addAndMakeVisible(viewport);
    viewport.addAndMakeVisible(content);
    // The viewport and the content take no clicks themselves but let their children do so; a press
    // between or beside the strips reaches the panel.
    viewport.setInterceptsMouseClicks(false, true);
    content.setInterceptsMouseClicks(false, true);
    alive = std::make_shared<bool>(true);
    // Player strips exist from the start, while those of the extras are made when refreshChannels
    // first meets them.
    for (int id = 0; id < kPlayers; ++id)
        ensureStrip(id);
    addColumn.setAvailable(true);
    // Looks up onAddInput at the press, so the owner may set it after construction.
    addColumn.onAdd = [this] {
        if (onAddInput)
            onAddInput();
    };
    content.addChildComponent(addColumn);
}

MixerPanel::~MixerPanel()
{
    // An overview still on its way from the background thread finds the token expired and is
    // dropped.
    alive.reset();
}

jorv::PlayerState* MixerPanel::stateOf(int id) const
{
    return mixer::channelState(engine, id);
}

// Null for an id out of range and for an extra whose strip has not been made yet.
MixerStrip* MixerPanel::stripOf(int id) const
{
    return id >= 0 && id < kChannels ? strips[static_cast<std::size_t>(id)].get() : nullptr;
}

// Returns the strip already there, or makes it once. A new strip starts hidden; refreshChannels
// shows it when its id enters the list.
MixerStrip* MixerPanel::ensureStrip(int id)
{
    if (id < 0 || id >= kChannels)
        return nullptr;
    auto& slot = strips[static_cast<std::size_t>(id)];
    if (slot != nullptr)
        return slot.get();
    const juce::Colour accent = id >= kPlayers ? theme::extra : theme::channel[id % 8];
    accents[static_cast<std::size_t>(id)] = accent;
    slot = std::make_unique<MixerStrip>(accent);
    if (id >= kPlayers)
        slot->setExtra(id - 23);
    content.addChildComponent(*slot);
    slot->setInputsShown(inputs != nullptr);
    wire(id);
    return slot.get();
}

// Ids are collected in ascending order, players before extras, and groupLabels relies on that.
// Pictures are updated on each call, but visibility and layout only when the list itself has
// changed.
void MixerPanel::refreshChannels()
{
    if (!channelFor)
        return;
    std::vector<int> next;
    for (int id = 0; id < kPlayers; ++id) {
        const Channel record = channelFor(id);
        listedLive[static_cast<std::size_t>(id)] = record.live;
        if (record.used || record.live) {
            next.push_back(id);
            applyPicture(id, record);
        }
    }
    if (inputs != nullptr)
        for (int k = 0; k < jorv::Engine::kExtras; ++k) {
            const int id = kPlayers + k;
            if (!inputs->channel[static_cast<std::size_t>(id)])
                continue;
            listedLive[static_cast<std::size_t>(id)] = true;
            ensureStrip(id);
            next.push_back(id);
        }
    if (next != order) {
        // Strips that left the list are hidden and kept, so a channel that comes back finds its
        // strip again.
        for (int id = 0; id < kChannels; ++id)
            if (auto* s = stripOf(id))
                s->setVisible(std::find(next.begin(), next.end(), id) != next.end());
        order = std::move(next);
        layoutStrips();
        repaint();
    }
    refreshInputs();
}

// Runs at every refresh, so each part is compared with what is shown and repainted only on a
// difference. Extras have no record here and return at once.
void MixerPanel::applyPicture(int id, const Channel& record)
{
    auto* strip = stripOf(id);
    if (strip == nullptr || id >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(id);
    if (record.word != words[i] || record.mode != modes[i] || record.subword != subwords[i]) {
        words[i] = record.word;
        modes[i] = record.mode;
        subwords[i] = record.subword;
        const bool same = strip->number == id + 1 && strip->name == record.word && strip->detail == record.subword
            && strip->mode == record.mode;
        if (!same) {
            strip->number = id + 1;
            strip->name = record.word;
            strip->detail = record.subword;
            strip->mode = record.mode;
            strip->instrument.setLabel(record.word);
            strip->instrument.setShortLabel(record.subword);
            // The wave knows three kinds: mode 3 gives 1, mode 4 gives 2 and the other modes 0.
            const int kind = record.mode == 3 ? 1 : record.mode == 4 ? 2 : 0;
            if (strip->wave.kind != kind) {
                strip->wave.kind = kind;
                strip->wave.repaint();
            }
            strip->repaint();
        }
    }
    strip->instrument.setPreset(record.preset);
    strip->instrument.setEdited(record.edited);
    if (strip->wave.caption != record.caption) {
        strip->wave.caption = record.caption;
        strip->wave.repaint();
    }
    // Slices from any mode but 2 are replaced by an empty list, so the marks vanish when the
    // player leaves that mode.
    const std::vector<float> slices = record.mode == 2 ? record.slices : std::vector<float> {};
    if (slices != strip->wave.slices) {
        strip->wave.slices = slices;
        strip->wave.repaint();
    }
    const bool sampleMode = record.mode >= 0 && record.mode <= 2;
    const auto sample = sampleMode ? record.sample : nullptr;
    // Compares the sample pointers, not the audio. The old peaks are cleared at once, so the strip
    // never shows the previous sample's wave while the new one is computed; outside modes 0-2 the
    // sample counts as null and the wave stays empty.
    if (sample != overviewSamples[i]) {
        overviewSamples[i] = sample;
        if (!strip->wave.peaks.empty()) {
            strip->wave.peaks.clear();
            strip->wave.repaint();
        }
        if (sample != nullptr)
            startPeaks(id, sample);
    }
}

// Reduces the sample to 256 peaks, each the loudest absolute value of either channel in its
// stretch of frames. The frame count is held to what the left channel really has, and no frames
// give an empty list.
std::vector<float> MixerPanel::overviewOf(const jorv::SampleData& sample)
{
    std::vector<float> bins;
    const long long n = std::min<long long>(sample.frames, static_cast<long long>(sample.left.size()));
    if (n <= 0)
        return bins;
    bins.assign(256, 0.0f);
    const float* left = sample.left.data();
    // The right channel is used only if it is at least as long as the stretch read; otherwise the
    // left one stands alone.
    const float* right = static_cast<long long>(sample.right.size()) >= n ? sample.right.data() : nullptr;
    for (int i = 0; i < 256; ++i) {
        const long long start = i * n / 256;
        // Each bin covers at least one frame. With 1000 frames bin 0 takes frames 0-2; with 100
        // frames bins 0 and 1 both take frame 0.
        const long long end = std::min(std::max((i + 1) * n / 256, start + 1), n);
        float v = 0.0f;
        for (long long k = start; k < end; ++k) {
            v = std::max(v, std::abs(left[k]));
            if (right != nullptr)
                v = std::max(v, std::abs(right[k]));
        }
        bins[static_cast<std::size_t>(i)] = std::min(v, 1.0f);
    }
    // Scales a quiet sample up to full height: with a peak of 0.5, a bin of 0.25 becomes 0.5. Near
    // silence is left alone, as dividing by such a small peak would only blow up noise.
    if (sample.peak > 0.0001f)
        for (auto& b : bins)
            b = std::min(b / sample.peak, 1.0f);
    return bins;
}

void MixerPanel::startPeaks(int id, std::shared_ptr<const jorv::SampleData> sample)
{
    std::weak_ptr<bool> weakAlive = alive;
    juce::Component::SafePointer<MixerPanel> safe(this);
    // The copied pointer keeps the sample's data in memory until the thread and its answer are
    // done, even if the player drops it meanwhile.
    juce::Thread::launch([sample, weakAlive, safe, id] {
        auto bins = sample != nullptr ? overviewOf(*sample) : std::vector<float> {};
        juce::MessageManager::callAsync([sample, weakAlive, safe, id, bins = std::move(bins)] {
            if (weakAlive.expired())
                return;
            auto* self = safe.getComponent();
            // The player may have been given another sample since the work began; a late result
            // for the old one is thrown away.
            if (self == nullptr || self->overviewSamples[static_cast<std::size_t>(id)] != sample)
                return;
            auto* strip = self->stripOf(id);
            if (strip == nullptr || strip->wave.peaks == bins)
                return;
            strip->wave.peaks = bins;
            strip->wave.repaint();
        });
    });
}

// ---- Live inputs' view ----

void MixerPanel::setInputs(InputMatrix* matrix)
{
    inputs = matrix;
    for (auto& s : strips)
        if (s != nullptr)
            s->setInputsShown(matrix != nullptr);
    addColumn.setVisible(matrix != nullptr);
    for (auto& key : inputKeys)
        key = {};
    layoutStrips();
    repaint();
}

void MixerPanel::setAddState(bool available, const juce::String& hint)
{
    // The hint is set first because setAvailable builds the tooltip from it.
    addColumn.hint = available ? juce::String() : hint;
    addColumn.setAvailable(available);
}

void MixerPanel::setInputHint(const juce::String& hint)
{
    // The flow sends the warning at every poll while the panel shows, so an unchanged text must
    // not repaint.
    if (hint == inputHint)
        return;
    inputHint = hint;
    repaint(0, 0, getWidth(), std::min(getHeight(), mixer::kHeaderHeight));
}

// ---- Layout ----

void MixerPanel::resized()
{
    layoutStrips();
}

void MixerPanel::layoutStrips()
{
    const int W = getWidth(), H = getHeight();
    const int count = static_cast<int>(order.size());
    const bool hasInputs = inputs != nullptr;
    const auto p = mixer::panelLayout(W, H, count, hasInputs);
    stripWidth = p.stripWidth;
    visibleStrips = p.visibleStrips;
    contentWidth = p.contentWidth;
    overflows = p.overflows;
    const int h = p.stripHeight;
    viewport.setBounds(0, mixer::kHeaderHeight, W, h);
    content.setBounds(-scrollX, 0, std::max(W, contentWidth), h);
    // Clamped only after contentWidth is renewed: when strips go or the panel widens, the old
    // offset may lie past the end, and the content is then moved to the corrected one.
    scrollX = mixer::clampScroll(scrollX, contentWidth, W);
    content.setTopLeftPosition(-scrollX, 0);
    const int step = p.step();
    for (int i = 0; i < count; ++i) {
        auto* strip = stripOf(order[static_cast<std::size_t>(i)]);
        if (strip == nullptr)
            continue;
        // Strips are 2 wider than stripWidth but only 1 further apart per step, so neighbours
        // share a border pixel: at width 96 one covers 0-97 and the next starts at 97. Bringing
        // them to the front in order lets the right-hand one draw that pixel.
        strip->setBounds(i * step, 0, stripWidth + 2, h);
        // With an add column after it, even the final strip is not marked as last.
        const bool last = i == count - 1 && !hasInputs;
        if (strip->last != last) {
            strip->last = last;
            strip->repaint();
        }
        strip->toFront(false);
    }
    if (hasInputs) {
        addColumn.setBounds(count * step, 0, mixer::kAddColumnWidth, h);
        addColumn.toFront(false);
    }
}

void MixerPanel::setScroll(int x)
{
    const int next = mixer::clampScroll(x, contentWidth, getWidth());
    if (next == scrollX)
        return;
    scrollX = next;
    content.setTopLeftPosition(-scrollX, 0);
    // The panel repaints as well, since the bank labels and the thumb are drawn by it and move
    // with the offset.
    repaint();
}

void MixerPanel::scrollToPlayer(int id)
{
    // Turns the id into its place in the row; a channel that is not listed scrolls nothing.
    const auto it = std::find(order.begin(), order.end(), id);
    if (it == order.end())
        return;
    const int k = static_cast<int>(it - order.begin());
    if (const auto next = mixer::scrollToShow(k, stripWidth, scrollX, getWidth(), contentWidth, inputs != nullptr))
        setScroll(*next);
}

juce::String MixerPanel::describeLayout() const
{
    const int W = getWidth(), H = getHeight();
    const int N = static_cast<int>(order.size());
    // Repeats the height rule of panelLayout: the header comes off, then 8 more for the scroll
    // bar.
    int S = std::max(H - mixer::kHeaderHeight, 0);
    if (overflows)
        S = std::max(S - 8, 0);
    juce::String s = "mixer " + juce::String(W) + "x" + juce::String(H) + " | " + juce::String(N) + " strips w "
        + juce::String(stripWidth) + " visible " + juce::String(visibleStrips);
    if (overflows)
        s << " scrolls";
    s << " | strip h " << S;
    if (N > 0)
        s << " wave " << (S >= 600 ? 52 : 36) << " vol "
          << (S - 332 + (S < 600 ? 16 : 0) + (inputs == nullptr ? 36 : 0));
    if (inputs != nullptr)
        s << " | + " << (addColumn.available ? "available" : "grey") << ": " << addColumn.tooltipText();
    s << " | players";
    for (int id : order) {
        s << (id < kPlayers ? " " + juce::String(id + 1) : " E" + juce::String(id - 23));
        const auto* state = stateOf(id);
        if (state == nullptr)
            continue;
        const float pan = state->pan.get();
        const bool muted = state->mute.get(), soloed = state->solo.get();
        // Channels at centre that are neither muted nor soloed are logged by number alone.
        if (std::abs(pan) > 0.001f || muted || soloed) {
            s << "(pan " << roundedText(pan, 2);
            if (muted)
                s << " M";
            if (soloed)
                s << " S";
            s << ")";
        }
    }
    return s;
}

// ---- Paint ----

juce::String MixerPanel::emptyHint(bool hasInputs)
{
    return hasInputs ? "Press CREATE, drop a sample on a card, or + for a live input."
                     : "Press CREATE, or drop a sample on a card.";
}

std::vector<MixerPanel::GroupLabel> MixerPanel::groupLabels() const
{
    // The literals are split after the dash because a hex escape swallows any hex digits that
    // follow, so the 8 or the 1 would become part of it.
    static const char* const kBanks[] = {"BANK A  1\xe2\x80\x93"
                                         "8",
        "BANK B  9\xe2\x80\x93"
        "16",
        "BANK C  17\xe2\x80\x93"
        "24"};
    std::vector<GroupLabel> labels;
    const int step = stripWidth + 1;
    int group = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int id = order[i];
        // Ids 24-55 all fall into group 3, the extras. With ids 2, 5, 9, 24 and 26 at width 96,
        // labels start at 0, 194 and 291, less the scroll offset, and the last one reads 1 to 3
        // from its first and last id.
        const int g = std::min(id / 8, 3);
        if (g == group)
            continue;
        GroupLabel label;
        label.x = static_cast<int>(i) * step - scrollX;
        label.separator = group != -1;
        label.extras = g == 3;
        if (g < 3) {
            label.text = juce::String(juce::CharPointer_UTF8(kBanks[g]));
        } else {
            label.text = "EXTRA  " + juce::String(id - 23);
            if (order.back() != id)
                label.text << juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")) << (order.back() - 23);
        }
        group = g;
        labels.push_back(label);
    }
    return labels;
}

void MixerPanel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(theme::bg);
    const int hh = std::min(H, mixer::kHeaderHeight);
    g.setColour(theme::panel);
    g.fillRect(0, 0, W, hh);
    g.setColour(theme::borderStrong);
    g.fillRect(0, 0, W, 1);
    if (inputHint.isNotEmpty()) {
        g.setColour(theme::red);
        theme::drawTextLine(g, theme::mono(8.0f, true), inputHint, {160, 0, std::max(0, W - 186), hh},
            juce::Justification::centredRight);
    }
    if (order.empty()) {
        const int hb = std::max(0, H - mixer::kHeaderHeight);
        // With no strips the add column stands at the left edge, so the text is centred in the
        // space beside it.
        const int m = inputs != nullptr ? 40 : 0;
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::font(13.0f, false), "No channels yet.",
            {m, (hb - 18) / 2 + 8, std::max(0, W - m), 18}, juce::Justification::centred);
        g.setColour(theme::dim2);
        theme::drawTextLine(g, theme::font(11.0f, false), emptyHint(inputs != nullptr),
            {m, (hb - 16) / 2 + 28, std::max(0, W - m), 16}, juce::Justification::centred);
        return;
    }
    {
        juce::Graphics::ScopedSaveState clip(g);
        // Labels stop short of the 18-pixel close box at the right.
        g.reduceClipRegion(0, 0, std::max(0, W - 18), hh);
        const auto& font = theme::mono(8.0f, true);
        for (const auto& label : groupLabels()) {
            if (label.separator) {
                g.setColour(theme::dim2);
                g.fillRect(label.x, 0, 1, hh);
            }
            g.setColour(label.extras ? theme::extra : theme::dim2);
            theme::drawTextLine(g, font, label.text, {label.x + 6, 0, 140, hh}, juce::Justification::centredLeft);
        }
    }
    if (overflows) {
        // The same call with the same values as in the mouse handlers, so the thumb is drawn where
        // it can be grabbed.
        const auto t = mixer::thumb(W, H, contentWidth, scrollX);
        g.setColour(theme::sunken);
        g.fillRect(0, H - t.trackHeight, W, t.trackHeight);
        g.setColour(theme::borderStrong);
        g.fillRect(0, H - t.trackHeight, W, 1);
        g.setColour(thumbHover || draggingThumb ? theme::dim : theme::dim2);
        g.fillRect(t.x, t.y, t.width, 3);
    }
}

void MixerPanel::paintOverChildren(juce::Graphics& g)
{
    const int W = getWidth();
    g.setColour(theme::panel);
    g.fillRect(W - 18, 1, 18, 17);
    g.setColour(theme::borderStrong);
    g.fillRect(W - 18, 0, 1, 18);
    theme::crossIcon(g, {static_cast<float>(W - 13), 5.0f, 9.0f, 9.0f}, closeHover ? theme::text : theme::dim);
}

// ---- Mouse ----

bool MixerPanel::inCloseBox(juce::Point<int> p) const
{
    const int W = getWidth();
    // Must match the box drawn in paintOverChildren.
    return p.x >= W - 18 && p.x < W && p.y >= 0 && p.y < 18;
}

void MixerPanel::mouseMove(const juce::MouseEvent& e)
{
    const bool close = inCloseBox(e.getPosition());
    const bool overThumb
        = overflows && mixer::thumb(getWidth(), getHeight(), contentWidth, scrollX).hit.contains(e.getPosition());
    if (close != closeHover || overThumb != thumbHover) {
        closeHover = close;
        thumbHover = overThumb;
        repaint();
    }
    // A move arrives only with no button held, so a drag flag still set here is stale.
    draggingThumb = false;
}

void MixerPanel::mouseExit(const juce::MouseEvent&)
{
    draggingThumb = false;
    if (closeHover || thumbHover) {
        closeHover = thumbHover = false;
        repaint();
    }
}

void MixerPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Checked before the overflow test, so closing works when there is nothing to scroll.
    if (inCloseBox(p)) {
        if (onClose)
            onClose();
        return;
    }
    const int W = getWidth(), H = getHeight();
    if (!overflows)
        return;
    const auto t = mixer::thumb(W, H, contentWidth, scrollX);
    if (p.x < 0 || p.x >= W || p.y < H - t.trackHeight || p.y >= H)
        return;
    // A press beside the thumb centres it on the pointer, by the reverse of the formula in thumb.
    // With W 1000, content 2000 and a thumb of 500, a press at 700 puts its left edge at 450 and
    // scrolls to 900. The width test also keeps the divisor above zero.
    if (!t.hit.contains(p) && t.width < W)
        setScroll(static_cast<int>(static_cast<long long>(p.x - t.width / 2) * (contentWidth - W) / (W - t.width)));
    draggingThumb = true;
    dragStartX = p.x;
    // Taken after a possible jump, so a drag carries on from the new place.
    dragStartScroll = scrollX;
}

void MixerPanel::mouseDrag(const juce::MouseEvent& e)
{
    const int W = getWidth();
    const auto t = mixer::thumb(W, getHeight(), contentWidth, scrollX);
    if (!draggingThumb || t.width >= W)
        return;
    // Reckoned from where the drag began and not from the last event, so rounding does not add up.
    // In the same panel, 50 pixels of pointer travel scroll 100.
    setScroll(
        static_cast<int>(static_cast<long long>(e.getPosition().x - dragStartX) * (contentWidth - W) / (W - t.width))
        + dragStartScroll);
}

void MixerPanel::mouseUp(const juce::MouseEvent&)
{
    draggingThumb = false;
    repaint();
}

void MixerPanel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The stronger axis wins, so a sideways swipe and an ordinary wheel both scroll the row. A
    // delta of 0.25 moves it 60 pixels towards the start.
    const float d = std::abs(wheel.deltaY) < std::abs(wheel.deltaX) ? wheel.deltaX : wheel.deltaY;
    setScroll(scrollX - static_cast<int>(std::nearbyint(d * 240.0f)));
}

} // namespace jorv::ui
