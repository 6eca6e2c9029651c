// Keys in the Secret Service. The *OnKeyring tests run inside tests/support/with-keyring.sh
// (a private session bus with an unlocked gnome-keyring-daemon and a HOME of their own;
// elsewhere they skip): a key is stored, replaced in one step, read and removed under the
// {service, account} attributes the keyring's own tools see; legacy keys of "ai.json" move
// into the keyring and leave the file only then, and stay when a locked keyring refuses
// them; a locked keyring keeps the AI page closed and an unlocked one opens it; and nothing
// the program wrote (log, dump, settings) holds a key. The other tests need no keyring: with
// no Secret Service nothing is stored and the page stays closed, saying why; with the
// keychain switched off keys are kept for this run only; and the page's gate asks once.
#include "services/ai/Keychain.h"
#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/tests/TestHome.h"
#include "platform/SecretService.h"
#include "services/ai/AiChat.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiPageGate.h"
#include "services/ai/tests/AiTestSupport.h"
#include "tests/support/FakeChatServer.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using jorv::ui::AiConfig;
using jorv::ui::AiPageGate;
using jorv::ui::Provider;
namespace keychain = jorv::ui::keychain;
namespace secrets = jorv::platform::secrets;

constexpr const char* kTestKey = "sk-proj-KEYRINGTESTKEY-0123456789";

