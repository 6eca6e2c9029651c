/*
 * Shows the share sheet and steers it through its stages, from idle through rendering, sending and
 * publishing to shared or one of the failures. Clicks, keys and edits either change the panel's
 * own state or go out through callbacks that the owner may leave unset. A change of state is
 * followed by sync(), which derives words, visibility and enabling from the stage and the fields,
 * lays out the foot and repaints. readyReason() is the common gate: its text is what the idle
 * sheet shows, and SHARE works only while it is empty. Layout and painting both cut the panel with
 * bandsOf(), so they stay aligned.
 */
#include "ui/share/SharePanel.h"

#include "app/Fonts.h"
#include "ui/share/ShareJob.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

const juce::String kDot = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String kAbout = juce::String::fromUTF8("\xe2\x89\x88 ");
// Top to bottom, in pixels. The nine bands take 308 and the seven seams between them bring that to
// 315; bandsOf() leaves out the seam after band 4.
constexpr int kBandHeights[SharePanel::kBands] = {34, 30, 30, 30, 14, 62, 30, 44, 34};

// With `plural` set, 1 gives "1 section" and 0 gives "0 sections"; without it the word is left
// alone, as for "3 MIDI".
juce::String counted(int n, const char* word, bool plural)
{
    return juce::String(n) + " " + word + (plural && n != 1 ? "s" : "");
}

// A NaN or an infinity prints as 0.0 rather than reaching the user.
juce::String oneDecimal(double x)
{
    return juce::String(std::isfinite(x) ? x : 0.0, 1);
}

} // namespace

SharePanel::SharePanel()
    : closeButton({}, 12.0f, theme::dim)
    , prevButton({}, 12.0f, theme::dim)
    , nextButton({}, 12.0f, theme::dim)
    , songPill("SONG", theme::blue)
    , rowPill("ROW", theme::blue)
    , columnPill("COLUMN", theme::blue)
    , cancelPill("CANCEL", theme::dim)
    , actionPill("SHARE", theme::green)
    , openPill("OPEN", theme::dim)
    , donePill("DONE", theme::dim)
{
    setWantsKeyboardFocus(true);
    for (auto* field : {&titleField, &artistField}) {
        field->setMultiLine(false);
        field->setFont(theme::font(11.0f, false));
        field->setJustification(juce::Justification::centredLeft);
        field->setIndents(6, 0);
        field->addListener(this);
        addAndMakeVisible(*field);
    }
    artistField.setTextToShowWhenEmpty("your artist name", theme::dim);

    closeButton.painter
        = [](juce::Graphics& g, juce::Rectangle<float> box, juce::Colour c) { theme::crossIcon(g, box, c); };
    closeButton.inset = 6.0f;
    closeButton.setTooltip("Close (Esc)");
    closeButton.onClick = [this] { escape(); };
    prevButton.painter
        = [](juce::Graphics& g, juce::Rectangle<float> box, juce::Colour c) { theme::chevronSide(g, box, c, false); };
    nextButton.painter
        = [](juce::Graphics& g, juce::Rectangle<float> box, juce::Colour c) { theme::chevronSide(g, box, c, true); };
    prevButton.inset = nextButton.inset = 3.0f;
    // The handlers test the lock and the end of the list themselves, and do not rely on sync()
    // having disabled the button.
    prevButton.onClick = [this] {
        if (!inert() && !atFirst && onStep)
            onStep(-1);
    };
    nextButton.onClick = [this] {
        if (!inert() && !atLast && onStep)
            onStep(1);
    };
    const std::pair<Pill*, share::What> whats[]
        = {{&songPill, share::What::SONG}, {&rowPill, share::What::ROW}, {&columnPill, share::What::COLUMN}};
    // C++17 lambdas cannot capture a structured binding by name, so the init-capture copies
    // `what`.
    for (const auto& [pill, what] : whats)
        pill->onClick = [this, what = what] {
            if (!inert() && onWhat)
                onWhat(what);
        };
    cancelPill.onClick = [this] { escape(); };
    actionPill.style = 1;
    actionPill.solidOn = true;
    actionPill.on = true;
    actionPill.onClick = [this] { pressAction(); };
    openPill.onClick = [this] {
        if (onOpenLink)
            onOpenLink(link);
    };
    donePill.onClick = [this] {
        if (onClose)
            onClose();
    };
    for (juce::Component* c : std::initializer_list<juce::Component*> {&closeButton, &prevButton, &nextButton,
             &songPill, &rowPill, &columnPill, &cancelPill, &actionPill, &openPill, &donePill})
        addAndMakeVisible(*c);
    // layoutFoot() measures a pill by its component name, so the name has to match the word from
    // the start.
    for (Pill* p : {&songPill, &rowPill, &columnPill, &cancelPill, &actionPill, &openPill, &donePill})
        p->setName(p->word);
    openPill.setVisible(false);
    donePill.setVisible(false);
    setSize(kWidth, kHeight);
    sync();
}

