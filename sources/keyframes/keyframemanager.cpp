/*
 * Holds one current time and carries it to whatever depends on it: the track in charge, the volume
 * frame and, when the time is set rather than played, the region of interest. Track 0 is in charge
 * while m_playIntro is set, track 1 otherwise. The constructor creates both tracks before anything
 * else can use them, so the other methods index slots 0 and 1 directly. During playback the track
 * is applied first and the time advanced afterwards, so each call shows the time that the previous
 * one reached.
 */
#include "keyframes/keyframemanager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/cameratrack.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexture.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

// Milliseconds as an int; out-of-range and undefined values end at the nearest bound.
int ToMilliseconds(double value) {
    // Written as a negated comparison so that NaN also ends at 0; converting NaN or a value beyond
    // int's range to int is undefined.
    if (!(value > 0.0)) return 0;
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

}  // namespace

KeyFrameManager::KeyFrameManager(KeyFrameServices services) : m_services(std::move(services)) {
    m_showIndicators = !ConfigManager::GetBoolVariable("hideKeyFrameIndicatorsByDefault");
    // The tracks get the member, because the constructor's parameter has already been moved from.
    m_tracks.push_back(std::make_shared<CameraTrack>(m_services));
    m_tracks.push_back(std::make_shared<WorldStateTrack>(m_services, m_flags));

    m_pivot = std::make_shared<InteractiveSphere>();
    m_pivot->SetRadius(0.1f);
    // The sphere stays disabled until SetShowRotationHandle turns it on.
    m_pivot->m_enabled = false;
    if (ObjectScene* scene = KeyFrameServices::Ask(m_services.objectScene)) scene->Add(m_pivot, "Default");
    if (LabelTextureFactory* labels = KeyFrameServices::Ask(m_services.labelTextures)) {
        KZ::TextEngine& text = KZ::TextEngine::GetInstance();
        const int32_t font = text.GetFontIndex("Large");
        const std::array<int32_t, 2> size = text.MeasureText("Pivot Point", {255, 255, 255, 255}, font);
        // The label texture is requested with the measured size, so the measuring comes first. The
        // same extent later centres the label on its anchor.
        m_pivotLabelExtent = glm::ivec2(size[0], size[1]);
        m_pivotLabel = labels->GetLabelTexture("Pivot Point", glm::vec4(255.0f, 255.0f, 255.0f, 255.0f),
                                               glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, m_pivotLabelExtent, true);
    }
}

KeyFrameManager::~KeyFrameManager() = default;

void KeyFrameManager::InjectDB(ProjectIO::DBAccessor database) {
    // The copy is kept before the argument is moved into track 1. Track 0 gets no database from
    // here.
    m_database = database;
    // Reads the setting again, which replaces a choice made through SetShowIndicators.
    m_showIndicators = !ConfigManager::GetBoolVariable("hideKeyFrameIndicatorsByDefault");
    m_tracks[1]->InjectDB(std::move(database));
}

std::shared_ptr<ITrack> KeyFrameManager::GetKeyFrameTrack(int index) const {
    return index == 0 || index == 1 ? m_tracks[size_t(index)] : nullptr;
}

const std::shared_ptr<ITrack>* KeyFrameManager::GetKeyFrameTrackSlot(int index) const {
    // The address points into the vector, so m_tracks must not grow or shrink after construction.
    return index == 0 || index == 1 ? &m_tracks[size_t(index)] : nullptr;
}

// ---- the timeline --------------------------------------------------------------------------

void KeyFrameManager::UpdateTotalTime() {
    // The margin is 5% of the total before this call: with a total of 10000 it is 500, so a time
    // of 12000 gives a new total of 12500. The sums are made in 64 bits and capped, since a time
    // near int's maximum would overflow.
    const int margin = int(0.05f * float(m_totalTime));
    const auto plus = [margin](int t) { return int(std::min<int64_t>(int64_t(t) + margin, std::numeric_limits<int>::max())); };
    m_totalTime = std::max({k_defaultTotalTime, plus(m_time), plus(m_tracks[1]->GetEndTime())});
}

int KeyFrameManager::GetEndTime() {
    int end = std::max(0, m_tracks[1]->GetEndTime());
    // The introduction's length counts only while it plays; otherwise the user's key frames alone
    // set the end.
    if (m_playIntro) end = std::max(end, m_tracks[0]->GetEndTime());
    return end;
}

