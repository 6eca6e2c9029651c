// The AI page's layout and painting: a locked face (a notice and the unlock pill) and the
// form (the AI SETUP rows while unfolded, the folder row, the status row and the row of
// FORGET FOLDER and CLEAR LIBRARY). A control keeps its size and is centred on its slice, so
// a page too small for its controls lets them overlap rather than shrink.
#include "ui/ai/AiPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui {

namespace {

constexpr int kLabelColumn = 70;
constexpr int kLabelHeight = 9;
// The locked face: the notice, the unlock pill and its answer around the middle.
constexpr int kLockedHeight = 200;

// The slice gives the centre, not a limit. A 92 wide pill on a slice cut down to 40 pixels at x
// 100 lands at x 74 and sticks out 26 pixels on both sides.
void centreOnSlice(juce::Component* c, juce::Rectangle<int> slice, int w, int h)
{
    if (c != nullptr)
        c->setBounds(slice.withSizeKeepingCentre(w, h));
}

// The label area of a row: 70 x 9 at the content's left edge, centred on the row's height.
juce::Rectangle<int> labelAreaOf(juce::Rectangle<int> row, int left)
{
    return {left, row.getY() + (row.getHeight() - kLabelHeight) / 2, kLabelColumn, kLabelHeight};
}

void paintLine(juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
    juce::Colour colour, juce::Justification just = juce::Justification::centredLeft)
{
    // An empty area draws nothing. resized() relies on this: it blanks the areas of rows that are
    // folded away, and their text disappears without a separate flag.
    if (area.isEmpty() || text.isEmpty())
        return;
    g.setColour(colour);
    theme::drawTextLine(g, font, text, area, just);
}

const juce::String& dotSep()
{
    static const juce::String s = juce::String::fromUTF8("  \u00b7  ");
    return s;
}

} // namespace

