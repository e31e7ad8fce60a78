// Key frames and the session's sound as the host drives them: the key-frame manager with its
// two tracks (0 camera, 1 world state; a track crosses as a shared handle), the spatial audio
// scene with its captured-audio block and the device selector.
%{
#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "bindings/coreadapters.h"
#include "bindings/mediaexports.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
%}

%nodefaultctor KeyFrameManager;
class KeyFrameManager {
public:
    ~KeyFrameManager();
    void Update(float seconds);
    void InjectDB(ProjectIO::DBAccessor database);
    void SaveStrideAndFoveation(VoxelProject* project);
    void SetTime(int time, bool apply);
    int GetTime();
    int GetLastTime() const;
    int GetEndTime();
    int GetTotalTime() const;
    void JumpTimeToKeyFrame(int track, bool forward);
    std::pair< int,int > GetKeyFrameTime(int track);
    void SetTimeAndMoveKeyFrame(int track, int newTime);
    void DeleteCurrentKeyFrame(int track);
    void DeleteAllKeyFrames();
    void ResetUserKeyFrames();
    void ResetCameraTransformation();
    std::pair< bool,bool > GetAreMenusDirty() const;
    void SetAreMenusDirty(bool first, bool second);
    glm::vec3 GetRotationDirection() const;
    void SetShowRotationHandle(bool show);
    bool GetIsCapturing();
    void SetIsCapturing(bool capturing);
    bool GetPlayIntroSequence();
    void SetPlayIntroSequence(bool play);
    bool GetPlayKeyFrameSequence();
    void SetPlayKeyFrameSequence(bool play);
    bool GetShouldStartCapture() const;
    void SetShouldStartCapture(bool start);
    bool GetShowIndicators() const;
    void SetShowIndicators(bool show);
    bool GetUsePrevCamera() const;
    void SetUsePrevCamera(bool use);
};
%extend KeyFrameManager {
    KeyFrameManager(Core* core) { return QvBindings::NewKeyFrameManager(core); }
    // The manager's own shared handle of track 0 (camera) or 1 (world state), the same at every
    // call and valid while the manager lives (the host deletes none: no export does); null for
    // any other number.
    std::shared_ptr< ITrack >* GetKeyFrameTrack(int track) { return QvBindings::TrackHandle(*$self, track); }
}

// A selector the host makes opens the configured devices.
class AudioDeviceSelector {
public:
    AudioDeviceSelector();
    ~AudioDeviceSelector();
    std::vector< std::string > GetAvailableInputDeviceNames() const;
    std::vector< std::string > GetAvailableOutputDeviceNames() const;
    std::string GetCurrentInputDeviceName() const;
    std::string GetCurrentOutputDeviceName() const;
    std::string GetDefaultInputDeviceName() const;
    std::string GetDefaultOutputDeviceName() const;
    bool GetIsContextDirty() const;
    void SetIsContextDirty(bool dirty);
    bool SetInputDevice(const std::string& name);
    bool SetOutputDevice(const std::string& name);
};
%extend AudioDeviceSelector {
    // The open capture device and output context, as opaque addresses.
    void* GetCurrentInputDevice() { return QvBindings::CurrentInputDevice(*$self); }
    void* GetCurrentOutputContext() { return $self->GetCurrentOutputContext(); }
}

%nodefaultctor AudioScene;
class AudioScene {
public:
    ~AudioScene();
    int GetCaptureAmplitude() const;
    unsigned int GetUserAmplitude(int slot) const;
    float GetUserGain(int slot) const;
    void SetUserGain(int slot, float gain);
    void SetListenerPosition(const glm::vec3& position);
    void SetListenerOrientation(const glm::vec3& forward, const glm::vec3& up);
    void SetUseSpatialAudio(bool spatial);
    void Update(float seconds);
    struct AudioBuffer {
        short buffer[1354];
        double timestamp;
    };
};
%extend AudioScene {
    AudioScene(Core* core) { return QvBindings::NewAudioScene(core); }
    AudioDeviceSelector* GetDeviceSelector() { return $self->GetDeviceSelector().get(); }
    // Non-zero: the tone of a user leaving.
    void QueueTone(int leaving) { $self->QueueTone(leaving != 0); }
}
