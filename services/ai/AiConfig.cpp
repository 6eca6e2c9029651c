#include "services/ai/AiConfig.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "services/ai/Keychain.h"
#include "services/ai/PrivateFile.h"

namespace jorv::ui {

namespace {

constexpr std::array<Provider, 3> kAiProviders {Provider::openai, Provider::anthropic, Provider::gemini};

bool aiValidProvider(Provider p)
{
    const int v = static_cast<int>(p);
    return v >= 0 && v < kProviderCount;
}

juce::String aiLegacyKeyName(Provider p)
{
    return juce::String(providerWord(p)) + "_key";
}

// The file's object, read through the reader of outside text; void when it is not one.
juce::var aiReadFile()
{
    return settings::readObject(AiConfig::file());
}

} // namespace

const std::array<ModelInfo, 13> kModelTable {{
    {"gpt-5.4", "the best writer here", true},
    {"gpt-5.4-mini", "smart and cheap", true},
    {"gpt-5-mini", "the older cheap one", true},
    {"gpt-4.1", "best with no ID check", false},
    {"gpt-4.1-mini", "cheapest + fastest", false},
    {"claude-fable-5-1", "the best there is, and the priciest", false},
    {"claude-opus-5", "the best writer here", false},
    {"claude-sonnet-5", "a good middle", false},
    {"claude-haiku-4-5", "cheapest + fastest", false},
    {"gemini-3.8-flash", "the best writer here", false},
    {"gemini-3.7-flash", "a good middle", false},
    {"gemini-3.6-flash", "the older middle", false},
    {"gemini-3.5-flash-lite", "cheapest + fastest", false},
}};

const char* providerWord(Provider provider)
{
    switch (provider) {
    case Provider::anthropic:
        return "anthropic";
    case Provider::gemini:
        return "gemini";
    default:
        return "openai";
    }
}

std::optional<Provider> providerFromWord(const juce::String& word)
{
    for (auto p : kAiProviders)
        if (word == providerWord(p))
            return p;
    return std::nullopt;
}

const char* providerName(Provider provider)
{
    return aiValidProvider(provider) ? kProviderNames[static_cast<size_t>(provider)] : "?";
}

const char* keyHint(Provider provider)
{
    return aiValidProvider(provider) ? kKeyHints[static_cast<size_t>(provider)] : "";
}

std::span<const ModelInfo> modelsFor(Provider provider)
{
    switch (provider) {
    case Provider::openai:
        return std::span<const ModelInfo>(kModelTable.data(), 5);
    case Provider::anthropic:
        return std::span<const ModelInfo>(kModelTable.data() + 5, 4);
    case Provider::gemini:
        return std::span<const ModelInfo>(kModelTable.data() + 9, 4);
    }
    return {};
}

const char* defaultModel(Provider provider, Job job)
{
    const auto rows = modelsFor(provider);
    if (rows.empty())
        return "";
    std::vector<const ModelInfo*> kept;
    for (const auto& r : rows)
        if (!r.idCheck)
            kept.push_back(&r);
    if (kept.empty())
        for (const auto& r : rows)
            kept.push_back(&r);
    const int n = static_cast<int>(kept.size());
    if (job == Job::tagger)
        return kept.back()->id;
    const int at = std::max(0, std::min(n / 2, n - 2));
    return kept[static_cast<size_t>(at)]->id;
}

// ---- keys ---------------------------------------------------------------------------------

namespace {

// Anthropic keys, OpenAI keys (also how Anthropic's begin) and Google API keys.
constexpr const char* kAnthropicPrefix = "sk-ant-";
constexpr const char* kOpenAiPrefix = "sk-";
constexpr const char* kGooglePrefix = "AIza";

bool aiIsQuoteMark(char c)
{
    return c == '"' || c == '\'' || c == '`';
}

} // namespace

juce::String cleanKey(const juce::String& pasted)
{
    const std::string bytes = pasted.toStdString();
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xE2 && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0x80
            && static_cast<unsigned char>(bytes[i + 2]) == 0xA6) {
            out += "...";
            i += 2;
            continue;
        }
        if (b >= 33 && b <= 126)
            out += static_cast<char>(b);
    }
    while (out.size() >= 2 && aiIsQuoteMark(out.front()) && aiIsQuoteMark(out.back()))
        out = out.substr(1, out.size() - 2);
    return juce::String(out);
}

std::optional<Provider> keyOwner(const juce::String& key)
{
    if (key.length() >= 7 && key.startsWith(kAnthropicPrefix))
        return Provider::anthropic;
    if (key.length() < 3)
        return std::nullopt;
    if (key.startsWith(kOpenAiPrefix))
        return Provider::openai;
    if (key.length() >= 4 && key.startsWith(kGooglePrefix))
        return Provider::gemini;
    return std::nullopt;
}

juce::String keyProblem(Provider provider, const juce::String& pasted)
{
    const juce::String k = cleanKey(pasted);
    if (k.isEmpty())
        return {};
    const juce::String name = providerName(provider);
    const auto owner = keyOwner(k);
    if (!owner || *owner == provider) {
        if (k.contains("...") || k.contains("**"))
            return "The " + name
                + " key box holds the shortened copy a key page shows (with \"...\" or \"***\" in it), not the key. "
                  "Make a new key with GET A KEY and paste it the moment it appears.";
        return {};
    }
    const juce::String other = providerName(*owner);
    return "The " + name + " box holds a " + other + " key (" + k.substring(0, 4) + juce::String::fromUTF8("\u2026")
        + "). Press " + other + ", or paste your " + name + " key (" + juce::String::fromUTF8(keyHint(provider)) + ").";
}