void AiPanel::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The pill's y has to agree with the locked face in paint(). At a height of 200 the title
    // starts at 15, the hint fills 37 to 79, the pill 110 to 138, and the answer starts at 148,
    // ten pixels below the pill.
    if (unlockPill != nullptr)
        unlockPill->setBounds((W - 220) / 2, (H - 28) / 2 + 24, 220, 28);

    // Rows are taken from top to bottom, each followed by its gap, so the order of the take()
    // calls is the order on screen. The heights taken add up to 118 pixels folded and 250
    // unfolded; the 28 added when reporting is the 14 pixel margin above and below.
    PageStack stack({16, 14, std::max(0, W - 32), std::max(0, H - 28)});
    const int left = stack.area.getX();

    auto header = stack.take(24);
    stack.take(setupOpen ? 8 : 10);
    centreOnSlice(setupPill.get(), header.removeFromLeft(132), 132, 24);

    if (!setupOpen) {
        header.removeFromLeft(6);
        header.removeFromLeft(4);
        summaryArea = header;
        // The setup rows are not laid out while folded, so their old areas must be emptied here.
        // Otherwise paint code that uses them would still find the places of the last unfolded
        // layout.
        providerLabelArea = taggerLabelArea = producerLabelArea = keyLabelArea = {};
        taggerNoteArea = producerNoteArea = keyHintArea = {};
    } else {
        summaryArea = {};

        auto provider = stack.take(24);
        stack.take(8);
        providerLabelArea = labelAreaOf(provider, left);
        provider.removeFromLeft(kLabelColumn);
        centreOnSlice(openAiPill.get(), provider.removeFromLeft(92), 92, 24);
        provider.removeFromLeft(6);
        centreOnSlice(claudePill.get(), provider.removeFromLeft(92), 92, 24);
        provider.removeFromLeft(6);
        centreOnSlice(geminiPill.get(), provider.removeFromLeft(92), 92, 24);
        provider.removeFromLeft(6);
        provider.removeFromLeft(4);
        centreOnSlice(getKeyPill.get(), provider.removeFromLeft(92), 92, 24);

        // Lays out one model row and passes back where its label and note go. Each call takes the
        // next 32 pixels of the stack, so the two calls below must stay in screen order.
        const auto modelRow
            = [&](juce::TextEditor& field, Pill* pick, juce::Rectangle<int>& labelOut, juce::Rectangle<int>& noteOut) {
                  auto row = stack.take(24);
                  stack.take(8);
                  labelOut = labelAreaOf(row, left);
                  row.removeFromLeft(kLabelColumn);
                  centreOnSlice(&field, row.removeFromLeft(230), 230, 24);
                  row.removeFromLeft(6);
                  centreOnSlice(pick, row.removeFromLeft(70), 70, 24);
                  row.removeFromLeft(6);
                  row.removeFromLeft(4);
                  noteOut = row;
              };
        modelRow(taggerModelField, pickTaggerPill.get(), taggerLabelArea, taggerNoteArea);
        modelRow(producerModelField, pickProducerPill.get(), producerLabelArea, producerNoteArea);

        auto keyRow = stack.take(24);
        stack.take(14);
        keyLabelArea = labelAreaOf(keyRow, left);
        keyRow.removeFromLeft(kLabelColumn);
        centreOnSlice(&keyField, keyRow.removeFromLeft(300), 300, 24);
        keyRow.removeFromLeft(6);
        keyRow.removeFromLeft(4);
        keyHintArea = keyRow;
    }

    auto folderRow = stack.take(24);
    stack.take(8);
    folderLabelArea = labelAreaOf(folderRow, left);
    folderRow.removeFromLeft(kLabelColumn);
    centreOnSlice(choosePill.get(), folderRow.removeFromLeft(110), 110, 24);
    folderRow.removeFromLeft(6);
    centreOnSlice(analyzePill.get(), folderRow.removeFromLeft(90), 90, 24);
    folderRow.removeFromLeft(6);
    centreOnSlice(cancelPill.get(), folderRow.removeFromLeft(80), 80, 24);
    folderRow.removeFromLeft(6);
    folderRow.removeFromLeft(6);
    // The path gets what the pills leave over. At a page width of 500 the content is 468 wide, the
    // label, pills and gaps use 374, and 94 remain.
    folderArea = folderRow;

    auto statusRow = stack.take(18);
    stack.take(10);
    // 102 is the two 16 pixel margins plus the 70 pixel label column. At a width of 500 the area
    // runs from 86 to 484, level with the right edge of the other rows.
    statusArea = {left + kLabelColumn, statusRow.getY(), std::max(0, W - 102), statusRow.getHeight()};

    auto bottom = stack.take(24);
    centreOnSlice(clearPill.get(), bottom.removeFromRight(120), 120, 24);
    bottom.removeFromRight(6);
    centreOnSlice(forgetPill.get(), bottom.removeFromRight(126), 126, 24);
    bottom.removeFromRight(6);
    bottom.removeFromLeft(kLabelColumn);
    noteArea = bottom;
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(unlocked ? stack.asked + 28 : kLockedHeight);
}

