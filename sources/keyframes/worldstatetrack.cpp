/*
 * Keeps snapshots of the world state by key time, stores them in the project database and plays
 * them back into the live session. InjectDB loads a project's frames, and the editing methods
 * change them and update the store. DrawIndicators draws the recorded views and applies the state
 * when the time differs from m_cachedTime, the time it last drew. Setting m_cachedTime to -1
 * therefore makes a draw at another time rebuild and apply again. Between two key frames the
 * values are blended; otherwise a snapshot is used as it is.
 */
#include "keyframes/worldstatetrack.h"

#include <cmath>
#include <memory>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/octreedriver.h"
#include "keyframes/globalstaterecord.h"
#include "keyframes/keyframeplacement.h"
#include "keyframes/trackstore.h"
#include "keyframes/transformrecord.h"
#include "keyframes/viewindicator.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/cutplanemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalblock.h"

namespace {

namespace G = StateSync::Global;

// Part of the stored form: under another name, animations already saved would no longer be found.
constexpr const char* k_key = "worldStateTrack";
// time, a version-1 record, an empty section blob (version 0 and its length), duration
constexpr uint64_t k_minimumStoredFrame = 4 + 6556 + 16 + 4;

// A growable file in memory lets the section table functions, which work on file handles, write to
// and read from plain bytes.
KZ::FileHandle MemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

}  // namespace

WorldStateTrack::WorldStateTrack(const KeyFrameServices& services, KeyFrameFlags& flags)
    : m_services(services), m_flags(flags) {}

// ---- stored form ---------------------------------------------------------------------------

std::string WorldStateTrack::Serialize(const std::map<int, KeyFrame>& frames) {
    // The order is the count, then for each frame its time, global state, section blob and
    // duration. Deserialize reads the same order, so the two must change together.
    KeyFrames::StoreWriter out;
    out.Int(int32_t(frames.size()));
    for (const auto& [time, frame] : frames) {
        out.Int(time);
        KeyFrames::WriteGlobalState(out, frame.state);
        KZ::FileHandle blob = MemoryFile();
        StateSync::WriteSectionTable(blob, frame.state.GetSections());
        if (blob.GetSize()) out.Bytes(blob.GetPointerConst(), blob.GetSize());
        out.Int(frame.duration);
    }
    return out.Take();
}

// Frames are collected in a local map and handed over after the last one has been read, so a
// failure leaves the caller's map as it was. If a time occurs twice, the later record replaces the
// earlier.
bool WorldStateTrack::Deserialize(const std::string& bytes, std::map<int, KeyFrame>& frames) {
    KeyFrames::StoreReader in(bytes);
    int32_t count = 0;
    // The smallest frame is 4 + 6556 + 16 + 4 = 6580 bytes, so 13160 bytes after the count allow
    // at most 2 frames. A larger or negative count is refused before the loop starts.
    if (!in.Int(count) || !in.HoldsRecords(count, k_minimumStoredFrame)) {
        Print(LogError, "Stored world-state key frames: a count of %d does not fit in %llu bytes", count,
              static_cast<unsigned long long>(bytes.size()));
        return false;
    }
    // One file over the bytes for the section blobs, read where the reader stands.
    KZ::FileHandle file = MemoryFile();
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    std::map<int, KeyFrame> read;
    for (int32_t i = 0; i < count; ++i) {
        int32_t time = 0;
        KeyFrame frame;
        frame.state.Reset();
        if (!in.Int(time) || !KeyFrames::ReadGlobalState(in, frame.state)) {
            Print(LogError, "Stored world-state key frame %d: its global state is cut short or too new", i);
            return false;
        }
        // A table without a file takes the blob's bytes exactly.
        StateSync::SectionTable sections;
        sections.Adopt({}, KZ::FileHandle());
        // The reader and the file stand over the same bytes but keep separate positions. The file
        // is set to the reader's place before the blob, and the reader skips what the file
        // consumed after it; otherwise the duration would be read from the wrong place.
        file.Seek(in.Position());
        // A blob without sections (version 0) may still carry bytes, which would then lie
        // before the first section: no section table starts anywhere but at 0.
        if (!StateSync::ReadSectionTable(file, sections) || sections.GetOffsets()[0] != 0) {
            Print(LogError, "Stored world-state key frame %d: its sections are damaged", i);
            return false;
        }
        in.Skip(file.Tell() - in.Position());
        frame.state.GetSections() = sections;
        if (!in.Int(frame.duration)) {
            Print(LogError, "Stored world-state key frame %d: its duration is missing", i);
            return false;
        }
        read[time] = std::move(frame);
    }
    frames = std::move(read);
    return true;
}

