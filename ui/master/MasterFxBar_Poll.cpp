// What the main window drives on the master effects bar from outside: the recording
// controls, the tempo and sample rate, re-reading every control, the new-project presets and
// the 40 ms poll.
#include "ui/master/MasterFxBar.h"

#include "jorv/state/engine/FaderLaw.h"
#include "ui/master/FxRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// Takes changes from outside the bar and brings its controls in line with them. Setters compare
// with what is shown and repaint only on a difference, mostly just the area concerned. A full
// re-read copies the engine state into the controls at once and drops running glides, while the
// regular poll moves glides on and refreshes the level, recording time and meters. The recording
// caption is built from the recording flag and the last whole second the poll stored.
juce::String MasterFxBar::recCaption() const
{
    return fx::recCaption(recording, shownSeconds);
}

void MasterFxBar::setRecording(bool on)
{
    // A repeated call with the same state ends here and leaves the button's waiting and count-in
    // marks alone.
    if (on == recording)
        return;
    recording = on;
    // No recording time shows as -1, so the first poll that reads zero seconds or more sees a
    // change and redraws the caption.
    shownSeconds = -1;
    auto& button = *recordButton;
    if (button.waiting || button.recording != on || button.countIn != 0) {
        button.waiting = false;
        button.recording = on;
        button.countIn = 0;
        button.repaint();
    }
    repaint(captionArea);
}

void MasterFxBar::setFormatMp3(bool mp3)
{
    // A request for MP3 while it is unavailable falls back to WAV. The request is not remembered,
    // so MP3 becoming available later does not switch the format back.
    formatMp3 = mp3 && mp3Available;
    const juce::String word = formatMp3 ? "MP3" : "WAV";
    if (formatPill->word != word) {
        formatPill->word = word;
        formatPill->repaint();
    }
}

void MasterFxBar::setMp3Available(bool available)
{
    mp3Available = available;
    Pill& pill = *formatPill;
    if (pill.pressable != available) {
        pill.pressable = available;
        pill.setMouseCursor(available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        pill.repaint();
    }
    if (!available)
        setFormatMp3(false);
}

void MasterFxBar::setBpm(double tempo)
{
    // The tolerance grows with the tempo, about 1.2e-10 at 120, and the floor of 1 keeps it from
    // vanishing near zero.
    if (std::abs(tempo - bpm) <= 1e-12 * std::max(1.0, std::abs(bpm)))
        return;
    bpm = tempo;
    repaint(deviceOf(delayBus).bounds.getIntersection(getLocalBounds()));
}

void MasterFxBar::setSampleRate(double rate)
{
    const auto r = static_cast<float>(rate);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates.
    if (!(r > 0.0f))
        return;
    for (auto& panel : eqPanels)
        panel->setSampleRate(r);
}

void MasterFxBar::syncControls()
{
    for (auto& sync : syncers)
        sync();
    for (auto& d : devices)
        showKnobs(*d);
    for (int bus = 0; bus < 2; ++bus) {
        // A glide left active would overwrite the freshly read values with its old targets on the
        // next poll.
        glides[static_cast<std::size_t>(bus)].active = false;
        eqPanels[static_cast<std::size_t>(bus)]->syncFromEngine();
    }
    presetIndex = {matchingDelayPreset(state), matchingReverbPreset(state)};
    for (int bus = 0; bus < 2; ++bus) {
        auto& device = deviceOf(bus);
        for (std::size_t i = 0; i < device.presets.size(); ++i) {
            Pill& pill = *device.presets[i].pill;
            // An index that matches no pill, such as -1, leaves all of the device's presets unlit.
            const bool lit = static_cast<int>(i) == presetIndex[static_cast<std::size_t>(bus)];
            if (pill.on != lit) {
                pill.on = lit;
                pill.repaint();
            }
        }
        refreshEqCell(bus);
    }
    const float v = faderOfVolume(state.masterVolume.get());
    if (volume->value != v) {
        volume->value = v;
        volume->repaint();
    }
    repaint();
}

void MasterFxBar::startFresh()
{
    const auto find = [](const auto& table, const char* name) {
        for (int i = 0; i < 3; ++i)
            if (juce::String(table[i].name).equalsIgnoreCase(name))
                return i;
        return -1;
    };
    applyDelayPreset(state, find(kDelayPresets, "ECHO"));
    applyReverbPreset(state, find(kReverbPresets, "MEDIUM"));
    // Runs after both presets are in the state, and makes the controls jump to them; only
    // pressPreset glides.
    syncControls();
}

void MasterFxBar::poll()
{
    volume->setLevel(state.outPeak.get());
    // One clock reading serves both returns, so glides started together stay in step.
    const double now = clock();
    stepGlide(0, now);
    stepGlide(1, now);
    if (recording && recordSeconds) {
        const double seconds = recordSeconds();
        // The clamp keeps the cast to int in range, and a reading that is not finite keeps the
        // caption as it is. Fractions are cut off, so 12.1 and 12.9 both give 12 and the caption
        // is redrawn about once a second.
        const int s = std::isfinite(seconds) ? static_cast<int>(std::clamp(seconds, -1.0, 1.0e9)) : shownSeconds;
        if (s != shownSeconds) {
            shownSeconds = s;
            repaint(captionArea.getIntersection(getLocalBounds()));
        }
    }
    for (auto& d : devices)
        for (auto& m : d->meters) {
            if (m.source == nullptr)
                continue;
            const float v = m.source->get();
            // Compares with the value last drawn, not the last one polled, so slow drift still
            // adds up: from 0.50, a reading of 0.515 is skipped and 0.525 is drawn. The step is in
            // the source's own units, before paintMeterBar maps them.
            if (std::abs(v - m.shown) > 0.02f) {
                m.shown = v;
                if (m.view != nullptr && m.view->isVisible())
                    m.view->repaint();
                else
                    repaint(m.bar().getIntersection(getLocalBounds()));
            }
        }
}

} // namespace jorv::ui