bool onKeyring()
{
    const char* flag = std::getenv("JORV_KEYRING_TEST");
    return flag != nullptr && juce::String(flag) == "1";
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms && !done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

void writeAiJson(const juce::String& text)
{
    ASSERT_TRUE(AiConfig::file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(AiConfig::file().replaceWithText(text));
}

juce::var readAiJson()
{
    return jorv::ui::settings::readObject(AiConfig::file());
}

// What secret-tool, the keyring's own client, finds under {service, account}.
juce::String secretToolLookup(const juce::String& account)
{
    juce::ChildProcess tool;
    if (!tool.start(juce::StringArray {"secret-tool", "lookup", "service", keychain::kKeyService, "account", account}))
        return "<no secret-tool>";
    const juce::String out = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(10000);
    return out;
}

// An unlocked keyring (unlocking one that is locked needs the desktop's prompt, which is not
// here, so the locked tests run in a keyring of their own: KeychainOnLockedKeyringTest).
struct KeychainOnKeyringTest : ::testing::Test {
    void SetUp() override
    {
        if (!onKeyring())
            GTEST_SKIP() << "needs tests/support/with-keyring.sh";
        if (locked) {
            ASSERT_EQ(secrets::lockDefault(20000), secrets::Result::ok);
            return;
        }
        // Each test starts with the default collection unlocked and no key of ours in it.
        ASSERT_EQ(secrets::unlockDefault(20000), secrets::Result::ok);
        for (const char* account : {"openai", "anthropic", "gemini"})
            secrets::clear(keychain::kKeyService, account, 20000);
    }
    bool locked = false;
    jorv::test::ScopedEnv keychainOn {"JORV_NO_KEYCHAIN", std::nullopt};
    jorv::test::ScopedHome home;
};

// A keyring locked by the test, whose unlock prompt nobody can answer.
struct KeychainOnLockedKeyringTest : KeychainOnKeyringTest {
    KeychainOnLockedKeyringTest() { locked = true; }
};

TEST_F(KeychainOnKeyringTest, StoresReplacesReadsAndRemovesAKey)
{
    EXPECT_EQ(keychain::where(), keychain::Where::service);
    EXPECT_EQ(keychain::notice(), "");
    EXPECT_EQ(keychain::load("openai"), "");
    EXPECT_EQ(keychain::put("openai", "sk-proj-first"), keychain::Stored::confirmed);
    EXPECT_EQ(keychain::load("openai"), "sk-proj-first");
    EXPECT_EQ(secretToolLookup("openai"), "sk-proj-first");
    EXPECT_EQ(keychain::put("openai", "sk-proj-second"), keychain::Stored::confirmed);
    EXPECT_EQ(keychain::load("openai"), "sk-proj-second");
    EXPECT_EQ(keychain::load("anthropic"), "");
    EXPECT_EQ(keychain::put("openai", ""), keychain::Stored::confirmed);
    EXPECT_EQ(keychain::load("openai"), "");
    EXPECT_TRUE(keychain::store("openai", "")); // removing what is not there is no failure
}

TEST_F(KeychainOnKeyringTest, SetKeyKeepsKeyringCacheAndFileInStep)
{
    AiConfig config;
    EXPECT_TRUE(config.setKey(Provider::anthropic, " 'sk-ant-abc' "));
    EXPECT_EQ(keychain::load("anthropic"), "sk-ant-abc");
    AiConfig other;
    other.loadKey(Provider::anthropic);
    EXPECT_EQ(other.key(Provider::anthropic), "sk-ant-abc");
    EXPECT_TRUE(config.setKey(Provider::anthropic, "sk-ant-def")); // one replacing step
    EXPECT_EQ(keychain::load("anthropic"), "sk-ant-def");
    EXPECT_TRUE(config.setKey(Provider::anthropic, ""));
    EXPECT_EQ(keychain::load("anthropic"), "");
    EXPECT_FALSE(AiConfig::file().loadFileAsString().contains("sk-ant"));
}

TEST_F(KeychainOnKeyringTest, LegacyKeysMoveIntoTheKeyringAndThenLeaveTheFile)
{
    writeAiJson(R"({"provider": "openai", "openai_key": " sk-proj-legacy ", "gemini_key": "AIzaLegacy"})");
    ASSERT_EQ(keychain::put("gemini", "AIzaAlreadyThere"), keychain::Stored::confirmed);
    AiConfig::migrateLegacyKeys();
    EXPECT_EQ(keychain::load("openai"), "sk-proj-legacy");
    EXPECT_EQ(keychain::load("gemini"), "AIzaAlreadyThere"); // the keyring's key wins
    const auto after = readAiJson();
    EXPECT_FALSE(after.hasProperty("openai_key"));
    EXPECT_FALSE(after.hasProperty("gemini_key"));
    EXPECT_EQ(jorv::test::modeOf(AiConfig::file()), 0600u);
    EXPECT_TRUE(jorv::test::filesContaining(home.home(), "sk-proj-legacy").isEmpty());
}

TEST_F(KeychainOnLockedKeyringTest, RefusesAndTheLegacyKeyStays)
{
    writeAiJson(R"({"openai_key": "sk-proj-onlycopy"})");
    AiConfig::migrateLegacyKeys(); // the keyring's prompt cannot be answered here
    EXPECT_EQ(readAiJson()["openai_key"].toString(), "sk-proj-onlycopy");
    AiConfig config;
    EXPECT_FALSE(config.setKey(Provider::openai, "sk-proj-new")); // refused: no plaintext fallback
    EXPECT_EQ(config.key(Provider::openai), "sk-proj-new"); // kept for this run
    EXPECT_EQ(readAiJson()["openai_key"].toString(), "sk-proj-onlycopy");
    EXPECT_FALSE(AiConfig::file().loadFileAsString().contains("sk-proj-new"));
}

TEST_F(KeychainOnLockedKeyringTest, KeepsTheAiPageClosed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AiPageGate gate;
    gate.request({}, true); // as UNLOCK AI SETTINGS asks
    EXPECT_EQ(gate.state(), AiPageGate::State::asking);
    EXPECT_FALSE(gate.keysShown());
    ASSERT_TRUE(pumpUntil([&] { return gate.state() != AiPageGate::State::asking; }, 200000));
    EXPECT_EQ(gate.state(), AiPageGate::State::closed);
    EXPECT_EQ(gate.notice(), AiPageGate::kClosedNotice);
    EXPECT_FALSE(gate.noKeyring()) << "a keyring runs; it stayed locked";
    EXPECT_EQ(gate.answer(), "The keyring stayed locked: its prompt was refused or cancelled.");
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("ai settings: unlock refused or cancelled"));
}

TEST_F(KeychainOnKeyringTest, AnUnlockedKeyringOpensTheAiPage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AiPageGate gate;
    gate.request();
    ASSERT_TRUE(pumpUntil([&] { return gate.state() != AiPageGate::State::asking; }, 60000));
    EXPECT_TRUE(gate.keysShown());
    EXPECT_EQ(gate.notice(), "");
}

// Keys set by the user, chat calls that succeed and fail with the dump on, and a service that
// repeats the key: no file the program wrote holds it.
TEST_F(KeychainOnKeyringTest, NoFileTheProgramWroteHoldsTheKey)
{
    const juce::File dump = home.home().getChildFile("exchanges.txt");
    jorv::test::ScopedEnv dumpOn("JORV_AI_DUMP", dump.getFullPathName().toStdString());
    jorv::test::FakeChatServer server;
    jorv::test::ScopedChatOrigins origins(server.origin());
    {
        AiConfig config;
        ASSERT_TRUE(config.setKey(Provider::openai, kTestKey));
        config.setModel(jorv::ui::Job::tagger, "gpt-4.1");
    }
    AiConfig config;
    config.loadKey(Provider::openai);
    ASSERT_EQ(config.key(Provider::openai), kTestKey);
    int n = 0;
    server.setHandler([&n](const jorv::test::HttpRequest& r) {
        ++n;
        if (n == 1)
            return jorv::test::FakeChatServer::success(r.wire, "{\"heard\":\"" + r.apiKey() + "\"}");
        if (n == 2)
            return jorv::test::FakeChatServer::error(r.wire, 401, "Incorrect API key provided: " + r.apiKey());
        return jorv::test::FakeChatServer::htmlPage();
    });
    for (int i = 0; i < 3; ++i) {
        juce::String reply, error;
        jorv::ui::CallOutcome outcome;
        jorv::ui::aiChatEx(Provider::openai, config.key(Provider::openai), config.modelFor(jorv::ui::Job::tagger),
            "system", "user", reply, error, outcome);
        EXPECT_FALSE(reply.contains(kTestKey));
        EXPECT_FALSE(error.contains(kTestKey));
    }
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.requests()[0].apiKey(), kTestKey); // it did go where it belongs
    ASSERT_TRUE(dump.existsAsFile());
    ASSERT_TRUE(AiConfig::file().existsAsFile());
    ASSERT_TRUE(jorv::ui::diag::file().existsAsFile());
    EXPECT_TRUE(jorv::test::filesContaining(home.home(), kTestKey).isEmpty())
        << jorv::test::filesContaining(home.home(), kTestKey).joinIntoString(", ");
}

