#include "bindings/mediaexports.h"

#include "audio/audiodeviceselector.h"
#include "bindings/handlecheck.h"
#include "keyframes/itrack.h"

namespace QvBindings {

std::shared_ptr<ITrack>* NewTrackHandle(std::shared_ptr<ITrack> track) {
    if (!track) return nullptr;
    auto* handle = new std::shared_ptr<ITrack>(std::move(track));
    AdoptHandle(handle);
    return handle;
}

void* CurrentInputDevice(const AudioDeviceSelector& selector) {
    return reinterpret_cast<void*>(selector.GetCurrentInputDevice());
}

}  // namespace QvBindings
