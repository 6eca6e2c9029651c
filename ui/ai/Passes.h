// The background passes of the AI services: the kind pass, the hearing pass and the master
// player's listener.
#pragma once

#include "ui/ai/HearPass.h"
#include "ui/ai/KindPass.h"
#include "ui/ai/MasterListen.h"
