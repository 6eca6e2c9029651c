// The control row shows its player: every widget re-read, the rate's driver marked, the
// tempo followed, the loop length in words, the record pills dressed, and the pitch field
// dragged for the scripted start-up hook.
#include "ui/strips/PlayerControls.h"

#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui {

namespace {

using namespace controls;

// Indexed by the mode number, 0 to 4, so the order must match the mode constants. The entries are
// pointers, so a theme colour changed later is read at the next sync.
const std::array<juce::Colour*, 5> kModeColours {
    &theme::synthOsc, &theme::synthAmp, &theme::engineSlice, &theme::amber, &theme::synthFilter};

// Scales the alpha and caps it at full opacity: 200 at 0.5 gives 100, while 200 at 1.5 gives 300
// and is held to 255, since a juce::uint8 cannot hold more.
juce::Colour scaledAlpha(juce::Colour c, float f)
{
    return c.withAlpha(static_cast<juce::uint8>(std::min(255, static_cast<int>(std::lround(c.getAlpha() * f)))));
}

// The comparison comes after the clamp, so a value that stays beyond the same limit causes no
// further repaint. The helpers below likewise leave early when nothing changes, which keeps a full
// sync cheap.
void setField(NumField& f, float v)
{
    const float clamped = std::clamp(v, f.minimum, f.maximum);
    if (clamped == f.value)
        return;
    f.setValue(clamped);
    f.repaint();
}

void setKnob(Knob& k, float v)
{
    const float clamped = std::clamp(v, k.minimum, k.maximum);
    if (clamped == k.value)
        return;
    k.value = clamped;
    k.repaint();
}

void setLit(Pill& p, bool on)
{
    if (p.on == on)
        return;
    p.on = on;
    p.repaint();
}

void setWord(Pill& p, const juce::String& word)
{
    if (p.word == word)
        return;
    p.word = word;
    p.repaint();
}

void setPressable(Pill& p, bool pressable)
{
    if (p.pressable == pressable)
        return;
    p.pressable = pressable;
    p.setMouseCursor(pressable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    p.repaint();
}

void select(SelectField& s, int index)
{
    if (s.index == index)
        return;
    s.index = index;
    s.repaint();
}

void showText(SelectField& s, const juce::String& text)
{
    if (s.overrideText == text)
        return;
    s.overrideText = text;
    s.repaint();
}

} // namespace

// Reads the player and writes only to the widgets. The tempo set first is provisional for a track:
// syncRateDrive, near the end, replaces it with the track's own. Without a player the row keeps
// what it last showed.
void PlayerControls::sync()
{
    if (player == nullptr)
        return;
    const PlayerState& p = *player;
    const TempoFacts t = tempoFacts();
    const int mode = p.mode.get();

    setField(*bpmField, bpmShown(followsProjectTempo(t) ? masterBpm : p.sampleBpm.get()));
    setField(*pitchField, p.pitchSemitones.get());
    setKnob(*inKnob, p.fadeInMs.get());
    setKnob(*outKnob, p.fadeOutMs.get());
    // The fades are drawn on the waveform.
    if (onWaveRepaint)
        onWaveRepaint();
    setLit(*loopPill, mode == kLoop);
    setLit(*oneShotPill, mode == kOneShot);
    setLit(*slicePill, mode == kSlice);
    setLit(*synthPill, mode == kSynth);
    setLit(*kitPill, mode == kKit);
    // A mode outside 0 to 4 still selects a valid entry: 7 selects entry 4, while the neon colour
    // below falls back to theme::dim.
    select(*modeSelect, std::clamp(mode, 0, 4));
    if (neon) {
        showText(*modeSelect, {});
        const juce::Colour c = mode >= 0 && mode <= 4 ? *kModeColours[static_cast<std::size_t>(mode)] : theme::dim;
        if (modeSelect->colour != c) {
            modeSelect->colour = c;
            modeSelect->repaint();
        }
    } else {
        showText(*modeSelect, modeListText(mode, isTrack));
    }
    setLit(*sustainPill, p.sustainLoop.get());
    setKnob(*xfadeKnob, p.loopXfadeMs.get());
    select(*sliceTypeSelect, std::clamp(p.sliceType.get(), 0, 2));
    const int grid = p.sliceGridDiv32.get();
    // A grid value that is not in the list leaves the selection where it was; the label below is
    // still made from the actual value.
    if (const int gi = sliceGridIndex(grid); gi >= 0)
        select(*sliceGridSelect, gi);
    showText(*sliceGridSelect, sliceGridLabel(grid));
    // Maps an amount of 0 to 1 onto 1 to 100: 0 shows 1, 0.5 shows 50.5 and 1 shows 100.
    setKnob(*cutsKnob, 1.0f + 99.0f * p.transientAmount.get());
    // KEYS, pressable from the first sync on: lit while a LOOP follows the roll, struck through
    // while it does not.
    if (!keysPressableOnce) {
        keysPressableOnce = true;
        keysPill->pressable = true;
        keysPill->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    const bool loop = mode == kLoop;
    const bool follows = p.loopFollowsRoll.get();
    setLit(*keysPill, loop && follows);
    // Outside LOOP the pill is neither lit nor struck, whatever the stored setting says.
    if (keysPill->struck != (loop && !follows)) {
        keysPill->struck = loop && !follows;
        keysPill->repaint();
    }
    setLit(*gatePill, p.gateOn.get());
    // The gate is closed to presses in one case: a LOOP that does not follow the roll.
    setPressable(*gatePill, !loop || follows);
    setKnob(*releaseKnob, p.gateReleaseMs.get());
    // POLY, and PITCH / TS: a poly player always plays by pitch, a TRACK always stretches.
    const bool poly = p.poly.get();
    setWord(*polyPill, poly ? "POLY" : "MONO");
    setLit(*polyPill, poly);
    // The order of the tests matters: a track reads TS even if poly is set, and a poly player
    // reads PITCH even if its stored pitchMode is off.
    setWord(*pitchModePill, isTrack ? "TS" : poly ? "PITCH" : p.pitchMode.get() ? "PITCH" : "TS");
    setLit(*pitchModePill, true);
    setPressable(*pitchModePill, !poly && !isMaster && !isTrack);
    const int length = p.loopLengthBarsX100.get();
    showText(*barLengthSelect, loopLengthShort(length));
    if (const int li = loopLengthIndex(length); li >= 0)
        select(*barLengthSelect, li);
    // Called once the pills have their new words and states, so a layout that depends on them sees
    // the final ones.
    if (onRelayout)
        onRelayout();
    syncRateDrive();
    if (onControlsChanged)
        onControlsChanged(slot);
}

// Marks which of the two fields sets the playback rate: the driving field gets the blue accent and
// the other one is lit. Both flags come from one rateDrive result, so the fields cannot disagree.
void PlayerControls::syncRateDrive()
{
    if (player == nullptr)
        return;
    const RateDrive d = rateDrive(tempoFacts(), player->pitchSemitones.get(), player->detuneCents.get());
    bpmField->setInert(d.inert);
    const juce::Colour none = juce::Colours::transparentBlack;
    bpmField->accent = d.tempoDrives ? theme::blue : none;
    bpmField->lit = d.pitchDrives;
    pitchField->accent = d.pitchDrives ? theme::blue : none;
    pitchField->lit = d.tempoDrives;
    bpmCaptionColour = scaledAlpha(theme::blue, d.bpmCaptionAlpha);
    pitchCaptionColour = scaledAlpha(theme::blue, d.pitchCaptionAlpha);
    // Must follow the general marking above, because a track overrides it: its tempo is inert and
    // neither field is accented or lit.
    if (isTrack) {
        syncTrackBpm();
        pitchField->accent = none;
        pitchField->lit = false;
    }
    bpmField->repaint();
    pitchField->repaint();
    if (onRepaint)
        onRepaint();
}

void PlayerControls::syncTrackBpm()
{
    bpmField->setValue(std::clamp(trackBpmShown(trackBpm), bpmField->minimum, bpmField->maximum));
    bpmField->setInert(true);
    bpmField->accent = juce::Colours::transparentBlack;
    bpmField->lit = false;
    bpmField->repaint();
}

void PlayerControls::setMasterBpm(double bpm)
{
    const double diff = std::abs(bpm - masterBpm);
    // The tolerance is relative: near 120 BPM it is about 0.00000000000003, so only rounding noise
    // is ignored.
    if (bpm == masterBpm || diff <= std::max(std::abs(bpm), std::abs(masterBpm)) * std::numeric_limits<double>::epsilon())
        return;
    // Stored before the early return, so a player that starts following the project later shows
    // the right tempo at its next sync.
    masterBpm = bpm;
    if (player == nullptr || isTrack || !followsProjectTempo(tempoFacts()))
        return;
    setField(*bpmField, static_cast<float>(bpm));
}

// The loop length part of sync on its own, without the callbacks or the other widgets.
void PlayerControls::syncLoopLength()
{
    if (player == nullptr)
        return;
    const int length = player->loopLengthBarsX100.get();
    showText(*barLengthSelect, loopLengthShort(length));
    if (const int li = loopLengthIndex(length); li >= 0)
        select(*barLengthSelect, li);
}

void PlayerControls::pushLoopLength(int index)
{
    // The index is clamped to the eight lengths before the lookup. With no player the field still
    // shows the choice, but nothing is stored.
    const int value = kLoopLengths[static_cast<std::size_t>(std::clamp(index, 0, 7))];
    if (player != nullptr)
        player->loopLengthBarsX100.set(value);
    select(*barLengthSelect, index);
    showText(*barLengthSelect, loopLengthShort(value));
}

void PlayerControls::syncRecLoopLabel()
{
    // Without a player the mode is taken as LOOP, so the pill still has a word and a colour.
    const RecLoopDress d = recLoopDress(player != nullptr, player != nullptr ? player->mode.get() : kLoop, loopTake, overdub);
    setWord(*loopRecordPill, d.word);
    const juce::Colour c = d.colour == 0 ? theme::blue : d.colour == 1 ? theme::green : theme::red;
    if (loopRecordPill->colour != c) {
        loopRecordPill->colour = c;
        loopRecordPill->repaint();
    }
    setLit(*loopRecordPill, d.lit);
    if (!recLoopPressableOnce) {
        recLoopPressableOnce = true;
        setPressable(*loopRecordPill, true);
    }
}

void PlayerControls::setMidiMode(bool midi, bool pressable)
{
    setPressable(*recSourcePill, pressable);
    syncRecLoopLabel();
    if (midi != recSourcePill->on) {
        recSourcePill->on = midi;
        recSourcePill->word = midi ? "MIDI" : "AUDIO";
        recSourcePill->repaint();
    }
    syncRecLoopLabel();
}

void PlayerControls::dragPitch(float semitones)
{
    // Replays a press, two moves and a release on the field itself, so its own mouse handlers do
    // the work. One semitone is 1 / 0.06 pixels, about 16.7: a drag of 3 semitones goes from x = 2
    // through 27 to 52.
    NumField& f = *pitchField;
    const float h = static_cast<float>(f.getHeight());
    const juce::Point<float> press(2.0f, h / 2.0f);
    const juce::Point<float> target(2.0f + semitones / 0.06f, h / 2.0f);
    const juce::Point<float> mid = (press + target) * 0.5f;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&](juce::Point<float> at) {
        // Each event carries the same press point, from which a handler can measure the drag; the
        // last argument marks it as dragged once it has left that point.
        return juce::MouseEvent(source, at, juce::ModifierKeys(), 1.0f, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &f, &f, now, press, now, 1, at != press);
    };
    f.mouseDown(event(press));
    f.mouseDrag(event(mid));
    f.mouseDrag(event(target));
    f.mouseUp(event(target));
}

} // namespace jorv::ui
