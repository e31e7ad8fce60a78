#pragma once
// What the key-frame and audio exports carry themselves.
#include <memory>

class AudioDeviceSelector;
class ITrack;

namespace QvBindings {

// Null for an empty pointer, else a new shared handle holding one more reference.
std::shared_ptr<ITrack>* NewTrackHandle(std::shared_ptr<ITrack> track);
void* CurrentInputDevice(const AudioDeviceSelector& selector);

}  // namespace QvBindings
