#pragma once
// The open project and the attached one as they come and go. Core sets them; what reads them
// holds this handle from when it is built, since a project is opened long after its readers
// exist (the frame, the menus' and tools' services). Frame thread only.
class BaseProject;
class VoxelProject;

class OpenProjects {
public:
    BaseProject* GetProject() const { return m_project; }
    VoxelProject* GetAttachedProject() const { return m_attachedProject; }
    bool HasAttachedProject() const { return m_attachedProject != nullptr; }
    // The attached project when it exists and is current, else the open volume project.
    VoxelProject* GetCurrentProject() const;
    // The other project of the two: the open one while the attached one is current.
    VoxelProject* GetPreviousProject() const;
    // The open project is current and the attached one is bound to it.
    bool HasBoundProject() const;

private:
    // Only Core opens, replaces and forgets projects.
    friend class Core;
    BaseProject* m_project = nullptr;
    VoxelProject* m_attachedProject = nullptr;
};