void AiPanel::paint(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    g.fillAll(theme::bg);

    if (!unlocked) {
        const int x = (W - 520) / 2;
        const int c = (H - 90) / 2;
        g.setColour(theme::text);
        g.setFont(theme::mono(13, true));
        g.drawText(
            "AI SETTINGS ARE LOCKED", juce::Rectangle<int>(x, c - 40, 520, 22), juce::Justification::centred, false);
        // After a refusal the gate says why the owner could not be confirmed (or that no
        // keyring runs here); otherwise what unlocking does.
        juce::String hint = "Your API key lives here. Unlocking your keyring opens this tab, once per session.";
        // Waiting outranks the gate's notice, so a reason left from an earlier attempt does not
        // show while a new one is still open.
        if (unlockPending)
            hint = "Waiting for your keyring to be unlocked...";
        else if (gate.notice().isNotEmpty())
            hint = gate.notice();
        g.setColour(theme::dim);
        g.setFont(theme::mono(11, false));
        g.drawFittedText(hint, juce::Rectangle<int>(x, c - 18, 520, 42), juce::Justification::centredTop, 3, 1.0f);
        // The answer to the last press of UNLOCK AI SETTINGS that found the page still locked,
        // under the pill.
        if (gate.answer().isNotEmpty() && !unlockPending) {
            g.setColour(theme::amber);
            g.drawFittedText(gate.answer(), juce::Rectangle<int>(x, (H - 28) / 2 + 24 + 28 + 10, 520, 30),
                juce::Justification::centredTop, 2, 1.0f);
        }
        // Leaving here keeps the provider, key state, folder and status of the form off the locked
        // page.
        return;
    }

    const Provider provider = config.provider;
    if (setupOpen) {
        const auto& labelFont = theme::mono(8, true);
        paintLine(g, labelFont, "PROVIDER", providerLabelArea, theme::dim2);
        paintLine(g, labelFont, "TAG MODEL", taggerLabelArea, theme::dim2);
        paintLine(g, labelFont, "AI MODEL", producerLabelArea, theme::dim2);
        paintLine(g, labelFont, "API KEY", keyLabelArea, theme::dim2);
    } else {
        juce::String summary = juce::String::fromUTF8(providerName(provider)) + dotSep() + config.modelFor(Job::tagger);
        // Until keyLoaded is set, the summary says nothing about a key and painting does not ask
        // for one. Afterwards the current provider's key is loaded before it is tested, and the
        // line shows just whether it is non-blank.
        if (keyLoaded) {
            config.loadKey(provider);
            summary += dotSep() + (config.key(provider).trim().isNotEmpty() ? "key set" : "no key");
        }
        paintLine(g, theme::mono(10, false), summary, summaryArea, theme::dim);
    }

    paintLine(g, theme::mono(8, true), "FOLDER", folderLabelArea, theme::dim2);

    if (setupOpen) {
        const auto& noteFont = theme::mono(9, false);
        paintLine(g, noteFont,
            juce::String::fromUTF8("reads your sample names \u2014 thousands of calls, pick a cheap one"),
            taggerNoteArea, theme::dim2);
        paintLine(g, noteFont,
            juce::String::fromUTF8("writes the track when you press CREATE \u2014 one call, pick a smart one"),
            producerNoteArea, theme::dim2);
        // The form of the provider's keys, and where keys go when they cannot go to the keyring.
        juce::String hint = juce::String::fromUTF8(keyHint(provider));
        if (gate.notice().isNotEmpty())
            hint += (hint.isEmpty() ? juce::String() : dotSep()) + gate.notice();
        paintLine(g, noteFont, hint, keyHintArea, theme::dim2);
    }

    // The disk is asked, not just the stored path, so a chosen folder that has since been removed
    // also reads as "no folder chosen".
    if (folder.isDirectory())
        paintLine(g, theme::mono(11, false), folder.getFullPathName(), folderArea, theme::text,
            juce::Justification::centredRight);
    else
        paintLine(
            g, theme::mono(11, false), "no folder chosen", folderArea, theme::dim2, juce::Justification::centredRight);

    auto textArea = statusArea;
    // The test on progressTotal also protects the division below from zero.
    if (progressTotal > 0 && tagger.isThreadRunning()) {
        juce::Rectangle<int> bar;
        // With room for it, the bar takes the right 200 pixels: a 398 wide status area leaves 198
        // for text. In a narrower area the bar is centred over the whole row and the text width
        // becomes 0, so paintLine skips the status.
        if (statusArea.getWidth() >= 200) {
            bar = textArea.removeFromRight(200).withSizeKeepingCentre(200, 6);
        } else {
            bar = statusArea.withSizeKeepingCentre(200, 6);
            textArea = textArea.withWidth(0);
        }
        g.setColour(theme::sunken);
        g.fillRect(bar);
        // 30 of 120 samples fill 50 of the 200 pixels. The product is formed as long long because
        // an int would overflow above about 10.7 million samples, and the result is held between 0
        // and 200.
        const int fill = std::max(0, static_cast<int>(static_cast<long long>(progressDone) * 200 / progressTotal));
        g.setColour(theme::focus);
        g.fillRect(bar.withWidth(std::min(fill, 200)));
    }
    paintLine(g, theme::mono(11, false), status, textArea, theme::reshade(statusColour));
    paintHearing(g, textArea);

    paintLine(g, theme::mono(9, false),
        juce::String::fromUTF8("sent to your key's provider: brief, sample/folder names, tags, heard "
                               "keys/chords/tempo; no audio"),
        noteArea, theme::dim);
}

} // namespace jorv::ui
