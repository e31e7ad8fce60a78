/*
 * Keeps camera key frames in a map ordered by time, blends between them and applies the result to
 * the camera, the world transform and the octree driver. Edits change the map first and then store
 * the whole track again through Save, which does nothing until InjectDB has supplied a database.
 * Playback and the indicators both go through GetValueAt, so what is drawn matches what is
 * applied.
 */
#include "keyframes/cameratrack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "volume/octreedriver/octreedriver.h"
#include "keyframes/keyframeplacement.h"
#include "keyframes/trackstore.h"
#include "keyframes/viewindicator.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// These names are the keys in project databases; with another k_key, tracks already stored would
// no longer be found. The old key is only deleted, never read.
constexpr const char* k_key = "cameraValueTrack";
constexpr const char* k_oldKey = "cameraTrack";
// time, 16 floats, duration
constexpr uint64_t k_storedFrameSize = 4 + 16 * 4 + 4;

// Eight floats per record, the quaternion as x, y, z, w. ReadRecord must keep the same order, and
// a change in length must also reach k_storedFrameSize.
void WriteRecord(KeyFrames::StoreWriter& out, const KeyFrames::TransformRecord& r) {
    for (int i = 0; i < 3; ++i) out.Float(r.position[i]);
    out.Float(r.rotation.x);
    out.Float(r.rotation.y);
    out.Float(r.rotation.z);
    out.Float(r.rotation.w);
    out.Float(r.scale);
}

// The && chain reads strictly left to right and stops at the first missing float, which leaves the
// record partly filled.
bool ReadRecord(KeyFrames::StoreReader& in, KeyFrames::TransformRecord& r) {
    return in.Float(r.position.x) && in.Float(r.position.y) && in.Float(r.position.z) && in.Float(r.rotation.x) &&
           in.Float(r.rotation.y) && in.Float(r.rotation.z) && in.Float(r.rotation.w) && in.Float(r.scale);
}

}  // namespace

// Only a reference is kept, so the services must outlive the track.
CameraTrack::CameraTrack(const KeyFrameServices& services) : m_services(services) {}

// A key frame takes 4 + 64 + 4 = 72 bytes, so two of them behind the count give 4 + 2 * 72 = 148
// bytes.
std::string CameraTrack::Serialize(const std::map<int, KeyFrame>& frames) {
    KeyFrames::StoreWriter out;
    out.Int(int32_t(frames.size()));
    for (const auto& [time, frame] : frames) {
        out.Int(time);
        WriteRecord(out, frame.pose[0]);
        WriteRecord(out, frame.pose[1]);
        out.Int(frame.duration);
    }
    return out.Take();
}

bool CameraTrack::Deserialize(const std::string& bytes, std::map<int, KeyFrame>& frames) {
    KeyFrames::StoreReader in(bytes);
    int32_t count = 0;
    if (!in.Int(count) || !in.HoldsRecords(count, k_storedFrameSize)) return false;
    // Reading goes into a local map, so bytes that end early leave the caller's frames as they
    // were. If a time occurs twice, the later record wins.
    std::map<int, KeyFrame> read;
    for (int32_t i = 0; i < count; ++i) {
        int32_t time = 0;
        KeyFrame frame;
        if (!in.Int(time) || !ReadRecord(in, frame.pose[0]) || !ReadRecord(in, frame.pose[1]) ||
            !in.Int(frame.duration))
            return false;
        read[time] = frame;
    }
    frames = std::move(read);
    return true;
}

// Replaces the frames in memory with the stored ones. Damaged bytes are logged and not deleted
// here; the next edit stores over them.
void CameraTrack::InjectDB(ProjectIO::DBAccessor database) {
    m_database = std::move(database);
    m_database.Delete(k_oldKey);
    m_frames.clear();
    std::string bytes;
    if (KeyFrames::LoadTrackBytes(m_database, k_key, bytes) && !Deserialize(bytes, m_frames)) {
        Print(LogError, "The stored camera key frames are damaged; the camera track starts empty");
        m_frames.clear();
    }
    m_hasDatabase = true;
}

void CameraTrack::Save() {
    if (m_hasDatabase) KeyFrames::StoreTrackBytes(m_database, k_key, Serialize(m_frames));
}

// Takes position and rotation from the matrix and drops its scale, storing 1. Only the first
// record is filled; the second keeps its default, yet it is stored and blended along with the
// first.
void CameraTrack::AddKeyFrame(int time, int duration, const glm::mat4& m) {
    KeyFrames::Pose pose;
    pose[0].position = glm::vec3(m[3]);
    pose[0].rotation = KeyFrames::QuatOfMatrix(m);
    pose[0].scale = 1.0f;
    KeyFrames::AddOrUpdate(m_frames, time, duration, pose,
                           [](KeyFrame& frame, const KeyFrames::Pose& value) { frame.pose = value; });
    Save();
}

