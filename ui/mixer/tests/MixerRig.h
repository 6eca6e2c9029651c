// A mixer panel on a real engine without a window, for the panel's tests: the GUI framework,
// a HOME of its own, an input matrix to hand the panel, and the records the panel reads for
// each player through its `channelFor` callback.
#pragma once

#include "app/InputMatrix.h"
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "jorv/engine/Engine.h"
#include "ui/mixer/MixerPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace jorv::ui::test {

class MixerRig : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::Engine engine;
    InputMatrix matrix;
    std::array<MixerPanel::Channel, 24> records {};
    std::unique_ptr<MixerPanel> panel;

    // A panel of that size whose records are `records`.
    void makePanel(int width, int height)
    {
        theme::setMode(theme::dark);
        panel = std::make_unique<MixerPanel>(engine);
        panel->channelFor = [this](int id) { return records[static_cast<std::size_t>(id)]; };
        panel->setSize(width, height);
    }
    // Player `id` carries something to mix.
    void use(int id, int mode = 0, std::shared_ptr<const jorv::SampleData> sample = nullptr)
    {
        auto& r = records[static_cast<std::size_t>(id)];
        r.used = true;
        r.word = r.subword = "BASS";
        r.mode = mode;
        r.sample = std::move(sample);
    }
};

} // namespace jorv::ui::test