SharePanel::~SharePanel()
{
    stopTimer();
    titleField.removeListener(this);
    artistField.removeListener(this);
}

// Starts the sheet afresh for a target. The rights tick is dropped each time, so consent given for
// one share does not carry over to the next opening.
void SharePanel::open(const Target& t, const juce::String& artistName)
{
    target = t;
    titleEdited = false;
    rightsTicked = false;
    copied = false;
    stopTimer();
    stage = Stage::idle;
    message = {};
    link = {};
    // Passing false sends no change message, so filling the fields neither marks the title as
    // edited nor reports the artist through onArtist.
    titleField.setText(t.name, false);
    artistField.setText(artistName, false);
    sync();
}

// ---- Words ----

juce::String SharePanel::readyReason() const
{
    // The first reason that holds wins, so the user sees one at a time. An empty result means the
    // share may start.
    if (notSetUp)
        return kShareNotSetUp;
    if (blockerText.isNotEmpty())
        return blockerText;
    if (title().isEmpty())
        return "Add a title.";
    if (artist().isEmpty())
        return "Add your artist name.";
    if (!rightsTicked)
        return "Tick the box to share.";
    if (samplesLoading)
        return juce::String::fromUTF8("Reading the samples\xe2\x80\xa6");
    if (loopCount == 0)
        return "Nothing plays here yet.";
    return {};
}

juce::String SharePanel::messageWords() const
{
    switch (stage) {
    case Stage::idle: {
        // An unmet condition hides a stored message; the message shows only once nothing blocks
        // the share.
        if (const auto reason = readyReason(); reason.isNotEmpty())
            return reason;
        if (message.isNotEmpty())
            return message;
        return "Ready. Anyone with the link will be able to play it on " + playPage + ".";
    }
    case Stage::rendering:
        // Counts the loop being worked on: 0 done of 8 reads "1 of 8", and the min keeps 8 done at
        // "8 of 8" instead of 9.
        return "RENDERING  " + juce::String(std::min(renderDone + 1, renderTotal)) + " of " + juce::String(renderTotal)
            + " loops";
    case Stage::sending:
        // Sizes are bytes, divided by 1024 * 1024: 3145728 of 6291456 reads "3.0 of 6.0 MB".
        return "SENDING  " + oneDecimal(sentBytes / 1048576.0) + " of " + oneDecimal(sendSize / 1048576.0) + " MB";
    case Stage::publishing:
        return "PUBLISHING";
    case Stage::shared:
        return "Shared. Anyone with this link can play it: " + link;
    case Stage::unreachable:
    case Stage::refused:
    case Stage::failed:
        break;
    }
    return message;
}

juce::String SharePanel::summaryWords() const
{
    return counted(sectionCount, "section", true) + kDot + counted(playerCount, "player", true) + kDot
        + counted(loopCount, "loop", true) + kDot + counted(midiCount, "MIDI", false) + kDot + kAbout
        + oneDecimal(megabytes) + " MB";
}