// Replaces the frames of the database used before. A project without a stored track starts empty
// with no error, while damaged bytes are logged.
void WorldStateTrack::InjectDB(ProjectIO::DBAccessor database) {
    m_database = std::move(database);
    m_frames.clear();
    std::string bytes;
    if (KeyFrames::LoadTrackBytes(m_database, k_key, bytes) && !Deserialize(bytes, m_frames)) {
        Print(LogError, "The stored key frames of this project are damaged; the animation starts empty");
        m_frames.clear();
    }
    // The indicators show the loaded key frames; the scene keeps its state until the time moves.
    RebuildIndicators(m_cachedTime);
}

// Writes the whole track each time, not just the changed frame. Without an open database the
// serialising is spared and the edit stays in memory.
void WorldStateTrack::Save() {
    if (m_database.IsOpen()) KeyFrames::StoreTrackBytes(m_database, k_key, Serialize(m_frames));
}

// ---- editing -------------------------------------------------------------------------------

void WorldStateTrack::AddKeyFrame(int time, int duration, bool takeLiveView) {
    StateSync::WorldState* live = KeyFrameServices::Ask(m_services.worldState);
    if (!live) return;
    // Its head transform may be replaced below, so the snapshot is a copy and not the live state
    // itself.
    StateSync::WorldState state = live->Copy();
    // The greatest key time at or before (or below) a time.
    auto keyBefore = [this](int t, bool inclusive, int& key) {
        // The bound finds the first key after t (inclusive) or not below t, and the entry before
        // it is the answer. With keys 0, 100 and 200 and t = 100, inclusive gives 100 and
        // exclusive gives 0.
        auto it = inclusive ? m_frames.upper_bound(t) : m_frames.lower_bound(t);
        if (it == m_frames.begin()) return false;
        key = std::prev(it)->first;
        return true;
    };
    int key = 0;
    if (takeLiveView) {
        m_cachedTime = -1;
    } else if (keyBefore(time, true, key)) {
        // Re-recording keeps the key frame's view; with none before, the live view stays.
        state.Write(G::k_headTransform, GetHeadTransformAt(key));
    }
    // The request holds for one recording: the flag is cleared even when there is no key frame to
    // take a view from, and in that case nothing is added or saved.
    if (m_flags.usePreviousCamera) {
        m_flags.usePreviousCamera = false;
        if (m_frames.empty()) return;
        // The search is exclusive, so re-recording an existing key takes the view of the frame
        // before it and not its own. It runs last and so overrides the view chosen above.
        if (keyBefore(time, false, key)) state.Write(G::k_headTransform, GetHeadTransformAt(key));
    }
    KeyFrames::AddOrUpdate(m_frames, time, duration, state,
                           [](KeyFrame& frame, const StateSync::WorldState& value) { frame.state = value; });
    Save();
}

bool WorldStateTrack::MoveKeyFrame(int from, int to, int duration) {
    const bool moved = KeyFrames::MoveFrame(m_frames, from, to, duration);
    if (moved) m_cachedTime = -1;
    Save();
    return moved;
}

void WorldStateTrack::Clear() {
    m_frames.clear();
    m_cachedTime = -1;
    if (m_database.IsOpen()) m_database.Delete(k_key);
}

