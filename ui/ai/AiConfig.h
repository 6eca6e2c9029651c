// Stand-in for the AI settings: only the start-up step the main window calls.
#pragma once

namespace jorv::ui {

struct AiConfig {
    // Moves chat-model keys found in "ai.json" into the keychain (nothing to move yet).
    static void migrateLegacyKeys() { }
};

} // namespace jorv::ui
