#pragma once
// The desktop rotation controller's view of the session: the open project's transformation
// and cut plane, and the world transform.
#include <functional>

#include "kzframework/kzarcballcontroller.h"

class BaseProject;
class GeometryRenderer;

class ProjectArcballScene : public KZ::ArcballScene {
public:
    // `project` answers the open project (or null) each time it is asked.
    // `geometry` receives the cut-plane indicator; without one it is not drawn.
    ProjectArcballScene(std::function<BaseProject*()> project, KZ::VRWorldTransform* world,
                        GeometryRenderer* geometry = nullptr);

    bool HasProject() override;
    glm::mat4 GetModelMatrix() override;
    glm::mat4 GetOrientationMatrix() override;
    void GetBoundingBox(glm::vec3& minimum, glm::vec3& maximum) override;
    float GetScale() override;
    void SetScale(float scale) override;
    void ApplyRotation(const glm::mat4& rotation) override;
    void SetIsTransformationDirty(bool dirty) override;
    // No mesh set is kept by the projects of this build.
    bool GetMeshSetBounds(glm::vec3& minimum, glm::vec3& maximum) override;
    // Held here for the project last asked about; a newly opened project starts unconfigured.
    bool HasOnScreenCutPlaneConfig() override;
    void SetHasOnScreenCutPlaneConfig(bool configured) override;
    // Voxel projects: the octree driver's cut-plane object.
    void SetCutPlaneObject(const glm::vec4& plane, bool enabled) override;
    // The indicator needs the geometry renderer and sharing needs the multiplayer client;
    // neither is part of this build, so both do nothing yet.
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) override;
    void EndCylinderStrip() override;
    void EndSpheres() override;
    void ShareCutPlanes() override;
    KZ::VRWorldTransform* GetWorldTransform() override { return m_world; }

private:
    std::function<BaseProject*()> m_project;
    KZ::VRWorldTransform* m_world = nullptr;
    GeometryRenderer* m_geometry = nullptr;
    const BaseProject* m_configuredProject = nullptr;
};
