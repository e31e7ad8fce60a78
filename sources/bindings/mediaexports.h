#pragma once
// What the key-frame and audio exports carry themselves.
#include <memory>

class AudioDeviceSelector;
class ITrack;
class KeyFrameManager;

namespace QvBindings {

// The manager's own shared pointer of the track; null for a track it does not have.
std::shared_ptr<ITrack>* TrackHandle(const KeyFrameManager& manager, int track);
void* CurrentInputDevice(const AudioDeviceSelector& selector);

}  // namespace QvBindings