void WorldStateTrack::DeleteKeyFrame(int time) {
    KeyFrames::DeleteFrame(m_frames, time);
    m_cachedTime = -1;
    Save();
}

int WorldStateTrack::GetEndTime() { return KeyFrames::EndTime(m_frames); }

std::pair<int, int> WorldStateTrack::GetKeyFrameAt(int time) { return KeyFrames::KeyFrameAt(m_frames, time); }

std::map<int, int> WorldStateTrack::GetKeyFrameTimes() { return KeyFrames::Times(m_frames); }
void WorldStateTrack::GetKeyFrames(std::vector<std::pair<int, int>>& out) { KeyFrames::Times(m_frames, out); }

// ---- values at a time ----------------------------------------------------------------------

StateSync::WorldState WorldStateTrack::GetStateAt(int x) const {
    if (m_frames.empty()) return StateSync::WorldState();
    std::map<int, KeyFrame>::const_iterator previous, next;
    // The blend runs from the end of the previous frame's hold to the next key. A key at 0 with
    // duration 50 and the next at 150 blend over 50 to 150, so x = 100 lies halfway and s is 0.5.
    if (KeyFrames::InTransition(m_frames, x, previous, next))
        return BlendStates(previous->second.state, previous->first + previous->second.duration, next->second.state,
                           next->first, x);
    // Outside a transition the previous frame's snapshot holds. Before the first key there is no
    // previous frame, and the first one stands in.
    return (previous != m_frames.end() ? previous : next)->second.state.Copy();
}

// Works out the viewer alone, without building a whole state. It has to use the same easing and
// pose blend as BlendInto, or the drawn views would drift from the applied ones. With no key
// frames it returns a zero matrix.
glm::mat4 WorldStateTrack::GetHeadTransformAt(int x) const {
    if (m_frames.empty()) return glm::mat4(0.0f);
    std::map<int, KeyFrame>::const_iterator previous, next;
    if (!KeyFrames::InTransition(m_frames, x, previous, next))
        return (previous != m_frames.end() ? previous : next)->second.state.GetHeadTransform(0);
    const float s = Smoothstep(previous->first + previous->second.duration, next->first, x);
    const KeyFrames::Pose blend =
        KeyFrames::BlendPoses(KeyFrames::DecomposeMatrix(previous->second.state.GetHeadTransform(0)),
                              KeyFrames::DecomposeMatrix(next->second.state.GetHeadTransform(0)), s);
    return KeyFrames::Recompose(blend[0]);
}

bool WorldStateTrack::HasRotationAt(int time) const {
    if (m_frames.empty()) return false;
    // At a key frame its own snapshot answers, without copying the state.
    if (const auto frame = m_frames.find(time); frame != m_frames.end())
        return frame->second.state.Read<int32_t>(G::k_rotationCount) > 0;
    // Between key frames the blended state answers, and it carries the later frame's count except
    // at the first moment of the transition.
    return GetStateAt(time).Read<int32_t>(G::k_rotationCount) > 0;
}

// The head matrix has to be free of scale, since the quaternion is taken from it without
// normalising.
WorldStateTrack::ViewPose WorldStateTrack::PoseOf(const glm::mat4& head) {
    return {glm::vec3(head[3]), KeyFrames::QuatOfMatrix(head)};
}

// ---- the scene -----------------------------------------------------------------------------

void WorldStateTrack::WriteStateAt(int x, StateSync::WorldState& target) const {
    // Needs at least one key frame, because the copy below follows one of the two iterators.
    // ApplyAt returns early on an empty track for this reason.
    std::map<int, KeyFrame>::const_iterator previous, next;
    if (KeyFrames::InTransition(m_frames, x, previous, next)) {
        BlendInto(previous->second.state, previous->first + previous->second.duration, next->second.state, next->first,
                  x, target);
        return;
    }
    const StateSync::WorldState& source = (previous != m_frames.end() ? previous : next)->second.state;
    target.WriteBytes(0, source.GetGlobal().GetPointerConst(), G::k_size);
    target.GetSections() = StateSync::SectionTable(source.GetSections());
}