double SharePanel::progress() const
{
    // Each phase has its own fraction, so the bar fills while rendering and starts again while
    // sending. With 3 of 4 loops done it is 0.75; a total of zero gives 0, and publishing shows a
    // full bar.
    double f = 0.0;
    if (stage == Stage::rendering)
        f = renderTotal > 0 ? static_cast<double>(renderDone) / renderTotal : 0.0;
    else if (stage == Stage::sending)
        f = sendSize > 0.0 ? sentBytes / sendSize : 0.0;
    else if (stage == Stage::publishing)
        f = 1.0;
    // The finite test comes first because std::clamp would let a NaN through.
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

// ---- Actions ----

void SharePanel::pressAction()
{
    // Once shared, the same pill copies the link. The timer takes "COPIED" back to "COPY" after
    // 1.5 seconds, and pressing again restarts that wait.
    if (stage == Stage::shared) {
        juce::SystemClipboard::copyTextToClipboard(link);
        copied = true;
        startTimer(1500);
        sync();
        return;
    }
    // A failed stage is not excluded here, so SHARE retries straight away if nothing else stands
    // in the way.
    if (busy() || readyReason().isNotEmpty())
        return;
    if (onShare)
        onShare();
}

void SharePanel::escape()
{
    // The Esc key, CANCEL and the cross all come here. Publishing ignores them; rendering and
    // sending ask the owner to stop and leave the sheet open; in the other stages the sheet
    // closes.
    if (stage == Stage::publishing)
        return;
    if (stage == Stage::rendering || stage == Stage::sending) {
        if (onCancel)
            onCancel();
        return;
    }
    if (onClose)
        onClose();
}

void SharePanel::toggleRights()
{
    if (inert())
        return;
    rightsTicked = !rightsTicked;
    // Changing the tick also puts away the outcome of an earlier attempt, so the idle words
    // return.
    if (stage != Stage::idle) {
        stage = Stage::idle;
        message = {};
    }
    sync();
}

void SharePanel::timerCallback()
{
    // JUCE timers repeat until stopped, and this one should fire once per copy.
    stopTimer();
    copied = false;
    sync();
}

void SharePanel::textEditorTextChanged(juce::TextEditor& editor)
{
    // Typing after a failure returns the sheet to idle, so the old failure does not stand beside
    // changed text.
    if (failed()) {
        stage = Stage::idle;
        message = {};
    }
    if (&editor == &artistField && onArtist)
        onArtist(artist());
    if (&editor == &titleField)
        titleEdited = true;
    sync();
}

void SharePanel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Return moves from title to artist, then from artist to the panel itself, where keyPressed()
    // can receive Esc.
    if (&editor == &titleField)
        artistField.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void SharePanel::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    escape();
}

bool SharePanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Esc is taken. Other keys return false, which lets JUCE offer them to the parent
    // component.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown()
        && !mods.isCommandDown()) {
        escape();
        return true;
    }
    return false;
}

void SharePanel::mouseUp(const juce::MouseEvent& e)
{
    if (tickRow.contains(e.getPosition()) && !inert())
        toggleRights();
}

void SharePanel::mouseMove(const juce::MouseEvent&)
{
    repaint(tickRow);
}

void SharePanel::mouseExit(const juce::MouseEvent&)
{
    repaint(tickRow);
}

// ---- Controls ----

void SharePanel::setWord(Pill& pill, const juce::String& word)
{
    if (pill.word == word)
        return;
    // Word and name change together, since layoutFoot() takes the width from the name; the caller
    // must lay the foot out afterwards.
    pill.word = word;
    pill.setName(word);
    pill.repaint();
}

