#pragma once
// What the voice recorder tool reaches of the session; each getter is asked at each use and
// may give null, and the tool then leaves that part out.
#include <functional>

class AudioRecorder;
class GeometryRenderer;
namespace KZ {
class EventManager;
class VRWorldTransform;
}  // namespace KZ

struct VoiceRecorderToolServices {
    std::function<AudioRecorder*()> recorder;
    std::function<int()> amplitude;
    std::function<KZ::EventManager*()> events;
    std::function<GeometryRenderer*()> geometry;
    std::function<const KZ::VRWorldTransform*()> world;
};
