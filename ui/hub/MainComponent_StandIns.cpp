// Operations of the main window that belong to panels not built yet. Each does nothing (or
// the least its callers rely on) until the work that builds its panel replaces it with the
// feature file named above its group; docs/ARCHITECTURE.md lists them under "Stand-ins".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

// ---- Sharing (MainComponent_Share) ----

void MainComponent::openShare(int, int) { }
void MainComponent::closeShare() { }