void SharePanel::sync()
{
    // Must run after a change to the stage, the target or any value that readyReason() reads, or
    // the controls keep their former state.
    const bool isLocked = inert();
    const bool isBusy = busy();
    for (auto* field : {&titleField, &artistField}) {
        field->setReadOnly(isLocked);
        field->setMouseCursor(isLocked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::IBeamCursor);
    }
    restyleFields();

    // CANCEL goes away while publishing because escape() would ignore it then.
    cancelPill.setVisible(stage != Stage::shared && stage != Stage::publishing);
    openPill.setVisible(stage == Stage::shared);
    donePill.setVisible(stage == Stage::shared);

    bool active = true;
    if (stage == Stage::shared) {
        setWord(actionPill, copied ? "COPIED" : "COPY");
    } else if (isBusy) {
        setWord(actionPill, "SHARING");
        active = false;
    } else {
        setWord(actionPill, "SHARE");
        // Failed stages arrive here as well, so the pill becomes pressable again as soon as
        // readyReason() is empty.
        active = readyReason().isEmpty();
    }
    actionPill.pressable = active;
    actionPill.setMouseCursor(active ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    closeButton.setEnabled(stage != Stage::publishing);
    closeButton.dimmed = stage == Stage::publishing;

    const std::pair<Pill*, share::What> whats[]
        = {{&songPill, share::What::SONG}, {&rowPill, share::What::ROW}, {&columnPill, share::What::COLUMN}};
    for (const auto& [pill, what] : whats) {
        pill->on = target.what == what;
        pill->setEnabled(!isLocked);
        // The chosen pill stays pressable under the lock, but its click handler still tests
        // inert() and does nothing.
        pill->pressable = !isLocked || pill->on;
        pill->setMouseCursor(isLocked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    }
    prevButton.setEnabled(!isLocked && !atFirst);
    prevButton.dimmed = isLocked || atFirst;
    nextButton.setEnabled(!isLocked && !atLast);
    nextButton.dimmed = isLocked || atLast;

    // Comes after the words and the stage are settled, because both decide the pill widths and
    // which pills share the row.
    layoutFoot();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &closeButton, &prevButton, &nextButton, &songPill, &rowPill, &columnPill, &actionPill})
        c->repaint();
    repaint();
}

void SharePanel::restyleFields()
{
    const bool isLocked = inert();
    for (auto* field : {&titleField, &artistField}) {
        field->setColour(juce::TextEditor::backgroundColourId, isLocked ? theme::panel : theme::sunken);
        field->setColour(juce::TextEditor::textColourId, isLocked ? theme::dim : theme::text);
        field->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        field->setColour(
            juce::TextEditor::focusedOutlineColourId, isLocked ? juce::Colours::transparentBlack : theme::blue);
        field->setColour(juce::TextEditor::highlightColourId, theme::blue.withAlpha(static_cast<juce::uint8>(0x4c)));
        field->setColour(juce::CaretComponent::caretColourId, theme::text);
        // In JUCE the text colour applies to text added later, so characters already in the field
        // have to be recoloured explicitly.
        field->applyColourToAllText(isLocked ? theme::dim : theme::text);
    }
    artistField.setTextToShowWhenEmpty("your artist name", theme::dim);
    styled = true;
    // Remembered so that paint() can notice a theme change and restyle; the editors hold copies of
    // the colours.
    styledMode = theme::mode();
}

std::array<juce::Rectangle<int>, SharePanel::kBands> SharePanel::bandsOf(juce::Rectangle<int> area)
{
    // The leftmost pixel column belongs to no band, so the seam colour shows there as an edge.
    area.removeFromLeft(1);
    std::array<juce::Rectangle<int>, kBands> bands;
    for (int i = 0; i < kBands; ++i) {
        // Heights are capped by what is left, so a panel that is too short yields clipped or empty
        // bands, not ones outside it.
        bands[static_cast<std::size_t>(i)] = area.removeFromTop(std::min(kBandHeights[i], area.getHeight()));
        // Band 4 is the heading of band 5 and touches it: in a panel starting at 0 it covers 128
        // to 142 and band 5 begins at 142, whereas band 1 begins at 35, one pixel below band 0.
        if (i != 4)
            area.removeFromTop(std::min(1, area.getHeight()));
    }
    return bands;
}

