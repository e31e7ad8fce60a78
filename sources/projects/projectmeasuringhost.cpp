/*
 * Serves the measuring tools from a project and its session. Measurements are published through
 * the multiplayer client and read back from the world state, and the matrices convert between the
 * room and the project. Each label is a grabbable handle in the session's object scene, wrapped so
 * that the tools see only an index and positions. AddLabel wires the handle's callbacks and
 * RemoveLabel cuts them, so every added label has to be removed before its manager or project goes
 * away.
 */
#include "projects/projectmeasuringhost.h"

#include <glm/matrix.hpp>

#include "volume/octreedriver/itransformation.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/projectcountinghost.h"
#include "projects/projectsession.h"
#include "statesync/worldstate.h"

namespace {

constexpr const char* k_labelGroup = "Default";
constexpr float k_labelRadius = 0.01f;

// A label handle as the measurements see it: the grabbable sphere in the object scene.
class SceneMeasurementLabel : public MeasurementLabel {
public:
    explicit SceneMeasurementLabel(std::shared_ptr<InteractivePointDualTransformation> handle)
        : m_handle(std::move(handle)) {}
    int GetIndex() const override { return m_handle->GetIndex(); }
    void SetIndex(int index) override { m_handle->SetIndex(index); }
    glm::vec3 GetSecondPosition() const override { return m_handle->GetSecondPosition(); }
    // Only the world position is given here; the rotation is reset to identity. The second
    // position is the project-space one, kept up to date by the change callback that AddLabel
    // installs.
    void PlaceInWorld(const glm::vec3& world) override { m_handle->SetTransform(world, glm::mat4(1.0f)); }
    const std::shared_ptr<InteractivePointDualTransformation>& Handle() const { return m_handle; }

private:
    std::shared_ptr<InteractivePointDualTransformation> m_handle;
};

}  // namespace

ProjectIO::WriteGuardAnswers ProjectMeasuringHost::GetWriteGuardAnswers() {
    return SessionWriteGuardAnswers(m_project);
}

bool ProjectMeasuringHost::IsMultiplayerActive() {
    const MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient();
    return client != nullptr && client->IsActiveState();
}

int ProjectMeasuringHost::GetMultiplayerState() { return m_project.GetSession().GetMultiplayerState(); }
int ProjectMeasuringHost::GetNarrationPlayerState() { return m_project.GetSession().GetNarrationPlayerState(); }

void ProjectMeasuringHost::PublishAngleMeasurements(const std::vector<ProjectIO::AngleRecord>& angles) {
    if (MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient()) client->UpdateAngleMeasurements(angles);
}

void ProjectMeasuringHost::PublishLengthMeasurements(const std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) {
    if (MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient()) client->UpdateLengthMeasurements(lengths);
}

// On false, both lists keep their content. On true, they are replaced, and a list that could not
// be read comes back empty without affecting the other one.
bool ProjectMeasuringHost::ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& angles,
                                                   std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) {
    const StateSync::WorldState* world = m_project.GetSession().GetWorldState();
    if (!world || !world->GetReceived()) return false;
    // A section that is empty, or whose counts do not fit its bytes, reads as no list.
    angles.clear();
    lengths.clear();
    if (!world->GetSections().Read(StateSync::AngleMeasurements, angles)) angles.clear();
    if (!world->GetSections().Read(StateSync::LengthMeasurements, lengths)) lengths.clear();
    return true;
}

glm::mat4 ProjectMeasuringHost::GetModelMatrix() {
    const ITransformation* transformation = m_project.GetTransformation();
    return transformation ? transformation->GetModelMatrix() : glm::mat4(1.0f);
}

// Identity without a transformation, as in GetModelMatrix, so the pair stays inverse to each other
// and room and project coordinates coincide.
glm::mat4 ProjectMeasuringHost::GetInverseModelMatrix() {
    const ITransformation* transformation = m_project.GetTransformation();
    return transformation ? transformation->GetInverseModelMatrix() : glm::mat4(1.0f);
}

float ProjectMeasuringHost::GetRoomToProjectScale() { return RoomToProjectScale(m_project.GetTransformation()); }
std::string ProjectMeasuringHost::GetProjectUnit() { return m_project.GetProjectUnit(); }

