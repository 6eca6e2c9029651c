// The AI settings and the key rules, with the keychain switched off (JORV_NO_KEYCHAIN): the
// defaults and the model table, reading "ai.json" (legacy model keys, unknown provider
// words, values kept as read), writing it (all six model keys, CR LF, mode 0600 from the
// start), legacy keys that stay in the file until a keyring holds them (also when a key is
// set under the switch), and cleaning and checking pasted keys.
#include "services/ai/AiConfig.h"
#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/tests/TestHome.h"
#include "services/ai/tests/AiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::AiConfig;
using jorv::ui::Job;
using jorv::ui::Provider;

struct AiConfigTest : ::testing::Test {
    jorv::test::ScopedHome home;
    jorv::test::ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};

    static void writeAiJson(const juce::String& text)
    {
        ASSERT_TRUE(AiConfig::file().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(AiConfig::file().replaceWithText(text));
    }
    static juce::var readAiJson() { return jorv::ui::settings::readObject(AiConfig::file()); }
};

TEST_F(AiConfigTest, DefaultsWithoutAFileAndTheModelTable)
{
    AiConfig config;
    EXPECT_EQ(config.provider, Provider::openai);
    EXPECT_FALSE(config.avoid_repeats);
    EXPECT_EQ(config.modelFor(Job::producer), "gpt-4.1");
    EXPECT_EQ(config.modelFor(Job::tagger), "gpt-4.1-mini");

    struct Row {
        Provider provider;
        size_t rows;
        const char* tagger;
        const char* producer;
    };
    for (const Row& r : {Row {Provider::openai, 5, "gpt-4.1-mini", "gpt-4.1"},
             Row {Provider::anthropic, 4, "claude-haiku-4-5", "claude-sonnet-5"},
             Row {Provider::gemini, 4, "gemini-3.5-flash-lite", "gemini-3.6-flash"}}) {
        EXPECT_EQ(jorv::ui::modelsFor(r.provider).size(), r.rows);
        EXPECT_STREQ(jorv::ui::defaultModel(r.provider, Job::tagger), r.tagger);
        EXPECT_STREQ(jorv::ui::defaultModel(r.provider, Job::producer), r.producer);
    }
    EXPECT_TRUE(jorv::ui::modelsFor(static_cast<Provider>(7)).empty());
    EXPECT_STREQ(jorv::ui::defaultModel(static_cast<Provider>(7), Job::tagger), "");
    EXPECT_STREQ(jorv::ui::providerName(static_cast<Provider>(-1)), "?");
    EXPECT_STREQ(jorv::ui::providerWord(static_cast<Provider>(9)), "openai");
    EXPECT_FALSE(AiConfig::file().exists()); // reading writes nothing
}

TEST_F(AiConfigTest, ReadsTheFileAsWrittenAndFallsBackOnLegacyModels)
{
    writeAiJson(R"({"provider": "anthropic", "openai_model": "x", "anthropic_tagger_model": "  claude-opus-5 ",
        "gemini_model": "old", "gemini_tagger_model": "new", "avoid_repeats": true})");
    AiConfig config;
    EXPECT_EQ(config.provider, Provider::anthropic);
    EXPECT_TRUE(config.avoid_repeats);
    EXPECT_EQ(config.storedModel(Provider::openai, Job::tagger), "x");
    EXPECT_EQ(config.storedModel(Provider::openai, Job::producer), "");
    EXPECT_EQ(config.storedModel(Provider::anthropic, Job::tagger), "  claude-opus-5 "); // stored as read
    EXPECT_EQ(config.modelFor(Job::tagger), "claude-opus-5"); // sent trimmed
    EXPECT_EQ(config.storedModel(Provider::gemini, Job::tagger), "new");
    config.provider = Provider::openai;
    EXPECT_EQ(config.modelFor(Job::producer), "gpt-4.1");
    config.save();
    const auto saved = readAiJson();
    EXPECT_EQ(saved["openai_tagger_model"].toString(), "x");
    EXPECT_FALSE(saved.hasProperty("openai_model"));
    EXPECT_FALSE(saved.hasProperty("gemini_model"));
}