void SharePanel::resized()
{
    const auto bands = bandsOf(getLocalBounds());
    // Centres a control 22 pixels high in its band: 6 pixels down in a band of 34, 4 in one of 30.
    auto at = [](juce::Rectangle<int> band, int x, int w) {
        return juce::Rectangle<int>(band.getX() + x, band.getY() + (band.getHeight() - 22) / 2, w, 22);
    };
    const auto& b0 = bands[0];
    closeButton.setBounds(at(b0, b0.getWidth() - 8 - 22, 22));
    const auto& b1 = bands[1];
    songPill.setBounds(at(b1, 66, 40));
    rowPill.setBounds(at(b1, 110, 36));
    columnPill.setBounds(at(b1, 150, 48));
    // The arrows enclose the name without gaps: 210 + 22 = 232 starts the name box, and 232 + 170
    // = 402 starts the next arrow.
    prevButton.setBounds(at(b1, 210, 22));
    nameBox = at(b1, 232, 170);
    nextButton.setBounds(at(b1, 402, 22));
    // The 74 is the 66 pixel label column plus a margin of 8 on the right; the max stops a narrow
    // panel giving a negative width.
    titleField.setBounds(at(bands[2], 66, std::max(0, bands[2].getWidth() - 74)));
    artistField.setBounds(at(bands[3], 66, std::max(0, bands[3].getWidth() - 74)));
    const auto& b5 = bands[5];
    // Three lines of 18 with 4 above and 4 below fill the band's 62 pixels exactly.
    for (int i = 0; i < 3; ++i)
        summaryLines[static_cast<std::size_t>(i)]
            = {b5.getX() + 8, b5.getY() + 4 + 18 * i, std::max(0, b5.getWidth() - 16), 18};
    tickRow = bands[6];
    messageBox = bands[7].reduced(8, 4);
    layoutFoot();
}

void SharePanel::layoutFoot()
{
    const auto band = bandsOf(getLocalBounds())[8];
    auto widthOf = [](const Pill& p, const juce::String& word) {
        const auto& f = p.style == 1 ? theme::font(12.0f, true) : theme::mono(9.0f, true);
        return static_cast<int>(std::ceil(f.getStringWidthFloat(word)));
    };
    // Places a pill with its right edge at `right` and returns the right edge for the next one, 8
    // pixels further left, so the row is built from right to left.
    auto place = [&](Pill& p, int right) {
        int text = widthOf(p, p.getName());
        // The action pill is sized for the longer word of its stage, so going from COPY to COPIED
        // or SHARE to SHARING does not move its neighbours.
        if (&p == &actionPill)
            text = std::max(text, widthOf(p, stage == Stage::shared ? "COPIED" : "SHARING"));
        // Short words count as 36, so with the 28 of padding no pill is narrower than 64; a text
        // of 50 gives 78.
        text = std::max(text, 36);
        const int w = text + 28;
        p.setBounds(right - w, band.getY() + (band.getHeight() - 22) / 2, w, 22);
        return right - w - 8;
    };
    int right = band.getRight() - 8;
    if (stage == Stage::shared) {
        right = place(donePill, right);
        right = place(openPill, right);
        place(actionPill, right);
    } else {
        right = place(actionPill, right);
        place(cancelPill, right);
    }
}

// ---- Painting ----

