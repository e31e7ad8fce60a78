#include "coreprojectsession.h"

#include "core.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "roommanager/roommanager.h"

VolumeLibrary* CoreProjectSession::GetVolumeLibrary() { return m_core.GetVolumeLibrary(); }
GeometryRenderer* CoreProjectSession::GetGeometryRenderer() { return m_core.GetGeometryRenderer(); }
const KZ::VRWorldTransform* CoreProjectSession::GetVRWorldTransform() { return m_core.GetVRWorldTransform(); }

void CoreProjectSession::MoveTransformToFrontOfChair(ITransformation& transformation) {
    if (RoomManager* room = m_core.GetRoom()) room->MoveTransformToFrontOfChair(transformation);
}

// A project's lines are its own text (names, paths): never a format.
void CoreProjectSession::PushTextline(const std::string& line) {
    if (RoomManager* room = m_core.GetRoom()) room->PushTextlineVerbatim(line);
}

// No heads-up display exists yet: the room display's status line shows the message.
void CoreProjectSession::ShowNotification(const std::string& text, int) { PushTextline(text); }
LabelTextureFactory* CoreProjectSession::GetLabelTextureFactory() { return m_core.GetLabelTextureFactory(); }
KZ::Camera* CoreProjectSession::GetCamera() { return m_core.GetCamera(); }

// The projects Core holds are destroyed through their virtual destructors.
void Core::SetProject(BaseProject* project) {
    CloseProjects();
    m_project = project;
}

void Core::SetAttachedProject(VoxelProject* project) {
    VoxelProject* previous = m_attachedProject;
    m_attachedProject = nullptr;
    delete previous;
    m_attachedProject = project;
}

void Core::CloseProjects() {
    BaseProject* open = m_project;
    m_project = nullptr;
    delete open;
    VoxelProject* attached = m_attachedProject;
    m_attachedProject = nullptr;
    delete attached;
}
