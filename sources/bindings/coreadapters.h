#pragma once
// Host-owned instances of classes the engine builds inside Core from what the session offers
// (a services record, the project session): the host hands over the Core instead and gets an
// object wired to that Core the way Core wires its own. A null Core is reported as a null
// argument ("Attempt to dereference null Core") and nothing is made. Each object made here
// uses its Core: once the Core is deleted, its exports but its delete are refused.
class AudioScene;
class AvatarManager;
class CaptureManager;
class CombinedVolumeReader;
class Core;
class KeyFrameManager;
class PDBManager;
class ROIManager;
class DDEHandler;
class DroneCamera;
class ExecutionDriver;
class qvApplication;
class MaskOctreeRasterExtractor;
class ProjectExtractorReader;
class ScreenSaver;
class VoxelProject;

namespace QvBindings {

DDEHandler* NewDDEHandler(Core* core);
DroneCamera* NewDroneCamera(Core* core);
ScreenSaver* NewScreenSaver(Core* core);
MaskOctreeRasterExtractor* NewMaskOctreeRasterExtractor(Core* core);
// A project made with the Core's project session, empty until the host opens a file in it.
VoxelProject* NewVoxelProject(Core* core, bool attached);
// Joins the Core's open and attached volume projects as they are now; empty unless both are there.
CombinedVolumeReader* NewCombinedVolumeReader(Core* core);
// The region of the volume project open in the Core now; empty without one.
ProjectExtractorReader* NewProjectExtractorReader(Core* core);
// Capture, sound, key frames and avatars beside the session's own, wired as Core wires them.
// The avatars make OpenGL objects: off the frame thread the constructor is refused (an
// invalid operation) and so is the delete (the object is kept rather than freed without its
// context).
CaptureManager* NewCaptureManager(Core* core);
AudioScene* NewAudioScene(Core* core);
KeyFrameManager* NewKeyFrameManager(Core* core);
AvatarManager* NewAvatarManager(Core* core);
void DeleteAvatarManager(AvatarManager* avatars);
// Molecules shown in the Core's object scene with its labels (neither without a window).
PDBManager* NewPDBManager(Core* core);
// A region manager no project owns: it takes the session's key-frame clock; the volume-bound
// services answer "none" until a project's manager is used instead.
ROIManager* NewROIManager(Core* core, bool forAttachedProject);

// The driver or application with its Core: what the host made over that Core is orphaned.
void DeleteDriver(ExecutionDriver* driver);
void DeleteApplication(qvApplication* application);
// Notes that the host's object uses the Core until the object's own delete (enginehandles.h).
void NoteMadeOverCore(const void* object, const Core* core);

}  // namespace QvBindings