void SharePanel::paint(juce::Graphics& g)
{
    if (!styled || styledMode != theme::mode())
        restyleFields();
    const bool isLocked = inert();
    const auto bands = bandsOf(getLocalBounds());
    // The seam colour goes down first and the bands over it; the pixels they leave bare are the
    // dividing lines.
    g.fillAll(theme::seam);
    const juce::Colour backs[kBands] = {theme::panelHi, theme::panel, theme::panel, theme::panel, theme::bg,
        theme::panel2, theme::panel, theme::panelHi, theme::panelHi};
    for (int i = 0; i < kBands; ++i) {
        g.setColour(backs[i]);
        g.fillRect(bands[static_cast<std::size_t>(i)]);
    }
    auto text = [&g](const juce::String& s, juce::Rectangle<int> r, const juce::Font& f, juce::Colour c,
                    juce::Justification j = juce::Justification::centredLeft) {
        g.setColour(c);
        g.setFont(f);
        g.drawText(s, r, j, true);
    };
    text("SHARE TO JORV COMMUNITY", bands[0].withTrimmedLeft(8).withTrimmedRight(8), theme::mono(8.0f, true),
        theme::dim);
    const char* labels[] = {"SEND", "TITLE", "ARTIST"};
    for (int i = 0; i < 3; ++i) {
        const auto& b = bands[static_cast<std::size_t>(i + 1)];
        text(labels[i], {b.getX() + 8, b.getY(), 58, b.getHeight()}, theme::mono(8.0f, true), theme::dim2);
    }
    text(target.name, nameBox, theme::font(11.0f, false), isLocked ? theme::dim : theme::text,
        juce::Justification::centred);
    text("WHAT GOES UP", bands[4].withTrimmedLeft(8), theme::mono(8.0f, true), theme::dim);
    // A blocker turns the summary red too, not only the message below.
    text(summaryWords(), summaryLines[0], theme::mono(10.0f, false),
        blockerText.isNotEmpty() ? theme::red : theme::text);
    text(formText, summaryLines[1], theme::mono(10.0f, false), theme::dim);
    text("Dry: no effects, no fills. Nothing is sent until you press SHARE.", summaryLines[2],
        theme::font(11.0f, false), theme::dim);

    const auto& b6 = bands[6];
    // This box is only drawn: the click area is the whole tickRow, which mouseUp() tests.
    const juce::Rectangle<int> box(b6.getX() + 8, b6.getCentreY() - 5, 11, 11);
    if (rightsTicked) {
        g.setColour(theme::green);
        g.fillRect(box);
    } else {
        g.setColour(isLocked ? theme::dim2 : theme::dim);
        g.drawRect(box, 1);
    }
    text("I have the rights to every sample here, and it will be public.",
        {b6.getX() + 31, b6.getY(), std::max(0, b6.getWidth() - 39), b6.getHeight()}, theme::font(11.0f, false),
        isLocked ? theme::dim : theme::text);

    // The message box is 44 - 8 = 36 pixels high at full size, so each half is a line of 18.
    auto top = messageBox.withHeight(messageBox.getHeight() / 2);
    auto bottom = messageBox.withTrimmedTop(messageBox.getHeight() / 2);
    if (busy()) {
        text(messageWords(), top, theme::mono(10.0f, false), theme::text);
        const juce::Rectangle<int> bar(bottom.getX(), bottom.getCentreY() - 2, bottom.getWidth(), 4);
        g.setColour(theme::track);
        g.fillRect(bar);
        g.setColour(theme::green);
        g.fillRect(bar.withWidth(static_cast<int>(std::lround(bar.getWidth() * progress()))));
    } else if (stage == Stage::shared) {
        // Repeats the sentence from messageWords() in two parts, to give the link a line and
        // colour of its own; a change to the wording belongs in both places.
        text("Shared. Anyone with this link can play it:", top, theme::font(11.0f, false), theme::green);
        text(link, bottom, theme::mono(10.0f, false), theme::blue);
    } else {
        // Red marks a failure or a block the user cannot clear in these fields; a missing title,
        // artist or tick stays dim.
        const auto colour = failed() || notSetUp || blockerText.isNotEmpty() ? theme::red : theme::dim;
        g.setColour(colour);
        g.setFont(theme::font(11.0f, false));
        g.drawFittedText(messageWords(), messageBox, juce::Justification::centredLeft, 2);
    }
}

} // namespace jorv::ui
