#pragma once
// What drawing on demand reads of the session every frame (qvapplicationredraw.cpp): the
// session's objects themselves, handed in once when the application builds its window
// objects and checked there, so the frame looks nothing up. The projects come and go and are
// read through the session's handle.
namespace KZ {
class Camera;
class VRWorldTransform;
}  // namespace KZ
class CaptureManager;
class DrawingManager;
class DroneCamera;
class GeometryRenderer;
class HUD;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class MultiplayerServer;
class NarrationPlayer;
class OpenProjects;
class PrimativeMeshRenderer;
class PresentationManager;
class RoomManager;
class ScreenSaver;
struct SessionObjects;
class Tutorial;
class VRSelector;

struct PictureSources {
    const MultiplayerClient* multiplayerClient = nullptr;
    MultiplayerServer* localServer = nullptr;
    MenuStateMachine* menus = nullptr;
    const NarrationPlayer* narration = nullptr;
    const PresentationManager* presentations = nullptr;
    const CaptureManager* capture = nullptr;
    KeyFrameManager* keyFrames = nullptr;
    const ScreenSaver* screenSaver = nullptr;
    const DroneCamera* drone = nullptr;
    const Tutorial* tutorial = nullptr;
    const HUD* hud = nullptr;
    const RoomManager* room = nullptr;
    const KZ::Camera* camera = nullptr;
    const KZ::VRWorldTransform* worldTransform = nullptr;
    const VRSelector* selector = nullptr;
    const GeometryRenderer* geometry = nullptr;
    const DrawingManager* drawings = nullptr;
    const OpenProjects* projects = nullptr;
    const PrimativeMeshRenderer* spheres = nullptr;

    // A window session's objects; the first one missing is named in an assertion report (the
    // frame then treats it as absent).
    static PictureSources From(const SessionObjects& objects);
};
