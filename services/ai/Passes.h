// The background passes of the AI services: the kind pass, the hearing pass and the master
// player's listener.
#pragma once

#include "services/ai/HearPass.h"
#include "services/ai/KindPass.h"
#include "services/ai/MasterListen.h"
