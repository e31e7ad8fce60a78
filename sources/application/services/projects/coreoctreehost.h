#pragma once
// The Core as an octree driver's host, for drivers the session does not own (the combined
// reader a host asks for): the viewer's world transform, the current project's placement and
// region services, and the Core's open and attached projects. Drawing and notifications that
// belong to a project's own driver are left out.
#include "volume/octreedriver/octreedriverhost.h"

class Core;
class OpenProjects;
class Tablet;
namespace KZ {
class VRWorldTransform;
}

class CoreOctreeHost : public OctreeDriverHost {
public:
    explicit CoreOctreeHost(Core& core);
    const KZ::VRWorldTransform* GetVRWorldTransform() override;
    ITransformation* GetCurrentProjectTransformation() override;
    bool GetJoinedProjects(JoinedProject& open, JoinedProject& attached) override;
    bool IsTabletShown() override;
    // The combined reader's driver belongs to no project: no region or ray caster of its own,
    // and the events of a project's driver do not arise.
    OctreeRoiServices* GetCurrentRoiServices() override { return nullptr; }
    OctreeRayCaster* GetCurrentRayCaster() override { return nullptr; }
    void OnMaskHistogram(uint16_t maskId, const std::vector<glm::vec4>& bins) override {}
    void OnMaskedVolumesCounted() override {}
    void OnIntensityListReady() override {}
    void OnRenderParametersChanged() override {}
    void ShareShaderVariant(int variant) override {}

private:
    // Made before the host asks for the reader (null in a Core without a window).
    const KZ::VRWorldTransform* const m_world;
    const Tablet* const m_tablet;
    // Read at each call: the projects come and go.
    const OpenProjects* const m_projects;
};
