/*
 * Supplies the fallback for both key-frame additions: a track that overrides neither logs an error
 * and adds nothing.
 */
#include "keyframes/itrack.h"

#include "kzframework/kzassert.h"

namespace {

void ReportNotImplemented() {
    Print(LogError, "Attempt to use not implemented keyframe addition.");
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

}  // namespace

void ITrack::AddKeyFrame(int, int, const glm::mat4&) { ReportNotImplemented(); }

void ITrack::AddKeyFrame(int, int, bool) { ReportNotImplemented(); }