// ---- without a keyring ----------------------------------------------------------------------

TEST(KeychainTest, NoSecretServiceStoresNothingAndTheAiPageStaysClosed)
{
    jorv::test::ScopedHome home;
    jorv::test::ScopedEnv keychainOn("JORV_NO_KEYCHAIN", std::nullopt);
    jorv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/jorv/bus"));
    jorv::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(keychain::where(), keychain::Where::none);
    EXPECT_EQ(keychain::notice(), keychain::kNoneNotice);
    EXPECT_EQ(keychain::put("openai", "sk-proj-x"), keychain::Stored::refused);
    EXPECT_EQ(keychain::load("openai"), "");

    writeAiJson(R"({"anthropic_key": "sk-ant-onlycopy"})");
    AiConfig::migrateLegacyKeys();
    EXPECT_EQ(readAiJson()["anthropic_key"].toString(), "sk-ant-onlycopy");
    AiConfig config;
    EXPECT_FALSE(config.setKey(Provider::gemini, "AIzaNotStored"));
    EXPECT_FALSE(AiConfig::file().loadFileAsString().contains("AIzaNotStored"));
    EXPECT_EQ(readAiJson()["anthropic_key"].toString(), "sk-ant-onlycopy");

    juce::ScopedJuceInitialiser_GUI gui;
    AiPageGate gate;
    gate.request();
    ASSERT_TRUE(pumpUntil([&] { return gate.state() != AiPageGate::State::asking; }, 60000));
    EXPECT_EQ(gate.state(), AiPageGate::State::closed);
    EXPECT_TRUE(gate.noKeyring());
    EXPECT_EQ(gate.notice(),
        "No keyring is running on this computer, so keys cannot be stored. Start or install GNOME Keyring, "
        "KWallet, or KeePassXC with its Secret Service on, then press UNLOCK AI SETTINGS.");
    EXPECT_EQ(gate.answer(), "") << "asked on showing, not by a press";
    gate.request({}, true);
    ASSERT_TRUE(pumpUntil([&] { return gate.state() != AiPageGate::State::asking; }, 60000));
    EXPECT_EQ(gate.answer(), "UNLOCK AI SETTINGS found no keyring running.");
}