TEST_F(AiConfigTest, UnknownProviderWordsAndBrokenFilesKeepTheDefaults)
{
    for (const char* text : {R"({"provider": "Gemini"})", "[1, 2]", "not json", R"({"provider": 2})", ""}) {
        writeAiJson(text);
        AiConfig config;
        EXPECT_EQ(config.provider, Provider::openai) << text;
        EXPECT_EQ(config.modelFor(Job::tagger), "gpt-4.1-mini") << text;
    }
}

TEST_F(AiConfigTest, SetModelStoresTheDefaultAsEmptyAndSavesEverything)
{
    AiConfig config;
    config.provider = Provider::anthropic;
    config.setModel(Job::tagger, "claude-haiku-4-5");
    EXPECT_EQ(config.storedModel(Provider::anthropic, Job::tagger), "");
    config.setModel(Job::tagger, " claude-opus-5 ");
    EXPECT_EQ(config.storedModel(Provider::anthropic, Job::tagger), "claude-opus-5");
    EXPECT_EQ(config.storedModel(Provider::openai, Job::tagger), ""); // only the current provider

    const juce::File file = AiConfig::file();
    EXPECT_EQ(jorv::test::modeOf(file), 0600u);
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    const juce::StringArray order {"\"provider\"", "\"openai_tagger_model\"", "\"openai_producer_model\"",
        "\"anthropic_tagger_model\"", "\"anthropic_producer_model\"", "\"gemini_tagger_model\"",
        "\"gemini_producer_model\"", "\"avoid_repeats\""};
    int last = -1;
    for (const auto& key : order) {
        const int at = text.indexOf(key);
        EXPECT_GT(at, last) << key;
        last = at;
    }
    AiConfig again;
    EXPECT_EQ(again.provider, Provider::anthropic);
    EXPECT_EQ(again.modelFor(Job::tagger), "claude-opus-5");
}

TEST_F(AiConfigTest, SaveReplacesAFileOfOtherModeAndLeavesNoTemporary)
{
    writeAiJson("{}");
    ASSERT_EQ(::chmod(AiConfig::file().getFullPathName().toRawUTF8(), 0644), 0);
    AiConfig config;
    config.avoid_repeats = true;
    config.save();
    EXPECT_EQ(jorv::test::modeOf(AiConfig::file()), 0600u);
    EXPECT_FALSE(AiConfig::file().getSiblingFile("ai.json.tmp").exists());
    EXPECT_TRUE(AiConfig().avoid_repeats);
}

// The only copy of a legacy key must survive: a save by an object that never loaded it, a
// load under the switch (the keychain took nothing), and a key set under the switch.
TEST_F(AiConfigTest, LegacyKeysStayUntilAKeyringHoldsThem)
{
    writeAiJson(R"({"provider": "gemini", "gemini_key": " AIzaLegacyKey123 ", "openai_key": "  "})");
    {
        AiConfig config;
        config.save();
        EXPECT_EQ(readAiJson()["gemini_key"].toString(), " AIzaLegacyKey123 ");
        EXPECT_FALSE(readAiJson().hasProperty("openai_key")); // blank entries are not carried
    }
    AiConfig::migrateLegacyKeys();
    EXPECT_EQ(readAiJson()["gemini_key"].toString(), " AIzaLegacyKey123 ");
    {
        AiConfig config;
        config.loadKey(Provider::gemini);
        EXPECT_EQ(config.key(Provider::gemini), "AIzaLegacyKey123");
        config.save();
        EXPECT_EQ(readAiJson()["gemini_key"].toString(), " AIzaLegacyKey123 ");
        // Under the switch a new key is kept for this run only: the old one stays on disk.
        EXPECT_TRUE(config.setKey(Provider::gemini, "AIzaNewKey456"));
        EXPECT_EQ(config.key(Provider::gemini), "AIzaNewKey456");
        EXPECT_EQ(readAiJson()["gemini_key"].toString(), " AIzaLegacyKey123 ");
        EXPECT_FALSE(AiConfig::file().loadFileAsString().contains("AIzaNewKey456"));
    }
    EXPECT_FALSE(jorv::ui::diag::readAll().contains("AIzaLegacyKey123"));
}