void KeyFrameManager::ApplyTracks(int time) { m_tracks[m_playIntro ? 0 : 1]->ApplyAt(time); }

void KeyFrameManager::SetTime(int time, bool apply) {
    if (time < 0) return;
    // The old time has to be kept before it is overwritten. The region of interest is read from
    // the world state last, after the tracks have been applied.
    m_previousTime = m_time;
    m_time = time;
    UpdateTotalTime();
    if (apply) ApplyTracks(m_time);
    LoadVolumeFrames();
    SyncRegionOfInterest();
}

void KeyFrameManager::LoadVolumeFrames() {
    VoxelProject* project = BaseProject::ToVoxelProject(KeyFrameServices::Ask(m_services.project));
    if (!project) return;
    VoxelProject* attached = KeyFrameServices::Ask(m_services.attachedProject);
    const double seconds = double(m_time) * 0.001;
    const auto frameAt = [seconds](VoxelProject& p) {
        const double frame = double(p.GetFrameHzValue()) * seconds;
        // An infinite or undefined frame number becomes 0 here; ToMilliseconds alone would turn
        // infinity into the largest int.
        return std::isfinite(frame) ? ToMilliseconds(frame) : 0;
    };
    // Each project uses its own frame rate. At 10 Hz a time of 2500 ms is frame 25, and a series
    // of 20 frames wraps that to frame 5.
    const int f = frameAt(*project);
    if (attached) {
        // Both follow the longer series; the shorter keeps its frame beyond its range.
        const int n = std::max(project->GetFrameCount(), attached->GetFrameCount());
        // An empty series has no frame to load, and the remainder by zero below would be
        // undefined.
        if (n <= 0) return;
        project->LoadFrame(f % n, true);
        attached->LoadFrame(frameAt(*attached) % n, true);
        return;
    }
    const int n = project->GetFrameCount();
    if (n > 0) project->LoadFrame(f % n, true);
}

ROIManager* KeyFrameManager::CurrentRoiManager() const { return KeyFrameServices::Ask(m_services.regionOfInterest); }

void KeyFrameManager::SyncRegionOfInterest() {
    ROIManager* roi = CurrentRoiManager();
    const StateSync::WorldState* state = KeyFrameServices::Ask(m_services.worldState);
    if (!roi || !state) return;
    bool any = false;
    // The region is six consecutive floats of 4 bytes each; all of them zero means that there is
    // none, and its drawing is switched off.
    for (int i = 0; i < 6; ++i) any = any || state->Read<float>(StateSync::Global::k_roi + 4 * i) != 0.0f;
    if (any) {
        roi->SetLocked(false);
        roi->SetIsRoiDrawn(true);
    } else {
        roi->SetIsRoiDrawn(false);
    }
}

std::pair<int, int> KeyFrameManager::GetKeyFrameTime(int index) {
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    return track ? track->GetKeyFrameAt(m_time) : std::pair<int, int>(-1, -1);
}

void KeyFrameManager::JumpTimeToKeyFrame(int index, bool forward) {
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track) return;
    const std::map<int, int> times = track->GetKeyFrameTimes();
    if (forward) {
        // Both searches skip a key frame exactly at the current time, so repeated jumps keep
        // moving. With key frames at 0, 1000 and 2000 and the time at 1000, forward goes to 2000
        // and back to 0. Past the first or last key frame the time stays.
        const auto next = times.upper_bound(m_time);
        if (next != times.end()) SetTime(next->first, true);
    } else {
        const auto at = times.lower_bound(m_time);
        if (at != times.begin()) SetTime(std::prev(at)->first, true);
    }
}

void KeyFrameManager::SetTimeAndMoveKeyFrame(int index, int newTime) {
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track) return;
    // The key frame moves by the cursor's shift, not to the cursor. With a key frame at 1000 held
    // for 500, dragging from 1200 to 1700 puts it at 1500.
    const int delta = newTime - m_time;
    const auto [key, duration] = track->GetKeyFrameAt(m_time);
    // This first move decides whether anything happens: if it is refused, neither the time nor a
    // later key frame changes.
    if (!track->MoveKeyFrame(key, key + delta, duration)) return;
    // The time follows the drag without the tracks being applied, so dragging does not replay a
    // pose.
    SetTime(newTime, false);
    if (delta == 0) return;
    // A copy taken after the first move. The loops below walk this copy, so the track can change
    // its own key frames meanwhile.
    const std::map<int, int> times = track->GetKeyFrameTimes();
    const auto moved = times.find(key + delta);
    if (moved == times.end()) return;
    // Moving away from the neighbours first keeps every move within free time.
    if (delta > 0) {
        // Key frames at 1000, 3000 and 5000 dragged from 1000 to 1500: the first has moved
        // already, then 5000 goes to 5500 and 3000 to 3500. A backward drag runs in ascending
        // order instead.
        for (auto it = times.rbegin(); it != times.rend() && it->first != moved->first; ++it)
            track->MoveKeyFrame(it->first, it->first + delta, it->second);
    } else {
        for (auto it = std::next(moved); it != times.end(); ++it)
            track->MoveKeyFrame(it->first, it->first + delta, it->second);
    }
}