TEST(KeychainTest, SwitchedOffKeysAreKeptForThisRunOnly)
{
    jorv::test::ScopedHome home;
    jorv::test::ScopedEnv off("JORV_NO_KEYCHAIN", std::string(""));
    EXPECT_EQ(keychain::where(), keychain::Where::off);
    EXPECT_EQ(keychain::notice(), "kept for this run only (keychain off)");
    EXPECT_EQ(keychain::put("openai", "sk-proj-x"), keychain::Stored::off);
    EXPECT_TRUE(keychain::store("openai", "sk-proj-x"));
    EXPECT_EQ(keychain::load("openai"), "");
    juce::ScopedJuceInitialiser_GUI gui;
    AiPageGate gate;
    gate.request();
    ASSERT_TRUE(pumpUntil([&] { return gate.state() != AiPageGate::State::asking; }, 60000));
    EXPECT_TRUE(gate.keysShown());
    EXPECT_EQ(gate.notice(), "kept for this run only (keychain off)");
}

TEST(AiPageGateTest, AsksOnceAtATimeAndStaysOpenOnceConfirmed)
{
    jorv::test::ScopedHome home;
    jorv::test::ScopedEnv off("JORV_NO_KEYCHAIN", std::string("1"));
    std::vector<std::function<void(bool)>> pending;
    juce::String reason;
    AiPageGate gate([&](const juce::String& r, std::function<void(bool)> done) {
        reason = r;
        pending.push_back(std::move(done));
    });
    int changes = 0;
    gate.request([&] { ++changes; });
    gate.request([&] { ++changes; }); // already asking: no second prompt
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(reason, "open the AI settings, where your API key is");
    pending[0](false);
    EXPECT_EQ(gate.state(), AiPageGate::State::closed);
    EXPECT_EQ(gate.notice(), AiPageGate::kNoKeyringNotice);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("ai settings: unlock refused or cancelled"));
    EXPECT_EQ(gate.answer(), "") << "no press was answered";

    // Each press answered no leaves its answer, counted from the second on; a press while a
    // check is on screen is answered by that check.
    gate.request({}, true);
    ASSERT_EQ(pending.size(), 2u);
    pending[1](false);
    EXPECT_EQ(gate.answer(), "UNLOCK AI SETTINGS found no keyring running.");
    gate.request();
    gate.request({}, true);
    ASSERT_EQ(pending.size(), 3u);
    pending[2](false);
    EXPECT_EQ(gate.answer(), "UNLOCK AI SETTINGS found no keyring running (2 tries).");
    EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String::fromUTF8(
        "ai page: unlock answered \xc2\xb7 UNLOCK AI SETTINGS found no keyring running (2 tries).")));

    gate.request();
    ASSERT_EQ(pending.size(), 4u);
    pending[3](true);
    EXPECT_TRUE(gate.keysShown());
    EXPECT_EQ(gate.answer(), "");
    EXPECT_FALSE(gate.noKeyring());
    gate.request(); // open for the rest of the run
    EXPECT_EQ(pending.size(), 4u);

    // An answer that lands after the page is gone does nothing.
    std::function<void(bool)> late;
    {
        AiPageGate gone([&](const juce::String&, std::function<void(bool)> done) { late = std::move(done); });
        gone.request();
    }
    late(true);
}

} // namespace
