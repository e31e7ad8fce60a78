#pragma once
// What the open project and its session offer the decorations: the write guards, the shared
// lists of a session and the project's scale. Every answer defaults to "nothing there", which
// is what a manager outside a running session works with.
#include <vector>

#include "projectfileio/annotationrecords.h"

class DecorationHost {
public:
    virtual ~DecorationHost() = default;

    virtual ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() { return {}; }
    // The whole lists, after every change.
    virtual void PublishArrows(const std::vector<ProjectIO::ArrowRecord>& arrows) {}
    virtual void PublishBoxes(const std::vector<ProjectIO::BoxRecord>& boxes) {}
    // False unless the world state holds applied state. Each flag says whether its section
    // could be read (an empty section reads as an empty list); a list that could not be
    // read is left to the caller's judgement.
    virtual bool ReadAppliedDecorations(std::vector<ProjectIO::ArrowRecord>& arrows, bool& hasArrows,
                                        std::vector<ProjectIO::BoxRecord>& boxes, bool& hasBoxes) {
        return false;
    }
};
