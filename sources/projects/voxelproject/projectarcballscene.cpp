/*
 * Lets an arcball control work on whichever project the provider function returns at the moment of
 * the call. No transformation is cached, so a change of project takes effect on the next call;
 * without one, getters answer with neutral values and setters do nothing. Drawing calls go to the
 * renderer fixed at construction and do not depend on the project.
 */
#include "projects/voxelproject/projectarcballscene.h"

#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Gives null both for no project and for a project without a transformation, so callers need just
// one test.
ITransformation* TransformationOf(BaseProject* project) { return project ? project->GetTransformation() : nullptr; }

}  // namespace

ProjectArcballScene::ProjectArcballScene(std::function<BaseProject*()> project, KZ::VRWorldTransform* world,
                                         GeometryRenderer* geometry)
    : m_project(std::move(project)), m_world(world), m_geometry(geometry) {}

// The provider is tested first because calling an empty std::function throws; the other methods
// call it directly and so need a provider that was set.
bool ProjectArcballScene::HasProject() { return m_project && TransformationOf(m_project()) != nullptr; }

glm::mat4 ProjectArcballScene::GetModelMatrix() {
    ITransformation* transformation = TransformationOf(m_project());
    return transformation ? transformation->GetModelMatrix() : glm::mat4(1.0f);
}

glm::mat4 ProjectArcballScene::GetOrientationMatrix() {
    ITransformation* transformation = TransformationOf(m_project());
    return transformation ? transformation->GetRotation() : glm::mat4(1.0f);
}

void ProjectArcballScene::GetBoundingBox(glm::vec3& minimum, glm::vec3& maximum) {
    // Zeroed first, so that without a transformation the caller gets an empty box at the origin.
    minimum = maximum = glm::vec3(0.0f);
    if (ITransformation* transformation = TransformationOf(m_project())) {
        const aabbf box = transformation->GetBoundingBox();
        minimum = box.min;
        maximum = box.max;
    }
}

float ProjectArcballScene::GetScale() {
    ITransformation* transformation = TransformationOf(m_project());
    return transformation ? transformation->GetScale() : 1.0f;
}

void ProjectArcballScene::SetScale(float scale) {
    if (ITransformation* transformation = TransformationOf(m_project())) transformation->SetScale(scale);
}

void ProjectArcballScene::ApplyRotation(const glm::mat4& rotation) {
    if (ITransformation* transformation = TransformationOf(m_project())) transformation->Rotate(rotation);
}

void ProjectArcballScene::SetIsTransformationDirty(bool dirty) {
    if (BaseProject* project = m_project()) project->SetIsTransformationDirty(dirty);
}

bool ProjectArcballScene::GetMeshSetBounds(glm::vec3& minimum, glm::vec3& maximum) {
    minimum = maximum = glm::vec3(0.0f);
    return false;
}

// The flag is stored as the project it was set for, not as a bool. Set for project A, it reads
// false once B is open and true again when A returns. With no project open it is false, even
// though both pointers are then null.
bool ProjectArcballScene::HasOnScreenCutPlaneConfig() {
    const BaseProject* project = m_project();
    return project && project == m_configuredProject;
}

void ProjectArcballScene::SetHasOnScreenCutPlaneConfig(bool configured) {
    m_configuredProject = configured ? m_project() : nullptr;
}

void ProjectArcballScene::SetCutPlaneObject(const glm::vec4& plane, bool enabled) {
    // Cut planes apply to voxel projects only; when the conversion gives null, the call has no
    // effect.
    if (VoxelProject* voxels = BaseProject::ToVoxelProject(m_project()))
        voxels->SetCutPlaneObject(plane, enabled);
}

void ProjectArcballScene::AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) {
    if (m_geometry) m_geometry->AddVertex(position, size, colour);
}
void ProjectArcballScene::EndCylinderStrip() {
    if (m_geometry) m_geometry->EndCylinderStrip();
}
void ProjectArcballScene::EndSpheres() {
    if (m_geometry) m_geometry->EndSpheres();
}
void ProjectArcballScene::ShareCutPlanes() {
    if (VoxelProject* voxels = BaseProject::ToVoxelProject(m_project())) voxels->ShareCutPlanes();
}