// Saves whether or not a frame was moved.
bool CameraTrack::MoveKeyFrame(int from, int to, int duration) {
    const bool moved = KeyFrames::MoveFrame(m_frames, from, to, duration);
    Save();
    return moved;
}

// Removes the stored entry altogether, whereas deleting the last key frame one by one stores a
// track with count 0.
void CameraTrack::Clear() {
    m_frames.clear();
    if (m_hasDatabase) m_database.Delete(k_key);
}

void CameraTrack::DeleteKeyFrame(int time) {
    KeyFrames::DeleteFrame(m_frames, time);
    Save();
}

int CameraTrack::GetEndTime() { return KeyFrames::EndTime(m_frames); }

std::pair<int, int> CameraTrack::GetKeyFrameAt(int time) { return KeyFrames::KeyFrameAt(m_frames, time); }

std::map<int, int> CameraTrack::GetKeyFrameTimes() { return KeyFrames::Times(m_frames); }
void CameraTrack::GetKeyFrames(std::vector<std::pair<int, int>>& out) { KeyFrames::Times(m_frames, out); }

KeyFrames::Pose CameraTrack::GetValueAt(int x) const {
    if (m_frames.empty()) return KeyFrames::Pose();
    std::map<int, KeyFrame>::const_iterator previous, next;
    if (KeyFrames::InTransition(m_frames, x, previous, next)) {
        // The pose is held for the key's duration, and the blend starts where that ends. With a
        // key at 0 lasting 1000 and the next at 3000, time 2000 gives (2000 - 1000) / (3000 -
        // 1000) = 0.5.
        const int e = previous->first + previous->second.duration;
        const float u = float(x - e) / float(next->first - e);
        return KeyFrames::BlendPoses(previous->second.pose, next->second.pose, u);
    }
    // Outside a transition the previous key's pose holds; with no previous key, the first one to
    // come is used.
    return previous != m_frames.end() ? previous->second.pose : next->second.pose;
}

// Without a virtual display, or with the screen saver on, the view itself is moved: the screen
// saver places the camera, otherwise the world is offset instead. With a virtual display and no
// screen saver, only the fake head position below changes.
void CameraTrack::ApplyAt(int time) {
    const KeyFrames::Pose value = GetValueAt(time);
    const glm::quat q = value[0].rotation;
    const glm::vec3 position = value[0].position;
    const bool screenSaver = KeyFrameServices::Ask(m_services.isScreenSaverOn);
    if (!KeyFrameServices::Ask(m_services.shouldUseVirtualDisplay) || screenSaver) {
        const glm::vec3 forward = KeyFrames::ForwardOf(q);
        KZ::Camera* camera = KeyFrameServices::Ask(m_services.camera);
        KZ::VRWorldTransform* world = KeyFrameServices::Ask(m_services.worldTransform);
        if (camera) camera->SetDirection(forward);
        // A vertical view gives no yaw: the world keeps its rotation then.
        if (world && (forward.x != 0.0f || forward.y != 0.0f)) world->SetRotation(std::atan2(forward.y, forward.x));
        if (screenSaver) {
            if (camera) camera->SetPosition(position);
        } else if (world) {
            world->SetOffset(position);
        }
    }
    // Done in every display mode, so the octree driver follows the path even when the camera and
    // world are left alone.
    if (VoxelProject* project = KeyFrameServices::Ask(m_services.currentProject))
        project->GetOctreeDriver().SetFakeHeadPosition(position);
}

// Key frames are drawn in white and numbered from 1 in time order, so a label shifts when an
// earlier key is added or removed. The pose at `time` follows in red without a label.
void CameraTrack::DrawIndicators(int time) {
    int number = 1;
    for (const auto& [t, frame] : m_frames) {
        const KeyFrames::Pose value = GetValueAt(t);
        char label[24];
        snprintf(label, sizeof(label), " %d ", number++);
        KeyFrames::DrawViewIndicator(m_services, value[0].position, value[0].rotation, glm::ivec3(255, 255, 255), label);
    }
    if (m_frames.empty()) return;
    const KeyFrames::Pose value = GetValueAt(time);
    KeyFrames::DrawViewIndicator(m_services, value[0].position, value[0].rotation, glm::ivec3(200, 0, 0), "");
}
