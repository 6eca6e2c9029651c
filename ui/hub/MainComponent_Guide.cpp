// The first-run guide. Standing in until the project lifecycle builds it.
#include "ui/hub/MainComponent.h"

void MainComponent::buildGuide() { }
void MainComponent::startGuide(int) { }
