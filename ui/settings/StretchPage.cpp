/*
 * Edits one stretch set-up for the whole project: the controls are filled from player 0, and a
 * change made in them goes to the 24 players through applyToAll. Construction settles the engine
 * first, then builds pills and number fields whose handlers write, log and, for engine, window and
 * hop, recompute the latency text. resized places the controls and stores the rectangles that
 * paint draws captions and texts into, so the two must keep the same field order.
 */
#include "ui/settings/StretchPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "ui/settings/StretchPageModel.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

void stretchLog(const juce::String& what)
{
    diag::log("time-stretch: " + what);
}

// The escaped bytes are UTF-8, so both readers wrap the literal in CharPointer_UTF8; a plain
// juce::String built from it would expect ASCII.
const char* const kStretchHelp
    = "The project default. Each strip's PITCH pill overrides it for that player and puts that one on the "
      "turntable \xe2\x80\x94 speed and pitch together, no pipeline at all.\n\n"
      "PIPELINE is what the chosen engine and settings cost. It is compensated, not merely reported: a launch is "
      "pre-rolled by exactly this, and the read head runs this far ahead of what you hear, so the loop lands on the "
      "bar whatever you set here.\n\n"
      "WINDOW is the trade: bigger holds pitch more cleanly and costs latency; smaller is tighter on transients. HOP "
      "is how often it is recomputed \xe2\x80\x94 smaller is smoother and more CPU. Changing either rebuilds the "
      "engine.\n"
      "TONALITY keeps everything above it un-transposed, which is what stops a shifted vocal sounding like a "
      "chipmunk. FORMANT and BASE do nothing until something is transposed.\n\n"
      "RubberBand is not compiled into this build.";
// Upper limit on lines, shared by the measurement and by paint. Text that needs more lines is not
// shown in full, so raise it when the help grows.
constexpr int kStretchHelpLines = 20;

const juce::Font& stretchHelpFont()
{
    return theme::mono(10.0f, false);
}

// The help text's height laid out `width` wide, in the lines paint draws it in.
int stretchHelpHeight(int width)
{
    if (width <= 0)
        return 0;
    juce::GlyphArrangement laid;
    // The height of 1.0e5 puts no practical limit on the layout, so the bottom of the glyphs gives
    // the height really used. A horizontal scale of 1 forbids squeezing the letters.
    laid.addFittedText(stretchHelpFont(), juce::String(juce::CharPointer_UTF8(kStretchHelp)), 0.0f, 0.0f,
        static_cast<float>(width), 1.0e5f, juce::Justification::topLeft, kStretchHelpLines, 1.0f);
    return static_cast<int>(std::ceil(laid.getBoundingBox(0, -1, true).getBottom()));
}

// Builds a field on the range, step and default of `spec`. A stored value outside the range is
// shown at the nearest limit, but the player keeps its own until the field is changed. Callers
// attach onChange afterwards, so setting the starting value here cannot write to the players.
std::unique_ptr<NumField> makeStretchField(const stretchpage::FieldSpec& spec, float current)
{
    auto field = std::make_unique<NumField>(spec.minimum, spec.maximum, spec.step, theme::blue);
    field->defaultValue = spec.defaultValue;
    field->hasDefault = true;
    field->setValue(std::clamp(current, spec.minimum, spec.maximum));
    return field;
}

} // namespace

