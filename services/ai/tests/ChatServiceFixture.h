// A test of the producer against the loopback chat service: a private HOME, the framework's
// message loop, no keychain and no exchange dump, and the chat client pointed at the service.
#pragma once

#include "app/tests/TestHome.h"
#include "services/ai/tests/AiTestSupport.h"
#include "tests/support/FakeChatServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace jorv::test {

struct ChatServiceFixture : ::testing::Test {
    ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};
    ScopedEnv noDump {"JORV_AI_DUMP", std::nullopt};
    FakeChatServer server;
    ScopedChatOrigins origins {server.origin()};
};

} // namespace jorv::test