void KeyFrameManager::StoreWorldStateKeyFrame() {
    const std::pair<int, int> at = GetKeyFrameTime(1);
    if (at.first == -1 && at.second == -1) return;
    // Adding at the covering key frame's own time and duration stores the state there even when
    // the cursor is inside its hold.
    if (const std::shared_ptr<ITrack> track = GetKeyFrameTrack(1)) track->AddKeyFrame(at.first, at.second, false);
}

void KeyFrameManager::DeleteCurrentKeyFrame(int index) {
    if (const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index)) track->DeleteKeyFrame(m_time);
}

void KeyFrameManager::DeleteAllKeyFrames() {
    m_tracks[1]->Clear();
    if (ROIManager* roi = CurrentRoiManager()) roi->ResetROI();
    m_previousTime = m_time;
    m_time = 0;
    UpdateTotalTime();
    ApplyTracks(0);
    LoadVolumeFrames();
    SyncRegionOfInterest();
}

void KeyFrameManager::ResetUserKeyFrames() {
    // Unlike DeleteAllKeyFrames, this only resets the state: no track is applied, no volume frame
    // loaded and the region of interest is left as it is.
    m_tracks[1]->Clear();
    m_totalTime = k_defaultTotalTime;
    m_playKeyFrames = false;
    m_time = 0;
    m_menusDirty = {true, true};
}

void KeyFrameManager::SetPlayKeyFrameSequence(bool play) {
    m_playKeyFrames = play;
    if (!play) TruncateTime();
}

void KeyFrameManager::SetPlayIntroSequence(bool play) {
    m_playIntro = play;
    // Both tracks share this time, so a position within the introduction must not carry over to
    // the user's key frames.
    if (!play) m_time = 0;
}

void KeyFrameManager::SetAreMenusDirty(bool first, bool second) {
    m_menusDirty = {first, second};
    if (first || second) UpdateTotalTime();
}

// ---- per frame -----------------------------------------------------------------------------

void KeyFrameManager::Advance(float seconds) {
    // A negative, infinite or undefined step counts as no time passed.
    const double step = std::isfinite(seconds) && seconds > 0.0f ? double(seconds) * 1000.0 : 0.0;
    const double x = step + double(m_remainder);
    const int whole = ToMilliseconds(x);
    m_time = int(std::min<int64_t>(int64_t(m_time) + whole, std::numeric_limits<int>::max()));
    // Keeps the fraction of a millisecond for the next call. Steps of 16.6 ms advance by 16,
    // leaving 0.6, and then by 17, leaving 0.2; without this, playback would run slow.
    m_remainder = float(x - double(whole));
    if (KeyFrameServices::Ask(m_services.shouldUseVirtualDisplay) && !m_playIntro && m_showIndicators)
        m_tracks[1]->DrawIndicators(m_time);
    // The comparison is strict, so the end time itself is still shown before the time returns to
    // 0.
    const bool over = m_playIntro ? m_time > m_tracks[0]->GetEndTime() : m_tracks[1]->GetEndTime() < m_time;
    // Playback loops: the flags stay set and the time starts again.
    if (over) m_time = 0;
    LoadVolumeFrames();
}

void KeyFrameManager::Update(float seconds) {
    // The introduction takes precedence when both playback flags are set.
    if (m_playIntro) {
        m_tracks[0]->ApplyAt(m_time);
        Advance(seconds);
    } else if (m_playKeyFrames) {
        m_tracks[1]->ApplyAt(m_time);
        Advance(seconds);
    } else if (!m_flags.isCapturing && !m_shouldStartCapture && m_showIndicators) {
        m_tracks[1]->DrawIndicators(m_time);
    }
    UpdatePivotHandle();
}