std::shared_ptr<MeasurementLabel> ProjectMeasuringHost::AddLabel(int index, const glm::vec3& world,
                                                                 const glm::vec3& second,
                                                                 std::function<void(const MeasurementLabel&)> onRelease) {
    ObjectScene* scene = m_project.GetSession().GetObjectScene();
    // Without a scene there is nothing to grab, so no label is made and the caller has to handle
    // null.
    if (!scene) return nullptr;
    auto handle = std::make_shared<InteractivePointDualTransformation>(index);
    // Both positions are set before the change callback is installed, so the second position
    // passed in is not recomputed from the world position here.
    handle->SetTransform(world, glm::mat4(1.0f));
    handle->SetSecondTransform(second, glm::mat4(1.0f));
    handle->SetRadius(k_labelRadius);
    handle->m_enabled = true;
    auto label = std::make_shared<SceneMeasurementLabel>(handle);
    // Raw pointers: the callbacks are cut (RemoveLabel) before the handle leaves the manager.
    InteractivePointDualTransformation* raw = handle.get();
    BaseProject* project = &m_project;
    // The transformation is fetched on each change, not captured, so a handle follows the
    // placement the project has at that moment. With a model matrix that scales by 2, a handle
    // moved to (2, 0, 0) gets the second position (1, 0, 0). The w of 1 lets the translation take
    // part.
    handle->SetOnTransformChanged([raw, project] {
        const ITransformation* transformation = project->GetTransformation();
        const glm::mat4 inverse = transformation ? transformation->GetInverseModelMatrix() : glm::mat4(1.0f);
        raw->SetSecondTransform(glm::vec3(inverse * glm::vec4(raw->m_position, 1.0f)), glm::mat4(1.0f));
    });
    SceneMeasurementLabel* rawLabel = label.get();
    // The label owns the handle and the handle owns this callback, so capturing the label by
    // shared pointer would form a cycle that is never freed. With a raw pointer, the caller has to
    // keep the returned label alive until RemoveLabel.
    handle->SetOnRelease([rawLabel, onRelease = std::move(onRelease)] { onRelease(*rawLabel); });
    scene->Add(handle, k_labelGroup);
    return label;
}

void ProjectMeasuringHost::RemoveLabel(const std::shared_ptr<MeasurementLabel>& label) {
    auto* scene = m_project.GetSession().GetObjectScene();
    auto* sceneLabel = dynamic_cast<SceneMeasurementLabel*>(label.get());
    // A null label or one of another type ends here, with no change to the scene.
    if (!sceneLabel) return;
    const auto& handle = sceneLabel->Handle();
    // A mover may still hold the handle: it must no longer reach the manager or the project.
    handle->SetOnRelease({});
    // A lambda that does nothing, not an empty function, so a later call through it is still
    // valid.
    handle->SetOnTransformChanged([] {});
    // The callbacks are already cut at this point, even when the session has no scene to remove
    // the handle from.
    if (scene) scene->Remove(handle, k_labelGroup);
}

glm::ivec2 ProjectMeasuringHost::MeasureLabelText(const std::string& text, bool flag) {
    // The measuring call is static and does not use the factory. Its presence is tested because
    // without it GetLabelTexture returns no texture that the size could serve.
    if (!m_project.GetSession().GetLabelTextureFactory()) return {0, 0};
    const int32_t font = KZ::TextEngine::GetInstance().GetFontIndex("ScaleBar");
    const KZ::TextSize size = LabelTextureFactory::MeasurePlaced(text, font, flag);
    return {size.width, size.height};
}

std::shared_ptr<KZ::Texture> ProjectMeasuringHost::GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                                                   const glm::vec4& background, const glm::ivec2& size,
                                                                   bool flag) {
    LabelTextureFactory* factory = m_project.GetSession().GetLabelTextureFactory();
    if (!factory) return nullptr;
    // Must be the same font as in MeasureLabelText, or a size measured there would not fit the
    // text drawn here.
    const int32_t font = KZ::TextEngine::GetInstance().GetFontIndex("ScaleBar");
    return factory->GetLabelTexture(text, textColor, background, font, size, flag);
}
