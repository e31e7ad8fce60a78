/*
 * Serves the onion series from a project and its session: handles, shared series, frame state and
 * number textures. The handles live in an object scene that the host creates for itself, so they
 * react to grabbing only as UpdateHandles is called. Shared data goes out as a hash followed by
 * the series, and is read back in separate steps after HasSharedContent has told that a state
 * arrived. Session services are looked up through the link each time.
 */
#include "projects/projectonionhost.h"

#include <cstring>

#include "volume/octreedriver/itransformation.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/projectcountinghost.h"
#include "projects/projectsession.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

constexpr const char* k_handleGroup = "Default";

// A series' handle as the scene holds it: a grabbable sphere.
class SceneOnionHandle : public OnionHandle {
public:
    explicit SceneOnionHandle(float radius) : m_sphere(std::make_shared<InteractiveSphere>()) {
        m_sphere->SetRadius(radius);
    }
    glm::vec3 GetPosition() const override { return m_sphere->m_position; }
    void SetPosition(const glm::vec3& position) override { m_sphere->SetTransform(position, glm::mat4(1.0f)); }
    bool GetEnabled() const override { return m_sphere->m_enabled; }
    void SetEnabled(bool enabled) override { m_sphere->m_enabled = enabled; }
    bool GetMoved() const override { return m_sphere->m_moved; }
    float GetRadius() const override { return m_sphere->GetRadius(); }
    // Acts as the grab for the sphere: the base class is told first, then the sphere's flags and
    // callbacks follow. Repeating the current state stops at the comparison, so OnGrab and
    // OnRelease run once per change.
    void SetGrabbed(bool grabbed) override {
        OnionHandle::SetGrabbed(grabbed);
        if (grabbed == m_sphere->m_grabbed) return;
        m_sphere->m_grabbed = grabbed;
        if (grabbed) {
            // Set before OnGrab so that the callback already sees it. Releasing does not reset it
            // here.
            m_sphere->m_wasGrabbed = true;
            m_sphere->OnGrab();
        } else {
            m_sphere->OnRelease();
        }
    }
    // Unlike SetPosition, this marks the sphere as moved. The mark stays until ClearMoved, so
    // GetMoved can tell a drag from a placement by code.
    void DragTo(const glm::vec3& position) override {
        m_sphere->SetTransform(position, glm::mat4(1.0f));
        m_sphere->m_moved = true;
    }
    void ClearMoved() override { m_sphere->m_moved = false; }
    const std::shared_ptr<InteractiveSphere>& Sphere() const { return m_sphere; }

private:
    std::shared_ptr<InteractiveSphere> m_sphere;
};

}  // namespace

ProjectOnionHost::ProjectOnionHost(BaseProject& project)
    : m_project(&project), m_session(project.GetSessionLink()), m_scene(std::make_shared<ObjectScene>()) {}

ProjectOnionHost::ProjectOnionHost(SessionLink session)
    : m_session(std::move(session)), m_scene(std::make_shared<ObjectScene>()) {}

ProjectOnionHost::~ProjectOnionHost() = default;

// Gives null for a null handle or one that is not a scene handle, so the caller must check the
// result.
std::shared_ptr<InteractiveSphere> ProjectOnionHost::SceneSphere(const OnionHandlePtr& handle) {
    const auto* scene = dynamic_cast<const SceneOnionHandle*>(handle.get());
    return scene ? scene->Sphere() : nullptr;
}

OnionHandlePtr ProjectOnionHost::AddHandle(float radius) {
    auto handle = std::make_shared<SceneOnionHandle>(radius);
    // The scene is given the sphere, not the wrapper. RemoveHandle therefore has to unwrap the
    // handle and use the same group name.
    m_scene->Add(handle->Sphere(), k_handleGroup);
    return handle;
}

void ProjectOnionHost::RemoveHandle(const OnionHandlePtr& handle) {
    if (auto* scene = dynamic_cast<SceneOnionHandle*>(handle.get())) m_scene->Remove(scene->Sphere(), k_handleGroup);
}

void ProjectOnionHost::UpdateHandles() { m_scene->Update(); }

ProjectIO::WriteGuardAnswers ProjectOnionHost::GetWriteGuardAnswers() {
    return SessionWriteGuardAnswers(m_session);
}

void ProjectOnionHost::PublishOnionSeries(const std::string& hash,
                                          const std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) {
    MultiplayerClient* client = LinkedSession(m_session).GetMultiplayerClient();
    if (!client) return;
    // The hash and the series are two separate updates, and without a client neither is sent.
    client->UpdateMultiTrackingHash(hash);
    client->UpdateMultiTrackingSeries(std::map<int, ProjectIO::OnionSeriesRecord>(series.begin(), series.end()));
}

bool ProjectOnionHost::HasSharedContent() {
    // A state arrived this frame (the other annotations follow it the same way).
    const StateSync::WorldState* world = LinkedSession(m_session).GetWorldState();
    return world && world->GetReceived();
}

bool ProjectOnionHost::ReadSharedSeriesHash(std::string& hash) {
    const StateSync::WorldState* world = LinkedSession(m_session).GetWorldState();
    if (!world) return false;
    char text[StateSync::Global::k_multiTrackingHashSize] = {};
    // The field is copied byte by byte into a local buffer, so it can be checked before the
    // caller's string is touched.
    for (uint32_t i = 0; i < sizeof(text); ++i) text[i] = char(world->Read<uint8_t>(StateSync::Global::k_multiTrackingHash + i));
    // The text is at most 64 characters and ends within its field; a peer's text that does
    // not is refused whole.
    const size_t length = strnlen(text, sizeof(text));
    // A length equal to the buffer size means no terminating zero was found. The hash then keeps
    // its old value. A text of 10 characters followed by a zero gives length 10 and is accepted.
    if (length == sizeof(text)) return false;
    hash.assign(text, length);
    return true;
}

bool ProjectOnionHost::ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) {
    const StateSync::WorldState* world = LinkedSession(m_session).GetWorldState();
    if (!world) return false;
    // Cleared before the section is examined: an empty section returns true with no series, and an
    // unreadable one returns false with the map empty too. Only a missing world state leaves the
    // map as it was.
    series.clear();
    if (world->GetSections().IsEmpty(StateSync::MultiTrackingSeries)) return true;
    StateSync::MultiTrackingSeriesMap shared;
    if (!world->GetSections().Read(StateSync::MultiTrackingSeries, shared)) return false;
    series.insert(shared.begin(), shared.end());
    return true;
}

// False means there is no project or it gives no time frame, and the matrix and scale in state are
// then not set. The frame count is needed only for the call and is dropped.
bool ProjectOnionHost::GetFrameState(OnionFrameState& state) {
    int frameCount = 0;
    if (!m_project || !m_project->GetTimeFrame(state.currentFrame, frameCount)) return false;
    const ITransformation* transformation = m_project->GetTransformation();
    state.inverseModel = transformation ? transformation->GetInverseModelMatrix() : glm::mat4(1.0f);
    // Accepts a null transformation and then gives 1, which matches the identity matrix chosen
    // above.
    state.roomToProject = RoomToProjectScale(transformation);
    return true;
}

std::shared_ptr<KZ::Texture> ProjectOnionHost::GetNumberTexture(const std::string& text) {
    LabelTextureFactory* factory = LinkedSession(m_session).GetLabelTextureFactory();
    if (!factory) return nullptr;
    const int32_t font = KZ::TextEngine::GetInstance().GetFontIndex("Large");
    // White on opaque black at a fixed 50 by 35, whatever the length of the text, so all number
    // textures share one size.
    return factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, glm::ivec2(50, 35),
                                    true);
}