TEST_F(AiConfigTest, SetKeyCleansCachesAndSkipsAnUnchangedKey)
{
    AiConfig config;
    EXPECT_TRUE(config.setKey(Provider::openai, "  \"sk-proj-abc\"\n"));
    EXPECT_EQ(config.key(Provider::openai), "sk-proj-abc");
    const auto written = AiConfig::file().getLastModificationTime();
    ASSERT_TRUE(AiConfig::file().deleteFile());
    EXPECT_TRUE(config.setKey(Provider::openai, "sk-proj-abc"));
    EXPECT_FALSE(AiConfig::file().exists()) << "an unchanged key saves nothing";
    juce::ignoreUnused(written);
    EXPECT_TRUE(config.setKey(Provider::openai, ""));
    EXPECT_TRUE(AiConfig::file().exists());
    // loadKey on a loaded provider does not read again, even when the cached key is empty.
    config.loadKey(Provider::openai);
    EXPECT_EQ(config.key(Provider::openai), "");
}

TEST(AiKeysTest, CleaningAndOwnership)
{
    using jorv::ui::cleanKey;
    const juce::String ellipsis = juce::String::fromUTF8("\u2026");
    struct Case {
        juce::String pasted;
        juce::String clean;
    };
    for (const Case& c : {Case {"  sk-proj-abc\r\n", "sk-proj-abc"}, Case {"\"sk-ant-xyz\"", "sk-ant-xyz"},
             Case {"'`AIzaQQ`'", "AIzaQQ"}, Case {"sk-proj-ab" + ellipsis + "yz", "sk-proj-ab...yz"},
             Case {"a b\tc\x01" + juce::String::fromUTF8("\u00e9"), "abc"}, Case {"\"", "\""}, Case {"''", ""},
             Case {" \n\t ", ""}}) {
        EXPECT_EQ(cleanKey(c.pasted), c.clean) << c.pasted;
    }
    using jorv::ui::keyOwner;
    EXPECT_EQ(keyOwner("sk-ant-api03-x"), Provider::anthropic);
    EXPECT_EQ(keyOwner("sk-proj-x"), Provider::openai);
    EXPECT_EQ(keyOwner("sk-"), Provider::openai);
    EXPECT_EQ(keyOwner("AIzaSy"), Provider::gemini);
    EXPECT_FALSE(keyOwner("sk"));
    EXPECT_FALSE(keyOwner("AIz"));
    EXPECT_FALSE(keyOwner("hello"));
}

TEST(AiKeysTest, ProblemsWithAPastedKey)
{
    using jorv::ui::keyProblem;
    EXPECT_EQ(keyProblem(Provider::openai, ""), "");
    EXPECT_EQ(keyProblem(Provider::openai, "  \n "), "");
    EXPECT_EQ(keyProblem(Provider::openai, "sk-proj-fine"), "");
    EXPECT_EQ(keyProblem(Provider::openai, "mystery-key"), "");
    const juce::String shortened = keyProblem(Provider::openai, "sk-proj-ab" + juce::String::fromUTF8("\u2026"));
    EXPECT_TRUE(shortened.startsWith("The OpenAI key box holds the shortened copy")) << shortened;
    EXPECT_EQ(keyProblem(Provider::gemini, "mystery**key"),
        "The Gemini key box holds the shortened copy a key page shows (with \"...\" or \"***\" in it), not the key. "
        "Make a new key with GET A KEY and paste it the moment it appears.");
    EXPECT_EQ(keyProblem(Provider::openai, "sk-ant-api03-secret"),
        juce::String::fromUTF8("The OpenAI box holds a Claude key (sk-a\u2026). Press Claude, or paste your OpenAI key "
                               "(sk-proj-\u2026)."));
    // Another provider's form wins over the shortened-copy test.
    EXPECT_TRUE(keyProblem(Provider::anthropic, "AIza...").startsWith("The Claude box holds a Gemini key (AIza"));
}

} // namespace