TimeStretchPage::TimeStretchPage(jorv::Engine& e)
    : engine(e)
{
    // This has to come before the controls read player 0, or the engine pill could start unlit
    // while the players are moved to the engine it stands for.
    if (stretchpage::adoptSpectral(engine))
        stretchLog("every player on the spectral engine");
    // Player 0 speaks for the project: where players differ, the others' values are not shown, and
    // the next change of a control overwrites that one setting in them.
    const auto& first = *engine.players[0];

    for (const auto offered : stretchpage::kOffered) {
        Choice choice;
        choice.engine = offered;
        choice.pill = std::make_unique<Pill>(juce::String(jorv::toString(offered)).toUpperCase(), theme::blue);
        choice.pill->on = first.engine.get() == static_cast<std::int32_t>(offered);
        choice.pill->onClick = [this, offered] { choose(offered); };
        addAndMakeVisible(*choice.pill);
        choices.push_back(std::move(choice));
    }

    windowField = makeStretchField(stretchpage::kWindow, static_cast<float>(first.sigBlock.get()));
    windowField->format = [](float v) { return stretchpage::wholeText(v); };
    // The players and the log get the rounded value: a drag to 1000 gives 1000 / 128 = 7.81,
    // rounded to 8, so the block becomes 1024. The latency is read back from player 0, so it is
    // refreshed after the write.
    windowField->onChange = [this](float v) {
        const int block = stretchpage::roundTo128(v);
        applyToAll([block](jorv::PlayerState& p) { p.sigBlock.set(block); });
        stretchLog("window " + juce::String(block));
        refreshLatency();
    };
    hopField = makeStretchField(stretchpage::kHop, static_cast<float>(first.sigInterval.get()));
    hopField->format = [](float v) { return stretchpage::wholeText(v); };
    hopField->onChange = [this](float v) {
        const int hop = stretchpage::roundTo128(v);
        applyToAll([hop](jorv::PlayerState& p) { p.sigInterval.set(hop); });
        stretchLog("hop " + juce::String(hop));
        refreshLatency();
    };
    tonalityField = makeStretchField(stretchpage::kTonality, first.sigTonality.get());
    tonalityField->format = [](float v) { return stretchpage::tonalityText(v); };
    tonalityField->onChange = [this](float v) {
        applyToAll([v](jorv::PlayerState& p) { p.sigTonality.set(v); });
        stretchLog("tonality " + stretchpage::tonalityText(v));
    };
    formantField = makeStretchField(stretchpage::kFormant, first.sigFormant.get());
    formantField->format = [](float v) { return stretchpage::formantText(v); };
    formantField->onChange = [this](float v) {
        applyToAll([v](jorv::PlayerState& p) { p.sigFormant.set(v); });
        stretchLog("formant " + stretchpage::formantText(v));
    };
    baseField = makeStretchField(stretchpage::kBase, first.sigFormantBase.get());
    baseField->format = [](float v) { return stretchpage::baseText(v); };
    baseField->onChange = [this](float v) {
        applyToAll([v](jorv::PlayerState& p) { p.sigFormantBase.set(v); });
        stretchLog("base " + stretchpage::baseText(v));
    };
    for (auto* field : {windowField.get(), hopField.get(), tonalityField.get(), formantField.get(), baseField.get()})
        addAndMakeVisible(*field);

    compensatePill = std::make_unique<Pill>("COMPENSATE", theme::blue);
    compensatePill->on = first.sigFormantComp.get();
    compensatePill->onClick = [this] {
        compensatePill->on = !compensatePill->on;
        compensatePill->repaint();
        const bool on = compensatePill->on;
        applyToAll([on](jorv::PlayerState& p) { p.sigFormantComp.set(on); });
        stretchLog(juce::String("compensate ") + (on ? "on" : "off"));
    };
    addAndMakeVisible(*compensatePill);

    refreshLatency();
}

// Defined here, where Pill and NumField are complete types; the header only declares them, and
// unique_ptr needs the full type to delete its object.
TimeStretchPage::~TimeStretchPage() = default;

void TimeStretchPage::applyToAll(const std::function<void(jorv::PlayerState&)>& change)
{
    stretchpage::applyToAll(engine, change);
}

void TimeStretchPage::choose(jorv::StretchEngine chosen)
{
    // Written first, because refreshLatency below reads the engine back from player 0.
    applyToAll([chosen](jorv::PlayerState& p) { p.engine.set(static_cast<std::int32_t>(chosen)); });
    for (auto& choice : choices) {
        choice.pill->on = choice.engine == chosen;
        choice.pill->repaint();
    }
    stretchLog(juce::String("engine ") + jorv::toString(chosen));
    refreshLatency();
    repaint();
}