// ---- the settings --------------------------------------------------------------------------

AiConfig::AiConfig()
{
    load();
}

int AiConfig::index(Provider p)
{
    return aiValidProvider(p) ? static_cast<int>(p) : 0;
}

juce::File AiConfig::file()
{
    return supportFolder().getChildFile("ai.json");
}

void AiConfig::load()
{
    const juce::var root = aiReadFile();
    if (!root.isObject() || root.isArray())
        return;
    const juce::String word = root.hasProperty("provider") ? root["provider"].toString() : juce::String("openai");
    if (const auto p = providerFromWord(word))
        provider = *p;
    for (auto p : kAiProviders) {
        const juce::String w = providerWord(p);
        const juce::String legacy
            = root.hasProperty(w + "_model") ? root[juce::Identifier(w + "_model")].toString() : juce::String();
        const juce::Identifier tagger(w + "_tagger_model");
        const juce::Identifier producer(w + "_producer_model");
        models[static_cast<size_t>(index(p) * 2)] = root.hasProperty(tagger) ? root[tagger].toString() : legacy;
        models[static_cast<size_t>(index(p) * 2 + 1)]
            = root.hasProperty(producer) ? root[producer].toString() : juce::String();
    }
    avoid_repeats = root.hasProperty("avoid_repeats") ? static_cast<bool>(root["avoid_repeats"]) : false;
}

void AiConfig::save() const
{
    auto* object = new juce::DynamicObject();
    juce::var out(object);
    object->setProperty("provider", juce::String(providerWord(provider)));
    for (auto p : kAiProviders) {
        const juce::String w = providerWord(p);
        object->setProperty(w + "_tagger_model", models[static_cast<size_t>(index(p) * 2)]);
        object->setProperty(w + "_producer_model", models[static_cast<size_t>(index(p) * 2 + 1)]);
    }
    object->setProperty("avoid_repeats", avoid_repeats);
    // A legacy key leaves the file only once the Secret Service confirmed that it holds this
    // object's key of that provider; until then the entry may be the only copy of the key.
    const juce::var old = aiReadFile();
    if (old.isObject() && !old.isArray()) {
        for (auto p : kAiProviders) {
            const size_t i = static_cast<size_t>(index(p));
            if (keyLoaded[i] && keyInService[i])
                continue;
            const juce::Identifier name(aiLegacyKeyName(p));
            if (old.hasProperty(name) && old[name].toString().trim().isNotEmpty())
                object->setProperty(name, old[name]);
        }
    }
    const juce::String text = juce::JSON::toString(out, false);
    if (!writePrivateWhole(file(), text.replace("\r\n", "\n").replace("\n", "\r\n")))
        return;
}

juce::String AiConfig::modelFor(Job job) const
{
    const juce::String chosen = storedModel(provider, job).trim();
    return chosen.isNotEmpty() ? chosen : juce::String(defaultModel(provider, job));
}

const juce::String& AiConfig::storedModel(Provider p, Job job) const
{
    return models[static_cast<size_t>(index(p) * 2 + (job == Job::producer ? 1 : 0))];
}

void AiConfig::setModel(Job job, const juce::String& id)
{
    const juce::String trimmed = id.trim();
    auto& slot = models[static_cast<size_t>(index(provider) * 2 + (job == Job::producer ? 1 : 0))];
    slot = trimmed == juce::String(defaultModel(provider, job)) ? juce::String() : trimmed;
    save();
}

const juce::String& AiConfig::key(Provider p) const
{
    return keys[static_cast<size_t>(index(p))];
}

void AiConfig::loadKey(Provider p) const
{
    const size_t i = static_cast<size_t>(index(p));
    if (keyLoaded[i])
        return;
    keyLoaded[i] = true;
    const juce::String word = providerWord(p);
    keys[i] = keychain::load(word);
    const juce::var root = aiReadFile();
    const juce::Identifier name(aiLegacyKeyName(p));
    const juce::String legacy
        = root.isObject() && !root.isArray() && root.hasProperty(name) ? root[name].toString().trim() : juce::String();
    if (keys[i].isNotEmpty()) {
        keyInService[i] = true;
        // The keyring's key wins; an older copy left in the file goes now.
        if (legacy.isNotEmpty())
            save();
        return;
    }
    if (legacy.isEmpty())
        return;
    keys[i] = legacy;
    if (keychain::put(word, legacy) == keychain::Stored::confirmed) {
        keyInService[i] = true;
        save();
        diag::log("ai keys: moved the " + juce::String(providerName(p)) + " key from ai.json to the keyring");
    } else {
        diag::log("ai keys: the keyring did not take the " + juce::String(providerName(p))
            + " key of ai.json; it stays there");
    }
}

bool AiConfig::setKey(Provider p, const juce::String& key)
{
    const size_t i = static_cast<size_t>(index(p));
    const juce::String k = cleanKey(key);
    if (keyLoaded[i] && keys[i] == k)
        return true;
    keys[i] = k;
    keyLoaded[i] = true;
    const auto stored = keychain::put(providerWord(p), k);
    keyInService[i] = stored == keychain::Stored::confirmed;
    save();
    return stored != keychain::Stored::refused;
}

void AiConfig::migrateLegacyKeys()
{
    const juce::var root = aiReadFile();
    if (!root.isObject() || root.isArray())
        return;
    bool any = false;
    for (auto p : kAiProviders) {
        const juce::Identifier name(aiLegacyKeyName(p));
        if (root.hasProperty(name) && root[name].toString().trim().isNotEmpty())
            any = true;
    }
    if (!any)
        return;
    AiConfig config;
    for (auto p : kAiProviders)
        config.loadKey(p);
}

} // namespace jorv::ui