// Writes the state at x into the live session, then passes the view on to what follows it: the
// render camera during a capture, and the current volume project. The head is read back from the
// live state after the write, so all of them use the same view; without a live state the
// interpolated head serves alone.
void WorldStateTrack::ApplyAt(int x) {
    if (m_frames.empty()) return;
    StateSync::WorldState* live = KeyFrameServices::Ask(m_services.worldState);
    glm::mat4 head = GetHeadTransformAt(x);
    if (live && live->GetGlobal().GetPointerConst()) {
        // The session's own blocks take the values; its voice buffers and shared image stay.
        WriteStateAt(x, *live);
        // BlendInto marks its target as changed but the plain copy in WriteStateAt does not, so
        // the mark is set here for both.
        live->SetChanged(true);
        live->SetTransformReplay(true);
        head = live->GetHeadTransform(0);
    }
    const glm::vec3 position(head[3]);
    const glm::quat q = KeyFrames::QuatOfMatrix(head);
    if (m_flags.isCapturing) {
        // The render camera follows the recorded view.
        KZ::Camera* camera = KeyFrameServices::Ask(m_services.camera);
        if (camera) {
            camera->SetDirection(KeyFrames::ForwardOf(q));
            camera->SetPosition(position);
            const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
            KZ::VRWorldTransform* world = KeyFrameServices::Ask(m_services.worldTransform);
            const glm::vec3 d = camera->GetDirection();
            // A view straight up or down has no heading, so the world then keeps its rotation. The
            // subtracted value is a quarter turn: a camera looking along +y gives pi/2 - pi/2 = 0.
            if (world && (mode == "Stereo for PC" || mode == "Stereo for Phone") && (d.x != 0.0f || d.y != 0.0f))
                world->SetRotation(std::atan2(d.y, d.x) - 1.5707964f);
        }
    }
    // Done outside captures as well, and also without a live state: the octree driver gets the
    // replayed head position, and the cut planes are flagged for a refresh.
    if (VoxelProject* project = KeyFrameServices::Ask(m_services.currentProject)) {
        project->GetOctreeDriver().SetFakeHeadPosition(position);
        if (CutPlaneManager* planes = project->GetCutPlaneManager()) planes->SetRefreshFlags({true, true});
    }
}

// Collects one pose for each key frame in order of time, and the pose at x for the current marker.
// With no key frames m_currentPose keeps its old value, and DrawIndicators does not draw it.
void WorldStateTrack::RebuildIndicators(int x) {
    m_indicators.clear();
    m_indicators.reserve(m_frames.size());
    for (const auto& entry : m_frames) m_indicators.push_back(PoseOf(GetHeadTransformAt(entry.first)));
    if (!m_frames.empty()) m_currentPose = PoseOf(GetHeadTransformAt(x));
}

// The poses are rebuilt and the state applied just when the time has changed. At a standing time
// the cached poses are drawn again and the live state is left alone, so changes made there are not
// overwritten on each draw.
void WorldStateTrack::DrawIndicators(int x) {
    const bool changed = x != m_cachedTime;
    if (changed) RebuildIndicators(x);
    // Numbers follow the order of time, so a frame inserted in the middle renumbers those after
    // it.
    int number = 1;
    for (const ViewPose& pose : m_indicators)
        KeyFrames::DrawViewIndicator(m_services, pose.position, pose.rotation, glm::ivec3(255, 255, 255),
                                     std::to_string(number++));
    if (!m_frames.empty())
        KeyFrames::DrawViewIndicator(m_services, m_currentPose.position, m_currentPose.rotation, glm::ivec3(230, 0, 0),
                                     "");
    if (changed && !m_frames.empty()) ApplyAt(x);
    // Set last, because the comparison at the top needs the time of the previous draw.
    m_cachedTime = x;
}
