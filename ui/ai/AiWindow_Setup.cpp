// The AI SETUP block: the owner check, the provider, the models and the key.
#include "ui/ai/AiPanel.h"

namespace jorv::ui {

void AiPanel::requestUnlock() { }
void AiPanel::revealKey() { }
void AiPanel::applyProvider(Provider) { }
Provider AiPanel::commitKeyField()
{
    return config.provider;
}
void AiPanel::pickModel(Job) { }
void AiPanel::applySetup() { }

} // namespace jorv::ui
