#pragma once
// The Core as an octree driver's host, for drivers the session does not own (the combined
// reader a host asks for): the viewer's world transform, the current project's placement and
// region services, and the Core's open and attached projects. Drawing and notifications that
// belong to a project's own driver are left out.
#include "volume/octreedriver/octreedriverhost.h"

class Core;

class CoreOctreeHost : public OctreeDriverHost {
public:
    explicit CoreOctreeHost(Core& core) : m_core(core) {}
    const KZ::VRWorldTransform* GetVRWorldTransform() override;
    ITransformation* GetCurrentProjectTransformation() override;
    bool GetJoinedProjects(JoinedProject& open, JoinedProject& attached) override;
    bool IsTabletShown() override;

private:
    Core& m_core;
};