void TimeStretchPage::refreshLatency()
{
    // pipelineFrames builds a stretcher to get its answer, so the text is kept in latencyText and
    // paint draws it without repeating that work.
    latencyText = stretchpage::latencyText(stretchpage::pipelineFrames(*engine.players[0]));
    repaint();
}

void TimeStretchPage::resized()
{
    PageStack stack(getLocalBounds().reduced(16, 12));
    const int w = stack.area.getWidth();
    const auto take = [&stack](int h) { return stack.take(h); };

    availableCaption = take(10);
    take(8);
    auto pills = take(24);
    const int n = static_cast<int>(choices.size());
    // The pills share the width left after the 8-pixel gaps, up to 150 each: three pills in 400
    // pixels would get (400 - 16) / 3 = 128. An empty list must not reach the division.
    const int pillWidth = n > 0 ? std::max(0, std::min(150, (w - 8 * (n - 1)) / n)) : 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0)
            pills.removeFromLeft(std::min(8, pills.getWidth()));
        choices[i].pill->setBounds(pills.removeFromLeft(std::min(pillWidth, pills.getWidth())));
    }
    take(16);
    pipelineCaption = take(10);
    take(2);
    latencyLine = take(18);
    take(14);
    engineCaption = take(10);
    take(6);
    auto band = take(34);
    // Five columns share what the four gaps of 10 leave, at most 92 each. At a page width of 377,
    // w is 345 and the share is 305 / 5 = 61; below that the column stays at 60, and the last
    // fields are cut once the band runs out.
    const int column = getWidth() >= 377 ? std::max(0, std::min(92, (w - 40) / 5)) : 60;
    NumField* fields[5] = {windowField.get(), hopField.get(), tonalityField.get(), formantField.get(), baseField.get()};
    for (int c = 0; c < 5; ++c) {
        if (c > 0)
            band.removeFromLeft(std::min(10, band.getWidth()));
        auto slot = band.removeFromLeft(std::min(column, band.getWidth()));
        fieldCaptions[static_cast<std::size_t>(c)] = slot.removeFromTop(std::min(10, slot.getHeight()));
        slot.removeFromTop(std::min(2, slot.getHeight()));
        fields[c]->setBounds(slot.removeFromTop(std::min(22, slot.getHeight())));
    }
    take(8);
    compensatePill->setBounds(take(22).removeFromLeft(std::min(w, 110)));
    take(16);
    // The help text fills the rest: counted at the height its lines take.
    helpText = stack.area;
    stack.count(stretchHelpHeight(w));
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 12);
}

void TimeStretchPage::paint(juce::Graphics& g)
{
    const auto& caption = theme::mono(8.0f, true);
    g.setColour(theme::dim2);
    theme::drawTextLine(g, caption, "AVAILABLE IN THIS BUILD", availableCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "PIPELINE", pipelineCaption, juce::Justification::centredLeft);
    theme::drawTextLine(g, caption, "SIGNALSMITH", engineCaption, juce::Justification::centredLeft);
    // Same order as `fields` in resized, since a caption is matched to its rectangle by index
    // alone.
    const stretchpage::FieldSpec* specs[5] = {&stretchpage::kWindow, &stretchpage::kHop, &stretchpage::kTonality,
        &stretchpage::kFormant, &stretchpage::kBase};
    for (std::size_t c = 0; c < 5; ++c)
        theme::drawTextLine(g, caption, specs[c]->caption, fieldCaptions[c], juce::Justification::centredLeft);

    g.setColour(theme::blue);
    theme::drawTextLine(g, theme::mono(12.0f, true), latencyText, latencyLine, juce::Justification::centredLeft);

    g.setColour(theme::dim);
    g.setFont(stretchHelpFont());
    g.drawFittedText(
        juce::String(juce::CharPointer_UTF8(kStretchHelp)), helpText, juce::Justification::topLeft, kStretchHelpLines);
}

} // namespace jorv::ui
