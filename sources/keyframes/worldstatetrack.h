#pragma once
// Track 1: the user's key-frame animation. Each key frame is a whole snapshot of the shared
// world state; applying the track writes the state of a time into the session's world state,
// blending two snapshots between key frames. Stored with the project under
// "worldStateTrack".
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "keyframes/itrack.h"
#include "keyframes/keyframeservices.h"
#include "statesync/worldstate.h"

namespace Json {
class Value;
}

// The manager's flags the world-state track reads and clears.
struct KeyFrameFlags {
    bool isCapturing = false;
    bool usePreviousCamera = false;
};

class WorldStateTrack : public ITrack {
public:
    struct KeyFrame {
        StateSync::WorldState state;
        int duration = 0;
    };
    struct ViewPose {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    WorldStateTrack(const KeyFrameServices& services, KeyFrameFlags& flags);

    void InjectDB(ProjectIO::DBAccessor database) override;
    using ITrack::AddKeyFrame;
    void AddKeyFrame(int time, int duration, bool takeLiveView) override;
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

    bool HasRotationAt(int time) const;
    // The state at a time: a copy of a key frame's snapshot, or the blend in a transition;
    // an empty (never reset) state on an empty track.
    StateSync::WorldState GetStateAt(int time) const;
    // The head transform of the state at a time, without building the whole state.
    glm::mat4 GetHeadTransformAt(int time) const;
    const std::vector<ViewPose>& GetIndicatorPoses() const { return m_indicators; }

    // The blend of A (valid at a) and B (valid at b) at c, a < c < b.
    static StateSync::WorldState BlendStates(const StateSync::WorldState& A, int a, const StateSync::WorldState& B,
                                             int b, int c);
    // The same blend written over R's global block and sections (R's other blocks stay).
    static void BlendInto(const StateSync::WorldState& A, int a, const StateSync::WorldState& B, int b, int c,
                          StateSync::WorldState& R);
    static Json::Value BlendShaderUniforms(const std::string& a, const std::string& b, float s);
    static float Smoothstep(int a, int b, int c);

    // The stored form; reading refuses (false, map untouched) what the bytes do not hold.
    static std::string Serialize(const std::map<int, KeyFrame>& frames);
    static bool Deserialize(const std::string& bytes, std::map<int, KeyFrame>& frames);

private:
    void Save();
    void RebuildIndicators(int time);
    // The state at a time written over the target's global block and sections.
    void WriteStateAt(int time, StateSync::WorldState& target) const;
    static const StateSync::WorldState& ResetState();
    static ViewPose PoseOf(const glm::mat4& head);

    const KeyFrameServices& m_services;
    KeyFrameFlags& m_flags;
    std::map<int, KeyFrame> m_frames;
    std::vector<ViewPose> m_indicators;
    ViewPose m_currentPose;
    int m_cachedTime = 0;
};
