/*
 * Hands the host a track slot and the current input device as plain pointers.
 */
#include "bindings/mediaexports.h"

#include "audio/audiodeviceselector.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"

namespace QvBindings {

std::shared_ptr<ITrack>* TrackHandle(const KeyFrameManager& manager, int track) {
    // The handle points at the manager's own slot, so no reference is added and it must not
    // outlive that slot.
    return const_cast<std::shared_ptr<ITrack>*>(manager.GetKeyFrameTrackSlot(track));
}

void* CurrentInputDevice(const AudioDeviceSelector& selector) {
    return reinterpret_cast<void*>(selector.GetCurrentInputDevice());
}

}  // namespace QvBindings
