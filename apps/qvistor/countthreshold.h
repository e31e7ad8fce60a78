#pragma once
// The threshold `auto-count` counts with when none is given: the engine's automatic
// threshold (the split its Auto Threshold finds in the histogram of the drawn data), found
// here in the histogram of the project's coarsest block, which shows the whole volume.
#include <string>

#include "kzframework/kzresult.h"

namespace ProjectIO {
class Project;
}

namespace QvApp {

// The threshold of `channel` as a fraction of the sample range (above 0, at most 1), or the
// reason when the coarsest block could not be read or holds nothing but zeros.
KZ::Result<float> AutomaticCountThreshold(ProjectIO::Project& store, int channel);

}  // namespace QvApp
