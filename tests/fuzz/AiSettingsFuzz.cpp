// The AI settings file, "ai.json", on any bytes, read the way every AiConfig reads it: the
// reader returns; the provider is one of the three; every job has a model to ask for; and
// what was read, saved, is read back the same (provider, each provider's chosen models and
// the create option).
#include "services/ai/AiConfig.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    jorv::fuzz::privateHome();
    jorv::fuzz::putFile(AiConfig::file(), data, size);

    const AiConfig config;
    require(providerFromWord(providerWord(config.provider)) == config.provider, "one of the three providers");
    for (const Job job : {Job::tagger, Job::producer})
        require(config.modelFor(job).isNotEmpty(), "every job has a model");

    config.save();
    const AiConfig again;
    require(again.provider == config.provider, "the provider reads back");
    require(again.avoid_repeats == config.avoid_repeats, "the create option reads back");
    for (const Provider p : {Provider::openai, Provider::anthropic, Provider::gemini})
        for (const Job job : {Job::tagger, Job::producer})
            require(again.storedModel(p, job) == config.storedModel(p, job), "every chosen model reads back");
    return 0;
}
