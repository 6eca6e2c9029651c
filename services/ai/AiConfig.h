// The AI settings: which chat-model service the program talks to, which model it asks for
// each kind of work, one option of the create flow, and the user's API keys.
//
// The settings live in "ai.json" in the support folder (one JSON object, CR LF line ends,
// mode 0600 from the moment the file is made). The keys never go into that file: they live
// in the Secret Service (services/ai/Keychain.h). Keys that older versions left in "ai.json" under
// "<provider>_key" are carried over on every save until the Secret Service has confirmed that
// it holds them; only then does the entry leave the file.
//
// An AiConfig is a plain value: every user constructs its own, which reads "ai.json" at once;
// objects share nothing, and what one saves the next one constructed reads. Message thread
// (the producer and the tagger copy what they need when they start).
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <span>

namespace jorv::ui {

enum class Provider : int { openai = 0, anthropic = 1, gemini = 2 };
enum class Job : int { tagger = 0, producer = 1 };

inline constexpr int kProviderCount = 3;

// "openai", "anthropic", "gemini": the word in files and keychain accounts. Any value other
// than anthropic and gemini gives "openai".
const char* providerWord(Provider provider);
// The provider whose word is exactly `word` (case-sensitive); none for any other text.
std::optional<Provider> providerFromWord(const juce::String& word);

// The display names used in every message and label that names a service.
inline constexpr std::array<const char*, 3> kProviderNames {"OpenAI", "Claude", "Gemini"};
// The display name of any value: "?" outside the three.
const char* providerName(Provider provider);

// The form of each provider's keys, drawn at the key field and quoted by the messages: the
// provider's key prefix and an ellipsis.
inline constexpr std::array<const char*, 3> kKeyHints {"sk-proj-\u2026", "sk-ant-\u2026", "AIza\u2026"};
// The hint of any value: empty outside the three.
const char* keyHint(Provider provider);

struct ModelInfo {
    const char* id;
    const char* note;
    bool idCheck; // released only to accounts that have passed an identity check
};

// The built-in model table, grouped by provider in Provider order (5, 4 and 4 rows).
extern const std::array<ModelInfo, 13> kModelTable;

// One provider's rows in table order; none for a value outside the three.
std::span<const ModelInfo> modelsFor(Provider provider);

// The model a provider uses for a job when none is chosen; "" outside the three.
const char* defaultModel(Provider provider, Job job);

// A pasted key cleaned of everything but printable ASCII (the typographic ellipsis becomes
// "..."), then stripped of quote marks that wrap it.
juce::String cleanKey(const juce::String& pasted);
// The provider whose key form this is, or none.
std::optional<Provider> keyOwner(const juce::String& key);
// A sentence for the user when the pasted key cannot be the provider's key (another
// provider's key, or the shortened copy a key page shows); empty when it looks right or is
// empty.
juce::String keyProblem(Provider provider, const juce::String& pasted);

class AiConfig {
public:
    // Defaults, then load().
    AiConfig();

    // Reads "ai.json"; a missing or malformed file leaves the defaults.
    void load();
    // Replaces "ai.json" whole (made 0600 before anything is written); failures are silent.
    void save() const;

    // The model id to send for the job with the current provider: the chosen one, trimmed,
    // or the default.
    juce::String modelFor(Job job) const;
    // The chosen model of `job` for the current provider ("" follows the default); saves.
    void setModel(Job job, const juce::String& id);
    // The stored model text of a provider and job, as read ("" = default).
    const juce::String& storedModel(Provider provider, Job job) const;

    // Makes sure keys[provider] is filled: from the Secret Service, else from a legacy entry
    // of "ai.json", which is then handed to the Secret Service and leaves the file only once
    // the service confirmed it holds it.
    void loadKey(Provider provider) const;
    // Cleans and stores the key: one replacing step in the Secret Service; an empty key
    // removes it. False when the Secret Service did not take it (the key stays cached for
    // this run). Saves.
    bool setKey(Provider provider, const juce::String& key);
    // The cached key of a provider ("" until loadKey or setKey).
    const juce::String& key(Provider provider) const;

    // Moves the legacy keys of "ai.json" into the Secret Service (start-up).
    static void migrateLegacyKeys();

    // "ai.json" in the support folder.
    static juce::File file();

    Provider provider = Provider::openai;
    bool avoid_repeats = false;

private:
    static int index(Provider p);

    std::array<juce::String, 6> models; // provider-major, then job
    mutable std::array<juce::String, 3> keys;
    mutable std::array<bool, 3> keyLoaded {};
    // The Secret Service confirmed it holds this object's key of the provider (or removed it
    // on purpose): only then may a legacy "_key" entry leave "ai.json".
    mutable std::array<bool, 3> keyInService {};
};

} // namespace jorv::ui
