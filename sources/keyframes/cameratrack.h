#pragma once
// Track 0: the camera path of the introduction sequence, key frames of camera poses
// interpolated linearly. It is stored in a project database only once one is injected, which
// the key-frame manager never does.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "keyframes/itrack.h"
#include "keyframes/keyframeservices.h"
#include "keyframes/transformrecord.h"

class CameraTrack : public ITrack {
public:
    struct KeyFrame {
        KeyFrames::Pose pose;
        int duration = 0;
    };

    explicit CameraTrack(const KeyFrameServices& services);

    void InjectDB(ProjectIO::DBAccessor database) override;
    void AddKeyFrame(int time, int duration, const glm::mat4& pose) override;
    using ITrack::AddKeyFrame;
    bool MoveKeyFrame(int from, int to, int duration) override;
    void Clear() override;
    void DeleteKeyFrame(int time) override;
    void DrawIndicators(int time) override;
    void ApplyAt(int time) override;
    int GetEndTime() override;
    std::pair<int, int> GetKeyFrameAt(int time) override;
    std::map<int, int> GetKeyFrameTimes() override;
    void GetKeyFrames(std::vector<std::pair<int, int>>& out) override;
    int GetFirstKeyFrameTime() override { return m_frames.empty() ? -1 : m_frames.begin()->first; }

    // The interpolated pose at a time (both records at the identity on an empty track).
    KeyFrames::Pose GetValueAt(int time) const;

    // The stored form: count, then per key frame time, 16 floats, duration. Reading refuses
    // (false, map untouched) a count or length that the bytes do not hold.
    static std::string Serialize(const std::map<int, KeyFrame>& frames);
    static bool Deserialize(const std::string& bytes, std::map<int, KeyFrame>& frames);

private:
    void Save();

    const KeyFrameServices& m_services;
    std::map<int, KeyFrame> m_frames;
    bool m_hasDatabase = false;
};
