#pragma once
// Gathers the facts of the start-up report from the platform layer.
#include "app/StartupReport.h"

namespace tessel {

StartupFacts GatherStartupFacts();

}  // namespace tessel
